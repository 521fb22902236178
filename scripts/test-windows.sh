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
# Waits for the display, not for a time (a loaded machine may take long).
for _ in $(seq 3000); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "test-windows: Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$scratch/display")"

# One wineserver for the whole run, started before the prefix is made: a persistent server keeps
# the services that wineboot starts (services.exe, winedevice, explorer) running between programs,
# so the first test programs, started together, find them up instead of each starting them (two
# such starts at once hung). Then one plain program, alone, waited for: the services have settled.
# (The server needs the prefix's folder; wineboot fills it.)
mkdir -p "$WINEPREFIX"
"$wineserver" -p
timeout 600 "$wine" wineboot -i >"$scratch/wineboot.log" 2>&1 </dev/null || { cat "$scratch/wineboot.log" >&2; exit 1; }
timeout 300 "$wine" cmd /c exit 0 >>"$scratch/wineboot.log" 2>&1 </dev/null \
  || { echo "test-windows: Wine did not settle after wineboot" >&2; cat "$scratch/wineboot.log" >&2; exit 1; }

run_dir="$(cd "$(dirname "$0")" && pwd)"
cd "$build"
ctest --output-on-failure "$@"

# The zip as a user gets it: unpacked elsewhere, both programs start with nothing beside them.
zips=("$build"/package/foliant-*-win64.zip)
zip="${zips[0]}"
if [ -f "$zip" ]; then
  run="$run_dir/wine-run.sh"
  mkdir "$scratch/zip" && (cd "$scratch/zip" && unzip -q "$zip")
  exe_dir="$(dirname "$(ls "$scratch"/zip/*/foliant.exe)")"
  mkdir "$scratch/work" && cd "$scratch/work"
  # Output taken whole, then searched: no grep -q at the end of a pipe (SIGPIPE under pipefail).
  help="$("$run" "$exe_dir/foliant-cli.exe" --help)" || help=""
  grep -q "foliant-cli prepare" <<<"$help" \
    || { echo "test-windows: foliant-cli.exe from $(basename "$zip") did not answer --help" >&2; exit 1; }
  started="$(FOLIANT_EXIT_AFTER_MS=0 "$run" "$exe_dir/foliant.exe")" || started=""
  grep -q "foliant: running" <<<"$started" \
    || { echo "test-windows: foliant.exe from $(basename "$zip") did not start" >&2; exit 1; }
  echo "test-windows: $(basename "$zip") ($(stat -c %s "$zip") bytes) unpacked: both programs start"
fi
