# Vornel's CMake package: find_package(Vornel 1.0 CONFIG) gives the imported
# target Vornel::Vornel, the edition of the consumer's architecture (x86, x64
# or arm64) and the import library of its toolchain (Vornel.lib for MSVC and
# clang-cl, libVornel.dll.a for MinGW). The DLL is the target's location:
#   vornel_copy_dll(app)   copies Vornel.dll beside app after each build;
#   vornel_copy_dll(app CHECKED)  copies the checked build instead, which
#       reports each misuse of the API in the log (for development);
#   vornel_copy_dll(app CAPTURE)  copies the capture build instead, which
#       records every call in a trace beside app (for diagnosis);
# or, for every imported DLL at once (CMake 3.21 and later):
#   add_custom_command(TARGET app POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy
#       $<TARGET_RUNTIME_DLLS:app> $<TARGET_FILE_DIR:app> COMMAND_EXPAND_LISTS)
# Vornel.dll still needs a backend where the DLL search finds it. To try a
# host without hardware:
#   vornel_copy_simulated_backend(app [NAME])  copies the kit's simulated
#       backend beside app as NAME (QUENDA.DLL if none is given).
# Cross toolchains that set CMAKE_FIND_ROOT_PATH_MODE_PACKAGE to ONLY search
# only below CMAKE_FIND_ROOT_PATH: give Vornel_DIR=<kit>/lib/cmake/Vornel,
# or add <kit> to CMAKE_FIND_ROOT_PATH, rather than CMAKE_PREFIX_PATH.
cmake_minimum_required(VERSION 3.14)

if(NOT WIN32)
    set(Vornel_FOUND FALSE)
    string(CONCAT Vornel_NOT_FOUND_MESSAGE "Vornel is a Windows library; this project targets ${CMAKE_SYSTEM_NAME}. "
        "Build with a toolchain for Windows (MinGW-w64, MSVC or clang-cl).")
    return()
endif()

