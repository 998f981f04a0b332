#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one Windows test program under Wine without a question asked and without Wine's own
# chatter: no Mono or Gecko installer (the tests need neither), and a prefix of our own unless
# the caller named one, so a developer's ~/.wine is left alone.
: "${WINEPREFIX:=${TMPDIR:-/tmp}/morvex-wine-$(id -u)}"
export WINEPREFIX
# shellcheck source=tools/lib/wine_env.sh
. "$(dirname "$0")/../tools/lib/wine_env.sh"
# A test program gets no display: none of them may open a window on the user's screen (the
# window suites bring an X server of their own). Without one, Wine makes no window at all, not
# even the "Default IME" one it opens for every program that starts on a display.
unset DISPLAY WAYLAND_DISPLAY
# Under load Wine's own process now and then dies by SIGSEGV as it ends, after the program has
# finished and said its last word (gtest's PASSED line): a fault of the program's own comes back
# as its Windows exception's exit status, never as a signal. Such a death is Wine's, and the
# program runs once more, which is said; a program that really crashes crashes again.
wine "$@"
status=$?
if [ "$status" -eq 139 ]; then
    echo "wine_run.sh: Wine died by SIGSEGV as it ran $1; running it once more" >&2
    wine "$@"
    status=$?
fi
exit "$status"
