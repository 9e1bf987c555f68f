#!/bin/sh
# Traces written as the run goes: an unwritable path stops the host before
# the run with one line; SIGTERM and a hang-up end a long simulated run
# with its trace files closed; a run killed outright keeps the VCD it had
# written so far (flushed within a second), readable by GTKWave's vcd2fst.
set -eu
folder=$1
host=$2
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"

fail() {
  echo "$1" >&2
  exit 1
}

# A run far longer than the test, watching a few variables.
long_run="orvanta2 --fresh --quiet --sim --cycles 2000000000 --every 1000000000
  --watch LEVEL --watch BLINK --watch SWEEP_TIMER.ET"

# An output folder that does not exist: one line, exit 1, nothing run.
if "$host" orvanta2 --sim --cycles 5 --watch LEVEL --csv missing/run.csv >out.txt 2>err.txt; then
  fail "unwritable path: the run went on"
fi
[ "$(wc -l <err.txt)" -eq 1 ] || fail "unwritable path: not one line: $(cat err.txt)"
grep -q "cannot write missing/run.csv" err.txt || fail "unwritable path: $(cat err.txt)"
grep -q simulating out.txt && fail "unwritable path: the run began"

for signal in TERM HUP; do
  # shellcheck disable=SC2086
  "$host" $long_run --vcd "$signal.vcd" --csv "$signal.csv" --svg "$signal.svg" \
    </dev/null >"$signal.out" 2>&1 &
  pid=$!
  sleep 1.5
  kill -"$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 1 ] || fail "SIG$signal: exit $status"
  grep -q "stopped by SIG$signal after" "$signal.out" || fail "SIG$signal: no closing line"
  tail -n 1 "$signal.vcd" | grep -Eq '^\$comment [0-9]+ cycles recorded \$end$' ||
    fail "SIG$signal: the VCD was not closed"
  [ "$(tail -n 1 "$signal.svg")" = '</svg>' ] || fail "SIG$signal: no diagram"
  grep -qx 'orvanta2.LEVEL\[15:0\]' "$signal.gtkw" || fail "SIG$signal: no save file"
  rows=$(($(wc -l <"$signal.csv") - 1))
  grep -q "wrote $signal.csv ($rows cycles)" "$signal.out" || fail "SIG$signal: CSV rows differ from the count"
done

# shellcheck disable=SC2086
"$host" $long_run --vcd killed.vcd </dev/null >killed.out 2>&1 &
pid=$!
sleep 2.5
kill -KILL "$pid"
wait "$pid" || true
grep -qx '$enddefinitions $end' killed.vcd || fail "killed: no VCD header"
[ "$(grep -c '^#' killed.vcd)" -gt 1000 ] || fail "killed: the VCD lost what the run wrote"
if command -v vcd2fst >/dev/null; then
  vcd2fst killed.vcd killed.fst >/dev/null 2>&1 || fail "killed: vcd2fst cannot read the VCD"
fi
echo "streamed traces checked"
