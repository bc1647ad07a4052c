#!/bin/sh
# usage: scripts/checkformat.sh [--fix]   (-h, --help: this text)
#
# Checks that every C++ source and header of the tree is as clang-format
# (.clang-format at the top) writes it; prints the files that are not and
# exits 1. With --fix, formats them in place instead.
#
# The files are the ones git tracks (a fresh clone's), the tests' fuzz
# corpora and generated data aside, spread over the cores a few at a time.
case "${1:-}" in
  -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 1
if ! command -v clang-format >/dev/null; then
    echo "clang-format is not installed (scripts/setup.sh installs it)"
    exit 1
fi
files=$(git ls-files '*.cpp' '*.h' '*.c' '*.hpp' 2>/dev/null)
if [ -z "$files" ]; then
    echo "no C++ files found (not a git checkout?)"
    exit 1
fi
if [ "${1:-}" = --fix ]; then
    printf '%s\n' $files | xargs -n 20 -P "$(nproc)" clang-format -i
    exit $?
fi
# One line per file that is not formatted. Each batch's report is read
# whole before its lines are written, so the parallel checks cannot
# interleave inside a line.
out=$(printf '%s\n' $files | xargs -n 40 -P "$(nproc)" sh -c '
    report=$(clang-format --dry-run "$@" 2>&1)
    rc=$?
    printf "%s\n" "$report" | sed -n "s/^\([^ :]*\):[0-9]*:[0-9]*: .*clang-format-violations.*/not formatted: \1/p" | sort -u
    [ $rc = 0 ] || echo "clang-format failed on: $*"' sh)
if [ -n "$out" ]; then
    printf '%s\n' "$out" | sort
    echo "run scripts/checkformat.sh --fix to format them"
    exit 1
fi
exit 0
