# Environment for running the Windows build under wine: a prefix of the
# project's own, no debug chatter, no prompts for Mono or Gecko.
export WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wine-prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
