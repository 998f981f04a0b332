#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program builds from the run list alone. With the tests and the benchmark switched off,
# configuring must not look for GoogleTest, Google Benchmark or the X11 headers, and building
# the program must need nothing else either; a part left out by those options is the only thing
# that may be left out. tools/packages-run.txt, which tools/run.sh installs by itself, names none
# of the test tools, and every package of the test and release lists says what needs it. The
# papers and the build folders that the commands make stay out of git's sight. And no part of
# the tree is left out because it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

for tool in wine chromium clang llvm mingw gdb valgrind gtest googletest benchmark xvfb lintian; do
    if grep -v -E '^\s*(#|$)' tools/packages-run.txt | grep -q -i -- "$tool"; then
        fail "tools/packages-run.txt installs a test tool ($tool): it belongs in packages-test.txt"
    fi
done
for list in tools/packages-test.txt tools/packages-release.txt tools/packages-ci.txt; do
    while IFS= read -r line; do
        case "$line" in '' | '#'*) continue ;; esac
        [[ "$line" == *'#'?* ]] || fail "$list: '$line' does not say what needs it"
    done <"$list"
done

for name in kont.html otv.html build/ build-win/ dist/; do
    git check-ignore -q "$name" || fail ".gitignore does not cover $name"
done

build=$(mktemp -d "${TMPDIR:-/tmp}/morvex-alone.XXXXXX")
trap 'rm -rf "$build"' EXIT
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVEX_BUILD_TESTS=OFF -DMORVEX_BUILD_BENCH=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON >"$build/configure.log" 2>&1; then
    cat "$build/configure.log" >&2
    fail "the program alone does not configure without the test and benchmark libraries"
elif ! cmake --build "$build" --target morvex -j"$(nproc)" >"$build/build.log" 2>&1; then
    tail -40 "$build/build.log" >&2
    fail "the program alone does not build"
elif [ ! -x "$build/morvex" ]; then
    fail "building the program alone made no $build/morvex"
fi

# A part that goes missing fails the configure instead of being left out in silence; only the
# options leave parts out.
tree=$(mktemp -d "${TMPDIR:-/tmp}/morvex-parts.XXXXXX")
trap 'rm -rf "$build" "$tree"' EXIT
git archive HEAD | tar -x -C "$tree"
for part in ui/qt tests/ui bench packaging; do
    mv "$tree/$part" "$tree/$part.away"
    if cmake -S "$tree" -B "$tree/build" -G Ninja >/dev/null 2>&1; then
        fail "configuring without $part passes: a missing folder is skipped in silence"
    fi
    rm -rf "$tree/build"
    mv "$tree/$part.away" "$tree/$part"
done

[ "$failed" -eq 0 ] && echo "the program builds alone from the run list; no part goes missing in silence"
exit "$failed"
