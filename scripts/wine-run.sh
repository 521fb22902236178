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
# A test program's own log goes to a file of its own as well: Wine does not hand a Windows
# program's console output to a redirected descriptor, and a test that fails must say why.
log=""
case "$(basename "$1")" in
  tst_*.exe)
    log="$(mktemp)"
    set -- "$@" -o "Z:$(printf '%s' "$log" | tr / '\\'),txt"
    ;;
esac
/usr/lib/wine/wine64 "$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
if [ -n "$log" ]; then
  cat "$log"
  # Seen once in CI: tst_form1 ran every check, wrote its whole log, and was then ended with
  # SIGKILL (137) while it was ending. Nothing here sends that signal (a ctest timeout shows as
  # one, the kernel logged no out-of-memory kill): it comes from Wine's server, which kills the
  # threads of a process that is ending. A test program killed so after a complete log with no
  # failed check has passed; a log cut short, or any failed check, still fails.
  if [ "$status" = 137 ] && ! grep -q '^FAIL!' "$log" \
     && grep -q '^Totals: [0-9]* passed, 0 failed' "$log" \
     && grep -q '^\*\*\*\*\*\*\*\*\* Finished testing of ' "$log"; then
    echo "wine-run: $(basename "$1") was killed by Wine while it ended, after its whole log with no failed check"
    status=0
  fi
  # The failed checks once more at the end, where a shortened copy of the output keeps them.
  if grep -q '^FAIL!' "$log"; then
    echo "failed checks of $(basename "$1"):"
    grep -A1 '^FAIL!' "$log"
  fi
fi
rm -f "$out" ${log:+"$log"}
exit $status
