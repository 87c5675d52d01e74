# A host developer's toolchain for the ARM64 edition: no GCC targets ARM64
# Windows, so clang and lld on MinGW-w64's ARM64 runtime with libc++, the
# toolchain the edition itself is built with.
include(${CMAKE_CURRENT_LIST_DIR}/../aarch64-w64-mingw32.cmake)
