#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program with a real screen reader: Orca on Xvfb, in a private D-Bus session with its
# own accessibility bus, the desktop in Russian, speech through speech-dispatcher and espeak-ng to
# a sound device that swallows it, and Orca's log written line by line. The keyboard walks the
# window and each stop is checked against what Orca says, with the time from the key to Orca's
# first word; a tick is timed against a stock QCheckBox's (tests/ui/qt/stock_check_box) in the
# same session. Then the accessibility tree alone is read without speech.
# tools/lib/screen_reader.py does the walking and says what failed: each stop has a short limit
# of its own, and when Orca, the program or the bus ends the walk says so once, naming the stop,
# and fails at once; the 240 s below only guards against a walk that itself hangs. Root is not
# needed: where no process namespace can be made directly, one is made inside a user namespace.
#
#   bash tools/checks/60-screen-reader.sh [build folder]
#
# MORVEX_SCREEN_READER_PARTS=speech (or tree) runs one of the two parts alone, while working on it;
# MORVEX_SCREEN_READER_KEEP=1 keeps the scratch folder with every log.
# A missing program fails the check; with MORVEX_ALLOW_SKIP set it skips instead, saying why.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$(realpath "${1:-$root/build}")"
program=$build/morvex
# A dialog with one stock check box, which a tick of the program's is timed against.
stock=$build/tests/ui/qt/stock_check_box
# Debian's own Python: gi and Orca's modules live there, whatever python3 comes first on PATH.
python=/usr/bin/python3
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

missing=()
for tool in Xvfb xdotool openbox orca speech-dispatcher dbus-run-session dbus-daemon; do
    PATH=$path command -v "$tool" >/dev/null || missing+=("$tool")
done
for file in /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd \
    /usr/lib/speech-dispatcher-modules/sd_espeak-ng "$python"; do
    [ -x "$file" ] || missing+=("$file")
done
[ -x "$python" ] && ! "$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null &&
    missing+=("gir1.2-atspi-2.0 for $python")
locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8' || missing+=("the ru_RU.UTF-8 locale")
if [ "${#missing[@]}" -gt 0 ]; then
    if [ -n "${MORVEX_ALLOW_SKIP:-}" ]; then
        # shellcheck source=tools/lib/skipped.sh
        source "$root/tools/lib/skipped.sh"
        say_skipped 60-screen-reader "MORVEX_ALLOW_SKIP is set and this is missing: ${missing[*]}"
        exit 0
    fi
    echo "FAIL: screen reader: missing ${missing[*]} (tools/packages-test.txt installs them)"
    exit 1
fi
[ -x "$program" ] || { echo "FAIL: screen reader: no $program"; exit 1; }
[ -x "$stock" ] || { echo "FAIL: screen reader: no $stock (built with the tests)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/morvex-orca.XXXXXX")
# Every process of the session carries this mark in its environment, so that the ones that
# leave their parent (the buses, the speech daemon) are found and ended too, and no other.
tag="morvex-screen-reader-$$-$RANDOM"
pids=()
sweep() {
    local proc
    for proc in /proc/[0-9]*; do
        [ "${proc#/proc/}" = "$$" ] && continue
        if grep -qzx "MORVEX_SCREEN_READER=$tag" "$proc/environ" 2>/dev/null; then
            kill -KILL "${proc#/proc/}" 2>/dev/null || true
        fi
    done
}
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    sweep
    if [ -n "${MORVEX_SCREEN_READER_KEEP:-}" ]; then
        echo "screen reader: the logs are kept in $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

home=$work/home
runtime=$work/runtime
mkdir -p "$home/.config/speech-dispatcher" "$home/.local/share/orca" "$work/run" \
    "$work/speechd" "$runtime"
chmod 0700 "$runtime"
cat >"$home/.asoundrc" <<'ALSA'
pcm.!default { type null }
ALSA
cat >"$home/.config/speech-dispatcher/speechd.conf" <<'SPEECHD'
AudioOutputMethod "alsa"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule "espeak-ng"
DefaultLanguage "ru"
SPEECHD
# Orca buffers its log; opened here line-buffered, each utterance is in the file as it is said.
cat >"$home/.local/share/orca/orca-customizations.py" <<'ORCA'
import os

import orca.debug
import orca.settings

orca.debug.debugFile = open(os.environ["MORVEX_ORCA_LOG"], "w", buffering=1, encoding="utf-8")
orca.debug.debugLevel = orca.debug.LEVEL_INFO
orca.settings.enableBraille = False
orca.settings.enableKeyEcho = False
ORCA

# shellcheck source=tools/lib/stand_in_opener.sh
source "$root/tools/lib/stand_in_opener.sh"
stand_in_opener "$work/bin"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: screen reader: Xvfb did not start"; exit 1; }

# A process namespace of its own keeps Orca from seeing (and refusing to start beside) another
# Orca of the same uid, and ends everything in it when the session ends. Without root it is made
# inside a user namespace, where this user is root. Orca is never told to replace another.
isolate=()
if unshare --pid --fork --mount-proc true 2>/dev/null; then
    isolate=(unshare --pid --fork --mount-proc --kill-child)
elif unshare --user --map-root-user --pid --fork --mount-proc true 2>/dev/null; then
    isolate=(unshare --user --map-root-user --pid --fork --mount-proc --kill-child)
else
    echo "screen reader: no process namespace can be made here (unshare --pid is refused, in a" \
        "user namespace too): the session runs beside this machine's processes, and Orca will" \
        "not start beside another Orca of the same user"
fi

status=0
env -i PATH="$work/bin:$path" HOME="$home" XDG_RUNTIME_DIR="$runtime" \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" LANG=ru_RU.UTF-8 LANGUAGE=ru DISPLAY=":$(cat "$work/display")" \
    MORVEX_ORCA_LOG="$work/orca.log" MORVEX_OPENED="$work/opened" \
    MORVEX_SCREEN_READER="$tag" MORVEX_SCREEN_READER_PARTS="${MORVEX_SCREEN_READER_PARTS:-}" \
    timeout -k 5 240 "${isolate[@]}" dbus-run-session -- \
    "$python" "$root/tools/lib/screen_reader.py" "$program" "$work" "$stock" \
    2>"$work/session.log" || status=$?

if [ "$status" -ne 0 ]; then
    if [ "$status" -eq 124 ]; then
        echo "FAIL: screen reader: the session ran past 240 s"
    elif [ ! -s "$work/failures" ]; then
        # The walk was ended with its session (the bus's end takes the whole namespace with
        # it) before it could say so.
        ended=$(grep -h 'dbus-run-session' "$work/session.log" | tail -1 || true)
        echo "FAIL: screen reader: the session ended under the walk, which said nothing" \
            "(status $status)${ended:+: $ended}"
    fi
    echo "-- the session's own output (last lines):"
    grep -v 'ignoring unknown child process' "$work/session.log" | tail -20 || true
    if [ "${#isolate[@]}" -eq 0 ] && [ -s "$work/orca.log" ]; then
        # What Orca printed itself, apart from its log's time-stamped lines: why it would not
        # start, when it would not.
        reason=$(grep -v -E '^[0-9:.]+ - |^\s*$' "$work/orca.log" | head -3 || true)
        [ -n "$reason" ] && echo "-- Orca's own words, from orca.log: $reason"
    fi
    for log in orca morvex speech-dispatcher; do
        [ -s "$work/$log.log" ] && { echo "-- $log.log (last lines):"; tail -15 "$work/$log.log"; }
    done
    echo "screen reader: failed (what failed is told above)"
    exit 1
fi
echo "screen reader: ok"
