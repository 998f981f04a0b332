# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by tools/test.sh and the checks: what cannot run here says so and why, where it happens
# and again at the end of tools/test.sh, which names in MORVEX_SKIPPED the file that gathers them.
#
#   say_skipped WHAT REASON          a part of a check that cannot run here
#   ctest_telling_skips FOLDER ARG.. ctest in FOLDER with ARG..; then each test it skipped, with
#                                    the reason the test gave; ctest's own status
morvex_skipped_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

say_skipped() {
    local what=$1
    shift
    echo "skipped: $what: $*"
    [ -z "${MORVEX_SKIPPED:-}" ] || printf '%s: %s\n' "$what" "$*" >>"$MORVEX_SKIPPED"
}

ctest_telling_skips() {
    local folder=$1 status=0 junit skips
    shift
    mkdir -p "$folder/Testing"
    junit=$(cd "$folder/Testing" && pwd)/skips-junit.xml
    rm -f "$junit"
    ctest --test-dir "$folder" --output-junit "$junit" "$@" || status=$?
    if [ -f "$junit" ]; then
        skips=$(python3 "$morvex_skipped_lib/ctest_skips.py" "$junit") || status=1
        if [ -n "$skips" ]; then
            echo "skipped in $(basename "$folder")/ ($(wc -l <<<"$skips")), each with its reason:"
            sed 's/^/  /' <<<"$skips"
            [ -z "${MORVEX_SKIPPED:-}" ] ||
                sed "s|^|$(basename "$folder")/|" <<<"$skips" >>"$MORVEX_SKIPPED"
        fi
    fi
    return "$status"
}
