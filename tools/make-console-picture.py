#!/usr/bin/env python3
"""Draws the picture of the watch table in docs/user-guide.md: runs the host
on kestova2 in a pseudo-terminal, types a force and a watch of a block
instance, reads the screen with pyte and writes it as an SVG (bold and
reverse cells kept), then a PNG with rsvg-convert.

  tools/make-console-picture.py [HOST]   (default build/linux/bin/quabrix-host)
"""
import html
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time

try:
    import pyte
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROWS, COLUMNS = 24, 84
CELL_W, CELL_H = 8.4, 17


def run(host, folder):
    import fcntl
    import termios
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.environ["TERM"] = "screen"
        os.execv(host, [host, "kestova2", "-L",
                        os.path.join(os.path.dirname(host), "..", "lib"),
                        "--fresh", "--watch", "OUT?", "--log"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    screen = pyte.Screen(COLUMNS, ROWS)
    stream = pyte.ByteStream(screen)

    def pump(seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if select.select([fd], [], [], 0.02)[0]:
                try:
                    stream.feed(os.read(fd, 65536))
                except OSError:
                    return

    for keys, pause in (("", 0.6), ("watch BLINK_TON1\r", 0.5),
                        ("force TIMER_IN TRUE\r", 0.5),
                        ("log 2 TIMER_IN forced\r", 2.0),
                        ("force BLINK_TON1.P", 0.3)):
        os.write(fd, keys.encode())
        pump(pause)
    picture = [[screen.buffer[y][x] for x in range(COLUMNS)] for y in range(ROWS)]
    cursor = (screen.cursor.x, screen.cursor.y)
    os.write(fd, b"\x15quit\r")
    pump(1.0)
    os.waitpid(pid, 0)
    return picture, cursor


def svg(picture, cursor):
    width, height = COLUMNS * CELL_W + 16, ROWS * CELL_H + 16
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">'
           % (width, height),
           '<rect width="100%%" height="100%%" fill="#1e1e1e"/>']
    for y, row in enumerate(picture):
        for x, cell in enumerate(row):
            if cell.reverse or (x, y) == cursor:
                out.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%d" '
                           'fill="#d0d0d0"/>' % (8 + x * CELL_W, 8 + y * CELL_H,
                                                 CELL_W, CELL_H))
        text = "".join(cell.data for cell in row).rstrip()
        if not text:
            continue
        spans = []
        for x, ch in enumerate(text):
            cell = row[x]
            fill = "#1e1e1e" if cell.reverse else (
                "#ffd75f" if cell.bold else "#d0d0d0")
            weight = ' font-weight="bold"' if cell.bold else ""
            spans.append('<tspan x="%.1f" fill="%s"%s>%s</tspan>'
                         % (8 + x * CELL_W, fill, weight, html.escape(ch)))
        out.append('<text y="%.1f" font-family="DejaVu Sans Mono, monospace" '
                   'font-size="14" xml:space="preserve">%s</text>'
                   % (8 + y * CELL_H + 13, "".join(spans)))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    host = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(ROOT, "build/linux/bin/quabrix-host"))
    images = os.path.join(ROOT, "docs", "images")
    with tempfile.TemporaryDirectory() as folder:
        picture, cursor = run(host, folder)
    path = os.path.join(images, "console-table.svg")
    with open(path, "w") as f:
        f.write(svg(picture, cursor))
    if shutil.which("rsvg-convert"):
        subprocess.run(["rsvg-convert", path, "-o",
                        os.path.join(images, "console-table.png")], check=True)
    print("wrote", path)


if __name__ == "__main__":
    main()
