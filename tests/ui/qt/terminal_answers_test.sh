#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --version and --help as the only argument are answered where there is no display at all, with
# status 0: the name and the project's version, or a short usage in Russian that names both
# files and the manual page. With any other argument beside them the program goes on to look
# for a display as ever, and an answer that cannot be written is no success.
# Usage: terminal_answers_test.sh <program> <version>
set -euo pipefail
program=$1 version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
run() {
    status=0
    env -i PATH="$PATH" "$program" "$@" >"$out" 2>"$err" || status=$?
}

run --version
[ "$status" = 0 ] || fail "--version: exit status $status, stderr: $(cat "$err")"
[ "$(cat "$out")" = "morvex $version" ] && [ "$(wc -l <"$out")" = 1 ] ||
    fail "--version printed: $(cat "$out")"
[ ! -s "$err" ] || fail "--version wrote to stderr: $(cat "$err")"

run --help
[ "$status" = 0 ] || fail "--help: exit status $status, stderr: $(cat "$err")"
for words in "Использование: morvex" kont.html otv.html "текущую папку" "man morvex"; do
    grep -qF -- "$words" "$out" || fail "--help does not say \"$words\": $(cat "$out")"
done
[ ! -s "$err" ] || fail "--help wrote to stderr: $(cat "$err")"

for arguments in "--version --help" "--help x" "-version" "--versio"; do
    # shellcheck disable=SC2086
    run $arguments
    [ "$status" = 1 ] && [ "$(cat "$err")" = "morvex: нет графического дисплея" ] ||
        fail "$arguments: not taken for a window's start (status $status): $(cat "$out" "$err")"
done

status=0
env -i "$program" --version >/dev/full 2>/dev/null || status=$?
[ "$status" != 0 ] || fail "--version into a full disk: exit status 0"
echo "terminal answers: ok"
