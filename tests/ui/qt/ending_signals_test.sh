#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# TERM, INT and HUP are held in every thread of the program, the toolkit's own included, and
# the window's thread takes them: an idle window sent one ends at once, by that very signal, as
# a logout and `kill` expect.
# Usage: ending_signals_test.sh <program>
set -euo pipefail
program=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
cd "$scratch"

# The mask bits of the three signals in /proc's SigBlk: HUP is 1, INT 2, TERM 15.
held=$(((1 << 0) | (1 << 1) | (1 << 14)))
for signal in TERM INT HUP; do
    # A shell starts a background job ignoring INT: the program is to be started as a desktop
    # starts it, with every signal at its default.
    env --default-signal=HUP,INT,TERM QT_QPA_PLATFORM=offscreen "$program" 2>/dev/null &
    pid=$!
    # The toolkit starts its threads as the window comes up.
    for _ in $(seq 100); do
        [ -d /proc/"$pid"/task ] || fail "the program ended before it was sent $signal"
        [ "$(find /proc/"$pid"/task -mindepth 1 -maxdepth 1 | wc -l)" -ge 2 ] && break
        sleep 0.05
    done
    threads=0
    for task in /proc/"$pid"/task/*; do
        mask=$(awk '/^SigBlk:/ { print $2 }' "$task/status")
        [ $((0x$mask & held)) -eq "$held" ] ||
            fail "thread $(cat "$task/comm") holds $mask, not TERM, INT and HUP"
        threads=$((threads + 1))
    done
    [ "$threads" -ge 2 ] || fail "no thread of the toolkit's seen beside the window's"
    kill -s "$signal" "$pid"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    ! kill -0 "$pid" 2>/dev/null || fail "sent $signal, the program was still running 5 s later"
    status=0
    wait "$pid" 2>/dev/null || status=$?
    pid=
    [ "$status" -eq $((128 + $(kill -l "$signal"))) ] ||
        fail "sent $signal, the program ended with status $status"
done
echo "ending signals: held in every thread, acted on by the window's"
