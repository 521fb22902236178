#!/bin/bash
# Runs the tests of a Windows build (cmake/toolchain-mingw64.cmake) under Debian's Wine: a private,
# fresh WINEPREFIX initialised once, one wineserver kept alive for the whole run, and an Xvfb
# display for the windows. Everything it starts is stopped again at the end.
#   scripts/test-windows.sh BUILD_DIR [ctest options...]
set -euo pipefail
build="$(cd "$1" && pwd)"; shift
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for tool in "$wine" "$wineserver" Xvfb; do
  command -v "$tool" >/dev/null || { echo "test-windows: $tool is missing (make deps)" >&2; exit 1; }
done

scratch="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  WINEPREFIX="$scratch/prefix" "$wineserver" -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no offer to download Mono or Gecko
export HOME="$scratch/home" && mkdir -p "$HOME"
unset WINELOADER WINESERVER

# A display of our own; Xvfb tells its number once it is listening.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "test-windows: Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$scratch/display")"

"$wine" wineboot -i >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log" >&2; exit 1; }
"$wineserver" -w # until the first start has settled and its server has ended
"$wineserver" -p # then one server for every test program

cd "$build"
ctest --output-on-failure "$@"
