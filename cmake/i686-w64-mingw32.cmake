# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
# The programs it makes run on Windows and, for the tests, under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MORVEX_MINGW_PREFIX i686-w64-mingw32)
# The program runs on Windows XP SP3 and later, so it imports nothing newer. The posix thread
# model links winpthreads, whose clock imports GetTickCount64 (Vista) into any program whose
# libstdc++ guards a static; the win32 model imports nothing of the kind, and the program needs
# no thread. GoogleTest needs std::mutex, which the win32 model of g++ 12 lacks: a build with
# the test suites takes the posix model (-DMORVEX_MINGW_THREADS=posix), and the program a
# teacher gets comes from a build without them (tools/release.sh; tools/checks/30-windows.sh
# builds it the same way beside the suites and checks and drives that very exe).
set(MORVEX_MINGW_THREADS win32 CACHE STRING "The mingw-w64 thread model: win32 or posix")
set_property(CACHE MORVEX_MINGW_THREADS PROPERTY STRINGS win32 posix)
if(NOT MORVEX_MINGW_THREADS MATCHES "^(win32|posix)$")
    message(FATAL_ERROR "MORVEX_MINGW_THREADS is win32 or posix, not ${MORVEX_MINGW_THREADS}")
endif()
set(CMAKE_C_COMPILER ${MORVEX_MINGW_PREFIX}-gcc-${MORVEX_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${MORVEX_MINGW_PREFIX}-g++-${MORVEX_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${MORVEX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MORVEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One exe with nothing beside it: the C++ runtime and libgcc (winpthread too in the posix
# model) go inside, so a
# teacher copies morvex.exe alone. The tests are linked the same way, so Wine needs no mingw
# DLLs either.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The release program at -O2, not CMake's -O3: GCC 12 for this target reports a -Wrestrict
# inside libstdc++'s std::string at -O3 that is no fault of ours (and -O3 only makes the program
# bigger). Set as the cache entry, which CMake then keeps.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for a Release build")

# Test programs are run by Wine: gtest_discover_tests lists them through it, ctest runs them.
set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh)
