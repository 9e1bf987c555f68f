#!/bin/sh
# Runs the host (the command given after the folder) for 300 cycles of 1 ms
# in real time with --lossless --csv into a fresh folder, and checks that
# the CSV holds every cycle: ticks 1 to 300, one row each, in order.
set -eu
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
"$@" kestova2 --fresh --cycles 300 --tick-ns 1000000 --watch OUT1 \
  --watch BLINK_TON1.ET --csv run.csv --lossless </dev/null

fail() {
  echo "$1" >&2
  exit 1
}
[ "$(head -n 1 run.csv | tr -d '\r')" = 'tick,time_s,OUT1,BLINK_TON1.ET' ] || fail "run.csv: wrong header"
rows=$(tail -n +2 run.csv | tr -d '\r' | cut -d, -f1 | tr '\n' ' ')
expected=$(seq 1 300 | tr '\n' ' ')
[ "$rows" = "$expected" ] || fail "run.csv: not every cycle: $rows"
echo "every cycle traced"
