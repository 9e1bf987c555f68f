#!/usr/bin/env python3
"""Prints one line per benchmark of a Google Benchmark JSON file: the median
of its repetitions, their range, and the median of each counter."""
import json
import statistics
import sys

SHOWN_COUNTERS = ("ns_per_watched", "watched", "sample_bytes", "depth",
                  "record_bytes", "cycles", "samples_pct", "recorded_pct",
                  "dropped", "p50_traced_ns", "p50_untraced_ns",
                  "traced_over_untraced",
                  "p50_ns", "p99_ns", "p50_us", "p99_us", "max_us",
                  "ordinary_p50_us", "ordinary_p99_us",
                  "ordinary_max_us", "saves", "save_p50_us", "save_max_us")


def readable(ns):
    if ns >= 10000:
        return f"{ns / 1000:.1f} us"
    return f"{ns:.1f} ns"


def counters_of(runs):
    parts = []
    for name in SHOWN_COUNTERS:
        values = [run[name] for run in runs if name in run]
        if values:
            parts.append(f"{name}={statistics.median(values):.4g}")
    rates = [run["items_per_second"] for run in runs
             if "items_per_second" in run]
    if rates:
        parts.append(f"msg/s={statistics.median(rates) / 1e6:.2f}M")
    return " ".join(parts)


def main(path):
    with open(path) as file:
        report = json.load(file)
    groups = {}
    for run in report["benchmarks"]:
        if run.get("run_type") == "iteration" and not run.get("error_occurred"):
            groups.setdefault(run["run_name"], []).append(run)
    width = max(len(name) for name in groups)
    print(f"{'benchmark':<{width}}  runs  {'median':>10}  "
          f"{'min':>10}  {'max':>10}  counters (median)")
    for name, runs in groups.items():
        times = [run["real_time"] for run in runs]
        print(f"{name:<{width}}  {len(runs):>4}  "
              f"{readable(statistics.median(times)):>10}  "
              f"{readable(min(times)):>10}  {readable(max(times)):>10}  "
              f"{counters_of(runs)}")


if __name__ == "__main__":
    main(sys.argv[1])
