#!/bin/sh
# usage: scripts/shellcheck.sh   (-h, --help: this text)
#
# Lints the shell scripts that the tests run (every script under tests/ and
# scripts/, the sourced helpers included): shellcheck's error class, and
# SC2320, a `$?` that reads the status of echo or printf (a check of it can
# never fail). Exits 1 when shellcheck finds any, or when a script under
# tests/, scripts/ or bench/ defines again a function of a shared file (a
# file that another script sources), which keeps one home for each helper.
#
# One shellcheck pass per file with every check, keeping only those two (two
# passes, one per filter, took twice the time), the files spread over the
# cores a few at a time.
case "${1:-}" in
  -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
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
scripts=$(find tests scripts bench -name '*.sh' -type f | sort)
# The shared files: every script that another one sources, by its name.
# shellcheck disable=SC2086 # one word per file name
shared=$(sed -n 's/^[[:space:]]*\(source\|\.\)[[:space:]].*\/\([A-Za-z0-9_]*\.sh\)"\{0,1\}[[:space:]]*$/\2/p' $scripts |
    sort -u | tr '\n' ' ')
# Each function definition as "NAME FILE", and every name of a shared file's
# helper that another file defines as well.
# shellcheck disable=SC2086
twice=$(awk -v shared=" $shared" '
    match($0, /^[[:space:]]*(function[[:space:]]+)?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(\)/) {
        name = substr($0, RSTART, RLENGTH); sub(/^[[:space:]]*(function[[:space:]]+)?/, "", name); sub(/[[:space:]]*\(\)$/, "", name)
        base = FILENAME; sub(/.*\//, "", base)
        if (index(shared, " " base " ")) home[name] = home[name] " " FILENAME
        else if (!((name, FILENAME) in seen)) { seen[name, FILENAME] = 1; others[name] = others[name] " " FILENAME }
    }
    END { for (n in home) if (n in others) print n ":" home[n] ":" others[n] }' $scripts)
if [ -n "$twice" ]; then
    printf '%s\n' "$twice" | while IFS=: read -r name home others; do
        echo "$others: defines $name() again, a helper of$home"
    done
    status=1
fi
[ $status = 0 ] && echo "shellcheck: $(echo $files | wc -w) scripts clean, no shared helper defined twice"
exit $status
