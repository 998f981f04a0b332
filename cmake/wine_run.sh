#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one Windows test program under Wine without a question asked and without Wine's own
# chatter: no Mono or Gecko installer (the tests need neither), and a prefix of our own unless
# the caller named one, so a developer's ~/.wine is left alone.
: "${WINEPREFIX:=${TMPDIR:-/tmp}/morvex-wine-$(id -u)}"
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
exec wine "$@"
