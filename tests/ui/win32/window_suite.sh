#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the window suite under Wine on an Xvfb of its own, in a throwaway prefix whose display has
# the given density: window_suite.sh DPI path/to/win32_window_tests.exe [arguments]. A prefix of
# its own, since a prefix's desktop process keeps the display of whoever started it first and the
# other suites run under Wine at the same time without one.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
dpi=${1:?usage: window_suite.sh DPI program [arguments]}
shift
# shellcheck source=tools/lib/wine_prefix.sh
source "$root/tools/lib/wine_prefix.sh"
trap wine_prefix_cleanup EXIT
wine_prefix_setup
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >/dev/null
wineserver -w
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" wine "$@"
