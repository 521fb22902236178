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
exec /usr/lib/wine/wine64 "$@"
