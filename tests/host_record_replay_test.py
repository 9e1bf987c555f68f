#!/usr/bin/env python3
"""Records a real-time run of kestova2 (a 2 s blinker over a TON) while
forces, writes and releases are typed into it, replays the recording
simulated, and compares every sample: both runs watch every variable and
write a CSV trace, and each cycle the live run received must show the same
values in the replay, the TON's time stamps (BLINK_TON1.NOW, T_START, ET)
included. The recorded expectations must all hold. The same recording
without its time stamps must not replay the same: the stamps carry it.

With --fixture-dir (a host with Python), the same for the test program
python_blocks, whose eval blocks get two requests answered by Python in the
live run: the replay, which has no Python, hands them the recorded replies
and shows the same values in every cycle; without the replies it does not.

  host_record_replay_test.py --lib-dir DIR [--fixture-dir DIR] -- HOST...

HOST... is the command that runs quabrix-host (with its emulator, if any).
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile
import threading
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


# Two requests typed into python_blocks; the second block's source binds a
# name, so its reply needs the evaluation of statements.
PYTHON_TYPED = [
    (0.3, "force EVAL_A.SOURCE '6*7'"),
    (0.2, "force EVAL_A.REQ TRUE"),
    (0.3, "force EVAL_B.SOURCE 'x = 2; x * 21'"),
    (0.0, "force EVAL_B.REQ TRUE"),
    (0.3, "release all"),
    (0.3, "quit"),
]


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def rows_by_tick(path):
    with open(path, newline="") as f:
        return {int(row["tick"]): {k: v for k, v in row.items()
                                   if k not in ("tick", "time_s")}
                for row in csv.DictReader(f)}


def live_run(host, lib_dir, folder, deliverable="kestova2", typed=TYPED,
             extra=()):
    process = subprocess.Popen(
        host + [deliverable, "-L", lib_dir, "--fresh", "--watch", "*",
                "--record", "run.scenario", "--record-expect",
                "--csv", "live.csv"] + list(extra),
        cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE)
    # Standard output is read as it comes, so that typing starts once the
    # run has (a Windows host under wine takes a while to start).
    lines = []
    reader = threading.Thread(
        target=lambda: lines.extend(iter(process.stdout.readline, b"")))
    reader.start()
    try:
        deadline = time.monotonic() + 60
        while not any(b": running " in line for line in list(lines)):
            if process.poll() is not None or time.monotonic() > deadline:
                fail("live run did not start: %s" % process.stderr.read())
            time.sleep(0.05)
        for pause, line in typed:
            time.sleep(pause)
            process.stdin.write((line + "\n").encode())
            process.stdin.flush()
        process.stdin.close()
        err = process.stderr.read()
        process.wait(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        reader.join()
    if process.returncode != 0:
        fail("live run: exit %d: %s" % (process.returncode, err.decode()))
    return b"".join(lines).decode()


def replay(host, lib_dir, folder, scenario, trace, deliverable="kestova2"):
    result = subprocess.run(
        host + [deliverable, "-L", lib_dir, "--sim", "--fresh", "--watch", "*",
                "--scenario", scenario, "--csv", trace],
        cwd=folder, capture_output=True, timeout=60)
    return result.returncode, result.stdout.decode() + result.stderr.decode()


def compare(live, sim):
    """The live cycles also in the replay, each with the same values."""
    if sorted(sim) != list(range(1, len(sim) + 1)):
        fail("the replay did not run every cycle once")
    # The live trace may hold the stop's final cycle, which is not part of
    # the recording.
    beyond = [tick for tick in live if tick not in sim]
    if len(beyond) > 1 or (beyond and beyond[0] != len(sim) + 1):
        fail("live cycles missing from the replay: %s" % beyond)
    compared = [tick for tick in live if tick in sim]
    for tick in compared:
        if live[tick] != sim[tick]:
            diff = {k: (v, sim[tick].get(k)) for k, v in live[tick].items()
                    if sim[tick].get(k) != v}
            fail("cycle %d differs (live, replay): %s" % (tick, diff))
    return compared


def python_case(host, fixture_dir):
    with tempfile.TemporaryDirectory() as folder:
        live_run(host, fixture_dir, folder, "python_blocks", PYTHON_TYPED,
                 ["--python"])
        with open(os.path.join(folder, "run.scenario")) as f:
            recording = f.read()
        if recording.count("reply '42'") != 2:
            fail("the recording lacks the two replies:\n" + recording)
        code, output = replay(host, fixture_dir, folder, "run.scenario",
                              "sim.csv", "python_blocks")
        if code != 0 or "expectations held" not in output:
            fail("python replay: exit %d: %s" % (code, output))
        live = rows_by_tick(os.path.join(folder, "live.csv"))
        compared = compare(live, rows_by_tick(os.path.join(folder, "sim.csv")))
        if not any(row["EVAL_B.REPLY"] == "42" for row in live.values()):
            fail("the live run never got its reply")
        with open(os.path.join(folder, "silent.scenario"), "w") as f:
            f.write("".join(line for line in recording.splitlines(True)
                            if " reply " not in line))
        replay(host, fixture_dir, folder, "silent.scenario", "silent.csv",
               "python_blocks")
        silent = rows_by_tick(os.path.join(folder, "silent.csv"))
        if all(silent.get(tick) == live[tick] for tick in compared):
            fail("the replay without the replies is the same")
        print("python replies replayed: %d cycles compared" % len(compared))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lib-dir", required=True)
    parser.add_argument("--fixture-dir")
    parser.add_argument("host", nargs="+")
    args = parser.parse_args()
    if args.fixture_dir:
        python_case(args.host, args.fixture_dir)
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
        compared = compare(live, rows_by_tick(os.path.join(folder, "sim.csv")))
        if len(compared) < 100:
            fail("only %d live samples to compare" % len(compared))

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
