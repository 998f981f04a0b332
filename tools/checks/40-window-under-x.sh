#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a real X server (Xvfb): the window comes up centred at its fixed size, two
# ticks and the result button write the paper and hand it to xdg-open, and a count that is no
# number brings up the error box, after which the window carries on.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# The build folder may be given, for a developer's own one; tools/test.sh builds build/.
build="$(realpath "${1:-$root/build}")"
program="$build/morvex"
[ -x "$program" ] || { echo "no $program: nothing to check"; exit 1; }
# The window's size, places and count, which the build writes from the layout table.
facts="$build/window_facts.sh"
[ -f "$facts" ] || { echo "no $facts: build the tests (MORVEX_BUILD_TESTS) first"; exit 1; }
# shellcheck source=/dev/null
source "$facts"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

# A stand-in opener: records what the program asked for instead of starting a browser.
# shellcheck source=tools/lib/stand_in_opener.sh
source "$root/tools/lib/stand_in_opener.sh"
mkdir "$work/run"
stand_in_opener "$work/bin"

cd "$work/run"
MORVEX_OPENED="$work/opened" PATH="$work/bin:$PATH" QT_QPA_PLATFORM=xcb \
    "$program" >"$work/morvex.log" 2>&1 &
pids+=($!)

fail() { echo "FAIL: $*"; cat "$work/morvex.log"; exit 1; }

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Morvex v0\.03' | head -1) ||
    fail "the main window did not appear"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
width=$window_client_width height=$window_client_height
[ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ] ||
    fail "client area ${WIDTH}x${HEIGHT}, not ${width}x${height}"
# No window manager here, so the outer size is the client size.
[ "$X" = $(((1024 - width) / 2)) ] && [ "$Y" = $(((768 - height) / 2)) ] ||
    fail "window at $X,$Y, not centred"

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
# The middle of a control, in client coordinates; a check box at its square's, at its left.
click_on() {
    local x=window_$1_x y=window_$1_y left=window_$1_left
    case "$1" in c1b*) click $((${!left} + 6)) "${!y}" ;; *) click "${!x}" "${!y}" ;; esac
}
# The first kind and kind 14, whose tasks (with letters) are counted below.
click_on c1b1
click_on c1b14
click_on Morvex

for _ in $(seq 100); do [ -s "$work/opened" ] && break; sleep 0.1; done
[ -s "$work/opened" ] || fail "the paper was not handed to xdg-open"
[ "$(cat "$work/opened")" = "file://$work/run/kont.html" ] ||
    fail "xdg-open was asked for $(cat "$work/opened")"
paper=$(iconv -f CP1251 -t UTF-8 "$work/run/kont.html")
# A count of none is a finding, not grep's failure.
variants=$(grep -o 'Вариант №[0-9]*<' <<<"$paper" | wc -l || true)
letters=$(grep -o 'Упростите выражения' <<<"$paper" | wc -l || true)
count=$window_count_start
[ "$variants" = "$count" ] && [ "$letters" = "$count" ] ||
    fail "paper has $variants variants and $letters letter tasks, not $count of each"

# "abc" in the count box: the error box, captioned with the program's title.
click_on Edit1
xdotool key ctrl+a
xdotool type abc
click_on Morvex
box=$(timeout 10 xdotool search --sync --onlyvisible --name '^morvex$' | head -1) ||
    fail "no error box for the count text abc"
xdotool key Return
sleep 0.5
! xdotool search --onlyvisible --name '^morvex$' >/dev/null || fail "the error box stayed open"
xdotool search --onlyvisible --name '^Morvex v0\.03' >/dev/null || fail "the window went away"
[ "$(wc -l <"$work/opened")" = 1 ] || fail "the failed run still asked to open a paper"

echo "window under X: ok"
