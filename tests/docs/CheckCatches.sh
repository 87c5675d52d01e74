#!/bin/sh
# The documents' check (CHECK) run on a small repository made in WORK, once
# as made, which it must pass, then once per row of the table below, each
# with one file written over, which it must refuse for the reason given.
# Usage: CheckCatches.sh CHECK WORK
check=$1
work=$2
rm -rf "$work"
base="$work/base"
mkdir -p "$base/docs" "$base/tests" "$base/package"
printf 'demo:\n\t@true\nexport SIGN_CERT\n' >"$base/Makefile"
printf 'add_test(NAME reader COMMAND cmake -P Reader.cmake)\n' >"$base/tests/CMakeLists.txt"
printf 'file(READ docs/guide.md text)\n# runs the line under "Build it"\n' >"$base/tests/Reader.cmake"
printf 'reads nothing\n' >"$base/tests/Other.cmake"
printf 'const char* usage =\n    "usage: Tool --help\\n"\n    "       Tool --version\\n";\n' >"$base/tests/usage.c"
printf 'VN\032' >"$base/tests/data.bin"
printf '[The guide](docs/guide.md)\n' >"$base/README.md"
printf 'docs\\guide.md\n' >"$base/package/README.txt"
cat >"$base/docs/guide.md" <<'EOF'
# Guide

## Build it

<!-- run by reader (tests/Reader.cmake) -->
```sh
# Build it
cc host.c
```

<!-- lines of tests/usage.c -->
```text
usage: Tool --help
       Tool --version
```

<!-- bytes of tests/data.bin -->
```text
00000000  56 4E 1A  | magic
```

<!-- make targets -->
```sh
make demo SIGN_CERT=signer.pem
```

<!-- not run: for want of a compiler -->
```bat
cl host.c
```

```text
output, which nothing runs
```

See [how to build](#build-it), `tests/Reader.cmake` and [the start](../README.md).
EOF

failures=0
output=$(sh "$check" "$base" 2>&1)
if [ $? -ne 0 ]; then
    echo "FAIL  a sound repository was refused:"
    echo "$output" | sed 's/^/      /'
    failures=$((failures + 1))
fi

# reason the check must give @ file written over @ its text (printf %b)
rows=$(cat <<'EOF'
"Tool" is not a line of tests/usage.c @ docs/guide.md @ <!-- lines of tests/usage.c -->\n```text\nTool\n```\n
leads nowhere: no docs/missing.md @ docs/guide.md @ See [this](missing.md).\n
names no heading of docs/guide.md @ docs/guide.md @ # Guide\n\nSee [this](#nowhere).\n
names tests/nothing.cmake, which is not in the repository @ docs/guide.md @ See `tests/nothing.cmake`.\n
a sh block with no mark above it @ docs/guide.md @ ```sh\ncc host.c\n```\n
run by nobody, which tests/CMakeLists.txt does not define @ docs/guide.md @ <!-- run by nobody (tests/Reader.cmake) -->\n```sh\n# Build it\ncc host.c\n```\n
tests/Other.cmake does not read guide.md @ docs/guide.md @ <!-- run by reader (tests/Other.cmake) -->\n```sh\n# Build it\ncc host.c\n```\n
runs no line labelled "Link it" @ docs/guide.md @ <!-- run by reader (tests/Reader.cmake) -->\n```sh\n# Link it\ncc host.c\n```\n
has no "# label" line above it @ docs/guide.md @ <!-- run by reader (tests/Reader.cmake) -->\n```sh\n# Build it\ncc host.c\ncc other.c\n```\n
"Tool --json" is not a line of tests/usage.c @ docs/guide.md @ <!-- lines of tests/usage.c -->\n```text\nTool --json\n```\n
holds 56 4E 1A, not 56 4E 1B @ docs/guide.md @ <!-- bytes of tests/data.bin -->\n```text\n00000000  56 4E 1B  | magic\n```\n
the Makefile has no target install @ docs/guide.md @ <!-- make targets -->\n```sh\nmake install\n```\n
the Makefile takes no SIGN_NOTHING @ docs/guide.md @ <!-- make targets -->\n```sh\nmake demo SIGN_NOTHING=x\n```\n
is none of: run by @ docs/guide.md @ <!-- checked somehow -->\n```sh\ncc host.c\n```\n
stands above no code block @ docs/guide.md @ <!-- make targets -->\n\n```sh\nmake demo\n```\n
a code block is not closed @ docs/guide.md @ ```text\nnever closed\n
README.md: no link to docs/orphan.md @ docs/orphan.md @ # Orphan\n
does not name docs\orphan.md @ docs/orphan.md @ # Orphan\n
names docs\gone.md, which is not in docs/ @ package/README.txt @ docs\\guide.md docs\\gone.md\n
EOF
)
row=0
printf '%s\n' "$rows" | while IFS= read -r line; do
    row=$((row + 1))
    reason=${line%% @ *}
    rest=${line#* @ }
    file=${rest%% @ *}
    text=${rest#* @ }
    copy="$work/row$row"
    cp -R "$base" "$copy"
    printf '%b' "$text" >"$copy/$file"
    output=$(sh "$check" "$copy" 2>&1)
    status=$?
    if [ $status -eq 0 ] || ! printf '%s\n' "$output" | grep -qF "$reason"; then
        echo "FAIL  $file written over: expected a refusal saying \"$reason\"; the check said (status $status):"
        printf '%s\n' "$output" | sed 's/^/      /'
        echo fail >>"$work/failed"
    else
        echo "ok    refused: $reason"
    fi
done
[ $failures -eq 0 ] && [ ! -e "$work/failed" ]
