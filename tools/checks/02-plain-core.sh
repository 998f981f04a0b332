#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The core is plain C++20: generation/ includes no operating-system, thread or intrinsic header
# and links no thread library, so it builds unchanged for every platform and runs on the one
# thread the program has. Everything the system gives comes in through platform/. Needs no
# build; reads the tracked files of generation/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

mapfile -t files < <(git ls-files generation)
if [ "${#files[@]}" -eq 0 ]; then
    echo "generation/ holds no tracked file"
    exit 1
fi

# Headers of an operating system (POSIX, Linux, Windows), of threads and of processor
# intrinsics, as #include lines; sys/ and linux/ cover the rest of each family.
headers='pthread\.h|sched\.h|unistd\.h|fcntl\.h|signal\.h|dlfcn\.h|poll\.h|semaphore\.h'
headers+='|sys/[^>"]*|linux/[^>"]*|asm/[^>"]*|windows\.h|winbase\.h|windef\.h|winnt\.h'
headers+='|winuser\.h|processthreadsapi\.h|synchapi\.h|io\.h|direct\.h|process\.h'
headers+='|[a-z0-9]*intrin\.h|arm_neon\.h|arm_sve\.h|cpuid\.h'
headers+='|thread|atomic|mutex|shared_mutex|condition_variable|future|semaphore|latch'
headers+='|barrier|stop_token|stdatomic\.h|threads\.h|execution'
include="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($headers)[>\"]"

failed=0
if grep -nHE "$include" "${files[@]}"; then
    echo "generation/ includes an operating-system, thread or intrinsic header (above)"
    failed=1
fi

# No thread library and no platform library in the core's build: not by name, not through
# CMake's Threads package, not by a flag.
link='Threads|pthread|find_package|ws2_32|kernel32|user32|shell32|advapi32|(^|[[:space:]])-l[a-z]'
if grep -nHE "$link" generation/CMakeLists.txt; then
    echo "generation/CMakeLists.txt brings in a thread or system library (above)"
    failed=1
fi
exit "$failed"
