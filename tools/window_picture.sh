#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes docs/window.png, the README's picture of the window: the built program on an X server
# of its own (Xvfb, no window manager, so the picture is the client area alone), as it comes up.
#
#   bash tools/window_picture.sh [build folder]      (default build/, built with the tests)
#
# Xvfb keeps its screen in a file (-fbdir, the XWD format), which Python crops to the window and
# writes as PNG: nothing beyond the test list is needed. tools/checks/46-window-picture.sh checks
# that the picture is the window's size.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
program=$build/morvex
[ -x "$program" ] || { echo "no $program: build it first (tools/test.sh does)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -fbdir "$work" -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

mkdir "$work/run"
(cd "$work/run" && LANG=ru_RU.UTF-8 QT_QPA_PLATFORM=xcb exec "$program" >"$work/morvex.log" 2>&1) &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Morvex v0\.03' | head -1) ||
    { echo "the window did not appear: $(cat "$work/morvex.log")" >&2; exit 1; }
# Xvfb draws the pointer into its screen: moved off the window. Painted once it is shown; a
# moment more for the last of it.
xdotool mousemove 1023 767
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"

python3 - "$work/Xvfb_screen0" "$X" "$Y" "$WIDTH" "$HEIGHT" "$root/docs/window.png" <<'PYTHON'
import struct
import sys
import zlib

screen, x, y, width, height, out = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
data = open(screen, "rb").read()
# The XWD header: 25 big-endian 32-bit fields, then the window's name and the colour map.
fields = struct.unpack(">25I", data[:100])
header_size, bits_per_pixel, bytes_per_line, ncolors = fields[0], fields[11], fields[12], fields[19]
byte_order = fields[7]  # 0: least significant byte first
if bits_per_pixel != 32:
    sys.exit(f"the screen has {bits_per_pixel} bits a pixel, not 32")
pixels = header_size + 12 * ncolors
rows = []
for row in range(y, y + height):
    start = pixels + row * bytes_per_line + 4 * x
    line = bytearray()
    for offset in range(start, start + 4 * width, 4):
        b0, b1, b2, b3 = data[offset:offset + 4]
        line += bytes((b2, b1, b0)) if byte_order == 0 else bytes((b1, b2, b3))
    rows.append(b"\0" + bytes(line))


def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


png = (b"\x89PNG\r\n\x1a\n" +
       chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
open(out, "wb").write(png)
PYTHON
echo "window_picture: wrote docs/window.png (${WIDTH}x${HEIGHT})"
