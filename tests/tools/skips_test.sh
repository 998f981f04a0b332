#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The skipped tests that tools/test.sh lists at its end, each with its reason: a scratch ctest
# project whose tests skip as GoogleTest does (natively and under Wine, with a message of two
# lines), as a script does (its skip status after its last word), or pass while printing words
# a skip would; only the two skips are listed, each with the words its test gave.
# Usage: skips_test.sh <source root>
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(skips NONE)
enable_testing()
set(gtest "[ RUN      ] Disk.Full\n" "x.cpp:12: Skipped\n" "mounting a tmpfs was refused:\n"
    "  only root can do that\n" "\n" "[  SKIPPED ] Disk.Full (0 ms)\n")
string(JOIN "" gtest_text ${gtest})
file(WRITE ${CMAKE_BINARY_DIR}/gtest.txt "${gtest_text}")
add_test(NAME Disk.Full COMMAND cat ${CMAKE_BINARY_DIR}/gtest.txt)
string(REPLACE "\n" "\r\n" wine_text "${gtest_text}")
string(REPLACE "x.cpp:12:" "Z:\\\\src\\\\x.cpp(12):" wine_text "${wine_text}")
file(WRITE ${CMAKE_BINARY_DIR}/wine.txt "${wine_text}")
add_test(NAME Wine.Full COMMAND cat ${CMAKE_BINARY_DIR}/wine.txt)
add_test(NAME passes COMMAND sh -c "echo 'x.cpp:1: Skipped'; echo not really")
set_tests_properties(Disk.Full Wine.Full passes PROPERTIES
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME script COMMAND sh -c "echo starting; echo 'no second user here'; exit 77")
set_tests_properties(script PROPERTIES SKIP_RETURN_CODE 77)
PROJECT
cmake -S "$work/project" -B "$work/build" >/dev/null

export MORVEX_SKIPPED=$work/skipped.txt
: >"$MORVEX_SKIPPED"
# shellcheck source=tools/lib/skipped.sh
source "$root/tools/lib/skipped.sh"
ctest_telling_skips "$work/build" >"$work/said.txt" || fail "ctest failed: $(cat "$work/said.txt")"

expected="build/Disk.Full: mounting a tmpfs was refused: only root can do that
build/Wine.Full: mounting a tmpfs was refused: only root can do that
build/script: no second user here"
[ "$(LC_ALL=C sort "$MORVEX_SKIPPED")" = "$expected" ] ||
    fail "gathered skips:
$(cat "$MORVEX_SKIPPED")
expected:
$expected"
grep -qF '  script: no second user here' "$work/said.txt" ||
    fail "the run itself did not tell its skips: $(cat "$work/said.txt")"

# A test that skips and says nothing is listed as such, not dropped.
: >"$MORVEX_SKIPPED"
cat >"$work/project/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(skips NONE)
enable_testing()
add_test(NAME silent COMMAND sh -c "exit 77")
set_tests_properties(silent PROPERTIES SKIP_RETURN_CODE 77)
PROJECT
cmake -S "$work/project" -B "$work/build" >/dev/null
ctest_telling_skips "$work/build" >/dev/null
[ "$(cat "$MORVEX_SKIPPED")" = "build/silent: (the test gave no reason)" ] ||
    fail "a silent skip: $(cat "$MORVEX_SKIPPED")"
echo "skip reasons: ok"
