# A MinGW host developer's toolchain: MinGW-w64's GCC, posix thread variant.
# The kit's tests build hosts with it, as its users do; the edition's file
# here names the target triple and processor, then includes this one.
include(${CMAKE_CURRENT_LIST_DIR}/../mingw-w64-target.cmake)

set(CMAKE_C_COMPILER   ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_ASM_COMPILER ${MINGW_TRIPLE}-gcc-posix)
