#!/bin/sh
# Holds the documents to the repository they describe: README.md, every
# document in docs/ and the kit's README.txt. Every relative link (and the
# heading it names) and every backquoted repository path must exist; every
# code block must be marked with how it is kept true (DocumentRules.awk);
# every document in docs/ must be reached from README.md and named in the
# kit's README.txt, which ships them.
# Usage: CheckDocuments.sh ROOT
rules="$(cd "$(dirname "$0")" && pwd)/DocumentRules.awk"
root=$(cd "$1" && pwd) || exit 2
status=0
cd "$root" || exit 2
for doc in README.md docs/*.md package/README.txt; do
    if [ ! -f "$doc" ]; then
        echo "$doc: missing"
        status=1
        continue
    fi
    awk -v root="$root" -v doc="$doc" -f "$rules" "$doc" || status=1
done
for doc in docs/*.md; do
    name=${doc#docs/}
    grep -q "](docs/$name)" README.md || { echo "README.md: no link to $doc"; status=1; }
    grep -q "docs\\\\$name" package/README.txt || { echo "package/README.txt: does not name docs\\$name"; status=1; }
done
# The kit's README names its documents as docs\NAME.
for name in $(grep -o 'docs\\[A-Za-z0-9_.-]*' package/README.txt | sed 's/^docs\\//' | sort -u); do
    [ -e "docs/$name" ] || { echo "package/README.txt: names docs\\$name, which is not in docs/"; status=1; }
done
[ $status -eq 0 ] && echo "The documents hold: every link, path and code block checked."
exit $status
