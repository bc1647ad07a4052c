#!/bin/sh
# Adds generated seeds for the parse handler fuzz target to the corpus
# folder: the hand-built streams (seedgen) and the head of a short stream
# made by ffmpeg with H.264 and HDMV LPCM, one LPCM frame per PES packet.
# usage: genseeds.sh <seedgen program> <corpus folder>
set -e
seedgen=$1
corpus=$2
"$seedgen" "$corpus"
if command -v ffmpeg >/dev/null 2>&1; then
  ffmpeg -nostdin -v error -y \
    -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "aevalsrc=sin(1000*2*PI*t)|sin(440*2*PI*t):s=48000" \
    -t 0.2 -c:v libx264 -preset ultrafast -bf 0 -c:a pcm_bluray -pes_payload_size 0 \
    -f mpegts "$corpus/ffmpeg_lpcm.ts"
fi
