#!/bin/sh
# Seeds: the first 128 KiB of small FAT12, FAT16 and FAT32 file systems.
set -e
out=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for spec in "12 2M" "16 12M" "32 40M"; do
  set -- $spec
  truncate -s "$2" "$tmp/fat$1"
  mkfs.vfat -F "$1" "$tmp/fat$1" >/dev/null
  head -c 131072 "$tmp/fat$1" >"$out/fat$1.bin"
done
