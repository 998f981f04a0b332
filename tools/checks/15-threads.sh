#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The core's suites built with ThreadSanitizer in build-tsan: the paper is written on a second
# thread while the run's own makes it, and every report of a race stops the suite. Each suite
# runs whole in one process, as the program does its runs, so that state one test leaves with
# the writer thread (the thread itself, a job) meets the next, twice over.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=build-tsan
suites=(generation_tests platform_tests)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEX_SANITIZE_THREADS=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${suites[@]}"

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
for suite in "${suites[@]}"; do
    echo "-- $suite"
    (cd "$build/tests" && timeout 600 "./$suite" --gtest_repeat=2 --gtest_brief=1)
done
