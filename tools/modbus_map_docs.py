#!/usr/bin/env python3
"""The section of docs/modbus.md with the default map of every deliverable,
as `quabrix-host modbus-map NAME` prints it: checked (--check, for ctest)
or rewritten (--write).

  python3 tools/modbus_map_docs.py --write [--build build/linux]
"""
import argparse
import os
import subprocess
import sys

BEGIN = "<!-- modbus-maps: begin -->"
END = "<!-- modbus-maps: end -->"


def section(host, lib_dir, names):
    parts = [BEGIN]
    for name in names:
        table = subprocess.run([host, "modbus-map", name, "-L", lib_dir],
                               check=True, capture_output=True, text=True).stdout
        parts.append("\n### %s\n\n```\n%s```" % (name, table))
    parts.append(END)
    return "\n".join(parts)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(root, "build", "linux"))
    parser.add_argument("--docs", default=os.path.join(root, "docs", "modbus.md"))
    parser.add_argument("--deliverables", help="names, comma-separated "
                        "(default: every deliverable's description in the build)")
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--check", action="store_true")
    mode.add_argument("--write", action="store_true")
    args = parser.parse_args()
    lib_dir = os.path.join(args.build, "lib")
    host = os.path.join(args.build, "bin", "quabrix-host")
    if args.deliverables:
        names = sorted(args.deliverables.split(","))
    else:
        names = sorted(f[:-5] for f in os.listdir(lib_dir) if f.endswith(".json"))
    with open(args.docs, encoding="utf-8") as f:
        text = f.read()
    start, end = text.index(BEGIN), text.index(END) + len(END)
    wanted = text[:start] + section(host, lib_dir, names) + text[end:]
    if args.write:
        with open(args.docs, "w", encoding="utf-8") as f:
            f.write(wanted)
        return 0
    if wanted != text:
        print("%s: the maps of the deliverables are not current; run "
              "python3 tools/modbus_map_docs.py --write" % args.docs)
        return 1
    print("%s: the maps of %d deliverables are current" % (args.docs, len(names)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
