#!/bin/sh
# A checkout removed and cloned again at the same path, as a CI machine does
# run after run, must be what the test bed sees: a bind left from the last
# run shows the removed directory, in which Wine can make no prefix.
# Usage: SeesACheckoutMadeAnew.sh SCRIPTS_DIR
set -e
scripts=$1
testbed=$("$scripts/testbed-path.sh" amd64)
if [ "$(id -u)" != 0 ] || [ ! -f "$testbed.ready" ]; then
    echo "not run: needs root and the amd64 test bed (cmake/install-testbed.sh amd64)"
    exit 0
fi
checkout=$(mktemp -d /tmp/vornel-checkout.XXXXXX)
trap 'umount -l "$testbed$checkout" 2>/dev/null; rmdir "$testbed$checkout"; rm -rf "$checkout"' EXIT
"$scripts/testbed-mounts.sh" amd64 "$checkout"
rm -rf "$checkout"
mkdir "$checkout"
echo "the checkout made anew" >"$checkout/mark"
"$scripts/testbed-mounts.sh" amd64 "$checkout"
seen=$(cat "$testbed$checkout/mark" 2>/dev/null) || true
[ "$seen" = "the checkout made anew" ] || {
    echo "the test bed still shows the removed checkout at $checkout"
    exit 1
}
echo "the test bed shows the checkout made anew"
