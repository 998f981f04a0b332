#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a Wayland compositor that draws no title bars, as GNOME's does: weston,
# headless, with Xwayland. There Qt's own title bar would offer minimise and maximise on every
# window, so the program must come up through X11, and its windows must ask for what the window
# manager should draw: the fixed window no maximise and no resizing, the error box neither
# minimise nor maximise, standing over the window. A box that an X11 window manager minimises all
# the same (openbox, on Xvfb) comes straight back.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$(realpath "${1:-$root/build}")"
program="$build/morvex"
[ -x "$program" ] || { echo "no $program: nothing to check"; exit 1; }
facts="$build/window_facts.sh"
[ -f "$facts" ] || { echo "no $facts: build the tests (MORVEX_BUILD_TESTS) first"; exit 1; }
# shellcheck source=/dev/null
source "$facts"

missing=()
for tool in weston Xwayland wayland-info xdotool xprop Xvfb openbox; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "FAIL: title bars on Wayland: missing ${missing[*]} (tools/packages-test.txt installs them)"
    exit 1
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

stop=""
fail() {
    echo "FAIL: title bars on Wayland, at $stop: $*"
    echo "--- weston"
    tail -n 20 "$work/weston.log" 2>/dev/null || true
    echo "--- morvex"
    cat "$work/morvex.log" 2>/dev/null || true
    exit 1
}

stop="weston"
runtime="$work/runtime"
mkdir -m 700 "$runtime"
# Weston names its backends by module file up to version 11 and by name from 12 on.
major=$(weston --version | sed -n 's/^weston \([0-9]*\).*/\1/p')
backend=headless
[ "${major:-0}" -ge 12 ] || backend=headless-backend.so
XDG_RUNTIME_DIR="$runtime" weston --backend="$backend" --xwayland --idle-time=0 \
    --socket=morvex-check --width=1024 --height=768 >"$work/weston.log" 2>&1 &
weston_pid=$!
pids+=("$weston_pid")
# Weston takes the X11 display for Xwayland itself: it says which in its log, and the display's
# lock file holds its process number or that of a process of its own.
x_display=""
for _ in $(seq 100); do
    x_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' \
        "$work/weston.log" | head -1)
    if [ -z "$x_display" ]; then
        for lock in /tmp/.X*-lock; do
            [ -e "$lock" ] || continue
            holder=$(tr -d ' ' <"$lock" 2>/dev/null) || continue
            [ "$holder" = "$weston_pid" ] ||
                [ "$(awk '/^PPid:/ {print $2}' "/proc/$holder/status" 2>/dev/null)" = "$weston_pid" ] ||
                continue
            x_display=":$(basename "$lock" | sed 's/^\.X\([0-9]*\)-lock$/\1/')"
        done
    fi
    [ -n "$x_display" ] && [ -S "$runtime/morvex-check" ] && break
    sleep 0.1
done
[ -n "$x_display" ] && [ -S "$runtime/morvex-check" ] || fail "weston or its Xwayland not up in 10 s"
export DISPLAY="$x_display"

# A weston that draws title bars for Wayland windows itself is not the desktop this is about.
if XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=morvex-check wayland-info |
    grep -q zxdg_decoration_manager_v1; then
    echo "title bars on Wayland: skipped: weston $major draws title bars itself" \
        "(zxdg_decoration_manager_v1), so Qt draws none and the window stays on Wayland"
    exit 0
fi

