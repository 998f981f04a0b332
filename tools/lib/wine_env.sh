# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh
# Sourced by cmake/wine_run.sh and tools/lib/wine_prefix.sh: what every Wine process of the tests
# is started with, wherever the clone lies and whatever the caller's locale.
#
# Wine names Unix files in the locale's character set. Under C or POSIX (no LANG, as on a fresh
# machine or from cron), or a locale this machine has not generated, that is ASCII, and Wine
# cannot name a folder called in Russian, not even the one it is started in. Such a caller's Wine
# runs in C.UTF-8; a UTF-8 locale of the caller's own is kept, so that the suites also run as a
# Russian user's Windows would.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    LC_ALL=C.UTF-8
    export LC_ALL
fi
: "${WINEDEBUG:=-all}"
# No Mono or Gecko installer; and no winemenubuilder, which would write Wine's menu entries and
# file types into the user's own ~/.config/menus and ~/.local/share.
: "${WINEDLLOVERRIDES:=mscoree,mshtml=;winemenubuilder.exe=d}"
export WINEDEBUG WINEDLLOVERRIDES
# Wine 10 draws on Wayland where it finds no X display: a test's Wine only ever goes to the X
# server the test brings.
unset WAYLAND_DISPLAY
# Debian 13's Wine (10.0~repack-6) aborts as soon as TMPDIR is set at all, to any folder: its
# server dies with "free(): invalid pointer" and wineboot with it. Wine and the tests beside it
# use /tmp.
unset TMPDIR
