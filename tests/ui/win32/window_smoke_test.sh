#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# morvex.exe under Wine on a real X server (Xvfb): the window comes up at its size in the middle
# of the screen; ticks and the result button write both files in Windows-1251 with CR LF and
# hand kont.html to the shell; the spinner's arrow keys step the count box; a count that is no
# number brings up the error box, after which the window carries on; Tab, Space and Enter drive
# it without the mouse.
#
# The shell's road here: ShellExecute looks up .html, whose "open" verb is Wine's winebrowser,
# which passes the file on as a file:// address to xdg-open. A stand-in xdg-open first on PATH
# records the request instead of starting a browser. A fresh prefix without Gecko (which CI must
# not download) lacks the .html entry a Windows machine has; the test adds that one entry.
set -euo pipefail
exe=$(realpath "${1:?usage: window_smoke_test.sh path/to/morvex.exe [window_facts.sh]}")
[ -f "$exe" ] || { echo "no $exe"; exit 1; }
# The window's size, places and count, which a build with the tests writes from the layout table
# beside its program; the shipped program's build has no tests, so its check names the file.
facts=${2:-$(dirname "$exe")/window_facts.sh}
[ -f "$facts" ] || { echo "no $facts: build the tests (MORVEX_BUILD_TESTS) first"; exit 1; }
# shellcheck source=/dev/null
source "$facts"

root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=tools/lib/wine_prefix.sh
source "$root/tools/lib/wine_prefix.sh"
# shellcheck source=tools/lib/stand_in_opener.sh
source "$root/tools/lib/stand_in_opener.sh"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wine_prefix_cleanup
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    cat "$work/morvex.log" 2>/dev/null || true
    exit 1
}

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

# The caller's prefix if it has one (the Windows check's), else one of this test's own.
wine_prefix_setup --reuse
wine reg add 'HKCR\.html' /ve /d htmlfile /f </dev/null >/dev/null
wineserver -w

mkdir "$work/run"
stand_in_opener "$work/bin"

# A Russian user: the ANSI code page 1251 and the decimal comma.
cd "$work/run"
MORVEX_OPENED="$work/opened" PATH="$work/bin:$PATH" LC_ALL=ru_RU.UTF-8 \
    wine "$exe" </dev/null >"$work/morvex.log" 2>&1 &
pids+=($!)

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Morvex v0\.03' | head -1) ||
    fail "the main window did not appear"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
# Without a window manager Wine's X window is the client area, and the frame Wine keeps around
# it is its own: the left and right borders are alike, the caption adds to the top only.
width=$window_client_width height=$window_client_height
[ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ] ||
    fail "client area ${WIDTH}x${HEIGHT}, not ${width}x${height}"
[ "$X" = $(((1024 - width) / 2)) ] || fail "window at x $X, not centred"
top=$(((768 - height) / 2))
[ "$Y" -ge "$top" ] && [ "$Y" -le $((top + 40)) ] || fail "window at y $Y, not centred"

# The taskbar entry is the application's own window, captioned with the program's title and
# no bigger than a pixel; the error box bears the same title.
titled_morvex() { xdotool search --onlyvisible --name '^morvex$' 2>/dev/null || true; }
error_box() {
    local id geometry WINDOW X Y WIDTH HEIGHT SCREEN
    for id in $(titled_morvex); do
        # A window may go between the search and this look at it.
        geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
        eval "$geometry"
        if [ "$WIDTH" -gt 1 ]; then
            echo "$id"
            return 0
        fi
    done
    return 0
}
[ -n "$(titled_morvex)" ] || fail "no application window titled morvex for the taskbar"
[ -z "$(error_box)" ] || fail "an error box at start"

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
# Kind $1's box, on its square at the left and half way down.
tick() {
    local left=window_c1b$1_left y=window_c1b$1_y
    click $((${!left} + 6)) "${!y}"
}
press_result() { click "$window_Morvex_x" "$window_Morvex_y"; }
count_box() { click "$window_Edit1_x" "$window_Edit1_y"; }

# Waits until the stand-in opener has been asked $1 times.
wait_opened() {
    for _ in $(seq 150); do
        [ "$(cat "$work/opened" 2>/dev/null | wc -l)" -ge "$1" ] && return 0
        sleep 0.1
    done
    fail "the paper was not handed to xdg-open (request $1)"
}

# Waits for the error box, which is then in $box; $1 says what it is for.
wait_error_box() {
    box=""
    for _ in $(seq 100); do
        box=$(error_box)
        [ -n "$box" ] && break
        sleep 0.2
    done
    [ -n "$box" ] || fail "no error box for $1"
    sleep 0.5
}

# Presses the error box's OK button, in the middle of its bottom row (without a window manager
# nobody gives the box the keyboard, so it is clicked as a teacher would). The first click may
# only activate it.
close_error_box() {
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$box")"
    for _ in 1 2 3; do
        xdotool mousemove --window "$box" $((WIDTH / 2)) $((HEIGHT - 21)) click 1
        sleep 1
        [ -n "$(error_box)" ] || break
    done
    [ -z "$(error_box)" ] || fail "the error box stayed open"
}

