#!/bin/sh
# Sets up a test bed: a Debian trixie system made by debootstrap, in which
# trixie's Wine 10 runs the suites.
#   arm64: /opt/vornel-arm64/testbed, the ARM64 edition's Windows (bookworm's
#          ARM64 Wine 8 crashes in msvcrt when a va_list reaches _vsnprintf,
#          which the library's log does), its programs run by qemu's
#          user-mode emulator through binfmt_misc.
#   amd64: /opt/vornel-wine10/testbed, a second Windows for the x86 and x64
#          editions beside bookworm's Wine 8, with both of Wine's halves.
# Nothing when it is ready already. Others wait for it on the lock
# (cmake/testbed-mounts.sh).
# Usage: install-testbed.sh arm64|amd64
# Debian; run as root, after cmake/install-tools.sh arm64.
set -e
arch=$1
testbed=$("$(dirname "$0")/testbed-path.sh" "$arch")
mkdir -p "$(dirname "$testbed")"
exec 9>"$testbed.setup.lock"
flock 9
[ -f "$testbed.ready" ] && exit 0

[ "$arch" != arm64 ] || "$(dirname "$0")/register-arm64-qemu.sh"

echo "Setting up the $arch test bed in $testbed (a few minutes)"
mirror=$("$(dirname "$0")/bookworm-mirror.sh")
[ -n "$mirror" ] || { echo "no apt source names a Debian mirror" >&2; exit 1; }
rm -rf "$testbed"
fail() { tail -20 "$testbed.log" >&2; exit 1; }
debootstrap --arch="$arch" --variant=minbase --include=wine,wine64 trixie "$testbed" "$mirror" \
    >"$testbed.log" 2>&1 || fail
if [ "$arch" = amd64 ]; then
    # 32-bit programs need Wine's i386 half, which debootstrap cannot add.
    mount -t proc proc "$testbed/proc"
    chroot "$testbed" sh -c 'dpkg --add-architecture i386 && apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends wine32:i386' \
        >>"$testbed.log" 2>&1 || { umount "$testbed/proc"; fail; }
    umount "$testbed/proc"
fi
touch "$testbed.ready"
echo "$arch test bed ready"
