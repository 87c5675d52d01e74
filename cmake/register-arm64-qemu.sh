#!/bin/sh
# Registers qemu's ARM64 emulator for ARM64 programs with binfmt_misc, where
# it is not: a registration does not outlive a restart. F keeps the
# interpreter usable inside the test bed. Run as root.
set -e
binfmt=/proc/sys/fs/binfmt_misc
[ -f $binfmt/register ] || mount -t binfmt_misc binfmt_misc $binfmt
[ -f $binfmt/qemu-aarch64 ] ||
    printf '%s' ':qemu-aarch64:M::\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-aarch64:F' > $binfmt/register
