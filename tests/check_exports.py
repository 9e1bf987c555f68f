#!/usr/bin/env python3
"""Checks that each built deliverable exports exactly the expected names,
undecorated: every name the public headers declare with QX_API, the program
instance, and its program's init and body; and that a DLL imports only
Windows' own DLLs. Reads the tables with nm (ELF) or objdump (PE). With
--write-list, writes the names the headers declare (and the instance) for
the loader test instead."""
import argparse
import json
import pathlib
import re
import subprocess
import sys

# What the program model exports besides the headers' names: the instance,
# whose type is each program's own.
PROGRAM_MODEL_NAMES = {"RES0__INSTANCE0"}


def declared_names(headers):
    """The names of the QX_API declarations: the last identifier before the
    first '(', '[' or ';' of each."""
    names = set()
    for header in headers:
        text = pathlib.Path(header).read_text()
        text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
        text = re.sub(r"^[ \t]*#(?:.*\\\n)*.*$", "", text, flags=re.M)
        for declaration in re.findall(r"\bQX_API\b([^;]*);", text):
            head = re.split(r"[(\[]", declaration, maxsplit=1)[0]
            names.add(re.findall(r"[A-Za-z_]\w*", head)[-1])
    return names


# Markers that AddressSanitizer adds beside every instrumented global.
SANITIZER_PREFIXES = ("__odr_asan.",)


def elf_exports(tool, library):
    out = subprocess.run([tool, "-D", "--defined-only", str(library)],
                         check=True, capture_output=True, text=True).stdout
    names = {line.split()[-1] for line in out.splitlines() if line.strip()}
    return {name for name in names if not name.startswith(SANITIZER_PREFIXES)}


def pe_exports(tool, library):
    out = subprocess.run([tool, "-p", str(library)],
                         check=True, capture_output=True, text=True).stdout
    names, in_table = set(), False
    for line in out.splitlines():
        if "[Ordinal/Name Pointer] Table" in line:
            in_table = True
        elif in_table and line.strip().startswith("["):
            names.add(line.split()[-1])
        elif in_table:
            in_table = False
    return names


# What a DLL may import: Windows' own DLLs only (libgcc and libstdc++ are
# linked in statically).
WINDOWS_DLLS = {"kernel32.dll", "msvcrt.dll", "winmm.dll"}


def pe_imports(tool, library):
    out = subprocess.run([tool, "-p", str(library)],
                         check=True, capture_output=True, text=True).stdout
    return {line.split(":", 1)[1].strip().lower()
            for line in out.splitlines() if "DLL Name:" in line}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--headers", nargs="+", required=True)
    parser.add_argument("--write-list", help="file to write the expected names to")
    parser.add_argument("--tool", help="nm or objdump to run")
    parser.add_argument("--format", choices=["elf", "pe"])
    parser.add_argument("--suffix", help=".so or .dll")
    parser.add_argument("library_dir", nargs="?")
    parser.add_argument("deliverables", nargs="*")
    args = parser.parse_args()

    common = declared_names(args.headers) | PROGRAM_MODEL_NAMES
    if args.write_list:
        pathlib.Path(args.write_list).write_text("".join(f"{n}\n" for n in sorted(common)))
        return 0
    if not (args.tool and args.format and args.suffix and args.library_dir and args.deliverables):
        parser.error("--tool, --format, --suffix, the folder and the deliverables are needed")
    read = elf_exports if args.format == "elf" else pe_exports
    failures = 0
    for name in args.deliverables:
        lib_dir = pathlib.Path(args.library_dir)
        program = json.loads((lib_dir / f"{name}.json").read_text())["program"]
        wanted = common | {f"{program}_init__", f"{program}_body__"}
        found = read(args.tool, lib_dir / f"{name}{args.suffix}")
        missing, extra = sorted(wanted - found), sorted(found - wanted)
        if args.format == "pe":
            foreign = sorted(pe_imports(args.tool, lib_dir / f"{name}{args.suffix}") - WINDOWS_DLLS)
            if foreign:
                failures += 1
                print(f"{name}: imports DLLs that Windows does not ship: {foreign}")
        if missing or extra:
            failures += 1
            print(f"{name}: missing {missing or 'nothing'}, unexpected {extra or 'nothing'}")
        else:
            print(f"{name}: {len(found)} exports as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
