# SPDX-License-Identifier: GPL-3.0-or-later
# What makes two builds of the same sources in two folders give the same bytes. The compilers
# write the folders they ran in into the debug information and into every __FILE__, and a
# stripped program still carries them through its build id, which covers the debug sections
# too. The maps below name the source folder "." and the build folder "build" instead, whatever
# they are on this machine, so a message's or a debugger's path still reads from the source
# folder. GCC takes the last map that matches, so the build folder, which may lie inside the
# source folder, comes second. The time stamps come
# from SOURCE_DATE_EPOCH, which GCC, gzip -n and dpkg-deb honour (tools/release.sh sets it).
#
# Every target whose code ends up in a release links this one PRIVATE: the two programs and the
# libraries they are made of. The tests, the benchmark and the fuzz targets need it not.
add_library(morvex_reproducible INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    target_compile_options(morvex_reproducible INTERFACE
        -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
        -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
endif()
# A PE header holds the link time unless the linker is told to leave it out; Windows itself
# never reads it.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(morvex_reproducible INTERFACE LINKER:--no-insert-timestamp)
endif()
