#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formatting is a gate: every tracked C++ file must be as clang-format 14 with the repository's
# .clang-format leaves it. Runs first, as it needs no build. To fix what it reports:
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

if ! command -v clang-format >/dev/null; then
    echo "clang-format is missing: see tools/packages-test.txt"
    exit 1
fi
version=$(clang-format --version)
case "$version" in
*" version 14."*) ;;
*) echo "warning: the format is set by clang-format 14; this is $version" >&2 ;;
esac

mapfile -t files < <(git ls-files '*.cpp' '*.h')
[ "${#files[@]}" -gt 0 ] || exit 0
clang-format --dry-run --Werror "${files[@]}"
