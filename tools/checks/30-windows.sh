#!/usr/bin/env bash
# The Windows program: cross-builds morvex.exe and the test suites with mingw-w64, runs the
# suites under Wine through ctest, then drives morvex.exe's window under Wine on Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-win"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake"

# A Wine prefix of this run's own, made before anything needs it: its first start takes a while,
# and a build step (the test listing) already runs Wine. Nothing may ask a question: no display
# for dialogs, no Mono or Gecko installer, no stdin in CI.
export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/morvex-wine.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
env -u DISPLAY wineboot -i </dev/null
wineserver -w

cmake --build "$build" -j"$(nproc)"
bash "$root/tools/checks/05-warnings.sh" "$build"

exe="$build/morvex.exe"
if [ -e "$exe" ]; then
    # One self-contained 32-bit program: no DLL beyond what Windows itself has.
    file "$exe" | grep -q 'PE32 executable (GUI) Intel 80386' ||
        { echo "$exe is not a 32-bit Windows GUI program: $(file "$exe")"; exit 1; }
    if i686-w64-mingw32-objdump -p "$exe" | grep -iE 'DLL Name: (lib|.*gcc|.*stdc)'; then
        echo "$exe needs a runtime DLL beside it"
        exit 1
    fi
fi

env -u DISPLAY ctest --test-dir "$build" --output-on-failure -j"$(nproc)" </dev/null

if [ -e "$root/tests/win32/window_smoke_test.sh" ]; then
    bash "$root/tests/win32/window_smoke_test.sh" "$exe"
fi
