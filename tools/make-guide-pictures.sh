#!/usr/bin/env bash
# Regenerates the timing diagrams of docs/user-guide.md with the host
# itself, from the shipped example scenarios: docs/images/<name>.svg, and
# .png when rsvg-convert is installed. Builds the linux preset first when
# the host is missing. The runs are simulated, so they take a moment.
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

# Runs deliverable $1's shipped scenario, examples/$1.scenario, simulated
# from a fresh start, drawing the variables given with --plot (lanes in
# that order); shows the last lines of its report.
picture() {
  local name=$1
  shift
  echo "== $name"
  # shellcheck disable=SC2046
  "$host" "$name" --fresh --sim --scenario "$root/examples/$name.scenario" "$@" \
    --svg "$images/$name.svg" $(png_option "$name") | grep -v '^tick ' | tail -4
}

picture kestova4 --plot OUT1 --plot OUT2 --plot OUT3
picture dorvik4 --plot T_IN --plot LATCH_A --plot LATCH_B
picture orvanta2 --plot BUTTON --plot HELD_1S --plot HELD_3S --plot LEVEL \
  --plot SWEEP_PERIOD --plot SWEEP_OUT
picture brelloc1 --plot MOISTURE --plot DRY --plot WET --plot CYCLE_ON \
  --plot PUMP_ON --plot COUNT_IN --plot DOSE_CTU.CV --plot SOAK_ON \
  --plot SOAK_TIMER.ET --plot CYCLE_END
