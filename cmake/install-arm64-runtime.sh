#!/bin/sh
# Builds the ARM64 edition's runtime, which Debian does not package, from
# Debian's own source packages, into /opt/vornel-arm64 (see
# cmake/aarch64-w64-mingw32.cmake): MinGW-w64's headers and CRT (msvcrt by
# default, import libraries by llvm-dlltool), compiler-rt's builtins, and a
# static libunwind, libc++abi and libc++ from llvm-toolchain-19, built on
# Windows' own threads. Nothing when the runtime is there already.
# Debian; run as root, after cmake/install-tools.sh arm64.
set -e
prefix=/opt/vornel-arm64
target=aarch64-w64-mingw32
sysroot=$prefix/$target
[ -f "$prefix/.runtime-ready" ] && exit 0

echo "Building the ARM64 runtime from Debian's source packages (a few minutes)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source --download-only -qq mingw-w64 llvm-toolchain-19 >/dev/null 2>&1
tar xjf mingw-w64_*.orig.tar.bz2
llvm=llvm-toolchain-19_19.1.7
tar xJf llvm-toolchain-19_*.orig.tar.xz --wildcards "$llvm/compiler-rt/*" "$llvm/libunwind/*" "$llvm/libcxx/*" \
    "$llvm/libcxxabi/*" "$llvm/runtimes/*" "$llvm/cmake/*" "$llvm/llvm/cmake/*" "$llvm/llvm/utils/*" \
    "$llvm/third-party/*"
jobs=$(nproc)
quiet() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; exit 1; }; }

mkdir headers crt
(cd headers && quiet ../mingw-w64-v*/mingw-w64-headers/configure --host=$target --prefix=$sysroot \
    --with-default-msvcrt=msvcrt && quiet make install)
(cd crt && quiet ../mingw-w64-v*/mingw-w64-crt/configure --host=$target --prefix=$sysroot \
    --disable-lib32 --disable-lib64 --enable-libarm64 --with-default-msvcrt=msvcrt \
    CC="clang-19 --target=$target --sysroot=$sysroot" AR=llvm-ar-19 RANLIB=llvm-ranlib-19 DLLTOOL=llvm-dlltool-19 &&
    quiet make -j"$jobs" && quiet make install)

# Clang's own headers, with this target's builtins beside them.
mkdir -p $prefix/clang
ln -sfn /usr/lib/llvm-19/lib/clang/19/include $prefix/clang/include
cross="-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=aarch64 -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_ASM_COMPILER=clang-19
    -DCMAKE_C_COMPILER_TARGET=$target -DCMAKE_CXX_COMPILER_TARGET=$target -DCMAKE_ASM_COMPILER_TARGET=$target
    -DCMAKE_SYSROOT=$sysroot -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_CXX_COMPILER_WORKS=ON -DCMAKE_ASM_COMPILER_WORKS=ON
    -DCMAKE_AR=/usr/bin/llvm-ar-19 -DCMAKE_RANLIB=/usr/bin/llvm-ranlib-19"
quiet cmake -G Ninja -S $llvm/compiler-rt/lib/builtins -B builtins $cross -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON \
    -DCMAKE_INSTALL_PREFIX=$prefix/clang
quiet ninja -C builtins install

flags="-resource-dir=$prefix/clang"
links="-fuse-ld=lld -rtlib=compiler-rt -unwindlib=none"
quiet cmake -G Ninja -S $llvm/runtimes -B runtimes $cross -DCMAKE_INSTALL_PREFIX=$sysroot \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_ASM_FLAGS=$flags" \
    "-DCMAKE_SHARED_LINKER_FLAGS=$links" "-DCMAKE_EXE_LINKER_FLAGS=$links" \
    -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
    -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXX_ENABLE_SHARED=OFF \
    -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBCXXABI_USE_COMPILER_RT=ON -DLIBCXX_USE_COMPILER_RT=ON \
    -DLIBCXXABI_USE_LLVM_UNWINDER=ON -DLIBCXXABI_ENABLE_STATIC_UNWINDER=ON -DLIBCXX_CXX_ABI=libcxxabi \
    -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON -DLIBCXX_HAS_WIN32_THREAD_API=ON -DLIBCXXABI_HAS_WIN32_THREAD_API=ON \
    -DLIBCXX_INCLUDE_BENCHMARKS=OFF -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXXABI_INCLUDE_TESTS=OFF \
    -DLIBUNWIND_INCLUDE_TESTS=OFF -DLIBCXX_INSTALL_MODULES=OFF \
    -DLIBCXX_ENABLE_NEW_DELETE_DEFINITIONS=OFF -DLIBCXXABI_ENABLE_NEW_DELETE_DEFINITIONS=ON
quiet ninja -C runtimes install
touch $prefix/.runtime-ready
echo "ARM64 runtime ready in $prefix"
