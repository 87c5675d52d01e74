#!/bin/sh
# Sets up the ARM64 edition's test bed: an ARM64 Debian trixie system in
# /opt/vornel-arm64/testbed, made by debootstrap with trixie's Wine 10
# (bookworm's ARM64 Wine 8 crashes in msvcrt when a va_list reaches
# _vsnprintf, which the library's log does), its programs run by qemu's
# user-mode emulator through binfmt_misc. Nothing when it is ready already.
# Others wait for it on the lock (cmake/arm64-testbed-mounts.sh).
# Debian; run as root, after cmake/install-tools.sh arm64.
set -e
testbed=/opt/vornel-arm64/testbed
mkdir -p "$(dirname $testbed)"
exec 9>"$testbed.setup.lock"
flock 9
[ -f "$testbed.ready" ] && exit 0

"$(dirname "$0")/register-arm64-qemu.sh"

echo "Setting up the ARM64 test bed in $testbed (a few minutes)"
mirror=$("$(dirname "$0")/bookworm-mirror.sh")
[ -n "$mirror" ] || { echo "no apt source names a Debian mirror" >&2; exit 1; }
rm -rf "$testbed"
debootstrap --arch=arm64 --variant=minbase --include=wine,wine64 trixie "$testbed" "$mirror" >"$testbed.log" 2>&1 ||
    { tail -20 "$testbed.log" >&2; exit 1; }
touch "$testbed.ready"
echo "ARM64 test bed ready"
