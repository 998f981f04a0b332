#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A command run as from a desktop's terminal, watched: an X server of its own stands for the
# user's display (DISPLAY set, as any desktop terminal has it; Xvfb's audit log names every client
# that connects), and /tmp, /var/tmp, /dev/shm and the home are listed before and after. The
# command must pass, nothing may have connected to that display (the tests bring displays of
# their own), and nothing may be left that was not there before, the clone's folder aside.
# Usage, from the clone's folder: bash .ci/desktop_left_alone.sh COMMAND...
set -uo pipefail
clone=$(pwd)
# The watch's own files lie in a build folder, which the listing leaves out with the clone.
watch=$clone/build-desktop-watch
rm -rf "$watch"
mkdir -p "$watch"

listing() {
    find /tmp /var/tmp /dev/shm "$HOME" -path "$clone" -prune -o -print 2>/dev/null | LC_ALL=C sort
}
# The desktop's display first: what it makes (/tmp/.X11-unix on a fresh machine) a desktop has.
Xvfb -displayfd 3 -audit 4 -screen 0 1024x768x24 -nolisten tcp 3>"$watch/display" \
    2>"$watch/desktop.log" &
desktop=$!
for _ in $(seq 100); do [ -s "$watch/display" ] && break; sleep 0.1; done
[ -s "$watch/display" ] || { echo "desktop_left_alone: Xvfb did not start" >&2; exit 1; }
listing >"$watch/before"
status=0
DISPLAY=":$(cat "$watch/display")" "$@" || status=$?
kill "$desktop"
wait "$desktop" 2>/dev/null
listing >"$watch/after"

if grep -q ' connected' "$watch/desktop.log"; then
    echo "desktop_left_alone: something connected to the desktop's display:" >&2
    grep ' connected' "$watch/desktop.log" >&2
    status=1
fi
left=$(comm -13 "$watch/before" "$watch/after")
if [ -n "$left" ]; then
    echo "desktop_left_alone: left behind in /tmp, /var/tmp, /dev/shm or the home:" >&2
    echo "$left" >&2
    status=1
fi
[ "$status" -ne 0 ] || echo "desktop_left_alone: the display untouched, nothing left behind"
exit "$status"
