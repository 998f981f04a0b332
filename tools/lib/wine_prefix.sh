# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the Windows checks: Wine in a throwaway prefix that never asks anything (no display
# for its first start, no Mono or Gecko installer, no stdin) and keeps its chatter to itself,
# and whose every trace (the server's folder too, tools/lib/wine_env.sh) goes with it.
#
#   wine_prefix_setup          a fresh prefix under TMPDIR, exported as WINEPREFIX and started
#   wine_prefix_setup --reuse  the same, unless WINEPREFIX already names one (the caller's)
#   wine_prefix_cleanup        ends the prefix's Wine and removes it, if it was made here
morvex_own_wine_prefix=""
morvex_tmpdir_before_wine=${TMPDIR-}

wine_prefix_setup() {
    if [ "${1:-}" != --reuse ] || [ -z "${WINEPREFIX:-}" ]; then
        morvex_own_wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/morvex-wine.XXXXXX")
        export WINEPREFIX="$morvex_own_wine_prefix"
        # Debian's Wine makes its server's folder (socket and lock) under TMPDIR, one for each
        # prefix, and leaves it behind when the server ends: made inside the prefix, it goes
        # with it. Everything this prefix's Wine and tests make in TMPDIR goes the same way.
        mkdir "$WINEPREFIX/tmp"
        export TMPDIR="$WINEPREFIX/tmp"
    fi
    # shellcheck source=tools/lib/wine_env.sh
    source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"
    # Its first start takes a while: done here, before anything needs the prefix.
    env -u DISPLAY wineboot -i </dev/null
    wineserver -w
}

wine_prefix_cleanup() {
    [ -n "$morvex_own_wine_prefix" ] || return 0
    wineserver -k 2>/dev/null || true
    rm -rf "$morvex_own_wine_prefix"
    morvex_own_wine_prefix=""
    if [ -n "$morvex_tmpdir_before_wine" ]; then
        export TMPDIR="$morvex_tmpdir_before_wine"
    else
        unset TMPDIR
    fi
}
