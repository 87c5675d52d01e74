# Unpacks the kit (KIT_ZIP) into WORK, checks it against its SHA256SUMS, and
# builds hosts against it, as host developers would: a MinGW CMake project
# with TOOLCHAIN, the same program with C_COMPILER from nothing but the
# flags of the kit documents' pkg-config line, a C and a C++ host by the
# documents' own lines, and an MSVC-style CMake project with clang-cl for
# MSVC_TARGET. Puts the kit's simulated backend beside each as QUENDA.DLL and
# runs it under EMULATOR (a |-separated list), each from a directory that
# holds only it, Vornel.dll and the backend. Builds the sample backend by the
# documents' line and checks it with the kit's VornelCheck.
if(NOT EXISTS "${KIT_ZIP}")
    message("not run: no kit at ${KIT_ZIP}; make dist packs it")
    return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/kit")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${KIT_ZIP}" WORKING_DIRECTORY "${WORK}/kit"
    COMMAND_ERROR_IS_FATAL ANY)
file(GLOB kit "${WORK}/kit/Vornel-*")

# The kit's documents are the repository's, without the lines that only the
# repository's document check reads.
file(GLOB shipped_documents "${kit}/docs/*.md")
foreach(document IN LISTS shipped_documents)
    file(READ "${document}" text)
    if(text MATCHES "\n<!-- [^\n]* -->\n")
        message(FATAL_ERROR "${document} still holds the document check's line '${CMAKE_MATCH_0}'")
    endif()
endforeach()
if(NOT shipped_documents)
    message(FATAL_ERROR "the kit holds no docs/*.md")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../support/Commands.cmake)
