#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program: cross-builds the test suites with mingw-w64 and runs them under Wine
# through ctest, builds morvex.exe as the release ships it, checks that it imports nothing
# Windows XP lacks, then drives that very exe's window under Wine on Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-win"
# The suites need GoogleTest, which needs the posix thread model; the program a teacher gets is
# built in the win32 model without them, as tools/release.sh builds it.
shipped="$root/build-win32"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" -DMORVEX_MINGW_THREADS=posix
cmake -S "$root" -B "$shipped" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DMORVEX_BUILD_TESTS=OFF -DMORVEX_BUILD_BENCH=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake"

# A Wine prefix of this run's own, made before anything needs it: a build step (the test
# listing) already runs Wine.
# shellcheck source=tools/lib/wine_prefix.sh
source "$root/tools/lib/wine_prefix.sh"
trap wine_prefix_cleanup EXIT
wine_prefix_setup

cmake --build "$build" -j"$(nproc)"
cmake --build "$shipped" -j"$(nproc)" --target morvex
bash "$root/tools/checks/05-warnings.sh" "$build" "$shipped"

exe="$shipped/morvex.exe"
[ -f "$exe" ] || { echo "the build made no $exe"; exit 1; }
# One self-contained 32-bit program: no DLL beyond what Windows itself has. The kind is read
# from the PE header's own fields, which every objdump prints alike; file(1) words it differently
# from one release to the next.
headers=$(i686-w64-mingw32-objdump -p "$exe")
kind=$(grep -E '^(Magic|Subsystem)[[:space:]]' <<<"$headers" | tr -s '[:space:]' ' ')
case "$kind" in
*"Magic 010b (PE32)"*"Subsystem 00000002 (Windows GUI)"*) ;;
*) echo "$exe is not a 32-bit Windows GUI program: $kind"; exit 1 ;;
esac
if grep -iE 'DLL Name: (lib|.*gcc|.*stdc)' <<<"$headers"; then
    echo "$exe needs a runtime DLL beside it"
    exit 1
fi
# The program as a teacher downloads it: optimised and stripped.
size=$(stat -c %s "$exe")
[ "$size" -le $((2 * 1024 * 1024)) ] || { echo "$exe is $size bytes, over 2 MB"; exit 1; }
if i686-w64-mingw32-objdump -h "$exe" | grep -q '\.debug_'; then
    echo "$exe carries debug information"
    exit 1
fi

# The lowest Windows the build is for (XP SP3 from g++ 12): the check first proves on planted
# programs that it catches an import that Windows lacks, then reads the exe's own.
bash "$root/tools/lib/windows_imports.sh" --plants "$shipped"
bash "$root/tools/lib/windows_imports.sh" "$shipped"

# shellcheck source=tools/lib/skipped.sh
source "$root/tools/lib/skipped.sh"
(
    unset DISPLAY WAYLAND_DISPLAY
    ctest_telling_skips "$build" --output-on-failure -j"$(nproc)" </dev/null
)

bash "$root/tests/ui/win32/window_smoke_test.sh" "$exe" "$build/window_facts.sh"
