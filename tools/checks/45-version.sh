#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One version: the project's, in the top-level CMakeLists.txt, is the only place it is set. The
# package's control file and the Windows version resource are made from it at build time; the
# texts that carry it as prose, the change log's latest entry, the AppStream metainfo's latest
# release and both manual pages' headers, must agree with it, and with each other on the
# release's date. Any disagreement fails, naming the file.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

failed=0
disagree() { echo "FAIL: $*" >&2; failed=1; }
command -v dpkg-parsechangelog >/dev/null ||
    { echo "FAIL: dpkg-parsechangelog not found (Debian package dpkg-dev)" >&2; exit 1; }

version=$(sed -n 's/^project(morvex VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    { echo "FAIL: CMakeLists.txt sets no project(morvex VERSION x.y.z ...)" >&2; exit 1; }

changelog=packaging/changelog
logged=$(dpkg-parsechangelog -l "$changelog" -S Version)
[ "$logged" = "$version" ] || disagree "$changelog: the latest entry is $logged, CMake says $version"
day=$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%F)

metainfo=packaging/example.morvex.Morvex.metainfo.xml
release=$(grep -o '<release [^>]*>' "$metainfo" | head -n 1)
released=$(sed -n 's/.*version="\([^"]*\)".*/\1/p' <<<"$release")
[ "$released" = "$version" ] ||
    disagree "$metainfo: the latest release is ${released:-missing}, CMake says $version"
release_day=$(sed -n 's/.*date="\([^"]*\)".*/\1/p' <<<"$release")
[ "$release_day" = "$day" ] ||
    disagree "$metainfo: the latest release is dated ${release_day:-nothing}, the change log $day"

for page in packaging/man/morvex.1 packaging/man/morvex.ru.1; do
    header=$(grep -m 1 '^\.TH ' "$page" || true)
    [[ "$header" == ".TH MORVEX 1 $day \"Morvex $version\" "* ]] ||
        disagree "$page: the header is \"$header\", not the release's: .TH MORVEX 1 $day \"Morvex $version\" ..."
done

# What the build makes from the version must take it from CMake, never a number of its own.
for made in ui/win32/morvex.rc.in ui/win32/morvex.manifest.in packaging/CMakeLists.txt; do
    if grep -nE '(^|[^0-9.])[0-9]+[.,][0-9]+[.,][0-9]+([.,][0-9]+)?($|[^0-9.])' "$made" |
        grep -v 'xml version="1.0"'; then
        disagree "$made writes a version number of its own (above) instead of the project's"
    fi
done
grep -q '@PROJECT_VERSION@' ui/win32/morvex.rc.in && grep -q '@MORVEX_VERSION_WORDS@' ui/win32/morvex.rc.in ||
    disagree "ui/win32/morvex.rc.in does not take its version from the project"
grep -q '^Version: ${PROJECT_VERSION}$' packaging/CMakeLists.txt ||
    disagree "packaging/CMakeLists.txt does not give the package the project's version"

[ "$failed" -eq 0 ] || exit 1
echo "version $version throughout ($day)"
