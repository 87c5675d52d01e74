#!/bin/sh
# Installs what the build and the tests need and this machine lacks, and
# nothing else: the MinGW-w64 cross-compilers for both editions (the runtime
# and libstdc++ the project builds on, and the GCC host developers use),
# clang and lld 19, which build the project with Control Flow Guard and CET
# marks, Wine (32- and 64-bit), GoogleTest's sources, CMake, the LLVM tools
# that make and prove the kit's MSVC import libraries and its symbols
# (llvm-dlltool, clang, lld-link, llvm-pdbutil), osslsigncode and openssl,
# which sign the kit and prove the signature, pkg-config, which proves
# its .pc files, and Chromium, node and npm, which check the tools' pages
# (and the packages of tests/pages, as its lock file pins them).
# Debian; run as root. With "demo": only what the demo host of the two
# native editions needs to be built and run.
#
# Where the kernel runs no 32-bit Linux programs (its IA-32 emulation is off),
# 32-bit Wine runs under qemu's user-mode emulator instead, registered with
# binfmt_misc. Only qemu 10 or later runs Wine's threads reliably; older ones
# crash them, so an older registration is replaced. The ARM64 edition's
# runtime and test bed have scripts of their own (install-arm64-*.sh).
set -e

missing=""
need() { missing="$missing $1"; }
installed() { dpkg -s "$1" >/dev/null 2>&1; }

command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || need g++-mingw-w64-i686-posix
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need g++-mingw-w64-x86-64-posix
installed wine || need wine
installed wine32:i386 || need wine32:i386
installed wine32-preloader:i386 || need wine32-preloader:i386
installed wine64 || need wine64
command -v cmake >/dev/null 2>&1 || need cmake
command -v flock >/dev/null 2>&1 || need util-linux
command -v llvm-dlltool >/dev/null 2>&1 || need llvm
command -v clang-19 >/dev/null 2>&1 || need clang-19
command -v ld.lld-19 >/dev/null 2>&1 || need lld-19
if [ "$1" != demo ]; then
    [ -d /usr/src/googletest ] || need googletest
    command -v clang >/dev/null 2>&1 || need clang
    command -v lld-link >/dev/null 2>&1 || need lld
    command -v pkg-config >/dev/null 2>&1 || need pkgconf
    command -v llvm-pdbutil-19 >/dev/null 2>&1 || need llvm-19
    # libFuzzer, ASan and UBSan for clang 19: the trace reader's fuzz run.
    installed libclang-rt-19-dev || need libclang-rt-19-dev
    command -v osslsigncode >/dev/null 2>&1 || need osslsigncode
    command -v openssl >/dev/null 2>&1 || need openssl
    command -v zip >/dev/null 2>&1 || need zip
    # The pages' tests: Chromium, driven headless by node's puppeteer-core.
    command -v chromium >/dev/null 2>&1 || need chromium
    command -v node >/dev/null 2>&1 || need nodejs
    command -v npm >/dev/null 2>&1 || need npm
fi
# With "arm64": what the ARM64 edition's runtime build and test bed need of
# this machine, so that those scripts, which may run side by side, install
# nothing themselves: the source of Debian's packages, by the machine's own
# sources for bookworm, and qemu 10 or later (install-qemu.sh).
sources=/etc/apt/sources.list.d/vornel-bookworm-src.sources
if [ "$1" = arm64 ]; then
    command -v debootstrap >/dev/null 2>&1 || need debootstrap
    command -v ninja >/dev/null 2>&1 || need ninja-build
    command -v make >/dev/null 2>&1 || need make
    command -v xz >/dev/null 2>&1 || need xz-utils
    command -v bzip2 >/dev/null 2>&1 || need bzip2
    if [ ! -f $sources ]; then
        uri=$("$(dirname "$0")/bookworm-mirror.sh")
        [ -n "$uri" ] || { echo "no apt source names a mirror for bookworm" >&2; exit 1; }
        printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: %s\n' \
            "$uri" /usr/share/keyrings/debian-archive-keyring.gpg > $sources
        need_update=1
    fi
fi

apt_install() {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

if [ -n "$missing" ] || [ -n "$need_update" ]; then
    echo "Installing:$missing"
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    apt-get update -qq
    [ -z "$missing" ] || apt_install $missing
fi
[ "$1" != arm64 ] || "$(dirname "$0")/install-qemu.sh"
# The pages' tests' packages, as their lock file pins them, once per lock.
pages="$(dirname "$0")/../tests/pages"
installed_lock="$pages/node_modules/.installed-package-lock.json"
if [ "$1" != demo ] && ! cmp -s "$pages/package-lock.json" "$installed_lock"; then
    echo "Installing the pages' tests' packages (tests/pages/package-lock.json)"
    (cd "$pages" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) && cp "$pages/package-lock.json" "$installed_lock"
fi

binfmt=/proc/sys/fs/binfmt_misc
entry=$binfmt/qemu-i386
runs_i386() { /usr/lib/wine/wine --version >/dev/null 2>&1; }
qemu_major() { "$1" --version 2>/dev/null | sed -n '1s/.* version \([0-9]*\)\..*/\1/p'; }
registered_qemu() { sed -n 's/^interpreter //p' $entry 2>/dev/null; }

# Already served by a recent enough emulator: nothing to do.
if grep -qs '^enabled' $entry && [ "$(qemu_major "$(registered_qemu)")" -ge 10 ] 2>/dev/null; then
    runs_i386 && exit 0
fi
# An older emulator's entry goes; then 32-bit code runs natively, or not at all.
[ -f $entry ] && echo -1 > $entry
runs_i386 && exit 0

echo "This kernel runs no 32-bit programs: registering qemu-i386 (10 or later) for them"
"$(dirname "$0")/install-qemu.sh"
qemu=/usr/bin/qemu-i386
[ "$(qemu_major $qemu)" -ge 10 ] 2>/dev/null || { echo "$qemu is older than 10" >&2; exit 1; }

[ -f $binfmt/register ] || mount -t binfmt_misc binfmt_misc $binfmt
# i386 ELF executables; F keeps the interpreter usable from any mount namespace.
printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':F' > $binfmt/register
runs_i386
