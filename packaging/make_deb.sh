#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package from a configured and built build folder, with Debian's own tools:
# the project's install rules, stripped, staged in a scratch folder; every file given a fixed
# mode and the time of SOURCE_DATE_EPOCH (when unset, the last commit's, or outside a git
# checkout the change log's latest entry's, as Debian's own tools take it); the control file from
# the build (packaging/CMakeLists.txt) with the libraries dpkg-shlibdeps finds; and dpkg-deb with
# root as every file's owner. The same build gives the same package bytes.
# Usage: make_deb.sh <build dir> <output dir>; prints the package's path.
set -euo pipefail
build=$(cd "$1" && pwd) out=$2
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "make_deb.sh: $*" >&2; exit 1; }
for tool in cmake dpkg-deb dpkg-shlibdeps dpkg; do
    command -v "$tool" >/dev/null || fail "$tool not found (tools/install-deps.sh installs it)"
done
[ -f "$build/packaging/control.in" ] || fail "$build is not a configured Linux build folder"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null ||
        dpkg-parsechangelog -l "$here/changelog" -S Timestamp) ||
        fail "SOURCE_DATE_EPOCH is unset and no time comes from git or the change log"
fi
export SOURCE_DATE_EPOCH

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null

# Modes as Debian wants them, whatever the umask was: programs 755, every other file 644.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/bin/*

# The libraries the program needs, as Debian's shlibs files name them. The tool reads the
# package's debian/control; an empty one will do.
mkdir -p "$stage/debian"
: >"$stage/debian/control"
shlibs=$(cd "$stage" && dpkg-shlibdeps -O "$root/usr/bin/morvex" 2>"$stage/shlibdeps.log") ||
    fail "dpkg-shlibdeps failed: $(cat "$stage/shlibdeps.log")"
shlibs=${shlibs#shlibs:Depends=}
[ -n "$shlibs" ] || fail "dpkg-shlibdeps found no libraries for the program"

# Installed-Size in KiB from the files' own sizes (each rounded up, as dpkg-gencontrol counts),
# not from the blocks a file system happens to give them.
size=$(find "$root" -mindepth 1 \( -type f -printf '%s\n' \) -o \( ! -type f -printf '1024\n' \) |
    awk '{ total += int(($1 + 1023) / 1024) } END { print total }')
arch=$(dpkg --print-architecture)
mkdir -p "$root/DEBIAN"
sed -e "s/@ARCHITECTURE@/$arch/" -e "s/@INSTALLED_SIZE@/$size/" \
    -e "s/\${shlibs:Depends}/$shlibs/" "$build/packaging/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

version=$(sed -n 's/^Version: //p' "$root/DEBIAN/control")
mkdir -p "$out"
deb=$(cd "$out" && pwd)/morvex_${version}_${arch}.deb
# One compressor thread: xz cuts its output into blocks by the number of threads it is given.
dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$root" "$deb" >/dev/null
echo "$deb"
