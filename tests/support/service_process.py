"""`quabrix-host serve` as the service tests run it: in a folder of its own,
its standard error in a file there, stopped with the signal the target
takes (a kill if it does not end)."""

import os
import re
import signal
import subprocess
import sys
import time


def wait_until(check, seconds, step=0.02):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(step)
    return check()


def service_arguments(parser):
    """(options, host command) of a service test: the options before `--`,
    with --lib-dir and --stop-signal added to parser's own, the command
    that runs quabrix-host after it."""
    parser.add_argument("--lib-dir", required=True)
    parser.add_argument("--stop-signal", default="TERM",
                        choices=["TERM", "INT"])
    argv = sys.argv[1:]
    split = argv.index("--")
    args = parser.parse_args(argv[:split])
    args.stop_signal = getattr(signal, "SIG" + args.stop_signal)
    return args, argv[split + 1:]


class service_process:
    def __init__(self, command, folder, stop_signal):
        self.stop_signal = stop_signal
        self.log_path = os.path.join(folder, "serve.log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            command, cwd=folder, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=self.log)

    def text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def lines(self, pattern):
        return [l for l in self.text().splitlines() if re.search(pattern, l)]

    def wait_log(self, pattern, seconds=30, count=1):
        if not wait_until(lambda: len(self.lines(pattern)) >= count, seconds):
            raise AssertionError("no line %r in:\n%s" % (pattern, self.text()))
        return self.lines(pattern)

    def stop(self, sig=None, seconds=60):
        if self.process.poll() is None:
            self.process.send_signal(sig or self.stop_signal)
        try:
            return self.process.wait(seconds)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.log.close()
