#!/bin/sh
# Makes a test bed ready to run the checkout's programs: for ARM64, qemu
# registered; its /proc and /dev; and the checkout at the same paths as
# outside, both the one it was reached by and the one it really is at, so
# that Z: paths read the same on both sides, through a symbolic link too.
# None of these outlives a restart, so every run asks; each is made once.
# Usage: testbed-mounts.sh ARCH CHECKOUT [CHECKOUT...]
set -e
arch=$1
shift
testbed=$("$(dirname "$0")/testbed-path.sh" "$arch")
# A setup still under way is waited for.
flock "$testbed.setup.lock" true
[ -f "$testbed.ready" ] || {
    echo "no $arch test bed at $testbed: cmake/install-testbed.sh $arch sets it up" >&2
    exit 1
}
(
    flock 9
    [ "$arch" != arm64 ] || "$(dirname "$0")/register-arm64-qemu.sh"
    mountpoint -q "$testbed/proc" || mount -t proc proc "$testbed/proc"
    mountpoint -q "$testbed/dev" || mount --bind /dev "$testbed/dev"
    for checkout in "$@"; do
        inside=$testbed$checkout
        mkdir -p "$inside"
        # A checkout removed and cloned again at the same path (a CI
        # machine's next run) would still be shown as the removed one by the
        # bind of the run before, so a bind of another directory is undone.
        if mountpoint -q "$inside" && [ "$(stat -L -c %d:%i "$checkout")" != "$(stat -c %d:%i "$inside")" ]; then
            umount -l "$inside"
        fi
        mountpoint -q "$inside" || mount --bind "$checkout" "$inside"
    done
) 9>"$testbed.lock"
