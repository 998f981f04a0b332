#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whether a Windows program starts on the lowest Windows its build is for (lowest_windows.sh in
# the build folder: Windows XP SP3 from g++ 12, Windows 7 SP1 from later toolchains, whose C++
# runtime brings later calls): every function it imports from a system DLL must be one that
# mingw-w64's own headers declare for that Windows (its _WIN32_WINNT). A call of a later system
# that is imported, not looked up at run time, stops the program at the loader before its first
# line runs, and no test under Wine can see it: Wine exports every call in every version setting.
#
#   windows_imports.sh BUILD           fails, naming each function that Windows lacks, on
#                                      anything newer in BUILD/morvex.exe
#   windows_imports.sh --plants BUILD  proves that it does: planted programs must fail, each by
#                                      its name
#
# What the headers cannot tell, and how it is judged here:
#  - comctl32: a program without a manifest for version 6 (ours has none, for the classic look)
#    gets version 5.82, which exports few of its calls by name: the subclassing calls
#    (SetWindowSubclass, DefSubclassProc) only by ordinal on XP, though the headers declare them
#    for XP. Only the names below, which every comctl32 since version 4.70 exports by name, pass.
#  - msvcrt.dll: the C runtime's headers know no Windows version. For XP, the families Vista's
#    msvcrt brought (the checked "_s" calls, the "_l" calls that take a locale, the locale
#    objects, the 64-bit seeks, the error and parameter-handler accessors) fail; that every other
#    name was in XP's msvcrt 7.0 cannot be shown here, only on an XP.
#  - A function imported by ordinal alone fails: no header says which one it is.
set -euo pipefail
prefix=i686-w64-mingw32
comctl32_by_name='InitCommonControls InitCommonControlsEx'
msvcrt_later='(_s|_l)$|^_(create|free|get_current)_locale$|^_(fseek|ftell)i64$|^_(get|set)_(errno|doserrno|invalid_parameter_handler|purecall_handler|fmode|printf_count_output|abort_behavior)$|^_recalloc$|^_aligned_msize$'

# Every function name the headers declare for the lowest Windows, one a line.
declared_for_lowest() {
    printf '%s\n' '#include <windows.h>' '#include <commctrl.h>' '#include <shellapi.h>' \
        '#include <shlobj.h>' '#include <objbase.h>' '#include <oleacc.h>' \
        '#include <aclapi.h>' '#include <sddl.h>' |
        "$prefix-gcc-win32" -E -P -x c -D_WIN32_WINNT="$lowest" -DWINVER="$lowest" \
            -DNTDDI_VERSION="$ntddi" -D_WIN32_IE="$ie" -DUNICODE -D_UNICODE - |
        grep -oE '[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(' | tr -d '( \t' | sort -u
}

# "DLL function" for each import of exe; "DLL #ordinal" for one imported by number alone.
# binutils 2.40 (Debian 12) writes an import as "vma hint name" and one by number as
# "vma ordinal <none>"; 2.44 (Debian 13) adds an ordinal column: "vma <none> hint name" and
# "vma ordinal <none>".
imports_of() {
    # objdump speaks the user's language ("Имя DLL:" under ru_RU.UTF-8): read in C.
    LC_ALL=C "$prefix-objdump" -p "$1" | awk '
        /^[[:space:]]*DLL Name:/ { dll = tolower($3); next }
        /^[[:space:]]*$/ { if (dll != "" && seen) dll = ""; seen = 0; next }
        dll != "" && /^[[:space:]]*[0-9a-f]+[[:space:]]/ {
            seen = 1
            if ($2 == "<none>" && NF >= 4) print dll, $4
            else if (NF >= 3 && $3 != "<none>") print dll, $3
            else print dll, "#" $2
        }'
}

