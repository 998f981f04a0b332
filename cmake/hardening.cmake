# SPDX-License-Identifier: GPL-3.0-or-later
# The hardening a Debian package is expected to carry: a stack protector, fortified libc calls,
# read-only relocations bound at start-up, and a position-independent executable.
#
#   morvex_harden(<program>)
#
# builds the program, and the project's own static libraries it is linked from, with these
# options. The libraries matter as much as the program: their code ends up in its binary, and an
# unfortified memcpy there is as open as one in the program's own sources. The options are for
# GNU and Clang on Linux; elsewhere, and in the sanitizer and fuzzer builds (whose runtimes do
# their own checking and do not mix well with fortified calls), the call does nothing.

add_library(morvex_hardening INTERFACE)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$"
   AND NOT MORVEX_SANITIZE AND NOT MORVEX_FUZZ)
    include(CheckCXXCompilerFlag)
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
        message(FATAL_ERROR "the linker cannot make a position-independent executable")
    endif()

    # Fortified calls need the optimiser (glibc warns and drops them without it); a definition
    # already in the flags, as Debian's build tools pass one, is replaced rather than redefined.
    set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    target_compile_options(morvex_hardening INTERFACE
        -fstack-protector-strong
        $<${optimised}:-U_FORTIFY_SOURCE>
        $<${optimised}:-D_FORTIFY_SOURCE=2>)
    # The two further guards Debian's own flags add on amd64; not every target has them.
    foreach(flag -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "MORVEX_HAS${flag}" found)
        check_cxx_compiler_flag(${flag} ${found})
        if(${found})
            target_compile_options(morvex_hardening INTERFACE ${flag})
        endif()
    endforeach()
    target_link_options(morvex_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
    # Passed on to every target that links this one: -fPIE or -fPIC, and -pie for a program.
    set_target_properties(morvex_hardening PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)
    set(MORVEX_HARDENING ON)
endif()

function(morvex_harden program)
    if(NOT MORVEX_HARDENING)
        return()
    endif()
    target_link_libraries(${program} PRIVATE morvex_hardening)
    # Walks down the program's links to the static libraries this project builds.
    set(pending ${program})
    set(seen "")
    while(pending)
        list(POP_FRONT pending current)
        get_target_property(links ${current} LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(NOT TARGET "${link}" OR link IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${link})
            get_target_property(type ${link} TYPE)
            get_target_property(imported ${link} IMPORTED)
            if(type STREQUAL "STATIC_LIBRARY" AND NOT imported)
                target_link_libraries(${link} PRIVATE morvex_hardening)
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
endfunction()
