#!/usr/bin/env python3
"""Records a real-time run of kestova2 (a 2 s blinker over a TON) while
forces, writes and releases are typed into it, replays the recording
simulated, and compares every sample: both runs watch every variable and
write a CSV trace, and each cycle the live run received must show the same
values in the replay, the TON's time stamps (BLINK_TON1.NOW, T_START, ET)
included. The recorded expectations must all hold. The same recording
without its time stamps must not replay the same: the stamps carry it.

  host_record_replay_test.py --lib-dir DIR -- HOST...

HOST... is the command that runs quabrix-host (with its emulator, if any).
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile
import time

# What is typed, each after a pause in seconds: a force held over the
# blinker's first pulse (cycle 101), a write, a released force of an
# output, a second force that is released again.
TYPED = [
    (0.4, "force TIMER_IN TRUE"),
    (0.3, "write SPARE1 TRUE"),
    (0.3, "force OUT2 TRUE"),
    (0.4, "release OUT2"),
    (0.9, "force BLINK_TON1.PT T#300ms"),
    (0.5, "release all"),
    (0.5, "quit"),
]


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def rows_by_tick(path):
    with open(path, newline="") as f:
        return {int(row["tick"]): {k: v for k, v in row.items()
                                   if k not in ("tick", "time_s")}
                for row in csv.DictReader(f)}


def live_run(host, lib_dir, folder):
    process = subprocess.Popen(
        host + ["kestova2", "-L", lib_dir, "--fresh", "--watch", "*",
                "--record", "run.scenario", "--record-expect",
                "--csv", "live.csv"],
        cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE)
    try:
        for pause, line in TYPED:
            time.sleep(pause)
            process.stdin.write((line + "\n").encode())
            process.stdin.flush()
        out, err = process.communicate(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if process.returncode != 0:
        fail("live run: exit %d: %s" % (process.returncode, err.decode()))
    return out.decode()


def replay(host, lib_dir, folder, scenario, trace):
    result = subprocess.run(
        host + ["kestova2", "-L", lib_dir, "--sim", "--fresh", "--watch", "*",
                "--scenario", scenario, "--csv", trace],
        cwd=folder, capture_output=True, timeout=60)
    return result.returncode, result.stdout.decode() + result.stderr.decode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lib-dir", required=True)
    parser.add_argument("host", nargs="+")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        live_run(args.host, args.lib_dir, folder)
        with open(os.path.join(folder, "run.scenario")) as f:
            recording = f.read()
        for action in ("force TIMER_IN TRUE", "write SPARE1 TRUE",
                       "force OUT2 TRUE", "release OUT2",
                       "force BLINK_TON1.PT T#300ms", "release TIMER_IN"):
            if action not in recording:
                fail("the recording lacks '%s':\n%s" % (action, recording))

        code, output = replay(args.host, args.lib_dir, folder, "run.scenario",
                              "sim.csv")
        if code != 0 or "expectations held" not in output:
            fail("replay: exit %d: %s" % (code, output))
        live = rows_by_tick(os.path.join(folder, "live.csv"))
        sim = rows_by_tick(os.path.join(folder, "sim.csv"))
        if sorted(sim) != list(range(1, len(sim) + 1)):
            fail("the replay did not run every cycle once")
        # The live trace may hold the stop's final cycle, which is not
        # part of the recording.
        beyond = [tick for tick in live if tick not in sim]
        if len(beyond) > 1 or (beyond and beyond[0] != len(sim) + 1):
            fail("live cycles missing from the replay: %s" % beyond)
        compared = [tick for tick in live if tick in sim]
        if len(compared) < 100:
            fail("only %d live samples to compare" % len(compared))
        for tick in compared:
            if live[tick] != sim[tick]:
                diff = {k: (v, sim[tick].get(k)) for k, v in live[tick].items()
                        if sim[tick].get(k) != v}
                fail("cycle %d differs (live, replay): %s" % (tick, diff))

        unstamped = "".join(line for line in recording.splitlines(True)
                            if " stamp " not in line
                            and not line.startswith("origin "))
        with open(os.path.join(folder, "unstamped.scenario"), "w") as f:
            f.write(unstamped)
        replay(args.host, args.lib_dir, folder, "unstamped.scenario",
               "unstamped.csv")
        other = rows_by_tick(os.path.join(folder, "unstamped.csv"))
        if all(other.get(tick) == live[tick] for tick in compared):
            fail("the replay without the stamps is the same: the stamps "
                 "carry nothing")
        print("record and replay: %d cycles compared, all the same"
              % len(compared))


if __name__ == "__main__":
    main()