check() {
    local declared=$1 exe=$2 bad=0 dll name
    local imports
    imports=$(imports_of "$exe")
    [ -n "$imports" ] || { echo "$exe: no imports read"; return 1; }
    while read -r dll name; do
        case "$name" in
        '#'*)
            echo "$exe: $dll ordinal ${name#\#} imported by number alone"
            bad=1
            continue
            ;;
        esac
        case "$dll" in
        msvcrt.dll)
            if [ "$lowest" = 0x0501 ] && grep -qE "$msvcrt_later" <<<"$name"; then
                echo "$exe: $dll!$name came with a later msvcrt than Windows XP's"
                bad=1
            fi
            ;;
        comctl32.dll)
            if ! grep -qxF "$name" <(tr ' ' '\n' <<<"$comctl32_by_name"); then
                echo "$exe: $dll!$name is not exported by name from comctl32 5.82"
                bad=1
            fi
            ;;
        *)
            if ! grep -qxF "$name" "$declared"; then
                echo "$exe: $dll!$name is not declared for $lowest_name (_WIN32_WINNT $lowest)"
                bad=1
            fi
            ;;
        esac
    done <<<"$imports"
    return "$bad"
}

plants=0
if [ "${1:-}" = --plants ]; then
    plants=1
    shift
fi
[ "$#" -eq 1 ] || { echo "usage: windows_imports.sh [--plants] BUILD"; exit 2; }
build=$1
[ -f "$build/lowest_windows.sh" ] || { echo "$build holds no lowest_windows.sh"; exit 2; }
# shellcheck source=/dev/null
source "$build/lowest_windows.sh"
lowest=$LOWEST_WINDOWS
lowest_name=$LOWEST_WINDOWS_NAME
case "$lowest" in
0x0501) ntddi=0x05010300 ie=0x0603 ;;
0x0601) ntddi=0x06010000 ie=0x0800 ;;
*) echo "windows_imports: no rule for _WIN32_WINNT $lowest"; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declared_for_lowest >"$work/declared"
# A list this short would mean the headers were not read at all.
[ "$(wc -l <"$work/declared")" -gt 1000 ] || { echo "mingw-w64's headers gave no declarations"; exit 1; }

if [ "$plants" -eq 1 ]; then
    # Each plant calls one function the lowest Windows lacks, as a program would import it; the
    # check must fail on it and name it. The last is a clean program, which must pass.
    if [ "$lowest" = 0x0501 ]; then
        later='kernel32.dll!GetTickCount64|#include <windows.h>
int main(void) { return (int)GetTickCount64(); }|-D_WIN32_WINNT=0x0600|'
    else
        later='kernel32.dll!GetCurrentThreadStackLimits|#include <windows.h>
int main(void) { ULONG_PTR low, high; GetCurrentThreadStackLimits(&low, &high); return (int)low; }|-D_WIN32_WINNT=0x0602|'
    fi
    list=("$later"
        "comctl32.dll!SetWindowSubclass|#include <windows.h>
#include <commctrl.h>
int main(void) { return SetWindowSubclass(0, 0, 0, 0); }|-D_WIN32_WINNT=$lowest|-lcomctl32")
    if [ "$lowest" = 0x0501 ]; then
        list+=('msvcrt.dll!strcpy_s|#include <string.h>
int main(int c, char **v) { char b[8]; return strcpy_s(b, sizeof b, v[c - 1]); }||')
    fi
    list+=("|#include <windows.h>
int main(void) { return (int)GetTickCount(); }|-D_WIN32_WINNT=$lowest|")
    failed=0
    for plant in "${list[@]}"; do
        IFS='|' read -r -d '' wanted source flags libs <<<"$plant" || true
        libs=${libs%$'\n'}
        printf '%s\n' "$source" >"$work/plant.c"
        # shellcheck disable=SC2086
        "$prefix-gcc-win32" $flags -o "$work/plant.exe" "$work/plant.c" $libs
        if said=$(check "$work/declared" "$work/plant.exe"); then
            if [ -n "$wanted" ]; then
                echo "FAIL: a program importing $wanted passed"
                failed=1
            fi
        elif [ -z "$wanted" ]; then
            echo "FAIL: a program importing only what $lowest_name has failed: $said"
            failed=1
        elif ! grep -qF "$wanted" <<<"$said"; then
            echo "FAIL: a program importing $wanted failed without naming it: $said"
            failed=1
        fi
    done
    [ "$failed" -eq 0 ] &&
        echo "windows_imports: every plant caught, the clean program passed ($lowest_name)"
    exit "$failed"
fi

exe=$build/morvex.exe
[ -f "$exe" ] || { echo "$build holds no morvex.exe"; exit 2; }
if check "$work/declared" "$exe"; then
    echo "windows_imports: $exe imports only what $lowest_name has"
else
    exit 1
fi
