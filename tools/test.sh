#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing (both package lists), builds, and runs every test: the unit suites
# through ctest, then each further check in tools/checks/ in name order. Every step runs even
# after one fails, and any failure fails the whole run.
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

# Everything after the packages runs even when an earlier step fails, so that one run shows all
# that is wrong; the end lists every failure and the run then fails. A build that fails leaves
# the checks to say what they can on their own (the format and layer checks need no build).
failed=()
# Qt makes /tmp/runtime-<user> for itself where the session has no runtime folder (su, cron, a
# fresh machine's root): the run gives it one of its own, which goes when the run ends.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
# What could not run here, each with its reason (tools/lib/skipped.sh), gathered from every step
# for the end of the run, where nobody has to scroll back for it.
# shellcheck source=tools/lib/skipped.sh
source tools/lib/skipped.sh
mkdir -p build
export MORVEX_SKIPPED="$root/build/skipped.txt"
: >"$MORVEX_SKIPPED"
step() {
    local name=$1
    shift
    echo "== $name"
    "$@" || failed+=("$name")
}
# tools/run.sh may have made build/ without the tests and the benchmark: both on here.
step configure cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVEX_BUILD_TESTS=ON -DMORVEX_BUILD_BENCH=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
step build cmake --build build -j"$(nproc)"
step ctest ctest_telling_skips build --output-on-failure -j"$(nproc)"
if [ -f build/Testing/Temporary/LastTestsFailed.log ] && [[ " ${failed[*]} " == *" ctest "* ]]; then
    # ctest's own list of what failed, one "number:name" a line.
    mapfile -t -O "${#failed[@]}" failed < <(sed 's/^[0-9]*:/ctest: /' \
        build/Testing/Temporary/LastTestsFailed.log)
fi

# The name order is byte order, whatever the locale.
mapfile -t checks < <(find tools/checks -maxdepth 1 -name '*.sh' -type f | LC_ALL=C sort)
for check in "${checks[@]}"; do
    step "$check" bash "$check"
done
if [ -s "$MORVEX_SKIPPED" ]; then
    echo "test.sh: $(wc -l <"$MORVEX_SKIPPED") skipped here, each with its reason:"
    sed 's/^/  /' "$MORVEX_SKIPPED"
fi
if [ "${#failed[@]}" -gt 0 ]; then
    echo "test.sh: ${#failed[@]} failures:" >&2
    printf '  %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "test.sh: every test and check passed"
