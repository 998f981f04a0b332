#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A bounded libFuzzer run of each fuzz target, built with clang in build-fuzz. Any finding
# fails the run and leaves its input in build-fuzz/findings/; keep such an input in
# tests/fuzz/regressions/<target>/ once it is understood. MORVEX_FUZZ_SECONDS sets the
# length of each run (default 30).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
seconds=${MORVEX_FUZZ_SECONDS:-30}
build=build-fuzz

CXX=clang++-19 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVEX_FUZZ=ON -DMORVEX_BUILD_TESTS=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_count_text fuzz_format_decimal
bash tools/checks/05-warnings.sh "$build"

# The symbolizer of the same LLVM gives a finding's stack with lines.
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-19 || true)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/findings"
for target in count_text format_decimal; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    echo "-- fuzz_$target for ${seconds}s"
    # New inputs go to the build folder's corpus; the seeds and the kept regressions are read.
    log="$build/findings/$target.log"
    status=0
    "$build/fuzz/$target/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" \
        "$corpus" "fuzz/corpus/$target" "tests/fuzz/regressions/$target" >"$log" 2>&1 ||
        status=$?
    tail -n 8 "$log"
    if [ "$status" -ne 0 ]; then
        grep -v '^#' "$log" | tail -n 40 >&2
        echo "fuzz_$target found a fault (exit $status); its input is in $build/findings/" >&2
        exit 1
    fi
done
