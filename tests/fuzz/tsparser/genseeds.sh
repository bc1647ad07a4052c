#!/bin/sh
# Adds generated seeds for the TS parser fuzz target to the corpus folder:
# our muxer's output (seedgen) and a short multi-program stream from ffmpeg.
# usage: genseeds.sh <seedgen program> <corpus folder>
set -e
seedgen=$1
corpus=$2
"$seedgen" "$corpus"
if command -v ffmpeg >/dev/null 2>&1; then
  ffmpeg -nostdin -v error -y \
    -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
    -t 0.4 -map 0:v -map 1:a -map 1:a -c:v libx264 -preset ultrafast -g 5 -bf 1 \
    -c:a:0 aac -c:a:1 mp2 -program st=0:st=1 -program st=2 \
    -f mpegts "$corpus/ffmpeg.ts"
fi
