# Environment for running the Windows build under wine: a prefix of the
# project's own, no debug chatter, no prompts for Mono or Gecko. The one
# place these live: tools/wine-run.sh, the Windows build's emulator, reads
# them from here too.
export WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wine-prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
