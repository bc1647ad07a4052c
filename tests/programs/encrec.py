#!/usr/bin/env python3
"""Checks of the encoder-recorder's end-to-end tests.

  encrec.py bars PICTURE            the stand-in's test picture (eight bars:
                                    white, yellow, cyan, green, magenta, red,
                                    blue, black) along the middle row of any
                                    picture ffmpeg reads (the first frame of a
                                    stream); prints the measured colours and
                                    exits 1 when a bar is off by more than 48
  encrec.py marks CAPTURE           byte 33 of each raw video datagram (content
                                    kind 5) of a kivcapture file, in order: one
                                    line 'count value' per run of equal values
"""
import subprocess
import sys

from streamtx import datagrams

BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0),
        (255, 0, 255), (255, 0, 0), (0, 0, 255), (0, 0, 0)]


def bars(picture):
    probe = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v:0', '-show_entries',
                            'stream=width,height', '-of', 'csv=p=0', picture],
                           capture_output=True, text=True, check=True).stdout.split()[0]
    width, height = (int(v) for v in probe.split(','))
    rgb = subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-i', picture, '-frames:v', '1',
                          '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                         capture_output=True, check=True).stdout
    row = height // 2
    ok = True
    for k, want in enumerate(BARS):
        x = k * width // 8 + width // 16
        got = tuple(rgb[(row * width + x) * 3:(row * width + x) * 3 + 3])
        bad = any(abs(g - w) > 48 for g, w in zip(got, want))
        ok = ok and not bad
        print('bar %d %s%s' % (k, got, ' (want %s)' % (want,) if bad else ''))
    return 0 if ok else 1


def marks(capture):
    runs = []
    for d in datagrams(capture):
        if len(d) < 36 or d[16] != 5:
            continue
        if runs and runs[-1][1] == d[33]:
            runs[-1][0] += 1
        else:
            runs.append([1, d[33]])
    for n, v in runs:
        print(n, v)
    return 0


if __name__ == '__main__':
    if sys.argv[1] == 'bars':
        sys.exit(bars(sys.argv[2]))
    elif sys.argv[1] == 'marks':
        sys.exit(marks(sys.argv[2]))
    sys.exit(2)
