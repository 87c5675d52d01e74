#!/bin/sh
# Prints where the test bed of an architecture lies (cmake/install-testbed.sh).
# Usage: testbed-path.sh arm64|amd64
case $1 in
arm64) echo /opt/vornel-arm64/testbed ;;
amd64) echo /opt/vornel-wine10/testbed ;;
*) echo "no test bed for '$1'" >&2; exit 1 ;;
esac
