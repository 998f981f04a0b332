#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Started where there is no display at all, the program says so in one line and exits with
# status 1, instead of the toolkit's abort and core dump. An empty DISPLAY is no display either.
# Usage: no_display_test.sh <program>
set -euo pipefail
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

err=$(mktemp)
trap 'rm -f "$err"' EXIT
for display in unset empty; do
    extra=()
    [ "$display" = empty ] && extra=(DISPLAY= WAYLAND_DISPLAY=)
    status=0
    env -i PATH="$PATH" "${extra[@]}" "$program" >/dev/null 2>"$err" || status=$?
    [ "$status" = 1 ] || fail "display $display: exit status $status, not 1"
    [ "$(cat "$err")" = "morvex: нет графического дисплея" ] && [ "$(wc -l <"$err")" = 1 ] ||
        fail "display $display: stderr was: $(cat "$err")"
done
echo "no display: ok"
