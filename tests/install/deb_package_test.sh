#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads a Debian package back without installing it: its files, a stripped and hardened program,
# the dependencies a fresh machine needs to start the window and open the finished paper, one
# version throughout, and what lintian, appstreamcli, desktop-file-validate and man say of it.
# Given a build folder, it first makes the package from it into a scratch folder, as
# packaging/make_deb.sh makes the released one; given --deb, it checks that package (the
# release check hands it the one in dist/).
# Usage: deb_package_test.sh <build dir> | deb_package_test.sh --deb <package>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/package_checks.sh"
need_tool dpkg-deb dpkg
need_tool dpkg-shlibdeps dpkg-dev
need_tool dpkg-parsechangelog dpkg-dev
need_tool lintian lintian
need_tool hardening-check devscripts

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if [ "$1" = --deb ]; then
    deb=$2
    [ -f "$deb" ] || fail "no package $deb"
else
    deb=$(bash "$here/../../packaging/make_deb.sh" "$1" "$out" 2>"$out/make_deb.log") ||
        fail "make_deb.sh failed: $(cat "$out/make_deb.log")"
fi
case "$(basename "$deb")" in
morvex_*_"$(dpkg --print-architecture)".deb) ;;
*) fail "the package is named $(basename "$deb"), not morvex_<version>_<architecture>.deb" ;;
esac

files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | LC_ALL=C sort)
expected=$(printf './usr/%s\n' bin/morvex \
    share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
    share/doc/morvex/changelog.gz share/doc/morvex/copyright share/lintian/overrides/morvex \
    share/man/man1/morvex.1.gz share/man/ru/man1/morvex.1.gz | LC_ALL=C sort)
[ "$files" = "$expected" ] || fail "package files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$files") || true)"

root=$out/root
dpkg-deb --extract "$deb" "$root"
program=$root/usr/bin/morvex
if readelf -S "$program" | grep -qE '\.debug_info|\.comment'; then
    fail "the packaged program still carries debug information or compiler notes"
fi

depends=$(dpkg-deb --field "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
# The first three are named by hand; the others stand for what dpkg-shlibdeps must have found.
for need in xdg-utils fonts-liberation2 qt6-translations-l10n libqt6widgets6 libqt6gui6 libc6 \
    libstdc++6; do
    grep -qxF "$need" <<<"$names" || fail "Depends lacks $need: $depends"
done
# A browser to open the paper in, any of them; a desktop has one already.
recommends=$(dpkg-deb --field "$deb" Recommends)
[ "$recommends" = "firefox-esr | chromium | www-browser" ] ||
    fail "Recommends is \"$recommends\", not a browser: firefox-esr | chromium | www-browser"
for field in Maintainer Section Priority Homepage Installed-Size Description; do
    [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "the package has no $field"
done

# One version for the package, its change log's latest entry and the metainfo's latest release:
# a release that bumps one of them and not the others shows here.
version=$(dpkg-deb --field "$deb" Version)
[ "$(basename "$deb")" = "morvex_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "the package's name $(basename "$deb") does not carry its version $version"
changelog=$root/usr/share/doc/morvex/changelog.gz
check_plain_gzip "$changelog"
logged=$(zcat "$changelog" | dpkg-parsechangelog -l - -S Version) ||
    fail "the change log does not parse"
[ "$logged" = "$version" ] || fail "the change log's latest entry is $logged, the package $version"
released=$(grep -o '<release version="[^"]*"' "$root/usr/share/metainfo/$app_id.metainfo.xml" |
    head -n 1 | cut -d'"' -f2)
[ "$released" = "$version" ] || fail "the metainfo's latest release is $released, not $version"

copyright=$root/usr/share/doc/morvex/copyright
head -n 1 "$copyright" |
    grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -qxF 'License: GPL-3+' "$copyright" && grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" ||
    fail "the copyright file does not give the GPL-3+ licence and point at its full text"

check_desktop_files "$root/usr/share" "$root/usr/bin"
check_man_pages "$root/usr/share/man"

# Every check a distribution's archive runs: any error or warning fails, and so does any
# hardening tag, whatever its severity. Info and pedantic tags are printed for the log.
# Lintian's exit status is 1 on an error tag and 2 when it could not check at all.
# Lintian leaves its ELF caches (mldbm-elf-*) in TMPDIR: the scratch folder takes them away.
report=$(TMPDIR=$out lintian -I --pedantic "$deb" 2>&1) || fail "lintian failed: $report"
report=$(grep -v 'running with root privileges' <<<"$report" || true)
if grep -E '^[EW]: |hardening-' <<<"$report"; then fail "lintian: $report"; fi
if [ -n "$report" ]; then echo "lintian notes:"; echo "$report"; fi

# hardening-check reads the binary itself. Its fortify line says "no" for a program whose every
# fortifiable call the compiler proved safe at build time, as this one's are (see the lintian
# override); that is allowed only while the calls it names are among those known ones, so a new
# unchecked call still fails here.
hardening=$(hardening-check --verbose "$program" 2>&1) || true
for feature in 'Position Independent Executable' 'Stack protected' 'Read-only relocations' \
    'Immediate binding'; do
    grep -qE "^ $feature: yes" <<<"$hardening" || fail "hardening-check: $hardening"
done
if ! grep -qE '^ Fortify Source functions: yes' <<<"$hardening"; then
    unknown=$(sed -n 's/^\tunprotected: //p' <<<"$hardening" |
        grep -vxE 'memcpy|memmove|memset|read|readlinkat' || true)
    [ -z "$unknown" ] || fail "hardening-check finds unfortified calls: $unknown
$hardening"
fi
echo "package ok: $(basename "$deb")"
echo "Depends: $depends"
