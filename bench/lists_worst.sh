#!/bin/bash
# Worst-case sheet lists: time and peak memory of `foliant-cli prepare` for lists made of many
# long ranges, typed as an argument and read from foliant.ini. Compare two builds side by side:
#   bench/lists_worst.sh NEW/foliant-cli [OLD/foliant-cli]
# Each case prints seconds and peak resident memory (MB); run both binaries in the same session,
# the machine is shared and only the ratios mean something.
set -u
new=$(realpath "$1")
old=${2:+$(realpath "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/FRONT"
for i in $(seq 1 20); do echo x > "$work/FRONT/IMG_$i.JPG"; done

ranges() { python3 -c "import sys; sys.stdout.write('1-5000 ' * int(sys.argv[1]))" "$1"; }

run() { # label binary repeats via
    local label=$1 bin=$2 n=$3 via=$4
    local list
    list=$(ranges "$n")
    rm -f "$work/foliant.ini"
    local args=(prepare lzok=0)
    if [ "$via" = ini ]; then
        printf '[TApplication.Form1.passlist_Lines]\r\nCount=1\r\nItem0=%s\r\n' "$list" > "$work/foliant.ini"
    else
        args+=("passlist=$list")
    fi
    local out
    out=$(cd "$work" && /usr/bin/time -f '%e %M' "$bin" "${args[@]}" 2>&1 >/dev/null | tail -n 1)
    printf '%-5s %-8s %7d ranges (%4d KB): %6.2f s %8.1f MB\n' "$label" "$via" "$n" $(( ${#list} / 1024 )) \
        "${out% *}" "$(echo "${out#* } / 1024" | bc -l)"
}

for case in "2000 arg" "2000 ini" "20000 ini" "150000 ini"; do
    set -- $case
    run new "$new" "$1" "$2"
    # The old build is only asked for the smallest cases: the larger take minutes and gigabytes.
    if [ -n "$old" ] && [ "$1" -le 2000 ]; then run old "$old" "$1" "$2"; fi
done
