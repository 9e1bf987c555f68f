#!/usr/bin/env bash
# Sets everything up, builds the Linux libraries and runs dorvik1 in the
# reference host with real ticks for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux
./build/linux/bin/quabrix-host dorvik1 --seconds "${1:-3}"
