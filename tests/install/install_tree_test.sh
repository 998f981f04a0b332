#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch prefix and checks what lands there: the program, its menu
# entry, metainfo, manual pages, licence and change log and nothing else, a program that finds
# its libraries without the build tree, and entry, metainfo and pages the desktop's own tools
# accept.
# Usage: install_tree_test.sh <cmake> <build dir>
set -euo pipefail
cmake=$1 build=$2
source "$(dirname "$0")/package_checks.sh"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# The core library, its headers and the test programs stay in the build tree.
installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
expected=$(printf '%s\n' bin/morvex \
    share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
    share/doc/morvex/changelog.gz share/doc/morvex/copyright share/lintian/overrides/morvex \
    share/man/man1/morvex.1.gz share/man/ru/man1/morvex.1.gz | LC_ALL=C sort)
[ "$installed" = "$expected" ] ||
    fail "installed files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$installed") || true)"

[ -x "$prefix/bin/morvex" ] || fail "bin/morvex is not executable"
# A run path left over from the build would tie the installed program to this build folder.
if readelf -d "$prefix/bin/morvex" | grep -E 'R(UN)?PATH'; then
    fail "bin/morvex carries a run path"
fi
if ldd "$prefix/bin/morvex" | grep 'not found'; then
    fail "bin/morvex needs libraries this machine cannot find"
fi

check_desktop_files "$prefix/share" "$prefix/bin"
check_man_pages "$prefix/share/man"
check_plain_gzip "$prefix/share/doc/morvex/changelog.gz"
echo "install tree ok"
