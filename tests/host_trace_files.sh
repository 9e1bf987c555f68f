#!/bin/sh
# Runs the host (the command given after the folder, e.g. "wine
# quabrix-host.exe" or "tools/wine-run.sh quabrix-host.exe") with --vcd,
# --csv, --svg and, when rsvg-convert is installed and the host is not run
# by wine, --png into a fresh folder, and checks that each file begins as
# its format does. GTKWave's vcd2fst reads the VCD back when installed.
set -eu
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
png=""
case "${1:-}" in
wine | */wine-run.sh) ;;
*) if command -v rsvg-convert >/dev/null; then png="--png run.png"; fi ;;
esac
# shellcheck disable=SC2086
"$@" kestova2 --seconds 0.5 --watch OUT1 --watch BLINK_TON1.ET \
  --vcd run.vcd --csv run.csv --svg run.svg $png </dev/null

fail() {
  echo "$1" >&2
  exit 1
}
[ "$(head -n 1 run.vcd)" = '$version quabrix-host $end' ] || fail "run.vcd: no VCD header"
grep -qx '$timescale 1 ns $end' run.vcd || fail "run.vcd: no timescale"
grep -qx '$var wire 1 " OUT1 $end' run.vcd || fail "run.vcd: OUT1 not declared"
grep -qx '$scope module BLINK_TON1 $end' run.vcd || fail "run.vcd: no instance scope"
grep -qx '$var integer 64 # ET $end' run.vcd || fail "run.vcd: ET not declared"
grep -qx '$dumpvars' run.vcd || fail "run.vcd: no initial values"
[ "$(head -n 1 run.csv)" = 'tick,time_s,OUT1,BLINK_TON1.ET' ] || fail "run.csv: wrong header"
sed -n 2p run.csv | grep -Eq '^[0-9]+,[0-9]+\.[0-9]+,0,[0-9]+\.[0-9]+$' || fail "run.csv: wrong first row"
[ "$(head -n 1 run.svg)" = '<?xml version="1.0" encoding="UTF-8"?>' ] || fail "run.svg: no XML declaration"
grep -q '<g class="lane" data-name="BLINK_TON1.ET">' run.svg || fail "run.svg: no lane for ET"
[ "$(tail -n 1 run.svg)" = '</svg>' ] || fail "run.svg: not closed"
if [ -n "$png" ]; then
  [ "$(head -c 4 run.png | tail -c 3)" = PNG ] || fail "run.png: not a PNG"
fi
if command -v vcd2fst >/dev/null; then
  vcd2fst run.vcd run.fst >/dev/null || fail "run.vcd: vcd2fst cannot read it"
fi
echo "trace files written and checked"
