# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the window checks: a stand-in xdg-open that records what the program asked to open
# instead of starting a browser.
#
#   stand_in_opener DIR   writes DIR/xdg-open, which appends each address it is given, one a
#                         line, to the file named by MORVEX_OPENED; put DIR first on PATH
stand_in_opener() {
    mkdir -p "$1"
    cat >"$1/xdg-open" <<'OPENER'
#!/bin/sh
printf '%s\n' "$@" >>"$MORVEX_OPENED"
OPENER
    chmod +x "$1/xdg-open"
}
