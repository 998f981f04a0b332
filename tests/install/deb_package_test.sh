#!/usr/bin/env bash
# Builds the Debian package into a scratch folder and reads it back without installing it: its
# files, a stripped program, and the dependencies a fresh machine needs to start the window and
# open the finished paper.
# Usage: deb_package_test.sh <cpack> <build dir> <dpkg-deb>
set -euo pipefail
cpack=$1 build=$2 dpkg_deb=${3:-}

fail() { echo "FAIL: $*" >&2; exit 1; }
case $dpkg_deb in
    "" | *-NOTFOUND) fail "dpkg-deb not found (Debian package dpkg)" ;;
esac
command -v dpkg-shlibdeps >/dev/null ||
    fail "dpkg-shlibdeps not found (Debian package dpkg-dev)"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$out/cpack.log")"
shopt -s nullglob
debs=("$out"/morvex_*.deb)
[ "${#debs[@]}" -eq 1 ] || fail "expected one morvex_*.deb, found: $(ls "$out")"
deb=${debs[0]}

files=$("$dpkg_deb" --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | LC_ALL=C sort)
expected=$(printf '%s\n' ./usr/bin/morvex ./usr/share/applications/example.morvex.Morvex.desktop)
[ "$files" = "$expected" ] || fail "package files:
$files"

"$dpkg_deb" --extract "$deb" "$out/root"
if readelf -S "$out/root/usr/bin/morvex" | grep -q '\.debug_info'; then
    fail "the packaged program still carries debug information"
fi

depends=$("$dpkg_deb" --field "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
# The first two are named by hand; the others stand for what dpkg-shlibdeps must have found.
for need in xdg-utils fonts-liberation2 libqt6widgets6 libqt6gui6 libc6 libstdc++6; do
    grep -qxF "$need" <<<"$names" || fail "Depends lacks $need: $depends"
done
for field in Maintainer Section Description; do
    [ -n "$("$dpkg_deb" --field "$deb" "$field")" ] || fail "the package has no $field"
done
echo "package ok: $(basename "$deb")"
echo "Depends: $depends"
