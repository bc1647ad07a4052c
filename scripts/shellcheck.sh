#!/bin/sh
# Lints the shell scripts that the tests run (every script under tests/ and
# scripts/, the sourced helpers included): shellcheck's error class, and
# SC2320, a `$?` that reads the status of echo or printf (a check of it can
# never fail). Exits 1 when shellcheck finds any.
#
# One shellcheck pass per file with every check, keeping only those two (two
# passes, one per filter, took twice the time), the files spread over the
# cores a few at a time.
set -u
if [ "${1:-}" = --lint ]; then
    # A few files: prints what fails the lint, exits 1 when anything does.
    shift
    out=$(shellcheck -f gcc "$@")
    rc=$?
    if [ $rc -gt 1 ]; then
        echo "shellcheck could not check $* (status $rc)"
        exit 2
    fi
    printf '%s\n' "$out" | grep -E ': error: |\[SC2320\]' && exit 1
    exit 0
fi
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 1
if ! command -v shellcheck >/dev/null; then
    echo "shellcheck is not installed (scripts/setup.sh installs it)"
    exit 1
fi
files=$(find tests scripts -name '*.sh' -type f | sort)
files="$files scripts/kivhost"
status=0
# shellcheck disable=SC2086 # one word per file name (no blanks in them)
printf '%s\n' $files | xargs -P "$(nproc)" -n 4 "$top/scripts/shellcheck.sh" --lint || status=1
[ $status = 0 ] && echo "shellcheck: $(echo $files | wc -w) scripts clean"
exit $status
