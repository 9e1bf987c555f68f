#!/usr/bin/env bash
# Sets everything up, then builds and runs every test: Linux, Linux under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer,
# the Windows x86 build under wine, and the runtime's libFuzzer targets (a
# short fixed run each, docs/fuzzing.md). The benchmarks are run by hand
# (bench/run_cycle_bench.sh); their workflow builds them so they keep
# compiling. Each preset's workflow (CMakePresets.json) configures, builds
# and tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
source tools/wine-env.sh
trap 'wineserver -k 2>/dev/null || true' EXIT

bash tools/check-format.sh

for preset in linux linux-asan linux-tsan win32 linux-fuzz bench; do
  echo "=== $preset"
  cmake --workflow --preset "$preset"
done
