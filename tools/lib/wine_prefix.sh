# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the Windows checks: Wine in a throwaway prefix that never asks anything (no display
# for its first start, no Mono or Gecko installer, no stdin) and keeps its chatter to itself,
# and whose every trace, its server's folder too, goes with it.
#
#   wine_prefix_setup          a fresh prefix under TMPDIR, exported as WINEPREFIX and started
#   wine_prefix_setup --reuse  the same, unless WINEPREFIX already names one (the caller's)
#   wine_prefix_cleanup        ends the prefix's Wine and removes it, if it was made here
morvex_own_wine_prefix=""

wine_prefix_setup() {
    if [ "${1:-}" != --reuse ] || [ -z "${WINEPREFIX:-}" ]; then
        morvex_own_wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/morvex-wine.XXXXXX")
        export WINEPREFIX="$morvex_own_wine_prefix"
    fi
    # shellcheck source=tools/lib/wine_env.sh
    source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"
    # Its first start takes a while: done here, before anything needs the prefix.
    env -u DISPLAY -u WAYLAND_DISPLAY wineboot -i </dev/null
    wineserver -w
}

wine_prefix_cleanup() {
    [ -n "$morvex_own_wine_prefix" ] || return 0
    wineserver -k 2>/dev/null || true
    # Debian's Wine keeps each prefix's server folder (its socket and lock) in /tmp/wine-XXXXXX,
    # whose name it writes into the prefix, and leaves it there when the server ends.
    local server
    server=$(cat "$morvex_own_wine_prefix/wineserver" 2>/dev/null) || server=""
    if [[ "$server" =~ ^wine-[A-Za-z0-9]{6}$ ]]; then rm -rf "/tmp/$server"; fi
    rm -rf "$morvex_own_wine_prefix"
    morvex_own_wine_prefix=""
}
