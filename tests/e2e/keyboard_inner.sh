#!/usr/bin/env bash
# Runs inside Xvfb: types a job into the real window with the keyboard and renames it.
set -euo pipefail
app="$1"
closer="$2"

"$app" &
pid=$!
fail() { echo "FAIL: $*"; kill -9 "$pid" 2>/dev/null || true; exit 1; }

title="ФОЛИАНТ - листовёрстка"
# The first window found (no pipe into head: under pipefail a closed pipe would read as a failure).
win=$(timeout 300 xdotool search --sync --onlyvisible --name "^${title}\$") || fail "no main window"
win=${win%%$'\n'*}
xdotool windowfocus --sync "$win"
sleep 1

key() { xdotool key --clearmodifiers --delay 80 "$@"; sleep 0.3; }
typed() { xdotool type --delay 80 "$1"; sleep 0.3; }
last=""
dialog() { # waits for a dialog captioned " ФОЛИАНТ", other than the one answered last, and gives it the keyboard
    local d ids
    if [ -n "$last" ]; then # the answered dialog is gone first, so its keys never go to it twice
        for _ in $(seq 1 3000); do
            ids=$(xdotool search --onlyvisible --name "^ ФОЛИАНТ\$" || true)
            grep -qx "$last" <<<"$ids" || break
            sleep 0.1
        done
    fi
    d=$(timeout 300 xdotool search --sync --onlyvisible --name "^ ФОЛИАНТ\$") || fail "no dialog: $1"
    d=${d%%$'\n'*}
    [ "$d" != "$last" ] || fail "the dialog before $1 did not close"
    last=$d
    xdotool windowfocus --sync "$d"
    sleep 0.5
}

# The first stop of the tab order is isPrefix; then prefix, viddoc, fond, Opic, delo.
key Tab
typed "ARH"
key Tab            # viddoc keeps "Д"
key Tab
typed "12"
key Tab
typed "3"
key Tab
typed "45"
key Return         # Enter in a field runs "Подготовить"

# delo -> vidnum, razvorot, rezhim, ext, list, lastlist, lzok, addzero, creator, renamer
key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
key space          # "Переименовать"
# One question, with the focus on "Нет"; the scans here are text files named .JPG, so it lists
# the checks' warnings under what Rename is about to do.
dialog "Вы хорошо подумали?"
key Tab            # the focus starts on "Нет"; Tab moves it to "Да"
key space
dialog "outcome"
key Return         # the success notice

/usr/bin/python3 "$closer" "$win"
# Waits for the window's end, not for a time: a loaded machine may take long (the test's own
# limit ends a window that never closes).
for _ in $(seq 1 3000); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the window did not close"
wait "$pid" || fail "the program ended with status $?"
exit 0
