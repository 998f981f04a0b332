#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there: the program and its menu
# entry and nothing else, a program that finds its libraries without the build tree, and an
# entry the desktop accepts that starts the installed program.
# Usage: install_tree_test.sh <cmake> <build dir> <desktop-file-validate>
set -euo pipefail
cmake=$1 build=$2 validate=${3:-}
entry=share/applications/example.morvex.Morvex.desktop

fail() { echo "FAIL: $*" >&2; exit 1; }
case $validate in
    "" | *-NOTFOUND) fail "desktop-file-validate not found (Debian package desktop-file-utils)" ;;
esac

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# The core library, its headers and the test programs stay in the build tree.
installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
expected=$(printf '%s\n' bin/morvex "$entry" | LC_ALL=C sort)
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

report=$("$validate" "$prefix/$entry" 2>&1) || fail "desktop-file-validate: $report"
# Hints and warnings leave the exit status at 0 but still mean a desktop may misread the entry.
[ -z "$report" ] || fail "desktop-file-validate reports: $report"

exec_line=$(sed -n 's/^Exec=//p' "$prefix/$entry")
[ -x "$prefix/bin/${exec_line%% *}" ] ||
    fail "the entry starts \"$exec_line\", which is not the installed program"
echo "install tree ok"
