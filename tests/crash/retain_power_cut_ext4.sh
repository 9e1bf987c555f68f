#!/usr/bin/env bash
# Retained values through a real power cut on ext4: the crash test's child
# runs the retain_generations fixture in a folder of a loop-mounted ext4
# image, saving about once a second; at a random moment the child is
# stopped and the image file copied, which is the disk as a power cut
# leaves it (what the loop device had written, nothing of the page cache).
# The copy, mounted (its journal replayed), must restore the last, the
# one-before-last or the save in progress that the child saw, never the
# defaults. Needs root and loop devices; exits 77 (skipped) without them.
#
# retain_power_cut_ext4.sh CRASH_TEST LIBRARY [ROUNDS] [SEED]
set -euo pipefail

crash_test=$(realpath "$1")
library=$(realpath "$2")
rounds=${3:-3}
RANDOM=${4:-20251221}

[ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
command -v mkfs.ext4 >/dev/null || { echo "no mkfs.ext4: skipped"; exit 77; }

work=$(mktemp -d)
child=""
cleanup() {
  [ -n "$child" ] && kill -KILL "$child" 2>/dev/null && wait "$child" 2>/dev/null
  for mounted in "$work/live" "$work/after"; do
    mountpoint -q "$mounted" && umount "$mounted"
  done
  rm -rf "$work"
}
trap cleanup EXIT

truncate -s 32M "$work/disk.img"
mkfs.ext4 -q -F "$work/disk.img"
mkdir "$work/live" "$work/after"
if ! mount -o loop "$work/disk.img" "$work/live" 2>/dev/null; then
  echo "no loop mount: skipped"
  exit 77
fi
cp "$library" "$work/live/plc.so"
sync "$work/live/plc.so" # the library itself must be on the disk

# Starts the child in a folder; its lines go to the file out.
start_child() {
  (cd "$1" && exec "$crash_test" --child "$1/plc.so" "$2" >"$3" 2>/dev/null) &
  child=$!
}

saves_seen() { grep -c '^saved' "$1" || true; }

faults=0
for round in $(seq 1 "$rounds"); do
  out="$work/round$round.txt"
  first=$((round * 1000))
  start_child "$work/live" "$first" "$out"
  # Three saves seen (the first holds what the start restored), so that
  # one of this run's is complete on the disk for certain.
  for _ in $(seq 1 100); do
    [ "$(saves_seen "$out")" -ge 3 ] && break
    sleep 0.1
  done
  # The random moment, anywhere within the next one or two saves.
  sleep "$((RANDOM % 2)).$((RANDOM % 1000))"
  kill -STOP "$child"
  cp --sparse=always "$work/disk.img" "$work/cut.img"
  kill -KILL "$child"; wait "$child" 2>/dev/null || true; child=""
  last=$(grep '^saved' "$out" | tail -1 | cut -d' ' -f4)

  mount -o loop "$work/cut.img" "$work/after"
  found="$work/restored$round.txt"
  start_child "$work/after" 0 "$found"
  for _ in $(seq 1 100); do
    grep -q '^restored' "$found" && break
    sleep 0.05
  done
  kill -KILL "$child"; wait "$child" 2>/dev/null || true; child=""
  umount "$work/after"
  rm -f "$work/cut.img"

  # restored RUNS TICK GENERATION CONSISTENT INVALID_MESSAGES
  read -r _ _ _ generation consistent messages < <(grep '^restored' "$found")
  verdict=ok
  if [ "$messages" != 0 ] || [ "$consistent" != 1 ] ||
     [ "$generation" -lt $((last - 1)) ] || [ "$generation" -gt $((last + 1)) ]; then
    verdict=FAULT
    faults=$((faults + 1))
  fi
  echo "round $round: last save seen generation $last, restored $generation" \
    "(consistent $consistent, defaults logged $messages): $verdict"
done
echo "faults: $faults"
[ "$faults" -eq 0 ]
