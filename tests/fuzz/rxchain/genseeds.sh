#!/bin/sh
# Adds generated seeds for the receive chain's fuzz target to the corpus
# folder: crafted streams (seedgen) and a short ffmpeg stream with H.264 and
# Blu-ray LPCM, cut into datagrams.
# usage: genseeds.sh <seedgen program> <corpus folder>
set -e
seedgen=$1
corpus=$2
"$seedgen" "$corpus"
if command -v ffmpeg >/dev/null 2>&1; then
  ts=$(mktemp /tmp/kiv-rxchain.XXXXXX)
  ffmpeg -nostdin -v error -y \
    -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
    -t 0.4 -c:v libx264 -preset ultrafast -g 5 -c:a pcm_bluray -ac 2 -f mpegts "$ts"
  "$seedgen" "$ts" "$corpus"
  rm -f "$ts"
fi
