#!/bin/sh
# Runs one Windows program under Debian's Wine; ctest's emulator for the Windows build.
# The test programs link only Qt's Windows platform plugin (the one the shipped program has), so
# a QT_QPA_PLATFORM=offscreen meant for the Linux builds is replaced; Wine needs a display then
# (scripts/test-windows.sh starts Xvfb and a private WINEPREFIX for the run).
QT_QPA_PLATFORM="${FOLIANT_WINE_QPA:-windows}"
export QT_QPA_PLATFORM
# No dialog offering to download Mono or Gecko into a new prefix.
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEDLLOVERRIDES
WINEDEBUG="${WINEDEBUG:--all}"
export WINEDEBUG
# The output goes through a file: Wine's helper processes, started on demand by the first program
# that needs them, keep the descriptors they inherit open for as long as the wineserver lives, and
# a reader of a pipe (ctest) would wait for its end until then.
out="$(mktemp)"
/usr/lib/wine/wine64 "$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
rm -f "$out"
exit $status
