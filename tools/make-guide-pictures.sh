#!/usr/bin/env bash
# Regenerates the timing diagrams of docs/user-guide.md with the host
# itself: docs/images/<name>.svg, and .png when rsvg-convert is installed.
# Builds the linux preset first when the host is missing. The runs are in
# real time (about two minutes in all, most of it brelloc1's 60 s soak).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
host=$root/build/linux/bin/quabrix-host
images=$root/docs/images
if [ ! -x "$host" ]; then
  (cd "$root" && cmake --preset linux && cmake --build --preset linux)
fi
mkdir -p "$images"
# Retain files land in the working folder: keep them out of the tree.
work=$(mktemp -d /tmp/make-guide-pictures.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

png_option() {
  if command -v rsvg-convert >/dev/null; then
    echo "--png $images/$1.png"
  fi
}

# Runs the host on deliverable $1 for $2 seconds with the options that
# follow (--plot NAME watches NAME and draws it, lanes in that order), typing on its standard input what the function commands_$1 prints
# as it goes; shows the last lines of its report.
picture() {
  local name=$1 seconds=$2
  shift 2
  echo "== $name"
  # shellcheck disable=SC2046
  "commands_$name" | "$host" "$name" --seconds "$seconds" "$@" \
    --svg "$images/$name.svg" $(png_option "$name") | grep -v '^tick '
}

commands_kestova4() { :; }

# Five presses of T_IN, half a second apart: each rising edge swaps the
# latches.
commands_dorvik4() {
  sleep 0.5
  for _ in 1 2 3 4 5; do
    echo "force T_IN TRUE"
    sleep 0.5
    echo "force T_IN FALSE"
    sleep 0.5
  done
}

# A long press (2 s: LEVEL preset to 16384) and a short one (LEVEL back to
# 0) while the ramp climbs by 100 every fifth cycle.
commands_orvanta2() {
  sleep 2
  echo "force BUTTON TRUE"
  sleep 2
  echo "force BUTTON FALSE"
  sleep 3
  echo "force BUTTON TRUE"
  sleep 0.4
  echo "force BUTTON FALSE"
}

# The soil reads dry from the start, so a watering cycle starts: the pump
# runs for ten counted pulses, the soil soaks for 60 s, and as it is wet by
# then the cycle ends.
commands_brelloc1() {
  sleep 1
  echo "force MOISTURE_RAW 16#1000"
  sleep 2
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    echo "force COUNT_IN TRUE"
    sleep 0.2
    echo "force COUNT_IN FALSE"
    sleep 0.2
  done
  sleep 20
  echo "force MOISTURE_RAW 16#B000"
}

picture kestova4 8 --plot OUT1 --plot OUT2 --plot OUT3
picture dorvik4 6 --plot T_IN --plot LATCH_A --plot LATCH_B
picture orvanta2 10 --plot BUTTON --plot HELD_1S --plot HELD_3S --plot LEVEL \
  --plot SWEEP_PERIOD --plot SWEEP_OUT
picture brelloc1 72 --plot MOISTURE --plot DRY --plot WET --plot CYCLE_ON \
  --plot PUMP_ON --plot COUNT_IN --plot DOSE_CTU.CV --plot SOAK_ON \
  --plot SOAK_TIMER.ET --plot CYCLE_END
