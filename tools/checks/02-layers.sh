#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layers hold. Every library hands the repository root to its users as the include folder,
# so the compiler alone would let any file include any other; this check is what keeps the
# house in its floors:
#
#   generation/       the standard library and generation/ only (one thread: no thread header)
#   platform/         (its root) that, itself and generation/
#   platform/posix/   what the root sees, itself and the system's headers; never platform/win32/,
#   platform/win32/   never ui/, never a toolkit (and so for win32/ against posix/)
#   ui/               (its root) the standard library, generation/, platform/'s root headers and
#                     itself: no toolkit, no operating-system header, no platform internals
#   ui/qt/            what ui/ sees, itself, Qt, platform/posix/; never ui/win32/ or Windows
#   ui/win32/         what ui/ sees, itself, Windows, platform/win32/; never ui/qt/ or Qt
#
# Two halves, each on by default. The text half reads every #include of every source in those
# folders. The compile half copies into a scratch tree only the folders a layer may see and
# compiles each of the layer's sources and headers there with -fsyntax-only, which finds what a
# text search misses (an include through a macro, a header reached through another). The core's
# CMake links no thread or system library either.
#
# Usage: 02-layers.sh [--text | --compile] [layer or file ...]
# (default: both halves, every layer; a file is checked alone, against its folder's rules)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

halves="text compile"
case "${1:-}" in
--text) halves=text && shift ;;
--compile) halves=compile && shift ;;
esac

# layer | the folders it may include from (besides the standard library) | its other headers
# The other headers: "std" for the standard library alone, else what the system may give it.
# clang-format off
table=(
    "generation     | generation                                             | std"
    "platform       | generation platform                                    | std"
    "platform/posix | generation platform platform/posix                     | posix"
    "platform/win32 | generation platform platform/win32                     | windows"
    "ui             | generation platform ui                                 | std"
    "ui/qt          | generation platform platform/posix ui ui/qt            | qt"
    "ui/win32       | generation platform platform/win32 ui ui/win32         | windows"
)
# clang-format on

# The standard library of C++20, less what would start or wait for another thread (the program
# has one) and signal handling, which belongs to the platform.
standard='algorithm any array bit bitset charconv chrono codecvt compare complex concepts'
standard+=' coroutine deque exception filesystem format forward_list fstream functional'
standard+=' initializer_list iomanip ios iosfwd iostream istream iterator limits list locale'
standard+=' map memory memory_resource new numbers numeric optional ostream queue random ranges'
standard+=' ratio regex scoped_allocator set source_location span sstream stack stdexcept'
standard+=' streambuf string string_view syncstream system_error tuple type_traits typeindex'
standard+=' typeinfo unordered_map unordered_set utility valarray variant vector version'
standard+=' cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp cstdarg'
standard+=' cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype'
qt_header='^Qt?[A-Z][A-Za-z]*$|^Qt[A-Za-z]*/'
windows_header='^(windows|windowsx|winresrc|winres|shellapi|shlobj|shlwapi|commctrl|oleacc'
windows_header+='|ole2|objbase|tchar|io|direct|process|win[a-z0-9]*|[a-z0-9]*api)\.h$'
# The native controls' headers: the Windows toolkit, which platform/win32/ does without.
controls_header='^(commctrl|windowsx|oleacc|richedit|uxtheme)\.h$'

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# The layer a file of the tree belongs to: platform/ and ui/ have one per folder, the rest one
# per top folder.
layer_of() {
    case "$1" in
    platform/*/* | ui/*/*) echo "${1%/*}" | cut -d/ -f1-2 ;;
    */*) echo "${1%%/*}" ;;
    *) echo "$1" ;;
    esac
}

# The layer's own sources, as paths from the root.
sources_of() {
    local depth=()
    if [ "$1" = platform ] || [ "$1" = ui ]; then depth=(-maxdepth 1); fi
    [ -d "$1" ] || return 0
    find "$1" "${depth[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort
}

row_of() {
    local row
    for row in "${table[@]}"; do
        if [ "$(echo "${row%%|*}" | xargs)" = "$1" ]; then
            echo "$row"
            return
        fi
    done
    echo "02-layers.sh: no layer $1 (layers: $(for r in "${table[@]}"; do
        echo -n "$(echo "${r%%|*}" | xargs) "
    done))" >&2
    exit 2
}

# A file named on the command line is checked alone, as one of its folder's layer.
layers=() only=()
for name in "$@"; do
    if [ -f "$name" ]; then
        layers+=("$(layer_of "$name")") only+=("$name")
    else
        layers+=("$name") only+=("")
    fi
done
if [ "${#layers[@]}" -eq 0 ]; then
    for row in "${table[@]}"; do layers+=("$(echo "${row%%|*}" | xargs)") only+=(""); done
fi
# The files to check of the layer at the given place in the list.
files_of() {
    if [ -n "${only[$1]}" ]; then echo "${only[$1]}"; else sources_of "${layers[$1]}"; fi
}

# Prints "line<TAB>form<TAB>name" for every #include of a file: form < or ", or m for a name a
# macro gives.
includes_of() {
    awk '/^[ \t]*#[ \t]*include/ {
        rest = $0
        sub(/^[ \t]*#[ \t]*include[ \t]*/, "", rest)
        if (match(rest, /^<[^>]*>/)) print FNR "\t<\t" substr(rest, 2, RLENGTH - 2)
        else if (match(rest, /^"[^"]*"/)) print FNR "\t\"\t" substr(rest, 2, RLENGTH - 2)
        else print FNR "\tm\t" rest
    }' "$1"
}

