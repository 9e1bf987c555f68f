#!/usr/bin/env bash
# Sets everything up, then builds and runs every test: Linux, Linux under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer,
# and the Windows x86 build under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
source tools/wine-env.sh
trap 'wineserver -k 2>/dev/null || true' EXIT

bash tools/check-format.sh

presets=(linux linux-asan linux-tsan win32)
for preset in "${presets[@]}"; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The runtime's libFuzzer targets, a short fixed run each (docs/fuzzing.md).
echo "=== linux-fuzz"
cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz
ctest --preset linux-fuzz

# The benchmarks are run by hand (bench/run_cycle_bench.sh); build them so
# they keep compiling.
echo "=== bench (build only)"
cmake --preset bench >/dev/null
cmake --build --preset bench
