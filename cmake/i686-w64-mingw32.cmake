# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
# The programs it makes run on Windows and, for the tests, under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MORVEX_MINGW_PREFIX i686-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex, which the win32 model of g++ 12 lacks.
set(CMAKE_C_COMPILER ${MORVEX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVEX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVEX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MORVEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One exe with nothing beside it: the C++ runtime, libgcc and winpthread go inside, so a
# teacher copies morvex.exe alone. The tests are linked the same way, so Wine needs no mingw
# DLLs either.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The release program at -O2, not CMake's -O3: GCC 12 for this target reports a -Wrestrict
# inside libstdc++'s std::string at -O3 that is no fault of ours (and -O3 only makes the program
# bigger). Set as the cache entry, which CMake then keeps.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for a Release build")

# Test programs are run by Wine: gtest_discover_tests lists them through it, ctest runs them.
set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh)
