#!/bin/sh
# Runs the whole suite of each edition under each Windows it is tested on,
# each in its own Wine session, and ends with a summary that names the Wine
# of every suite. Every suite runs even when an earlier one fails; the
# status is a failure if any did.
# Usage: test-suites.sh JOBS "TREE ARCH WINE" ...   (WINE: 8 or 10, see wine-run.sh)
jobs=$1
shift
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
status=0
for suite in "$@"; do
    set -- $suite
    version=$(VORNEL_WINE=$3 "$(dirname "$0")/wine-run.sh" "$(cd "$1" && pwd)/wineprefix" "$2" --version 2>&1 |
        head -n 1)
    echo "== $1: tests ($2) under $version =="
    log=$(mktemp)
    # Tests that run no Windows program (label "native") run under the first Wine only.
    only_windows=
    [ "$3" = 8 ] || only_windows="-LE native"
    VORNEL_WINE=$3 "$(dirname "$0")/wine-session.sh" "$1" "$2" \
        ctest --test-dir "$1" --output-on-failure -j "$jobs" $only_windows 2>&1 | tee "$log"
    # The pipe's status is tee's: the suite's own verdict is in its output.
    if grep -q '^100% tests passed' "$log"; then outcome=passed; else outcome=FAILED; status=1; fi
    counts=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
    # glibc's exit path aborting in a program that had ended already is no
    # failure (cmake/WindowsExitStatus.cpp), but it is counted.
    tests_log="$1/Testing/Temporary/LastTest.log"
    aborts=$(grep -c 'Inconsistency detected by ld.so' "$tests_log" 2>/dev/null)
    # The tree's next suite, under the other Wine, writes the same log: each
    # Wine's is kept, for what a failure's console line does not say.
    cp "$tests_log" "$1/Testing/Temporary/LastTest-wine$3.log" 2>/dev/null
    echo "$outcome  $1 ($2) under $version: ${counts:-no summary}; glibc exit aborts after a program's end:" \
        "${aborts:-0}" >>"$summary"
    # Where only the end of the output is kept, as in CI, a failed suite's
    # line is followed by why: the tests that failed, or else what stopped
    # CTest before it ran any (a test program it could not list, say).
    if [ $outcome = FAILED ]; then
        if [ -n "$counts" ]; then
            sed -n '/^The following tests FAILED:/,/^Errors while running CTest/{/^\t/p}' "$log" | head -n 10
        else
            grep -m 1 -A 9 '^CMake Error' "$log" || grep -m 1 -A 9 -E '^wine-(session|run)\.sh:' "$log" ||
                tail -n 10 "$log"
        fi | sed 's/^[[:space:]]*/        /' >>"$summary"
    fi
    rm -f "$log"
done
echo "== Summary =="
cat "$summary"
exit $status
