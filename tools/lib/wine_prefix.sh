# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the Windows checks: Wine in a throwaway prefix that never asks anything (no display
# for its first start, no Mono or Gecko installer, no stdin) and keeps its chatter to itself.
#
#   wine_prefix_setup          a fresh prefix under TMPDIR, exported as WINEPREFIX and started
#   wine_prefix_setup --reuse  the same, unless WINEPREFIX already names one (the caller's)
#   wine_prefix_cleanup        ends the prefix's Wine and removes it, if it was made here
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
morvex_own_wine_prefix=""

wine_prefix_setup() {
    if [ "${1:-}" != --reuse ] || [ -z "${WINEPREFIX:-}" ]; then
        morvex_own_wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/morvex-wine.XXXXXX")
        export WINEPREFIX="$morvex_own_wine_prefix"
    fi
    # Its first start takes a while: done here, before anything needs the prefix.
    env -u DISPLAY wineboot -i </dev/null
    wineserver -w
}

wine_prefix_cleanup() {
    [ -n "$morvex_own_wine_prefix" ] || return 0
    wineserver -k 2>/dev/null || true
    rm -rf "$morvex_own_wine_prefix"
    morvex_own_wine_prefix=""
}
