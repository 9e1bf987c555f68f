#!/usr/bin/env python3
"""Drives quabrix-host in a pseudo-terminal and reads its screen with pyte:
a live run of kestova2 on a terminal shows the watch table with values that
update, a typed force marks its variable forced, Tab completes a command and
a variable name, the up arrow brings the last line back, quit ends the run
with the terminal given back; --plain prints sample lines instead.

  host_console_table_test.py --lib-dir DIR -- HOST
"""
import argparse
import os
import pty
import re
import select
import signal
import struct
import sys
import tempfile
import time

try:
    import pyte
except ImportError:  # a Python of its own beside Debian's python3-pyte
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

ROWS, COLUMNS = 30, 100


def fail(message, terminal=None):
    print("FAILED: " + message)
    if terminal:
        print("\n".join(terminal.screen.display))
    sys.exit(1)


class terminal:
    """One host process on a pseudo-terminal, its screen kept by pyte."""

    def __init__(self, argv, cwd):
        import fcntl
        import termios
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.environ["TERM"] = "screen"
            os.execv(argv[0], argv)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ,
                    struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.status = None

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([self.fd], [], [], 0.02)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            self.stream.feed(data)

    def text(self):
        return "\n".join(line.rstrip() for line in self.screen.display)

    def wait_for(self, pattern, seconds=5.0):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump(0.05)
            found = re.search(pattern, self.text(), re.M)
            if found:
                return found
        fail("the screen never showed %r" % pattern, self)

    def type(self, keys):
        os.write(self.fd, keys.encode())

    def row(self, name):
        for line in self.screen.display:
            if line.startswith(name + " "):
                return line.rstrip()
        return None

    def prompt(self):
        return self.screen.display[ROWS - 1].rstrip()

    def finish(self, seconds=10.0):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump(0.05)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                self.pump(0.2)
                return self.status
        self.kill()
        fail("the host did not end", self)

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
            self.status = -9


def tick_shown(t):
    return int(t.wait_for(r"tick (\d+)").group(1))


def table_run(host, lib_dir, folder):
    t = terminal(host + ["kestova2", "-L", lib_dir, "--fresh",
                         "--watch", "OUT?", "--watch", "BLINK_TON1"], folder)
    try:
        t.wait_for(r"^BLINK_TON1\.ET +TIME +T#")
        first_tick, first_et = tick_shown(t), t.row("BLINK_TON1.ET")
        t.pump(0.5)
        if tick_shown(t) <= first_tick or t.row("BLINK_TON1.ET") == first_et:
            fail("the table does not update", t)
        if not re.match(r"OUT1 +BOOL +FALSE$", t.row("OUT1") or ""):
            fail("OUT1's row: %r" % t.row("OUT1"), t)

        t.type("wat\t")
        t.wait_for(r"^> watch$")
        t.type("\x15")  # the line cleared
        t.type("force TIMER_\t")
        t.wait_for(r"^> force TIMER_IN$")
        t.type("TRUE\r")
        t.wait_for(r"^forced TIMER_IN")
        t.wait_for(r"^TIMER_IN +BOOL +TRUE \[forced\]$")
        if "[forced]" in (t.row("OUT1") or ""):
            fail("OUT1 marked forced", t)

        t.type("\x1b[A")
        t.wait_for(r"^> force TIMER_IN +TRUE$")
        t.type("\x15release TIMER_IN\r")
        t.wait_for(r"^released TIMER_IN")
        t.wait_for(r"^TIMER_IN +BOOL +TRUE$")
        t.type("quit\r")
        if t.finish() != 0:
            fail("exit %s after quit" % t.status, t)
        t.wait_for(r"kestova2: stopped by quit after \d+ ticks")
    finally:
        t.kill()


def plain_run(host, lib_dir, folder):
    t = terminal(host + ["kestova2", "-L", lib_dir, "--fresh", "--plain",
                         "--seconds", "0.5", "--watch", "OUT1",
                         "--every", "1"], folder)
    try:
        if t.finish() != 0:
            fail("--plain: exit %s" % t.status, t)
        t.wait_for(r"^tick \d+: OUT1=FALSE$")
        if re.search(r"^NAME +TYPE +VALUE", t.text(), re.M):
            fail("--plain showed the table", t)
    finally:
        t.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lib-dir", required=True)
    parser.add_argument("host", nargs="+")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        table_run(args.host, args.lib_dir, folder)
        plain_run(args.host, args.lib_dir, folder)
    print("console table test passed")


if __name__ == "__main__":
    main()
