#!/bin/sh
# renicetree.sh NICE PID...: gives these processes and every process below
# them the nice value NICE; processes they start from then on inherit it.
# Exits 0 when every one of them that still runs has NICE (one that ended
# meanwhile does not count), 1 when some could not be changed (lowering a
# nice value takes root), 2 on bad arguments.
set -u
case "${1:-}" in
  ''|-|*[!0-9-]*|?*-*) echo "usage: renicetree.sh NICE PID..." >&2; exit 2 ;;
esac
want=$1
shift
for p in "$@"; do
  case "$p" in ''|*[!0-9]*) echo "renicetree.sh: bad process id '$p'" >&2; exit 2 ;; esac
done
[ $# -gt 0 ] || exit 0
tree=$(ps -e -o pid= -o ppid= | awk -v roots="$*" '
  BEGIN { n = split(roots, r, " "); for (i = 1; i <= n; i++) keep[r[i]] = 1 }
  { parent[$1] = $2 }
  END {
    do {
      grown = 0
      for (p in parent)
        if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; grown = 1 }
    } while (grown)
    for (p in keep) if (p in parent) print p
  }' | tr '\n' ' ')
[ -n "$tree" ] || exit 0
# renice also fails for a process that has ended since the list was taken:
# what tells is whether one still listed has kept another value.
# shellcheck disable=SC2086 # one argument per process id
renice -n "$want" -p $tree >/dev/null 2>&1 || true
! ps -o ni= -p "$(echo "$tree" | tr -s ' ' ',' | sed 's/,$//')" |
  awk -v want="$want" '$1 != want { low = 1 } END { exit !low }'
