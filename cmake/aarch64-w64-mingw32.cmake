# The ARM64 edition, built with clang and lld on a runtime of its own:
# Debian packages no MinGW-w64 runtime for ARM64 Windows, so
# cmake/install-arm64-runtime.sh builds one from Debian's source packages
# (MinGW-w64's headers and CRT, compiler-rt's builtins, libunwind, libc++abi
# and libc++) into ARM64_RUNTIME. libc++ stands in for libstdc++, which no
# Debian GCC builds for this target.
set(MINGW_TRIPLE aarch64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ARM64_RUNTIME /opt/vornel-arm64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw-w64.cmake)

set(CMAKE_SYSROOT ${ARM64_RUNTIME}/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
# Clang's own headers, and the builtins built for this target beside them.
set(runtime_flags "-resource-dir=${ARM64_RUNTIME}/clang")
foreach(language C CXX ASM)
    set(CMAKE_${language}_FLAGS_INIT "${runtime_flags}")
endforeach()
set(CMAKE_CXX_FLAGS_INIT "${runtime_flags} -stdlib=libc++")
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -rtlib=compiler-rt -unwindlib=libunwind -stdlib=libc++")
endforeach()
set(CMAKE_RC_COMPILER llvm-windres-19)
set(CMAKE_RC_FLAGS_INIT "--target=${MINGW_TRIPLE} -I${CMAKE_SYSROOT}/include")
