#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of the named lists that this machine lacks; apt runs as root or
# through sudo. Each name is a list in this folder, tools/packages-<name>.txt:
#
#   bash tools/install-deps.sh run        building and running the program (tools/run.sh)
#   bash tools/install-deps.sh run test   that and the tests (tools/test.sh)
#   bash tools/install-deps.sh run release  that and making a release (tools/release.sh)
#   bash tools/install-deps.sh            the same as "run test": a developer's machine
#
# A list holds one package a line; anything after a "#" is a comment.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "install-deps: installing packages needs root or sudo" >&2
        exit 1
    fi
}

[ "$#" -gt 0 ] || set -- run test
wanted=()
for name in "$@"; do
    list="$here/packages-$name.txt"
    if [ ! -f "$list" ]; then
        echo "install-deps: no package list $list" >&2
        exit 1
    fi
    mapfile -t -O "${#wanted[@]}" wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list" | grep .)
done

missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$pkg")
done

if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
    dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
fi
if [ "${#missing[@]}" -gt 0 ]; then
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        "${missing[@]}"
fi

# The lists that bring the locales package want the tests' locales: a comma locale for the
# decimal-separator tests, and two 8-bit Russian locales for the tests that the system's reasons
# read right whatever the codeset.
printf '%s\n' "${wanted[@]}" | grep -qx locales || exit 0
wanted_locales=("ru_RU.UTF-8 UTF-8" "ru_RU.CP1251 CP1251" "ru_RU.KOI8-R KOI8-R")
generate=0
for entry in "${wanted_locales[@]}"; do
    if ! grep -qx "$entry" /etc/locale.gen; then
        pattern=$(printf '%s' "$entry" | sed 's/[.]/[.]/g')
        as_root sed -i "s/^# *\($pattern\)\$/\1/" /etc/locale.gen
        grep -qx "$entry" /etc/locale.gen || echo "$entry" | as_root tee -a /etc/locale.gen >/dev/null
        generate=1
    fi
done
for name in ru_RU.utf8 ru_RU.cp1251 ru_RU.koi8r; do
    locale -a 2>/dev/null | grep -qix "$name" || generate=1
done
if [ "$generate" -eq 1 ]; then
    as_root locale-gen
fi
