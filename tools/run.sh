#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and running need (tools/packages-run.txt, nothing of the tests), builds
# the program alone in build/, and starts it in the current folder, where it writes its papers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh" run
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVEX_BUILD_TESTS=OFF -DMORVEX_BUILD_BENCH=OFF
cmake --build "$root/build" -j"$(nproc)" --target morvex
program="$root/build/morvex"
if [ ! -x "$program" ]; then
    echo "run: the build made no program $program; see the build's messages above" >&2
    exit 1
fi
exec "$program"
