#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's picture of the window, docs/window.png, is a PNG of the window's size as the build
# writes it from the layout table (window_facts.sh), so a window that changes size cannot keep
# an old picture; and the README shows it and names the command that remakes it
# (tools/window_picture.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
picture=$root/docs/window.png
fail() { echo "FAIL: $*"; exit 1; }

facts=$build/window_facts.sh
[ -f "$facts" ] || fail "no $facts: build the tests (MORVEX_BUILD_TESTS) first"
# shellcheck source=/dev/null
source "$facts"
[ -f "$picture" ] || fail "no $picture (bash tools/window_picture.sh makes it)"
# A PNG's first chunk is IHDR: its width and height, big-endian, at bytes 16 to 23.
size=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read(24)
if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
    sys.exit("not a PNG")
print("%dx%d" % struct.unpack(">II", data[16:24]))' "$picture") || fail "$picture: $size"
expected=${window_client_width}x${window_client_height}
[ "$size" = "$expected" ] ||
    fail "$picture is $size, the window $expected: bash tools/window_picture.sh remakes it"
for words in "](docs/window.png)" "bash tools/window_picture.sh"; do
    grep -qF "$words" "$root/README.md" || fail "README.md does not hold \"$words\""
done
echo "the window's picture: $size, the window's size"
