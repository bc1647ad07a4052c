#!/bin/bash
# A receive-and-write pipeline end to end over a bridge. Host A
# (TX-001122334455, MAC 00:11:22:33:44:55; board inputs vi.0.name "TX-A",
# vi.0.code 1, vi.0.timing 1280x720@30, a 1 kHz tone on the HDMI audio)
# runs kivstreamtx with transport_type "raw", then "ts". Host B runs
# kiv_rxpipehost: decoder 0 -> group 0 -> output 1 at 1920x1080, one
# pipeline on 224.19.68.85, no audio address. Checked from outside with
# simctl on B's board file: for each transport the output carries A's frame
# code (source 1, frame numbers growing) and, saved as a PNG, A's bars and
# the text "TX-A" where the test picture draws them; with "raw" A's tone
# plays on B's audio output, and 20 Stop/Start rounds with the traffic
# flowing leave no stream reported after a Stop and no handler call after
# a Stop returned (B is built with AddressSanitizer: any report fails it).
# Arguments: kiv_rxpipehost, kivstreamtx.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/appliance.sh"
rxhost=$1
tx=$2
simctl=$KIV_BUILD_DIR/platform/simctl/simctl
two_host_work rxpipe rp
boarda=$work/a.board
boardb=$work/b.board

# picture PNG: checks the saved output (1920x1080 showing A's 1280x720
# picture) for the eight bars and the glyphs of "TX-A" at the test
# picture's text place; prints what differs, nothing when all is well.
picture() {
  ffmpeg -nostdin -v error -y -i "$1" -f rawvideo -pix_fmt rgb24 "$1.rgb" || { echo "unreadable $1"; return; }
  python3 - "$1.rgb" <<'EOF'
import gzip, sys
W, H = 1920, 1080
rgb = open(sys.argv[1], 'rb').read()
def px(x, y):
    i = (int(y) * W + int(x)) * 3
    return rgb[i:i + 3]
bars = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0), (255, 0, 255), (255, 0, 0), (0, 0, 255), (0, 0, 0)]
for k, want in enumerate(bars):
    got = px(k * 240 + 120, 360)
    if any(abs(g - w) > 40 for g, w in zip(got, want)):
        print('bar', k, 'is', tuple(got))
# The source's text: scale 5 at (40, 590) in 1280x720, here 1.5 times that.
font = gzip.open('/usr/share/consolefonts/default8x16.psf.gz').read()
match = total = 0
for i, ch in enumerate('TX-A'):
    glyph = font[4 + ord(ch) * 16:4 + ord(ch) * 16 + 16]
    for gy in range(16):
        for gx in range(8):
            x = (40 + (i * 8 + gx) * 5 + 2.5) * 1.5
            y = (590 + gy * 5 + 2.5) * 1.5
            lit = sum(px(x, y)) > 3 * 128
            match += lit == bool(glyph[gy] & (0x80 >> gx))
            total += 1
if match < total * 0.95:
    print('text TX-A matches', match, 'of', total)
EOF
}

# Host A: one transport at a time until told to move on.
host_a() {
  "$simctl" input set vi.0.name TX-A && "$simctl" input set vi.0.code 1 &&
    "$simctl" input set vi.0.timing 1280x720@30 && "$simctl" input set ai.0.source tone:1000 || return 1
  local t pid
  for t in raw ts; do
    printf '<CONFIGURATION><CHANNEL_1><PARAM NAME="transport_type" TYPE="string">%s</PARAM>%s</CHANNEL_1></CONFIGURATION>\n' \
      "$t" '<PARAM NAME="venc_gop" TYPE="string">15</PARAM>' >/usr/local/etc/param.xml
    "$tx" >"$work/$t.a.out" 2>&1 &
    pid=$!
    for _ in $(polls 1800); do [ -e "$work/$t.next" ] || [ -e "$work/done" ] && break; sleep 0.1; done
    kill -TERM $pid
    wait $pid
    echo $? >"$work/$t.a.rc"
  done
}
host_main

"$kivhost" --bridge "$bridge" --board "$boardb" --hostname rx --addr 10.7.4.3/24 -- \
  "$rxhost" "$work" >"$work/b.out" 2>"$work/b.err" &
bpid=$!
check "host B's pipeline started" wait_for "$work/b.out" '^started' 1 1200
in_host host_a --bridge "$bridge" --board "$boarda" --hostname TX-001122334455 --mac 00:11:22:33:44:55 \
  --addr 10.7.4.2/24 >"$work/a.log" 2>&1 &

for t in raw ts; do
  check "$t: A's source started" wait_for "$work/$t.a.out" '^started' 1 1200
  got=$(KIV_BOARD=$boardb frames_move 1 1200 1 0 0 1920 1080)
  check "$t: B's output shows source 1 with growing frame numbers ($got)" [ $? = 0 ]
  KIV_BOARD=$boardb "$simctl" vo save 1 "$work/$t.png" || fail "$t: output not saved"
  bad=$(picture "$work/$t.png")
  check "$t: A's bars and text on B's output ($bad)" [ -z "$bad" ]
  if [ $t = raw ]; then
    touch "$work/tone"
    check "raw: tone measured" wait_for "$work/b.out" '^recorded' 1 1200
    tones=$(grep '^tone' "$work/b.out" | tr '\n' ' ')
    check "raw: A's 1 kHz tone on B's output ($tones)" awk '
      $1 == "tone" && $2 == 1000 { a = $3 } $1 == "tone" && $2 != 1000 { if ($3 > off) off = $3 }
      END { exit !(a == 1 && off < 0.01) }' <<<"$(grep '^tone' "$work/b.out")"
    touch "$work/cycle"
    check "raw: twenty Stop/Start rounds" wait_for "$work/b.out" '^cycles' 1 3000
    cycles=$(grep '^cycles' "$work/b.out")
    check "raw: no stream after Stop, no handler call after Stop returned ($cycles)" \
      grep -q '^cycles 20 on-after-stop 0 late-calls 0 handlers-fed' <<<"$cycles"
    got=$(KIV_BOARD=$boardb frames_move 1 1200 1 0 0 1920 1080)
    check "raw: the picture comes back after the rounds ($got)" [ $? = 0 ]
  fi
  touch "$work/$t.next"
done
touch "$work/done"
wait $bpid
check "B ends with status 0" [ $? = 0 ]
wait
for t in raw ts; do
  check "$t: A's source ends with status 0" [ "$(cat "$work/$t.a.rc" 2>/dev/null)" = 0 ]
done
check "B ends cleanly without sanitizer reports" bash -c "! grep -q 'Sanitizer' '$work/b.err'"
show_tails 30 a.log raw.a.out ts.a.out b.out b.err
finish
