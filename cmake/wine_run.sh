#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one Windows test program under Wine without a question asked and without Wine's own
# chatter: no Mono or Gecko installer (the tests need neither), and a prefix of our own unless
# the caller named one, so a developer's ~/.wine is left alone.
: "${WINEPREFIX:=${TMPDIR:-/tmp}/morvex-wine-$(id -u)}"
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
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
