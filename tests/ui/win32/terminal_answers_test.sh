#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# morvex.exe --version and --help with standard output sent to a pipe, as from a script: the
# answer comes there as UTF-8 with status 0, and no window is looked for (the run has no
# display). Then --version typed at a console's prompt, whose console Wine hands the program:
# the answer is written into that console, not shown in a box.
# Usage: terminal_answers_test.sh <wine_run.sh> <morvex.exe> <version>
set -euo pipefail
wine_run=$1 program=$2 version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

# The program's answer to its one argument, which must come with status 0.
answer_to() {
    local status=0 answer
    answer=$(env -u DISPLAY -u WAYLAND_DISPLAY sh "$wine_run" "$program" "$1" </dev/null) ||
        status=$?
    [ "$status" = 0 ] || fail "$1: exit status $status"
    printf '%s' "$answer"
}

answer=$(answer_to --version)
[ "$answer" = "morvex $version" ] || fail "--version printed: $answer"

answer=$(answer_to --help)
for words in "Использование: morvex" kont.html otv.html "текущую папку" README.txt; do
    grep -qF -- "$words" <<<"$answer" || fail "--help does not say \"$words\": $answer"
done
# A console on a terminal of its own (script's), with cmd at its prompt starting the program.
console=$(env -u DISPLAY -u WAYLAND_DISPLAY script -qec \
    "sh '$wine_run' cmd /c '$program' --version" /dev/null </dev/null) ||
    fail "--version in a console: exit status $?"
grep -qF "morvex $version" <<<"$console" || fail "--version in a console printed: $console"
echo "terminal answers: ok"
