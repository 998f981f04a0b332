# SPDX-License-Identifier: GPL-3.0-or-later
# The project's one set of warnings. Every target of ours links it PRIVATE, so our own sources
# all compile under the same rules while the headers of Qt, GoogleTest and Google Benchmark,
# which reach us as system includes, stay quiet. The test command turns every warning into an
# error with -DCMAKE_COMPILE_WARNING_AS_ERROR=ON.
add_library(morvex_warnings INTERFACE)
target_compile_options(morvex_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion>)

# GCC's sanitizer instrumentation makes -Wmaybe-uninitialized report values that are set (GCC 12
# does so inside libstdc++'s own std::regex), and GCC advises against -Werror with sanitizers.
# The plain build of the same sources keeps the warning.
if(MORVEX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(morvex_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