string(REPLACE "|" ";" c_compiler "${C_COMPILER}")
# The command on the line below "# <label>" in the kit's docs/<document>,
# for this edition: as written for x64; for x86, as the document says, with
# the i686 compilers and lib/x86. ARM64 has lines of its own, whose clang is
# given the runtime it builds on (RUNTIME_FLAGS), as a toolchain for ARM64
# Windows brings it along. The kit's top stands for <kit>.
function(document_command document label variable)
    file(READ "${kit}/docs/${document}" text)
    set(heading "\n# ${label}\n")
    string(FIND "${text}" "${heading}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "no line '# ${label}' in the kit's docs/${document}")
    endif()
    string(LENGTH "${heading}" skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${text}" ${at} -1 rest)
    string(FIND "${rest}" "\n" end)
    string(SUBSTRING "${rest}" 0 ${end} line)
    string(REPLACE "<kit>" "${kit}" line "${line}")
    string(REPLACE "lib/x64" "lib/${EDITION}" line "${line}")
    if(EDITION STREQUAL x86)
        string(REPLACE "x86_64-w64-mingw32-" "i686-w64-mingw32-" line "${line}")
    endif()
    separate_arguments(command UNIX_COMMAND "${line}")
    if(EDITION STREQUAL arm64 AND line MATCHES "^clang")
        list(POP_FRONT command compiler)
        string(REPLACE "|" ";" runtime "${RUNTIME_FLAGS}")
        list(PREPEND command ${compiler}-19 ${runtime})
        if(compiler STREQUAL "clang++")
            list(APPEND command -stdlib=libc++)
        endif()
    endif()
    set(${variable} ${command} PARENT_SCOPE)
endfunction()
# The documents' labels for this edition's build lines.
if(EDITION STREQUAL arm64)
    set(c_label "ARM64, C")
    set(cxx_label "ARM64, C++")
    set(backend_label "Backend, ARM64")
else()
    if(EDITION STREQUAL x86)
        set(c_label "MinGW, 32-bit")
    else()
        set(c_label "MinGW, 64-bit")
    endif()
    set(cxx_label "MinGW, C++")
    set(backend_label "Backend, MinGW")
endif()

# The kit as unpacked holds what its checksums say, by the documents' line.
document_command(building-and-testing.md "checksums" checksums)
step(${checksums} WORKING_DIRECTORY "${kit}")
# Puts the kit's library and its simulated backend, as QUENDA.DLL, into a
# host's directory.
function(lay_beside directory)
    file(COPY_FILE "${kit}/bin/${EDITION}/Vornel.dll" "${directory}/Vornel.dll")
    file(COPY_FILE "${kit}/bin/${EDITION}/VornelSim.dll" "${directory}/QUENDA.DLL")
endfunction()

string(REPLACE "|" ";" emulator "${EMULATOR}")
# The kit's own demo, as unpacked: it exits with 0 only when every one of its
# calls gave the expected result.
run(${emulator} "${kit}/demo/${EDITION}/VornelDemo.exe")

step(${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/build" -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
    -DCMAKE_PREFIX_PATH=${kit} -DCMAKE_BUILD_TYPE=Release)
step(${CMAKE_COMMAND} --build "${WORK}/build")
run(${emulator} "${WORK}/build/consumer.exe")

# The same project as cross builds often configure it: packages found only
# below the find root, the compiler taken as working without a test (so its
# pointer size is never measured), the package named by Vornel_DIR.
step(${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/untested" -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -DCMAKE_C_COMPILER_WORKS=ON -DVornel_DIR=${kit}/lib/cmake/Vornel
    -DCMAKE_BUILD_TYPE=Release)
step(${CMAKE_COMMAND} --build "${WORK}/untested")
run(${emulator} "${WORK}/untested/consumer.exe")

# The edition is the compiler's target, whatever machine builds: the same
# project where CMAKE_SYSTEM_PROCESSOR names another architecture, as on the
# build host of an x64 app on Windows on ARM64, or an i686 compiler's on an
# AMD64 one; its compiler measured, and forced (CMAKE_C_COMPILER_FORCED,
# which leaves its pointer size unmeasured). The other edition's import
# library would not link.
if(EDITION STREQUAL x64)
    set(other_processor ARM64)
else()
    set(other_processor AMD64)
endif()
file(WRITE "${WORK}/other-processor.cmake"
    "include(${TOOLCHAIN})\nset(CMAKE_SYSTEM_PROCESSOR ${other_processor})\n")
foreach(measured IN ITEMS ON OFF)
    set(tree "${WORK}/processor-${other_processor}-measured-${measured}")
    set(forced "")
    if(NOT measured)
        set(forced -DCMAKE_C_COMPILER_FORCED=ON)
    endif()
    step(${CMAKE_COMMAND} -S "${SOURCE}" -B "${tree}" -DCMAKE_TOOLCHAIN_FILE=${WORK}/other-processor.cmake
        -DCMAKE_PREFIX_PATH=${kit} -DCMAKE_BUILD_TYPE=Release ${forced})
    step(${CMAKE_COMMAND} --build "${tree}")
endforeach()

# The same project with a developer build beside it, `build` (checked or
# capture), as vornel_copy_dll(consumer BUILD) lays it: that DLL, in a
# fresh tree, then the host run.
function(run_beside build)
    string(TOUPPER ${build} option)
    file(REMOVE_RECURSE "${WORK}/${build}")
    step(${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/${build}" -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
        -DCMAKE_PREFIX_PATH=${kit} -DCMAKE_BUILD_TYPE=Release -DCONSUMER_${option}=ON)
    step(${CMAKE_COMMAND} --build "${WORK}/${build}")
    file(SHA256 "${WORK}/${build}/Vornel.dll" beside)
    file(SHA256 "${kit}/bin/${EDITION}/${build}/Vornel.dll" expected)
    if(NOT beside STREQUAL expected)
        message(FATAL_ERROR "vornel_copy_dll(consumer ${option}) did not lay the ${build} build beside the host")
    endif()
    run(${emulator} "${WORK}/${build}/consumer.exe")
endfunction()

# The checked build: a host that keeps the rules draws no report.
run_beside(checked)
file(STRINGS "${WORK}/checked/consumer.exe-Vornel.log" reports REGEX " Checked-")
if(reports)
    message(FATAL_ERROR "the checked build reported a host that keeps the rules:\n${reports}")
endif()

# The capture build: a trace of the run beside the host.
run_beside(capture)
file(GLOB traces "${WORK}/capture/consumer.exe-Vornel-*.vtrace")
if(NOT traces)
    message(FATAL_ERROR "the capture build beside the host wrote no trace")
endif()

# A project for another system is told so at find_package.
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/not-windows" -DCMAKE_C_COMPILER=clang-19
    -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_PREFIX_PATH=${kit} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR NOT output MATCHES "Vornel is a Windows library; this project targets Linux\\.[ \n]+Build with")
    message(FATAL_ERROR "a Linux project was not told, in one sentence, that Vornel is for Windows:\n${output}")
endif()

# The flags of the documents' pkg-config line, for this edition.
document_command(host-developers.md "pkg-config" pkg_config_command)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${pkg_config_command} OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
set(plain "${WORK}/pkg-config")
file(MAKE_DIRECTORY "${plain}")
step(${c_compiler} "${SOURCE}/Consumer.c" ${flags} -static -o "${plain}/consumer.exe")
lay_beside("${plain}")
run(${emulator} "${plain}/consumer.exe")

# Under a sysroot, as cross wrappers set one: the kit unpacked below it, as
# host-developers.md says, gives flags that name the kit, not the sysroot twice.
set(sysroot "${WORK}/sysroot")
file(MAKE_DIRECTORY "${sysroot}/opt")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${KIT_ZIP}" WORKING_DIRECTORY "${sysroot}/opt"
    COMMAND_ERROR_IS_FATAL ANY)
file(GLOB sysroot_kit "${sysroot}/opt/Vornel-*")
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${sysroot_kit}/lib/${EDITION}/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${sysroot}")
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs vornel OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
if(NOT flags MATCHES "^-I${sysroot_kit}/" OR flags MATCHES "${sysroot}${sysroot}")
    message(FATAL_ERROR "under a sysroot, pkg-config gave flags that do not name the kit: ${flags}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
step(${c_compiler} "${SOURCE}/Consumer.c" ${flags} -static -o "${sysroot}/consumer.exe")

# A host built in the kit's top by the documents' line labelled `label`
# from `source` (named `name` there, as the line has it), then run from a
# directory of its own.
function(build_and_run label source name)
    document_command(host-developers.md "${label}" command)
    file(COPY_FILE "${source}" "${kit}/${name}")
    step(${command} WORKING_DIRECTORY "${kit}")
    string(MAKE_C_IDENTIFIER "${label}" folder)
    set(host "${WORK}/${folder}")
    file(MAKE_DIRECTORY "${host}")
    file(RENAME "${kit}/host.exe" "${host}/host.exe")
    lay_beside("${host}")
    run(${emulator} "${host}/host.exe")
endfunction()
build_and_run("${c_label}" "${SOURCE}/Consumer.c" host.c)
build_and_run("${cxx_label}" "${SOURCE}/host.cpp" host.cpp)

# The sample backend by the documents' line for backends, held to the
# contract by the kit's VornelCheck: nothing fails.
document_command(backend-vendors.md "${backend_label}" backend_command)
step(${backend_command} WORKING_DIRECTORY "${kit}")
# Its imports are what its opening comment says they are.
if(EDITION STREQUAL arm64)
    set(objdump llvm-objdump-19)
else()
    string(REGEX REPLACE "-gcc[^/]*$" "-objdump" objdump "${C_COMPILER}")
endif()
execute_process(COMMAND ${objdump} -p "${kit}/QUENDA.DLL" OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
list(SORT imports CASE INSENSITIVE)
if(NOT imports STREQUAL "DLL Name: KERNEL32.dll;DLL Name: msvcrt.dll")
    message(FATAL_ERROR "the sample backend imports ${imports}, not what its comment says")
endif()
execute_process(COMMAND ${emulator} "${kit}/bin/${EDITION}/VornelCheck.exe" "Z:${kit}/QUENDA.DLL"
    RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
message("${report}")
if(NOT result EQUAL 0 OR report MATCHES "FAIL  ")
    message(FATAL_ERROR "the sample backend does not keep the contract (exit status ${result})")
endif()

step(${CMAKE_COMMAND} -S "${SOURCE}/msvc" -B "${WORK}/msvc" -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/msvc/clang-cl.cmake
    -DMSVC_TARGET=${MSVC_TARGET} -DCMAKE_PREFIX_PATH=${kit} -DCMAKE_C_STANDARD_LIBRARIES=
    -DKERNEL32_LIBRARY=${KERNEL32_LIBRARY})
step(${CMAKE_COMMAND} --build "${WORK}/msvc")
file(COPY_FILE "${kit}/bin/${EDITION}/VornelSim.dll" "${WORK}/msvc/QUENDA.DLL")
run(${emulator} "${WORK}/msvc/consumer.exe")
