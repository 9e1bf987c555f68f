#!/bin/sh
# Builds and runs quabrix-bench-runtime: the debugger's per-cycle pass, the
# cycle trace, the cycle of an empty program, the message log and the
# retain save. Each benchmark runs REPETITIONS times (3); the script then
# prints the median of each with its range. The full
# console output goes to build/bench/runtime-bench.log, the figures to
# build/bench/runtime-bench.json.
#
# Settings (environment): REPETITIONS (3), FILTER (a Google Benchmark
# regular expression, all by default), WORK_PARENT (where the retain
# file's temporary folder is made: build/bench, on the disk that holds the
# tree; the file system's type is printed, and tmpfs is refused), BUILD
# (1: build first).
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
runner=$repo/build/bench/bin/quabrix-bench-runtime
log=$repo/build/bench/runtime-bench.log
json=$repo/build/bench/runtime-bench.json
work_parent=${WORK_PARENT:-$repo/build/bench}

if [ "${BUILD:-1}" = 1 ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench
fi

fs_type=$(stat -f -c %T "$work_parent")
echo "retain files in a new folder inside $work_parent:" \
    "$(findmnt -n -o FSTYPE,SOURCE,OPTIONS -T "$work_parent" 2>/dev/null ||
        echo "$fs_type")"
if [ "$fs_type" = tmpfs ]; then
    echo "WORK_PARENT is on tmpfs; the save must be measured on a disk" >&2
    exit 1
fi
echo "machine: $(nproc) CPUs, $(sed -n 's/^model name\t*: //p' /proc/cpuinfo |
    head -n 1), kernel $(uname -r)"

BENCH_WORK_PARENT=$work_parent "$runner" \
    --benchmark_repetitions="${REPETITIONS:-3}" \
    --benchmark_filter="${FILTER:-.}" \
    --benchmark_out="$json" --benchmark_out_format=json \
    --benchmark_counters_tabular=false >"$log" 2>&1 || {
    cat "$log" >&2
    exit 1
}
echo
python3 "$repo/bench/runtime/summarize.py" "$json"
