#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-san. Every sanitizer report aborts the process that made it, so it fails its test.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=build-san

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEX_SANITIZE=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
bash tools/checks/05-warnings.sh "$build"

# Every test has the same name in both builds, made of letters, digits and underscores (with the
# suite's "/" and "." between), so a name copied from one into `ctest -R` runs the same test in
# the other. A parameterised case without a name generator would show its bytes instead. The
# sanitizer build leaves out deb_package (its program is not hardened), layers_plants and
# skip_reasons (they test the tools, not the build).
names() {
    ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | LC_ALL=C sort
}
plain=$(names build)
if [ -z "$plain" ]; then
    echo "FAIL: build/ lists no tests to compare with; build it first (tools/test.sh does)" >&2
    exit 1
fi
sanitized=$(names "$build")
plain=$(grep -v -x -E 'deb_package|layers_plants|skip_reasons' <<<"$plain")
if [ "$plain" != "$sanitized" ]; then
    echo "FAIL: the test names differ between build/ (<) and $build/ (>):" >&2
    diff <(echo "$plain") <(echo "$sanitized") >&2 || true
    exit 1
fi
part='[A-Za-z0-9_]+'
if bad=$(grep -v -x -E "($part/)?$part(\\.$part(/$part)?)?" <<<"$plain"); then
    echo "FAIL: test names that are not plain names (a suite without a name generator?):" >&2
    echo "$bad" >&2
    exit 1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# What the system's libraries leak is theirs (tools/lib/leak-suppressions.txt says which). The
# path in quotes: a space in the clone's folder would end the option there.
leaks=$root/tools/lib/leak-suppressions.txt
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=\'$leaks\':print_suppressions=0}
# shellcheck source=tools/lib/skipped.sh
source tools/lib/skipped.sh
ctest_telling_skips "$build" --output-on-failure -j"$(nproc)"
