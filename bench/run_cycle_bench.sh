#!/bin/sh
# Builds the cycle-timing benchmark and runs the whole comparison: the PLC
# thread's wake-up latency beside cyclictest (same period, same loop count,
# at the same time, each on a CPU of its own), under real-time and under
# normal scheduling, then the Windows build under wine at 20 ms. Prints one
# table at the end; the full reports go to build/bench/cycle-bench.log.
#
# Settings (environment): CYCLES_1MS (10000), CYCLES_20MS (1500),
# PROBE_CPU (2), CYCLICTEST_CPU (3), NORMAL (1: also normal scheduling),
# CALIBRATE (1: also cyclictest beside cyclictest), WINE (1: also the
# Windows build under wine), BUILD (1: build first).
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
cycles_1ms=${CYCLES_1MS:-10000}
cycles_20ms=${CYCLES_20MS:-1500}
probe_cpu=${PROBE_CPU:-2}
cyclictest_cpu=${CYCLICTEST_CPU:-3}
linux_runner=$repo/build/bench/bin/quabrix-bench-cycle
wine_runner=$repo/build/win32-bench/bin/quabrix-bench-cycle.exe
log=$repo/build/bench/cycle-bench.log
work=$(mktemp -d)
rows=$work/rows
used_wine=0
# A prefix of our own: stopping its wineserver touches no one else's.
export WINEPREFIX="$repo/build/win32-bench/wine-prefix" WINEDEBUG=-all

