#!/bin/sh
# Runs one fuzz target for a bounded time (see CMakeLists.txt here).
# usage: runfuzz.sh <fuzz program> <seconds> <seed folder or -> [seed command...]
set -e
exe=$1
seconds=$2
seeds=$3
shift 3
corpus=$exe.corpus
artifacts=$exe.artifacts
rm -rf "$corpus" "$artifacts"
mkdir -p "$corpus" "$artifacts"
if [ "$seeds" != "-" ]; then
  cp "$seeds"/* "$corpus"/
fi
if [ $# -gt 0 ]; then
  "$@" "$corpus"
fi
echo "seeds: $(ls "$corpus" | wc -l) files"
# One worker keeps the run within its share of the machine under ctest -j.
exec "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus"