# Checks the files of a finished run: $1 variants of the tasks numbered 1 to $2.
check_files() {
    local variants=$1 tasks=$2
    local paper="$work/run/kont.html" staging="$work/run/otv.html"
    for file in "$paper" "$staging"; do
        [ -f "$file" ] || fail "$file was not written"
        # Every line ends in CR LF, the last included.
        if [ -s "$file" ]; then
            [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] ||
                fail "$file does not end in CR LF"
        fi
        [ "$(grep -c $'\r$' "$file" || true)" = "$(wc -l <"$file")" ] ||
            fail "$file has a line without CR LF"
        iconv -f CP1251 -t UTF-8 "$file" >/dev/null || fail "$file is not Windows-1251"
    done
    local text
    text=$(iconv -f CP1251 -t UTF-8 "$paper" | tr -d '\r')
    [ "$(head -1 <<<"$text")" = "<html><body>" ] || fail "the paper does not open its page"
    [ "$(tail -1 <<<"$text")" = "</body></html>" ] || fail "the paper does not close its page"
    [ "$(grep -c '^<hr /><b>Вариант №[0-9]*</b><br />$' <<<"$text" || true)" = "$variants" ] ||
        fail "the paper has not $variants variant headings"
    local i
    for ((i = 1; i <= tasks; i++)); do
        [ "$(grep -c "^<b><i>$i\.</i></b> " <<<"$text" || true)" = "$variants" ] ||
            fail "not every variant has task $i"
    done
    [ "$(grep -c '^<b><i>' <<<"$text" || true)" = $((variants * tasks)) ] ||
        fail "the paper has tasks beyond 1 to $tasks"
    [ "$(wc -l <"$staging")" = $((variants * tasks)) ] ||
        fail "the staging file has not $((variants * tasks)) answers"
    [ "$(grep -c '^<td><b>Вариант [0-9]*</b></td>$' <<<"$text" || true)" = "$variants" ] ||
        fail "the answer table has not $variants answer rows"
    [ "$(grep -c '^<tr>$' <<<"$text" || true)" = $((variants + 1)) ] ||
        fail "the answer table has not $((variants + 1)) rows"
}

start=$window_count_start
# Kinds 1, 5 and 14: a whole-number, a decimal and a letter task in every variant.
tick 1
tick 5
tick 14
press_result
wait_opened 1
[ "$(sed -n 1p "$work/opened")" = "file://$work/run/kont.html" ] ||
    fail "xdg-open was asked for $(sed -n 1p "$work/opened"), not the paper"
check_files "$start" 3
iconv -f CP1251 -t UTF-8 kont.html | grep -q '^<b><i>2\.</i></b> Вычислите: -[0-9]*,[0-9]' ||
    fail "the decimal task does not use the user's decimal comma"

# Three presses of the Up key step the count box three up from its start.
count_box
xdotool key Up Up Up
sleep 0.3
press_result
wait_opened 2
check_files $((start + 3)) 3

# The Down key stops at the spinner's least: at 0 no variant at all, and a table of the heading
# row alone.
count_box
for _ in $(seq $((start + 3 - window_count_min + 10))); do xdotool key Down; done
sleep 0.3
press_result
wait_opened 3
check_files "$window_count_min" 3

# "abc" in the count box: the error box, captioned with the program's title.
count_box
xdotool key End shift+Home
xdotool type abc
sleep 0.3
press_result
wait_error_box "the count text abc"
# The box owns the window, which takes no clicks while it is open: this tick must not land.
tick 2
close_error_box
xdotool search --onlyvisible --name '^Morvex v0\.03' >/dev/null || fail "the window went away"
[ "$(wc -l <"$work/opened")" = 3 ] || fail "the failed run still asked to open a paper"

# The window carries on: the same three ticks and a typed count make a paper again.
count_box
xdotool key End shift+Home
xdotool type 2
press_result
wait_opened 4
check_files 2 3

# The keyboard alone, through the program's own message loop: from "Результат", clicked last,
# Tab goes on along the Tab order (the memo, the notebook) and round to the first kind, whose
# tick Space takes away; Shift+Tab goes back the same way to "Результат", and the keypad's Enter
# presses it once.
read -ra order <<<"$window_tab_order"
[ "${order[0]}" = c1b1 ] || fail "the Tab order starts at ${order[0]}, not the first kind"
round=()
for ((i = ${#order[@]} - 1; i >= 0; i--)); do
    [ "${order[i]}" = Morvex ] && break
    round+=(Tab)
done
round+=(Tab)
xdotool key "${round[@]}" space
sleep 0.3
xdotool key "${round[@]/#/shift+}" KP_Enter
wait_opened 5
check_files 2 2
sleep 1
[ "$(wc -l <"$work/opened")" = 5 ] || fail "one Enter made more than one run"

# Without a program for .html the shell cannot open the paper: both files are written all the
# same, and the error box tells it. Enter on "Результат", which still has the focus.
wine reg delete 'HKCR\.html' /f </dev/null >/dev/null
rm -f kont.html otv.html
xdotool key Return
wait_error_box "a paper the shell could not open"
close_error_box
check_files 2 2
[ "$(wc -l <"$work/opened")" = 5 ] || fail "a paper with no program for it reached xdg-open"

echo "morvex.exe under Wine: ok"