# As a desktop starts it: a Wayland session, Xwayland beside it, no platform chosen.
stop="start"
# shellcheck source=tools/lib/stand_in_opener.sh
source "$root/tools/lib/stand_in_opener.sh"
mkdir "$work/run"
stand_in_opener "$work/bin"
(cd "$work/run" && exec env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" \
    WAYLAND_DISPLAY=morvex-check XDG_SESSION_TYPE=wayland MORVEX_OPENED="$work/opened" \
    PATH="$work/bin:$PATH" "$program" >"$work/morvex.log" 2>&1) &
pids+=($!)

stop="the window through X11"
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Morvex v0\.03' | head -1) ||
    fail "the window did not come up through Xwayland in 20 s: on a compositor that draws no" \
        "title bars Qt draws its own, which offers minimise and maximise on every window"

# _MOTIF_WM_HINTS: flags, functions, decorations. Functions: 2 resize, 8 minimise, 16 maximise;
# decorations: 4 resize handles, 32 minimise, 64 maximise. A field with its "all" bit (1) set
# means all but the bits named.
motif() {
    xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ' '
}
offers() {  # offers WINDOW FIELD BIT: whether the window lets the manager offer that
    local flags field bits
    flags=$(motif "$1" | cut -d, -f1)
    field=$(motif "$1" | cut -d, -f"$2")
    # Without its flag (1 functions, 2 decorations) a field says nothing: all is offered.
    [ -n "$field" ] && (($((flags)) & ($2 - 1))) || return 0
    bits=$((field))
    if ((bits & 1)); then ((!(bits & $3))); else ((bits & $3)); fi
}

stop="the fixed window"
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
size="$window_client_width by $window_client_height"
grep -q "minimum size: $size" <<<"$hints" && grep -q "maximum size: $size" <<<"$hints" ||
    fail "the window's size is not fixed at $size: $hints"
! offers "$window" 2 16 || fail "the window offers maximise ($(motif "$window"))"
! offers "$window" 3 64 || fail "the window asks for a maximise button ($(motif "$window"))"
offers "$window" 2 8 || fail "the window cannot be minimised ($(motif "$window"))"

# Weston's headless output has no pointer, so the keyboard drives the window: Tab from the
# first kind's box to the count box and to «Результат», as the window's order has them.
tab_to() {
    local control
    for control in $window_tab_order; do
        [ "$control" = "$1" ] && return 0
        xdotool key --window "$window" Tab
    done
    fail "$1 is not in the window's Tab order"
}

# Types abc into the count box, presses «Результат» and sets box to the error box that comes up.
bring_up_box() {
    xdotool windowfocus --sync "$window" || fail "the window does not take the focus"
    tab_to Edit1
    xdotool key --window "$window" ctrl+a
    xdotool type --window "$window" abc
    xdotool key --window "$window" Tab space
    box=$(timeout 10 xdotool search --sync --onlyvisible --name '^morvex$' | head -1) ||
        fail "no error box for the count text abc"
}

stop="the error box"
bring_up_box
! offers "$box" 2 8 || fail "the error box may be minimised ($(motif "$box"))"
! offers "$box" 2 16 || fail "the error box may be maximised ($(motif "$box"))"
! offers "$box" 3 32 || fail "the error box asks for a minimise button ($(motif "$box"))"
! offers "$box" 3 64 || fail "the error box asks for a maximise button ($(motif "$box"))"
xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$window")" ||
    fail "the error box does not stand over the window: $(xprop -id "$box" WM_TRANSIENT_FOR)"

stop="OK"
xdotool key --window "$box" Return 2>/dev/null || true
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^morvex$' >/dev/null || break
    sleep 0.1
done
! xdotool search --onlyvisible --name '^morvex$' >/dev/null || fail "the error box stayed open"
xdotool search --onlyvisible --name '^Morvex v0\.03' >/dev/null || fail "the window went away"

# An X11 window manager may minimise the box when asked, whatever it asked for (openbox does):
# the box comes straight back, for the window it blocks takes no input meanwhile.
stop="the error box minimised by openbox"
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
# openbox keeps its log and session in the home: a home of the check's own.
mkdir -p "$work/home"
HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config" \
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5
(cd "$work/run" && exec env QT_QPA_PLATFORM=xcb PATH="$work/bin:$PATH" \
    MORVEX_OPENED="$work/opened" "$program" >"$work/morvex.log" 2>&1) &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Morvex v0\.03' | head -1) ||
    fail "the window did not come up under openbox"
bring_up_box
timeout 5 xdotool windowminimize --sync "$box" || true
sleep 1
xprop -id "$box" WM_STATE | grep -q 'window state: Normal' ||
    fail "the box stayed minimised: $(xprop -id "$box" WM_STATE)"

echo "title bars on Wayland: ok"
