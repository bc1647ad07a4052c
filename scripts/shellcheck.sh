#!/bin/sh
# Lints the shell scripts that the tests run (every script under tests/ and
# scripts/, the sourced helpers included): shellcheck's error class, and
# SC2320, a `$?` that reads the status of echo or printf (a check of it can
# never fail). Exits 1 when shellcheck finds any.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 1
files=$(find tests scripts -name '*.sh' -type f | sort)
files="$files scripts/kivhost"
status=0
# shellcheck disable=SC2086 # one word per file name (no blanks in them)
shellcheck --severity=error $files || status=1
# shellcheck disable=SC2086
shellcheck --include=SC2320 $files || status=1
[ $status = 0 ] && echo "shellcheck: $(echo $files | wc -w) scripts clean"
exit $status
