#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the release from the checked-out commit and writes it to dist/:
#   morvex_<version>_<arch>.deb    the Debian package (Linux optimised build, stripped)
#   morvex-<version>-win32.zip     morvex.exe (Windows Release build) and a note in Russian
#   SHA256SUMS                     the two files' SHA-256 sums, for sha256sum -c
# Each build is made afresh in build-release/. Two runs of the same commit, in any folder and at
# any time, write the same bytes: every time stamp is the last commit's, the folders are mapped
# out of the binaries (cmake/reproducible.cmake), and the archives have fixed orders, owners and
# modes. A missing tool or a failed step stops the run with a message.
# Usage: tools/release.sh [--allow-dirty]   (--allow-dirty: build uncommitted changes too)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

fail() { echo "release.sh: $*" >&2; exit 1; }
# logged <log> <command...>: runs the command into the log; if it fails, shows the errors the log
# holds (a parallel build goes on past the first), or else its end.
logged() {
    local log=$1 errors
    shift
    "$@" >>"$log" 2>&1 && return
    errors=$(grep -E -A 12 '^FAILED:|CMake Error|error:' "$log" | head -n 60 || true)
    fail "$* failed (the whole log: $log):
${errors:-$(tail -n 40 "$log")}"
}
trap 'echo "release.sh: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

allow_dirty=0
case "${1:-}" in
"") ;;
--allow-dirty) allow_dirty=1 ;;
*) fail "unknown argument $1 (usage: tools/release.sh [--allow-dirty])" ;;
esac

# The run list and the release's own, not the test list: a release needs no Wine or browser.
# First of all, so that git, which the release reads the commit with, is there.
bash tools/install-deps.sh run release
git rev-parse --verify -q HEAD >/dev/null || fail "$root is not a git checkout with a commit"
# The artefacts stand for the commit: a changed tracked file would make them stand for nothing.
if [ "$allow_dirty" -eq 0 ] && [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    fail "the checkout has uncommitted changes; commit them or pass --allow-dirty"
fi

for tool in cmake ninja g++ i686-w64-mingw32-g++-win32 i686-w64-mingw32-windres dpkg-deb \
    dpkg-shlibdeps python3 sha256sum gzip; do
    command -v "$tool" >/dev/null || fail "$tool not found after tools/install-deps.sh run release"
done

# Everything that could reach the artefacts from this machine or this moment is fixed here.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH LC_ALL=C.UTF-8 TZ=UTC
umask 022
jobs=$(($(nproc) < 8 ? $(nproc) : 8))

builds=$root/build-release
dist=$root/dist
rm -rf "$builds" "$dist"
mkdir -p "$builds" "$dist"
common=(-G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DMORVEX_BUILD_TESTS=OFF -DMORVEX_BUILD_BENCH=OFF)

echo "== Linux build"
# The release program as Debian builds its packages: -O2 -g, without assertions, and stripped
# by the install (the debug information stays in the build folder). Not CMake's Release: at its
# -O3 GCC 12 reports a -Wrestrict inside libstdc++'s std::string that is no fault of ours (the
# Windows toolchain file says the same). With the debug information in the build, the program's
# build id depends on it, so the folder maps are needed for the same bytes.
logged "$builds/linux.log" cmake -S . -B "$builds/linux" "${common[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
logged "$builds/linux.log" cmake --build "$builds/linux" -j"$jobs" \
    --target morvex morvex_compressed_docs
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$builds/linux/CMakeCache.txt")
[ -n "$version" ] || fail "the build does not give the project's version"
deb=$(bash packaging/make_deb.sh "$builds/linux" "$dist")

echo "== Windows build"
# The Windows program at -O2 (the toolchain file's Release), linked without symbols.
logged "$builds/win32.log" cmake -S . -B "$builds/win32" "${common[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake"
logged "$builds/win32.log" cmake --build "$builds/win32" -j"$jobs" --target morvex
exe=$builds/win32/morvex.exe
[ -f "$exe" ] || fail "the Windows build made no morvex.exe"
# What the zip ships starts on Windows XP SP3: it imports nothing later systems brought.
bash tools/lib/xp_imports.sh "$exe" >/dev/null || fail "$(bash tools/lib/xp_imports.sh "$exe")"

# The note: the comment lines out, the version in, UTF-8 with a byte order mark and CR LF line
# ends, which Notepad reads right on every Windows, whatever the system's code page.
note=$builds/README.txt
{
    printf '\357\273\277'
    grep -v '^#' packaging/win32-note.txt | sed -e "s/@VERSION@/$version/" -e 's/$/\r/'
} >"$note"

zip=$dist/morvex-$version-win32.zip
# Members in name order, each with the commit's time (a zip holds local time in two-second
# steps: the commit's UTC time is written, as the other archives do), one mode and no owner.
python3 - "$zip" "$SOURCE_DATE_EPOCH" "$exe" "$note" <<'PY'
import os
import sys
import time
import zipfile

target, epoch, *members = sys.argv[1:]
stamp = time.gmtime(max(int(epoch), 315532800))[:6]
with zipfile.ZipFile(target, "w") as archive:
    for path in sorted(members, key=os.path.basename):
        info = zipfile.ZipInfo(os.path.basename(path), date_time=stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 0
        info.external_attr = 0
        with open(path, "rb") as source:
            archive.writestr(info, source.read(), compresslevel=9)
PY

(cd "$dist" && sha256sum -- "$(basename "$deb")" "$(basename "$zip")" >SHA256SUMS)
echo "== dist/"
(cd "$dist" && ls -l && cat SHA256SUMS)
