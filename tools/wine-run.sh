#!/usr/bin/env bash
# Runs a Windows program under wine in the environment of tools/wine-env.sh:
# the Windows build's emulator, so every test and tool run of that build
# gets the same prefix and settings.
# shellcheck source=tools/wine-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
exec wine "$@"