text_half() {
    local layer=${layers[$1]} row sees others file line form name target where seen
    row=$(row_of "$layer")
    sees=" $(echo "$row" | cut -d'|' -f2 | xargs) "
    others=$(echo "$row" | cut -d'|' -f3 | xargs)
    while IFS= read -r file; do
        while IFS=$'\t' read -r line form name; do
            where="$file:$line"
            if [ "$form" = m ]; then
                fail "$where includes through a macro ($name): name the header"
                continue
            fi
            # A quoted name is found beside the file first, then from the root; a name in angle
            # brackets is one of the tree's when its first folder is one of the root's.
            target=
            if [ "$form" = '"' ] && [ -f "$(dirname "$file")/$name" ]; then
                target=$(realpath -m --relative-to=. "$(dirname "$file")/$name")
            elif [ "$form" = '"' ] || { [[ "$name" == */* ]] && [ -d "${name%%/*}" ]; }; then
                target=$(realpath -m --relative-to=. "$name")
            fi
            if [ -n "$target" ]; then
                seen=$(layer_of "$target")
                [[ "$sees" == *" $seen "* ]] ||
                    fail "$where includes $name: $layer/ may not include from $seen/"
                continue
            fi
            case "$others" in
            std)
                [[ " $standard " == *" $name "* ]] ||
                    fail "$where includes <$name>, which is not a standard C++ header" \
                        "that $layer/ may use (no toolkit, no system or thread header)"
                ;;
            posix)
                if [[ "$name" =~ $qt_header ]] || [[ "$name" =~ $windows_header ]]; then
                    fail "$where includes <$name>: $layer/ takes no toolkit and no Windows header"
                fi
                ;;
            windows)
                if [[ "$name" =~ $qt_header ]]; then
                    fail "$where includes <$name>: $layer/ takes no Qt header"
                elif [ "$layer" = platform/win32 ] && [[ "$name" =~ $controls_header ]]; then
                    fail "$where includes <$name>: the controls belong to ui/win32/"
                fi
                ;;
            qt)
                if [[ "$name" =~ $windows_header ]]; then
                    fail "$where includes <$name>: $layer/ takes no Windows header"
                fi
                ;;
            esac
        done < <(includes_of "$file")
    done < <(files_of "$1")
}

# The compiler for a layer, and what it needs to find its toolkit's headers.
compiler_of() {
    case "$1" in
    platform/win32 | ui/win32)
        command -v i686-w64-mingw32-g++-posix >/dev/null ||
            { echo "missing"; return; }
        echo "i686-w64-mingw32-g++-posix"
        ;;
    *) echo "${CXX:-g++}" ;;
    esac
}
flags_of() {
    case "$1" in
    # The version --version tells, which ui/CMakeLists.txt gives terminal_answers.cpp.
    ui) echo "-DMORVEX_VERSION='\"0\"'" ;;
    ui/qt) echo "-fPIC $(pkg-config --cflags Qt6Widgets)" ;;
    ui/win32)
        # The window's definitions as its CMake gives them to whoever includes its headers,
        # the lowest Windows as the first that CMake chooses from.
        local lowest
        lowest=$(sed -n 's/^ *set(MORVEX_LOWEST_WINDOWS \(0x[0-9a-fA-F]*\))$/\1/p' \
            ui/win32/CMakeLists.txt | head -1)
        sed -n '/target_compile_definitions(win32_window/,/)/p' ui/win32/CMakeLists.txt |
            tr '\n' ' ' | sed -e 's/.*PUBLIC//' -e 's/).*//' \
            -e "s/\${MORVEX_LOWEST_WINDOWS}/$lowest/" | xargs -n1 printf -- '-D%s\n' |
            tr '\n' ' '
        ;;
    esac
}

compile_half() {
    local layer=${layers[$1]} row sees scratch folder cxx flags file jobs=()
    row=$(row_of "$layer")
    sees=$(echo "$row" | cut -d'|' -f2 | xargs)
    cxx=$(compiler_of "$layer")
    if [ "$cxx" = missing ]; then
        fail "$layer/: no i686-w64-mingw32-g++-posix to compile it (g++-mingw-w64-i686)"
        return
    fi
    if [ "$layer" = ui/qt ] && ! pkg-config --exists Qt6Widgets; then
        fail "ui/qt/: pkg-config finds no Qt6Widgets to compile it with (qt6-base-dev)"
        return
    fi
    flags=$(flags_of "$layer")
    if [ "$layer" = ui/win32 ] && [[ "$flags" != *-DUNICODE* ]]; then
        fail "ui/win32/CMakeLists.txt gives win32_window no compile definitions to read"
        return
    fi
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/morvex-layer.XXXXXX")
    scratches+=("$scratch")
    # Each folder it may see, its headers alone; its own folder whole.
    for folder in $sees; do
        while IFS= read -r file; do
            [ "$folder" = "$layer" ] || [[ "$file" == *.h ]] || continue
            mkdir -p "$scratch/$(dirname "$file")"
            cp "$file" "$scratch/$file"
        done < <(sources_of "$folder")
    done
    : >"$scratch/empty.cpp"
    local names=()
    while IFS= read -r file; do
        names+=("$file")
        if [[ "$file" == *.h ]]; then
            jobs+=("$cxx -std=c++20 -fsyntax-only $flags -I $scratch -include $scratch/$file \
$scratch/empty.cpp")
        else
            jobs+=("$cxx -std=c++20 -fsyntax-only $flags -I $scratch $scratch/$file")
        fi
    done < <(files_of "$1")
    local n=0 job
    for job in "${jobs[@]}"; do
        n=$((n + 1))
        printf '%s\n' "$job" >"$scratch/job-$n.sh"
    done
    [ "$n" -gt 0 ] || return 0
    # Each job leaves its errors in a log beside it when it fails.
    find "$scratch" -maxdepth 1 -name 'job-*.sh' -print0 |
        xargs -0 -P "$(nproc)" -I{} sh -c 'sh "$1" >"$1.log" 2>&1 || echo >"$1.failed"' _ {}
    for ((i = 1; i <= n; i++)); do
        [ -f "$scratch/job-$i.sh.failed" ] || continue
        fail "${names[i - 1]} does not compile seeing only $sees:
$(sed "s|$scratch/||g" "$scratch/job-$i.sh.log" | grep -E 'error' | head -n 5)"
    done
}

scratches=()
trap 'rm -rf "${scratches[@]}"' EXIT

for ((at = 0; at < ${#layers[@]}; at++)); do
    row_of "${layers[at]}" >/dev/null
    if [[ " $halves " == *" text "* ]]; then text_half "$at"; fi
    if [[ " $halves " == *" compile "* ]]; then compile_half "$at"; fi
done

# No thread library and no platform library in the core's build: not by name, not through
# CMake's Threads package, not by a flag.
link='Threads|pthread|find_package|ws2_32|kernel32|user32|shell32|advapi32|(^|[[:space:]])-l[a-z]'
if [ "$#" -eq 0 ] && grep -nHE "$link" generation/CMakeLists.txt; then
    fail "generation/CMakeLists.txt brings in a thread or system library (above)"
fi

[ "$failed" -eq 0 ] && echo "the layers hold (${halves// / and }: ${layers[*]})"
exit "$failed"
