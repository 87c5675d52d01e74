#!/bin/sh
# Makes the ARM64 test bed ready to run the checkout's programs: qemu
# registered, its /proc and /dev, and the checkout at the same path as
# outside. None of these outlives a restart, so every run asks; each is
# made once.
# Usage: arm64-testbed-mounts.sh TESTBED CHECKOUT
set -e
testbed=$1
checkout=$2
# A setup still under way is waited for.
flock "$testbed.setup.lock" true
[ -f "$testbed.ready" ] || {
    echo "no ARM64 test bed at $testbed: cmake/install-arm64-testbed.sh sets it up" >&2
    exit 1
}
(
    flock 9
    "$(dirname "$0")/register-arm64-qemu.sh"
    mountpoint -q "$testbed/proc" || mount -t proc proc "$testbed/proc"
    mountpoint -q "$testbed/dev" || mount --bind /dev "$testbed/dev"
    mkdir -p "$testbed$checkout"
    mountpoint -q "$testbed$checkout" || mount --bind "$checkout" "$testbed$checkout"
) 9>"$testbed.lock"
