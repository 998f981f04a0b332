#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and running need (tools/packages-run.txt, nothing of the tests), builds
# the program alone in build/, and starts it in the current folder, where it writes its papers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh" run
# A new build folder gets the program alone, so that configuring needs nothing of the tests. One
# that tools/test.sh has configured keeps its tests: only the program is built here either way.
options=()
[ -f "$root/build/CMakeCache.txt" ] || options=(-DMORVEX_BUILD_TESTS=OFF -DMORVEX_BUILD_BENCH=OFF)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
cmake --build "$root/build" -j"$(nproc)" --target morvex
program="$root/build/morvex"
if [ ! -x "$program" ]; then
    echo "run: the build made no program $program; see the build's messages above" >&2
    exit 1
fi
exec "$program"
