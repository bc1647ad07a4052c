# Shared by the sandbox tests: the launcher's path and a failure tally.
kivhost=${KIV_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}/scripts/kivhost
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# check "what" command...: records a failure when the command fails.
check() {
  local what=$1
  shift
  "$@" || fail "$what"
}

finish() {
  [ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
  echo PASS
  exit 0
}
