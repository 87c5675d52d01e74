#!/bin/sh
# Installs qemu's user-mode emulator, 10 or later, where it is not: only 10
# or later runs Wine's threads reliably. bookworm's own qemu is 7.2; its
# backports carry 10, from the mirror that this machine's own sources name
# for bookworm. Debian; run as root.
set -e
qemu_major() { "$1" --version 2>/dev/null | sed -n '1s/.* version \([0-9]*\)\..*/\1/p'; }
[ "$(qemu_major /usr/bin/qemu-aarch64)" -ge 10 ] 2>/dev/null && exit 0

install() { DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null; }
if grep -qs '^VERSION_CODENAME=bookworm' /etc/os-release; then
    backports=/etc/apt/sources.list.d/bookworm-backports.list
    if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d; then
        mirror=$("$(dirname "$0")/bookworm-mirror.sh")
        [ -n "$mirror" ] || { echo "no apt source names a mirror for bookworm" >&2; exit 1; }
        echo "deb $mirror bookworm-backports main" > $backports
    fi
    apt-get update -qq
    install -t bookworm-backports qemu-user
else
    apt-get update -qq
    install qemu-user
fi
[ "$(qemu_major /usr/bin/qemu-aarch64)" -ge 10 ] 2>/dev/null || { echo "qemu is older than 10" >&2; exit 1; }
