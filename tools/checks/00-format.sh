#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formatting is a gate: every tracked C++ file must be as clang-format 19 with the repository's
# .clang-format leaves it. Debian 12 and 13 both carry version 19 (clang-format-19), so the gate
# gives one verdict on either; other versions place a few braces and member pointers differently.
# Runs first, as it needs no build. To fix what it reports:
#   git ls-files '*.cpp' '*.h' | xargs clang-format-19 -i
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

if ! command -v clang-format-19 >/dev/null; then
    echo "clang-format-19 is missing: see tools/packages-test.txt"
    exit 1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
[ "${#files[@]}" -gt 0 ] || exit 0
clang-format-19 --dry-run --Werror "${files[@]}"