cleanup() {
    rm -rf "$work"
    if [ "$used_wine" = 1 ]; then
        wineserver -k 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

build() {
    cmake --preset bench >/dev/null
    cmake --build --preset bench
    if [ "${WINE:-1}" = 1 ] && command -v wine >/dev/null; then
        cmake --preset win32 -DQX_BENCH=ON -DQX_TESTS=OFF \
            -B "$repo/build/win32-bench" >/dev/null
        cmake --build "$repo/build/win32-bench"
        # Set the prefix up now rather than during the first measurement.
        wineboot -i >/dev/null 2>&1 || true
        used_wine=1
    fi
}

# Runs one measurement; its report goes to the terminal and the log, its
# row to the table.
measure() {
    "$@" >"$work/report" || echo "(failed: $*)" >>"$work/report"
    echo >>"$work/report"
    tee -a "$log" <"$work/report"
    sed -n 's/^row: //p' "$work/report" >>"$rows"
}

# The runtime gives its PLC thread SCHED_FIFO 40 whenever it may; without
# CAP_SYS_NICE and with RLIMIT_RTPRIO 0 it may not, and keeps the normal
# policy.
without_realtime() {
    prlimit --rtprio=0:0 setpriv --bounding-set=-sys_nice \
        --inh-caps=-sys_nice "$@"
}

# One Linux measurement under real-time scheduling: tick in ms, expiries.
# The runner starts cyclictest itself.
compare_realtime() {
    set -- taskset -c "$probe_cpu" "$linux_runner" --label linux \
        -t "$1" -n "$2"
    if command -v cyclictest >/dev/null; then
        set -- "$@" --cyclictest "$(command -v cyclictest)" \
            --cyclictest-cpu "$cyclictest_cpu"
    fi
    measure "$@"
}

# The same under normal scheduling. cyclictest always wants SCHED_FIFO for
# its main thread, so it is started here with our privileges while the
# runner runs without them; its histogram is renamed into place when whole.
compare_normal() {
    tick=$1 expiries=$2 hist=$work/normal-$1ms.hist
    set -- without_realtime taskset -c "$probe_cpu" "$linux_runner" \
        --label linux --normal -t "$tick" -n "$expiries"
    if command -v cyclictest >/dev/null; then
        {
            cyclictest -q -a "$cyclictest_cpu" \
                --mainaffinity="$cyclictest_cpu" --policy=other \
                -i $((tick * 1000)) -l "$expiries" -h 100000 \
                --histfile="$hist.part" >"$hist.log" 2>&1 &&
                mv "$hist.part" "$hist"
        } || {
            cat "$hist.log" >&2
            echo "# cyclictest failed" >"$hist"
        } &
        sleep 0.2
        set -- "$@" --cyclictest-histogram "$hist"
    fi
    measure "$@"
    wait
}

run_linux() {
    compare_realtime 1 "$cycles_1ms"
    compare_realtime 20 "$cycles_20ms"
    [ "${NORMAL:-1}" = 1 ] || return 0
    if ! command -v setpriv >/dev/null || ! command -v prlimit >/dev/null; then
        echo "setpriv or prlimit missing: no normal-scheduling runs"
        return 0
    fi
    compare_normal 1 "$cycles_1ms"
    compare_normal 20 "$cycles_20ms"
}

# p50 p99 p99.9 max of a cyclictest histogram file (nearest rank; a rank
# in the overflow counts as the maximum).
histogram_figures() {
    awk '
        /^# Max Latencies:/ { max = $4 + 0 }
        /^# Histogram Overflows:/ { over = $4 + 0 }
        /^[0-9]/ { count[$1 + 0] = $2 + 0; total += $2; last = $1 + 0 }
        END {
            n = total + over; split("0.5 0.99 0.999", share, " ")
            for (i = 1; i <= 3; i++) {
                rank = int(share[i] * n); if (rank < share[i] * n) rank++
                seen = 0; value = max
                for (b = 0; b <= last; b++) {
                    seen += count[b]; if (seen >= rank) { value = b; break }
                }
                printf "%d ", value
            }
            printf "%d\n", max
        }' "$1"
}

# Calibration: two cyclictests at once, on the probe's CPU and on
# cyclictest's, with the settings of one real-time comparison. Their
# ratios show how far two identical measurements differ on this machine.
calibrate() {
    tick=$1 expiries=$2
    command -v cyclictest >/dev/null || return 0
    for cpu in "$probe_cpu" "$cyclictest_cpu"; do
        cyclictest -q -a "$cpu" --mainaffinity="$cpu" -p 40 \
            -i $((tick * 1000)) -l "$expiries" -h 100000 \
            --histfile="$work/calibrate-$cpu.hist" >/dev/null 2>&1 &
    done
    wait
    a=$(histogram_figures "$work/calibrate-$probe_cpu.hist")
    b=$(histogram_figures "$work/calibrate-$cyclictest_cpu.hist")
    echo "calibration, cyclictest on CPU $probe_cpu beside cyclictest on" \
        "CPU $cyclictest_cpu: p50 p99 p99.9 max $a / $b" | tee -a "$log"
    # shellcheck disable=SC2086 # the figures are separate words
    set -- $a $b
    echo "cyclictest fifo40 $tick $expiries $1 $2 $3 $4 $5 $6 $7 $8" \
        "$(awk "BEGIN { printf \"%.2f %.2f\", $2 / $6, $4 / $8 }")" \
        "- - -" >>"$rows"
}

run_wine() {
    [ "${WINE:-1}" = 1 ] && command -v wine >/dev/null || return 0
    used_wine=1
    # The Windows backend starts the PLC thread at normal priority.
    measure taskset -c "$probe_cpu" wine "$wine_runner" \
        --label wine --normal -t 20 -n "$cycles_20ms"
    wineserver -k 2>/dev/null || true
}

print_table() {
    echo "Wake-up latency in microseconds; ratios are ours / cyclictest"
    {
        echo "target sched tick_ms expiries p50 p99 p99.9 max" \
            "ct_p50 ct_p99 ct_p99.9 ct_max p99_ratio max_ratio" \
            "period_err_us median_drift_us left_out"
        cat "$rows"
    } | column -t
}

[ "${BUILD:-1}" = 1 ] && build
mkdir -p "$(dirname "$log")"
: >"$log"
{
    echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), kernel $(uname -r)"
    echo "probe process on CPU $probe_cpu, cyclictest on CPU $cyclictest_cpu"
    echo
} | tee -a "$log"
run_linux
if [ "${CALIBRATE:-1}" = 1 ]; then
    calibrate 1 "$cycles_1ms"
    calibrate 20 "$cycles_20ms"
fi
run_wine
print_table | tee -a "$log"
