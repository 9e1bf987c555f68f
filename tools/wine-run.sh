#!/usr/bin/env bash
# Runs a Windows program under wine in the environment of tools/wine-env.sh:
# the Windows build's emulator, so every test and tool run of that build
# gets the same prefix and settings.
#
# With --gtest first, for the GoogleTest program: its standard output gets
# Unix line ends (CMake reads the list of tests line by line), and it runs
# once more when wine itself crashed. Wine 8 now and then dies of a SIGSEGV
# in its own signal handling as a process exits on a busy machine (status
# 139); a fault of the Windows program ends as an unhandled exception with
# a status of its own instead, so this retries nothing the program did.
# shellcheck source=tools/wine-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
if [ "${1:-}" != --gtest ]; then
  exec wine "$@"
fi
shift
for try in 1 2; do
  wine "$@" | tr -d '\r'
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 139 ]; then
    exit "$status"
  fi
  echo "wine-run.sh: wine crashed (SIGSEGV, try $try of 2)" >&2
done
exit "$status"
