#!/usr/bin/env bash
# End to end: the real program under Xvfb, driven with the keyboard (fields by tab order, Enter
# for Prepare, Rename, "Да"), closed, and the disk checked.
set -euo pipefail
bin="$1"
here="$(cd "$(dirname "$0")" && pwd)"

for tool in xvfb-run xdotool /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || { echo "SKIP: python3-xlib is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/FRONT" "$work/run"
chmod 700 "$work/run"
for i in 1 2 3 4 5; do printf 'scan %s' "$i" > "$work/FRONT/IMG_$i.JPG"; done
cd "$work"

unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8 LC_ALL=C.UTF-8
xvfb-run -a -s "-screen 0 1280x800x24" bash "$here/keyboard_inner.sh" "$bin/foliant" "$here/closewindow.py"

fail() { echo "FAIL: $*"; ls -laR "$work"; exit 1; }
out="ARH_Д_12_3_45"
for name in 0_1 0~1_3 1~2_3 2~3_3 3~лз_3; do
    [ -f "$out/${out}_$name.JPG" ] || fail "missing $out/${out}_$name.JPG"
done
[ "$(cat "$out/${out}_0~1_3.JPG")" = "scan 2" ] || fail "IMG_2.JPG did not become 0~1_3"
[ -z "$(ls -A FRONT)" ] || fail "FRONT is not empty"
sheet="$out/${out}_элз.TXT"
[ -f "$sheet" ] || fail "no certifying sheet"
[ "$(head -c 3 "$sheet" | od -An -tx1 | tr -d ' ')" != "efbbbf" ] || fail "certifying sheet has a BOM"
grep -q $'^Фонд № 12 Опись № 3 Дело № 45\r$' "$sheet" || fail "certifying sheet without the unit line"
grep -q $'^В электронной копии дела файлов: 5 объёмом 30 байт\r$' "$sheet" || fail "wrong file count or size"
grep -q $'^prefix_Text=ARH\r$' foliant.ini || fail "settings not saved at close"
echo "PASS: the job typed into the window was renamed on disk and the settings were saved"
