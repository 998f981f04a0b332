#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tools/checks/02-layers.sh stops every include across a layer's wall. In a scratch copy of the
# tree the check first passes as the tree stands; then each row below plants one include in a
# new header of one folder, and the check's text half, its compile half or both must fail on
# that header, each half alone, so that neither stands in for the other.
# Usage: layers_test.sh <source dir>
set -euo pipefail
source_dir=$1

# folder | the include planted there | the halves that must catch it
# The compile half cannot see a system header that the compiler has (unistd.h, thread), and the
# text half names an include through a macro without following it.
# clang-format off
plants=(
    'generation     | #include "platform/seed_clock.h"            | text compile'
    'generation     | #include "ui/layout.h"                      | text compile'
    'generation     | #include <QString>                          | text compile'
    'generation     | #include <unistd.h>                         | text'
    'generation     | #include <thread>                           | text'
    'generation     | #define PLANTED "ui/layout.h"\n#include PLANTED | text compile'
    'platform       | #include "platform/posix/system_text.h"     | text compile'
    'platform       | #include "ui/layout.h"                      | text compile'
    'platform       | #include <windows.h>                        | text compile'
    'platform/posix | #include "platform/win32/system_text.h"     | text compile'
    'platform/posix | #include "ui/window_rules.h"                | text compile'
    'platform/posix | #include <QString>                          | text compile'
    'platform/win32 | #include "platform/posix/system_text.h"     | text compile'
    'platform/win32 | #include "../posix/system_text.h"           | text compile'
    'platform/win32 | #include "ui/layout.h"                      | text compile'
    'platform/win32 | #include <QString>                          | text compile'
    'platform/win32 | #include <commctrl.h>                       | text'
    'ui             | #include <QWidget>                          | text compile'
    'ui             | #include <windows.h>                        | text compile'
    'ui             | #include <unistd.h>                         | text'
    'ui             | #include "platform/posix/system_text.h"     | text compile'
    'ui             | #include "platform/win32/system_text.h"     | text compile'
    'ui             | #include "ui/qt/unit1.h"                    | text compile'
    'ui/qt          | #include "ui/win32/unit1.h"                 | text compile'
    'ui/qt          | #include "../win32/unit1.h"                 | text compile'
    'ui/qt          | #include "platform/win32/system_text.h"     | text compile'
    'ui/qt          | #include <windows.h>                        | text compile'
    'ui/win32       | #include "ui/qt/unit1.h"                    | text compile'
    'ui/win32       | #include "platform/posix/system_text.h"     | text compile'
    'ui/win32       | #include <QWidget>                          | text compile'
)
# clang-format on

tree=$(mktemp -d "${TMPDIR:-/tmp}/morvex-plants.XXXXXX")
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools/checks"
cp -r "$source_dir/generation" "$source_dir/platform" "$source_dir/ui" "$tree/"
cp "$source_dir/tools/checks/02-layers.sh" "$tree/tools/checks/"
check=$tree/tools/checks/02-layers.sh

failed=0
if ! out=$(bash "$check" 2>&1); then
    echo "FAIL: the check fails on the unplanted copy, so no plant below would mean anything:"
    echo "$out"
    exit 1
fi

for row in "${plants[@]}"; do
    IFS='|' read -r folder include halves <<<"$row"
    folder=$(echo "$folder" | xargs)
    include=$(echo "$include" | sed -e 's/^ *//' -e 's/ *$//')
    planted=$folder/planted.h
    printf '#pragma once\n%b\n' "$include" >"$tree/$planted"
    for half in $halves; do
        if out=$(cd "$tree" && bash "$check" "--$half" "$planted" 2>&1); then
            echo "FAIL: the $half half lets '$include' in $folder/ through"
            failed=1
        elif ! grep -q "$planted" <<<"$out"; then
            echo "FAIL: the $half half fails with '$include' in $folder/, but not on it:"
            echo "$out"
            failed=1
        fi
    done
    rm "$tree/$planted"
done
[ "$failed" -eq 0 ] && echo "every planted include fails the check (${#plants[@]} plants)"
exit "$failed"
