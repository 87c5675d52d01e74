#!/bin/sh
# Runs a Windows program under one of the project's Wine prefixes, creating
# the prefix once, under a lock, if it is not there yet.
# Usage: wine-run.sh PREFIX ARCH PROGRAM [ARGS...]   or   wine-run.sh PREFIX ARCH --init
#        wine-run.sh PREFIX ARCH --wineserver [ARGS...]   or   wine-run.sh PREFIX ARCH --version
# ARCH is the prefix's architecture: win32 for the 32-bit edition, win64 for
# x64, arm64 for ARM64.
# Which Wine runs x86 and x64: this machine's own (bookworm's Wine 8), or,
# with VORNEL_WINE=10, trixie's Wine 10 in the test bed of
# cmake/install-testbed.sh amd64. ARM64 always runs under Wine 10, in its own
# test bed. Each Wine has prefixes of its own: one Wine would upgrade the
# other's prefix.
set -e
WINEPREFIX=$1
WINEARCH=$2
shift 2
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

# The checkout as it was reached (through a symbolic link, maybe) and as it
# really is; the current directory is judged by where it really is.
checkout=$(cd "$(dirname "$0")/.." && pwd)
real_checkout=$(cd "$checkout" && pwd -P)
case "$(pwd -P)" in "$real_checkout" | "$real_checkout"/*) in_checkout=1 ;; *) in_checkout= ;; esac

# A Windows of a test bed: the same paths inside as outside, and the same
# current directory, at its real path, where the checkout holds it.
in_testbed() {
    testbed=$("$(dirname "$0")/testbed-path.sh" "$1")
    "$(dirname "$0")/testbed-mounts.sh" "$1" "$checkout" "$real_checkout"
    if [ -n "$in_checkout" ]; then here=$(pwd -P); else here=/; fi
    inside="chroot $testbed /usr/bin/env -C $here HOME=/root WINEPREFIX=$WINEPREFIX WINEDEBUG=$WINEDEBUG"
    inside="$inside WINEDLLOVERRIDES=$WINEDLLOVERRIDES ${WINEARCH:+WINEARCH=$WINEARCH}"
}

# Debian's `wine` is the 32-bit loader, which starts 64-bit programs only by
# way of itself: where 32-bit code is emulated, that start would be too.
loader=wine
[ "$WINEARCH" != win64 ] || loader=/usr/lib/wine/wine64
if [ "$WINEARCH" = arm64 ]; then
    # qemu's default CPU model sends this Wine's start into a loop of
    # illegal-instruction exceptions; this one runs it.
    export QEMU_CPU=cortex-a72 VORNEL_EMULATED_CPU="qemu cortex-a72"
    WINEARCH=  # an ARM64 Wine makes its one kind of prefix
    in_testbed arm64
    wine="$inside wine"
    wineserver="$inside wineserver"
    # Every test's start is emulated: the listing of a test program's tests
    # waits longer for it.
    listingLimit=120
elif [ "$VORNEL_WINE" = 10 ]; then
    WINEPREFIX=$WINEPREFIX-wine10
    in_testbed amd64
    [ "$WINEARCH" != win64 ] || inside="$inside WINELOADER=$loader"
    wine="$inside $loader"
    wineserver="$inside wineserver"
else
    export WINEPREFIX WINEARCH
    [ "$WINEARCH" != win64 ] || export WINELOADER=$loader
    wine=$loader
    # Bookworm's 64-bit loader is linked at 0x7d000000, and Linux starts its
    # heap anywhere in the gigabyte above it. About one start in ten
    # thousand, that heap covers 0x7ffe0000, where Windows' shared user data
    # must be, and Wine ends the process before any of its code has run
    # ("failed to map the shared user data", status 1; a parent's
    # CreateProcess fails with ERROR_INTERNAL_ERROR). Without address
    # randomization the heap starts right after the loader; the processes
    # Wine starts from this one inherit that.
    [ "$WINEARCH" != win64 ] || wine="setarch x86_64 -R $loader"
    wineserver=wineserver
fi
case "$1" in
--wineserver) shift; exec $wineserver "$@" ;;
--version) exec $wine --version ;;
esac

# The prefix, made once. Its setup has a version: a prefix of an older setup
# is brought up to date.
setup=2
if [ ! -f "$WINEPREFIX/.setup-$setup" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.setup-$setup" ]; then
            # Said where it fails: a suite without its prefix runs nothing.
            $wine wineboot -i >"$WINEPREFIX.setup.log" 2>&1 || {
                echo "wine-run.sh: $($wine --version) could not make the prefix $WINEPREFIX:" >&2
                cat "$WINEPREFIX.setup.log" >&2
                exit 1
            }
            # A crashing program ends at once, with its exception as its
            # status. Without a debugger named, Wine starts its own, which
            # can hang the program instead; a debugger that cannot start
            # lets the program end. 32-bit programs read a view of their own.
            aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
            for view in 64 32; do
                $wine reg add "$aedebug" /v Debugger /d no-debugger.exe /f /reg:$view >/dev/null 2>&1
                $wine reg add "$aedebug" /v Auto /d 1 /f /reg:$view >/dev/null 2>&1
            done
            $wineserver -w
            touch "$WINEPREFIX/.setup-$setup"
        fi
    ) 9>"$WINEPREFIX.lock"
fi

[ "$1" = "--init" ] && exit 0
# 32-bit code under qemu's user-mode emulator: figures are the emulator's,
# and before qemu 10 Wine's threads crash there, so tests that race threads
# skip themselves (reported as skipped) when told so.
entry=/proc/sys/fs/binfmt_misc/qemu-i386
if [ "$WINEARCH" = win32 ] && grep -qs '^enabled' $entry; then
    interpreter=$(sed -n 's/^interpreter //p' $entry)
    export VORNEL_EMULATED_CPU="$(basename "$interpreter")"
    major=$("$interpreter" --version 2>/dev/null | sed -n '1s/.* version \([0-9]*\)\..*/\1/p')
    [ "${major:-0}" -ge 10 ] || export VORNEL_TEST_UNRELIABLE_THREADS=1
fi
# A program of the build runs under the tree's launcher, which reports the
# program's Windows exit status (cmake/WindowsExitStatus.cpp); its path is
# given as Windows sees it.
launcher=$(dirname "$WINEPREFIX")/bin/windows_exit_status.exe
case "$1" in
/*) if [ -f "$launcher" ]; then
        program=$1
        shift
        set -- "$launcher" "Z:$program" "$@"
    fi ;;
esac
# Listing a test program's tests changes nothing, and a listing that Wine
# leaves hanging at its exit (seen once in some hundred suites, after the
# whole list was printed) would stop the discovery of every test. So a
# listing that hangs, and only one that hangs, is tried again; its output
# is passed on only from the attempt that ended.
case " $* " in
*" --gtest_list_tests "*)
    listing=$(mktemp)
    for attempt in 1 2 3; do
        if timeout ${listingLimit:-40} $wine "$@" >"$listing"; then status=0; break; else status=$?; fi
        [ $status -eq 124 ] || break
        echo "wine-run.sh: listing attempt $attempt hung; trying again" >&2
    done
    cat "$listing"
    rm -f "$listing"
    exit $status
    ;;
esac
exec $wine "$@"