get_filename_component(_vornel_kit "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
# The consumer's edition is its compiler's target, whatever machine builds:
# an x64 compiler on an ARM64 host builds x64. Asked of the first enabled
# language whose compiler tells it: the target given to clang, the
# architecture MSVC-style compilers report, else the compiler's own
# predefined macros. Only a compiler that tells none of these leaves it to
# its pointer size and then CMAKE_SYSTEM_PROCESSOR, the build's host where
# nothing cross-compiles.
function(_vornel_edition_of name out)
    if(name MATCHES "^(ARM64|[Aa]arch64|arm64)")
        set(${out} arm64 PARENT_SCOPE)
    elseif(name MATCHES "^(x64|[Xx]86_64|AMD64|amd64)")
        set(${out} x64 PARENT_SCOPE)
    elseif(name MATCHES "^([Xx]86|i[3-6]86)")
        set(${out} x86 PARENT_SCOPE)
    endif()
endfunction()

function(_vornel_edition_of_compiler language out)
    _vornel_edition_of("${CMAKE_${language}_COMPILER_TARGET}" edition)
    if(NOT edition)
        _vornel_edition_of("${CMAKE_${language}_COMPILER_ARCHITECTURE_ID}" edition)
    endif()
    if(NOT edition AND CMAKE_${language}_COMPILER_ID MATCHES "GNU|Clang"
       AND NOT CMAKE_${language}_SIMULATE_ID STREQUAL "MSVC")
        # What the compiler defines for its target, with the flags the
        # project gives it (-m32, --target=...).
        set(target_option "")
        if(CMAKE_${language}_COMPILER_TARGET)
            set(target_option "--target=${CMAKE_${language}_COMPILER_TARGET}")
        endif()
        separate_arguments(flags NATIVE_COMMAND "${CMAKE_${language}_FLAGS}")
        set(empty "${CMAKE_BINARY_DIR}${CMAKE_FILES_DIRECTORY}/VornelTarget.c")
        file(WRITE "${empty}" "")
        execute_process(COMMAND "${CMAKE_${language}_COMPILER}" ${CMAKE_${language}_COMPILER_ARG1}
            ${target_option} ${flags} -dM -E -x c "${empty}"
            OUTPUT_VARIABLE macros ERROR_QUIET RESULT_VARIABLE failed)
        if(NOT failed)
            if(macros MATCHES "#define __aarch64__ ")
                set(edition arm64)
            elseif(macros MATCHES "#define __x86_64__ ")
                set(edition x64)
            elseif(macros MATCHES "#define __i386__ ")
                set(edition x86)
            endif()
        endif()
    endif()
    set(${out} "${edition}" PARENT_SCOPE)
endfunction()

set(_vornel_edition "")
get_property(_vornel_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
foreach(_vornel_language IN ITEMS C CXX)
    if(NOT _vornel_edition AND _vornel_language IN_LIST _vornel_languages)
        _vornel_edition_of_compiler(${_vornel_language} _vornel_edition)
    endif()
endforeach()
if(NOT _vornel_edition)
    _vornel_edition_of("${CMAKE_SYSTEM_PROCESSOR}" _vornel_edition)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(_vornel_edition x86)
    elseif(CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT _vornel_edition STREQUAL arm64)
        set(_vornel_edition x64)
    endif()
endif()
if(NOT _vornel_edition)
    set(Vornel_FOUND FALSE)
    set(Vornel_NOT_FOUND_MESSAGE "Vornel cannot tell the consumer's architecture: enable C or C++ in project() "
        "before find_package(Vornel), or set CMAKE_SYSTEM_PROCESSOR (x86, x64 or ARM64) in the toolchain file")
    return()
endif()
if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
    set(_vornel_import_library "${_vornel_kit}/lib/${_vornel_edition}/Vornel.lib")
else()
    set(_vornel_import_library "${_vornel_kit}/lib/${_vornel_edition}/libVornel.dll.a")
endif()

if(NOT TARGET Vornel::Vornel)
    add_library(Vornel::Vornel SHARED IMPORTED)
    set_target_properties(Vornel::Vornel PROPERTIES
        IMPORTED_LOCATION "${_vornel_kit}/bin/${_vornel_edition}/Vornel.dll"
        IMPORTED_IMPLIB "${_vornel_import_library}"
        INTERFACE_INCLUDE_DIRECTORIES "${_vornel_kit}/include")
endif()
set(Vornel_EDITION ${_vornel_edition})

set(Vornel_CHECKED_DLL "${_vornel_kit}/bin/${_vornel_edition}/checked/Vornel.dll")
set(Vornel_CAPTURE_DLL "${_vornel_kit}/bin/${_vornel_edition}/capture/Vornel.dll")
function(vornel_copy_dll target)
    set(dll $<TARGET_FILE:Vornel::Vornel>)
    if("CHECKED" IN_LIST ARGN AND "CAPTURE" IN_LIST ARGN)
        message(FATAL_ERROR "vornel_copy_dll(${target}): CHECKED or CAPTURE, not both: they are one Vornel.dll each")
    elseif("CHECKED" IN_LIST ARGN)
        set(dll ${Vornel_CHECKED_DLL})
    elseif("CAPTURE" IN_LIST ARGN)
        set(dll ${Vornel_CAPTURE_DLL})
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll} $<TARGET_FILE_DIR:${target}>
        VERBATIM)
endfunction()

set(Vornel_SIMULATED_BACKEND "${_vornel_kit}/bin/${_vornel_edition}/VornelSim.dll")
function(vornel_copy_simulated_backend target)
    set(name QUENDA.DLL)
    if(ARGC GREATER 1)
        set(name ${ARGV1})
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${Vornel_SIMULATED_BACKEND} $<TARGET_FILE_DIR:${target}>/${name}
        VERBATIM)
endfunction()
