# The project's own build: clang and lld, on MinGW-w64's runtime and the
# posix thread variant of its GCC's libstdc++, which GoogleTest's threading
# needs. GCC and the GNU linker can neither instrument code for Control Flow
# Guard nor mark an image for it or for CET; clang and lld 16 or later can.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-target.cmake)

set(CMAKE_C_COMPILER   clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_ASM_COMPILER clang-19)
foreach(language C CXX ASM)
    set(CMAKE_${language}_COMPILER_TARGET ${MINGW_TRIPLE})
endforeach()
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT -fuse-ld=lld)
endforeach()
