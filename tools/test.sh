#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing (both package lists), builds, and runs every test: the unit suites
# through ctest, then each further check in tools/checks/ in name order. Any failure fails the
# whole run.
# Usage: tools/test.sh [--no-install]   (--no-install: the packages are in already, so neither
# root nor sudo is needed; the tests that need root say so and skip)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

install=1
case "${1:-}" in
"") ;;
--no-install) install=0 ;;
*)
    echo "test.sh: unknown argument $1 (usage: tools/test.sh [--no-install])" >&2
    exit 2
    ;;
esac

if [ "$install" -eq 1 ]; then
    bash tools/install-deps.sh run test
fi
# tools/run.sh may have made build/ without the tests and the benchmark: both on here.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVEX_BUILD_TESTS=ON -DMORVEX_BUILD_BENCH=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

# Every check runs even when an earlier one fails, so one run shows all that is wrong; the run
# fails at the end if any did. The name order is byte order, whatever the locale.
failed=()
mapfile -t checks < <(find tools/checks -maxdepth 1 -name '*.sh' -type f | LC_ALL=C sort)
for check in "${checks[@]}"; do
    echo "== $check"
    bash "$check" || failed+=("$check")
done
if [ "${#failed[@]}" -gt 0 ]; then
    printf 'failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
