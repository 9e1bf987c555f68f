#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need on Debian
# 12, and prepares the wine prefix the Windows tests run in. Safe to re-run.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang-format python3 pkg-config
  googletest nlohmann-json3-dev libcli11-dev libtomlplusplus-dev zlib1g-dev libz-mingw-w64-dev
  g++-mingw-w64-i686 wine wine32:i386
  rt-tests libbenchmark-dev
  libpython3-dev clang-14 libclang-rt-14-dev librsvg2-bin gtkwave
  libtomlplusplus-dev libmodbus-dev python3-pymodbus mbpoll
  dpkg-dev autoconf automake libtool help2man
  libncurses-dev libreadline-dev python3-pyte
  chromium chromium-driver python3-selenium
  mosquitto mosquitto-clients libmosquitto-dev libprotobuf-dev protobuf-compiler
  python3-protobuf python3-paho-mqtt
)
# npm fetches the web monitor's chart library; a Node.js that ships its own
# npm (as NodeSource's does) needs no Debian npm beside it.
command -v npm >/dev/null || packages+=(npm)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

# Debian's source of libmodbus, which the Windows build cross-builds (Debian
# ships no mingw build of it): fetched once into build/deps/libmodbus. apt
# checks every file against the hashes of the signed Sources index; the
# warning dpkg-source gives about the .dsc's own signature (no Debian
# keyring here) is therefore harmless.
source_list=/etc/apt/sources.list.d/quabrix-src.sources
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  as_root tee "$source_list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  as_root apt-get update -q
fi
deps_dir="$(cd "$(dirname "$0")/.." && pwd)/build/deps"
# fetch_source PACKAGE FILE-IT-MUST-HOLD WHAT-THE-WINDOWS-BUILD-LACKS-WITHOUT-IT
fetch_source() {
  local into="$deps_dir/$1"
  [ -f "$into/src/$2" ] && return 0
  echo "Fetching Debian's source of $1 into $into"
  rm -rf "$into" && mkdir -p "$into"
  if ! (cd "$into" && apt-get source --download-only -q "$1" &&
    dpkg-source -x "$1"_*.dsc src >/dev/null); then
    echo "Could not fetch Debian's source of $1: the Windows build will have no $3"
    rm -rf "$into"
  fi
}
fetch_source libmodbus src/modbus.c "Modbus server"
fetch_source protobuf src/google/protobuf/message_lite.cc "MQTT publisher"
fetch_source mosquitto lib/mosquitto.c "MQTT publisher"

# The tests start brokers of their own: the system's mosquitto service,
# which the package may have started and enabled, is stopped and disabled.
if [ -x /etc/init.d/mosquitto ]; then
  as_root /etc/init.d/mosquitto stop >/dev/null 2>&1 || true
  command -v update-rc.d >/dev/null && as_root update-rc.d mosquitto disable >/dev/null 2>&1 || true
fi
if command -v systemctl >/dev/null && systemctl is-enabled mosquitto >/dev/null 2>&1; then
  as_root systemctl disable --now mosquitto >/dev/null 2>&1 || true
fi

# Debian's source of cpp-httplib, whose single header the web monitor is
# built on for both targets (Debian's binary package splits it into a
# header and a Linux-only shared library): fetched once into
# build/deps/cpp-httplib.
httplib_deps="$(cd "$(dirname "$0")/.." && pwd)/build/deps/cpp-httplib"
if [ ! -f "$httplib_deps/src/httplib.h" ]; then
  echo "Fetching Debian's source of cpp-httplib into $httplib_deps"
  rm -rf "$httplib_deps" && mkdir -p "$httplib_deps"
  (cd "$httplib_deps" && apt-get source --download-only -q cpp-httplib &&
    dpkg-source -x cpp-httplib_*.dsc src >/dev/null)
fi

# The web monitor's chart library (uPlot), pinned by its package-lock.json.
page_dir="$(cd "$(dirname "$0")/.." && pwd)/host/service/web/page"
if [ ! -f "$page_dir/node_modules/uplot/package.json" ]; then
  (cd "$page_dir" && npm ci --no-audit --no-fund)
fi

# shellcheck source=tools/wine-env.sh
source "$(dirname "$0")/wine-env.sh"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Preparing the wine prefix in $WINEPREFIX"
  # wine makes the prefix but not the folders above it (build/ on a fresh clone).
  mkdir -p "$(dirname "$WINEPREFIX")"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
