#!/bin/sh
# Sets up, builds and runs the main job: the appliance programs in a
# sandboxed simulated appliance host (scripts/kivhost; needs root).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KIV_BUILD_DIR:-$top/build}

# The appliance programs the main job starts, in start order. A program is
# started when it is built (build/bin/<name>, else the build tree's
# executable of that name).
PROGRAMS=""

find_program() {
  if [ -x "$build/bin/$1" ]; then
    echo "$build/bin/$1"
  else
    find "$build" -path "$build/CMakeFiles" -prune -o -type f -name "$1" -perm -u+x -print |
      head -n 1
  fi
}

if [ "${1:-}" = --inside ]; then
  # Inside the host: show what the programs see, then start them.
  echo "Appliance host $(hostname):"
  ip -brief address show dev eth0
  echo "Board file: $KIV_BOARD"
  echo "Board device nodes:"
  ls -l /dev/i2c-0 /dev/i2c-1 /dev/fb0 /dev/fb1 /dev/fb3 /dev/cec /dev/gpioint \
    /dev/vercheck /dev/keysint
  started=0
  for p in $PROGRAMS; do
    path=$(find_program "$p")
    [ -n "$path" ] || continue
    echo "Starting $p"
    "$path" &
    started=$((started + 1))
  done
  if [ "$started" = 0 ]; then
    echo "No appliance program is built yet; nothing to start."
    exit 0
  fi
  wait
  exit 0
fi

"$top/scripts/setup.sh"
"$top/scripts/build.sh"
exec "$top/scripts/kivhost" -- "$top/scripts/run.sh" --inside
