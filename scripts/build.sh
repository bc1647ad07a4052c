#!/bin/sh
# usage: scripts/build.sh [cmake argument...]   (-h, --help: this text)
#
# Configures and builds the tree into build/ (or $KIV_BUILD_DIR).
# Debug information is line tables only (-g1): backtraces and sanitizer
# reports keep their files and lines, and the build takes about a third less
# time than with full debug information. Further arguments go to cmake's
# configure step and may set other flags.
case "${1:-}" in
  -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KIV_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  "$@" >/dev/null
# KIV_BUILD_TARGETS: only these targets (and what they need) instead of all.
cmake --build "$build" -j "$(nproc)" ${KIV_BUILD_TARGETS:+--target $KIV_BUILD_TARGETS}
