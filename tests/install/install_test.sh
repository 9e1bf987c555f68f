#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it from there as a user
# would: the host started from PATH and through a symbolic link runs an
# installed example scenario with the installed libraries; the man page and
# the bash completion are in place (Linux); a tiny C host built against the
# installed header loads an installed library and drives it.
#
# install_test.sh BUILD WORK LIBRARY_DIR CC LOADER CFLAGS [EMULATOR...]
#   LIBRARY_DIR: the deliverables' folder within the prefix (lib/quabrix)
#   CC, LOADER:  the C compiler of the target and the loader source for it
#   CFLAGS:      the build's own flags (its sanitizers), one argument
#   EMULATOR:    what runs a program of the target (empty on Linux)
set -euo pipefail
build=$1 work=$2 library_dir=$3 cc=$4 loader=$5 cflags=$6
shift 6
emulator=("$@")
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work/run" "$work/links"

fail() {
  echo "install test: $1" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

exe="" suffix=.so
if [ ${#emulator[@]} -gt 0 ]; then exe=.exe suffix=.dll; fi
for file in "bin/quabrix-host$exe" "$library_dir/dorvik1$suffix" "$library_dir/dorvik1.json" \
  include/quabrix.h include/quabrix_internals.h share/doc/quabrix/README.md \
  share/doc/quabrix/host.md share/doc/quabrix/examples/dorvik1.scenario; do
  [ -f "$prefix/$file" ] || fail "$file not installed"
done
[ ! -e "$prefix/$library_dir/access_kinds$suffix" ] || fail "a test fixture was installed"
echo "installed into $prefix"

# The scenario, from another folder than the prefix's, without -L.
scenario=$prefix/share/doc/quabrix/examples/dorvik1.scenario
run_scenario() {
  (cd "$work/run" && "$@" dorvik1 --fresh --sim --scenario "$scenario") >"$work/run.out" 2>&1 ||
    { cat "$work/run.out" >&2; fail "scenario failed from $*"; }
  grep -q "all 15 expectations held" "$work/run.out" || fail "no verdict from $*"
}
if [ ${#emulator[@]} -gt 0 ]; then
  run_scenario "${emulator[@]}" "$prefix/bin/quabrix-host$exe"
  echo "scenario ran from the prefix"
else
  PATH=$prefix/bin:$PATH run_scenario quabrix-host
  ln -s "$prefix/bin/quabrix-host" "$work/links/qh"
  run_scenario "$work/links/qh"
  echo "scenario ran from PATH and through a link"

  man_page=$prefix/share/man/man1/quabrix-host.1
  [ -f "$man_page" ] || fail "no man page"
  grep -q '^\.SH SUBCOMMANDS' "$man_page" || fail "man page without its subcommands"
  grep -q '^\.SS quabrix-host serve' "$man_page" || fail "man page without serve"
  grep -q 'lib\\-dir' "$man_page" || fail "man page without the options"
  ! grep -q "$build" "$man_page" || fail "man page names the build folder"

  completion=$prefix/share/bash-completion/completions/quabrix-host
  complete_line() {
    # shellcheck disable=SC1090
    PATH=$prefix/bin:$PATH bash -c 'source "$0"; COMP_WORDS=("${@}"); COMP_CWORD=$(($# - 1))
      _quabrix_host; [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s " "${COMPREPLY[@]}"' "$completion" "$@" 2>/dev/null
  }
  expect_completion() {
    local wanted=$1
    shift
    local got
    got=$(complete_line "$@")
    [ "$got" = "$wanted" ] || fail "completing '$*': got '$got', wanted '$wanted'"
  }
  expect_completion "dorvik1 dorvik2 dorvik3 dorvik4 dorvik5 dorvik6 " quabrix-host dor
  expect_completion "serve " quabrix-host ser
  expect_completion "AND_OUT1 AND_OUT2 " quabrix-host dorvik1 --watch AND
  expect_completion "IN_A= IN_B= " quabrix-host --sim dorvik1 -f IN
  expect_completion "AND_OUT1 AND_OUT2 " quabrix-host -s 2 dorvik1 --plot A
  expect_completion "--scenario " quabrix-host dorvik1 --scen
  expect_completion "--state-dir " quabrix-host serve --stat
  expect_completion "" quabrix-host dorvik1 dor
  echo "man page and completion in place"
fi

# The C host, compiled against the installed header only.
# shellcheck disable=SC2046,SC2086  # the flags split into words
"$cc" -std=c99 -pedantic -Wall -Wextra -Werror -I"$prefix/include" -I"$here" $cflags \
  "$here/c_host.c" "$here/$loader" -o "$work/c_host$exe" $([ -z "$exe" ] && echo -ldl)
library=$prefix/$library_dir/dorvik1$suffix
if [ ${#emulator[@]} -gt 0 ]; then library=Z:$library; fi
(cd "$work/run" && "${emulator[@]}" "$work/c_host$exe" "$library") | tr -d '\r' >"$work/c_host.out" ||
  fail "the C host failed: $(cat "$work/c_host.out")"
grep -qx "AND_OUT1=0 then 1" "$work/c_host.out" || fail "the C host saw $(cat "$work/c_host.out")"
echo "a C host drove the installed dorvik1"
echo "install test passed"
