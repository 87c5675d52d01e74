#!/bin/sh
# Proves a kit reproducible: clones the checked-out commit into a fresh
# directory elsewhere, builds its kit there (without the tests), and
# compares the kit, its symbols and their checksums with those in KIT_DIR,
# which must come from the same commit with no changes on top.
# Usage: reproduce.sh KIT_DIR
set -e
kit_dir=$(cd "$1" && pwd)
top=$(git rev-parse --show-toplevel)
[ -z "$(git -C "$top" status --porcelain --untracked-files=no)" ] ||
    echo "reproduce.sh: the checkout has changes; the kit in $kit_dir may not be the commit's" >&2
work=$(mktemp -d /tmp/vornel-reproduce.XXXXXX)
trap 'rm -rf "$work"' EXIT
git clone --quiet --no-hardlinks "$top" "$work/vornel"
git -C "$work/vornel" checkout --quiet "$(git -C "$top" rev-parse HEAD)"
echo "Building the kit again in $work/vornel"
make -C "$work/vornel" --no-print-directory dist CONFIGURE_OPTIONS=-DBUILD_TESTING=OFF >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }

status=0
for relative in $(cd "$kit_dir" && ls *.zip Vornel-*/SHA256SUMS); do
    if cmp -s "$kit_dir/$relative" "$work/vornel/build/dist/$relative"; then
        echo "same bytes: $relative"
    else
        echo "DIFFERENT:  $relative" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "The kit is reproducible: the same commit built the same bytes in another directory."
exit $status
