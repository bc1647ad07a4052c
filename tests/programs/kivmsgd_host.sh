#!/bin/bash
# Runs the daemon's test program as a sandboxed appliance host whose
# "/etc/version" is a file of its own (the host lacks one to bind over).
set -u
tmp=$(mktemp -d /tmp/kivmsgdtest.XXXXXX) || exit 1
trap 'rm -rf "$tmp"' EXIT
: >"$tmp/version"
"$KIV_SOURCE_DIR/scripts/kivhost" --hostname Pelvar-17 --addr 10.9.8.7/24 \
  --bind "$tmp/version:/etc/version" -- "$@"
