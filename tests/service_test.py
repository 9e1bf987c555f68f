#!/usr/bin/env python3
"""Drives quabrix-host serve as a service manager would, in a temporary
folder of its own: a service of two deliverables from a run file that a
hang-up leaves running and a stop signal ends with exit 0, leaving each
retaining deliverable's retain file in its folder; a second service on the
same state refused in one line; bad run files refused in one line.

  service_test.py CASE --lib-dir DIR [--stop-signal TERM|INT] -- HOST...

HOST... is the command that runs quabrix-host (with its emulator, if any).
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

STAMP = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"


def folder_pattern(*parts):
    """The folder as the program prints it, with either separator."""
    return r"[/\\]".join(re.escape(p) for p in parts)


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


class service:
    """One quabrix-host serve process; its standard error read to a file.
    Every one started is killed at the end if still running, also when a
    check failed."""

    started = []

    def __init__(self, host, args, cwd):
        self.log_path = os.path.join(cwd, "serve-%d.log" % time.monotonic_ns())
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(host + ["serve"] + args, cwd=cwd,
                                        stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL,
                                        stderr=self.log)
        service.started.append(self.process)

    @classmethod
    def kill_all(cls):
        for process in cls.started:
            if process.poll() is None:
                process.kill()
                process.wait()

    def text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def wait_for(self, wanted, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if wanted in self.text():
                return
            if self.process.poll() is not None:
                fail("the service ended (%s) before '%s':\n%s"
                     % (self.process.returncode, wanted, self.text()))
            time.sleep(0.05)
        self.stop(signal.SIGKILL)
        fail("no '%s' within %d s:\n%s" % (wanted, seconds, self.text()))

    def stop(self, sig, seconds=60):
        self.process.send_signal(sig)
        try:
            code = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            fail("no end within %d s of %s:\n%s" % (seconds, sig, self.text()))
        self.log.close()
        return code


def finished(host, args, cwd):
    run = subprocess.run(host + ["serve"] + args, cwd=cwd,
                         stdin=subprocess.DEVNULL, capture_output=True,
                         timeout=120)
    return run.returncode, run.stderr.decode().replace("\r\n", "\n")


def one_line(code, text, wanted):
    lines = text.splitlines()
    if code != 1 or len(lines) != 1:
        fail("wanted exit 1 and one line, got %d and:\n%s" % (code, text))
    if not re.fullmatch(STAMP + " serve: " + wanted, lines[0]):
        fail("wanted '%s', got '%s'" % (wanted, lines[0]))


def write_run_file(folder, lib_dir, deliverables):
    entries = "".join('[[deliverable]]\nname = "%s"\n' % d
                      for d in deliverables)
    path = os.path.join(folder, "run.toml")
    with open(path, "w") as f:
        f.write('library_dir = \'%s\'\nstate_dir = "state"\ntick_ns = 5000000\n'
                '[modbus]\nenabled = false\n[web]\nenabled = false\n%s'
                % (lib_dir, entries))
    return path


def stops_cleanly(host, lib_dir, work, stop_signal):
    # dorvik4 keeps retained variables, dorvik1 none.
    write_run_file(work, lib_dir, ["dorvik1", "dorvik4"])
    first = service(host, ["--run-file", "run.toml"], work)
    first.wait_for("serve: running 2 deliverables")
    if hasattr(signal, "SIGHUP") and stop_signal == signal.SIGTERM:
        first.process.send_signal(signal.SIGHUP)
        time.sleep(0.5)
        if first.process.poll() is not None:
            fail("a hang-up ended the service:\n" + first.text())
    code = first.stop(stop_signal)
    text = first.text()
    if code != 0:
        fail("exit %d after %s:\n%s" % (code, stop_signal, text))
    for line in ("serve: dorvik1 started in .*%s \\(unit 1, tick 5 ms\\)"
                 % folder_pattern("state", "var", "dorvik1"),
                 "serve: dorvik4 started in .*%s \\(unit 2, tick 5 ms\\)"
                 % folder_pattern("state", "var", "dorvik4"),
                 "dorvik4: log 1 #0 tick 0 .* RETAIN memory invalid - defaults used",
                 "serve: dorvik4 stopped at tick [1-9][0-9]*"):
        if not re.search("^" + STAMP + " " + line + "$", text, re.M):
            fail("no line '%s' in:\n%s" % (line, text))
    if not text.endswith(" serve: stopped\n"):
        fail("the last line is not 'serve: stopped':\n" + text)
    state = os.path.join(work, "state", "var")
    if not os.path.isfile(os.path.join(state, "dorvik4", "retain_buffer_file")):
        fail("no retain file in var/dorvik4: %s" % os.listdir(state))
    if os.path.exists(os.path.join(state, "dorvik1", "retain_buffer_file")):
        fail("dorvik1 retains nothing, yet has a retain file")
    if os.path.exists(os.path.join(work, "retain_buffer_file")):
        fail("a retain file in the service's own folder")

    # Started again, dorvik4 restores what it saved: no message this time.
    again = service(host, ["--run-file", "run.toml", "dorvik4"], work)
    again.wait_for("serve: running 1 deliverable;")
    if again.stop(stop_signal) != 0 or "RETAIN memory invalid" in again.text():
        fail("the second run did not restore:\n" + again.text())


def refuses_a_second_service(host, lib_dir, work, stop_signal):
    write_run_file(work, lib_dir, ["dorvik1", "dorvik4"])
    first = service(host, ["--run-file", "run.toml"], work)
    first.wait_for("serve: running 2 deliverables")
    code, text = finished(host, ["--run-file", "run.toml", "--tick-ns",
                                 "1000000", "dorvik4"], work)
    one_line(code, text, ".*" + folder_pattern("state", "var", "dorvik4") +
             r" is in use by another service \(its quabrix.lock is locked\)")
    if first.stop(stop_signal) != 0:
        fail("the first service did not stop cleanly:\n" + first.text())
    # A free folder again once the first has stopped.
    later = service(host, ["--run-file", "run.toml", "dorvik4"], work)
    later.wait_for("serve: running 1 deliverable;")
    if later.stop(stop_signal) != 0:
        fail("the later service did not stop cleanly:\n" + later.text())


BAD_RUN_FILES = [
    ("library_dir = 'x'\nspeed = 3\n", [], r"run.toml:2: unknown key speed"),
    ("tick_ns = 'fast'\n", [], r"run.toml:1: tick_ns must be an integer"),
    ("[[deliverable]]\nname = 'dorvik1'\n[[deliverable]]\nname = 'dorvik1'\n",
     [], r"run.toml:3: deliverable dorvik1 is named twice"),
    ("[[deliverable]]\nname = 'dorvik1'\nunit = 4\n"
     "[[deliverable]]\nname = 'dorvik4'\nunit = 4\n",
     [], r"run.toml:4: unit 4 is given to two deliverables"),
    ("", [], r"no deliverable to serve: name one or more, or give them in a "
     r"run file"),
    ("[[deliverable]]\nname = 'dorvik1'\n", ["--unit", "dorvik4=2"],
     r"--unit names dorvik4, which is not served"),
    ("[[deliverable]]\nname = 'nosuch'\n", [], r".*nosuch.*"),
]


def refuses_bad_run_files(host, lib_dir, work, stop_signal):
    for text, extra, wanted in BAD_RUN_FILES:
        with open(os.path.join(work, "run.toml"), "w") as f:
            f.write(text)
        code, out = finished(host, ["--run-file", "run.toml", "-L", lib_dir]
                             + extra, work)
        one_line(code, out, wanted)
        if os.path.exists(os.path.join(work, "var")):
            fail("a refused service made its folders: " + text)


CASES = {
    "stops_cleanly": stops_cleanly,
    "refuses_a_second_service": refuses_a_second_service,
    "refuses_bad_run_files": refuses_bad_run_files,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--lib-dir", required=True)
    parser.add_argument("--stop-signal", default="TERM", choices=["TERM", "INT"])
    parser.add_argument("host", nargs="+")
    args = parser.parse_args()
    stop_signal = getattr(signal, "SIG" + args.stop_signal)
    work = tempfile.mkdtemp(prefix="service-", dir=os.getcwd())
    try:
        CASES[args.case](args.host, args.lib_dir, work, stop_signal)
    finally:
        service.kill_all()
        shutil.rmtree(work, ignore_errors=True)
    print("service test %s passed" % args.case)


if __name__ == "__main__":
    main()
