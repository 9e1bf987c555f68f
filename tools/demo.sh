#!/usr/bin/env bash
# Sets everything up, builds the Linux libraries and runs dorvik1 in the
# reference host with real ticks for a few seconds: IN_A forced TRUE from the
# start, IN_B forced TRUE after a second and released after two, the
# samples shown by name as they change, and the log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux
seconds=${1:-3}
{
  sleep 1
  echo "force IN_B TRUE"
  sleep 1
  echo "release all"
  echo "log 2 demo: released everything"
} | ./build/linux/bin/quabrix-host dorvik1 --seconds "$seconds" \
  --force IN_A=TRUE --watch IN_B --watch AND_OUT1 --log
