#!/bin/sh
# Sets up, builds and runs every test.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# KIV_CMAKE_ARGS: further configure options (the sanitizer runs use it).
"$top/scripts/build.sh" $KIV_CMAKE_ARGS
build=${KIV_BUILD_DIR:-$top/build}
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
