#!/usr/bin/env python3
"""Checks of what an appliance puts out, for the scenario scripts: its pictures,
its captured streams, its serial line.

  avcheck.py bars PICTURE           the stand-in's test picture (eight bars:
                                    white, yellow, cyan, green, magenta, red,
                                    blue, black) along the middle row of any
                                    picture ffmpeg reads (the first frame of a
                                    stream); prints the measured colours and
                                    exits 1 when a bar is off by more than 48
  avcheck.py text PICTURE           the REC/PLAY line of a saved output
                                    picture: pixels of the top right band that
                                    differ from the same column lower down, as
                                    'count left right' (0 0 0 without text)
  avcheck.py nosignal PICTURE       the no-signal picture (purple with an
                                    orange frame) at points outside its
                                    information block; exits 1 otherwise
  avcheck.py uart LINK OUT          a pty standing in for a UART: links LINK
                                    to its slave (held open, so the line never
                                    hangs up) and appends what the program
                                    writes to OUT, until killed
  avcheck.py pts CAPTURE            the first video frame time stamp of a
                                    headed capture, as the TS carries it (90
                                    kHz, 33 bits)
  avcheck.py marks CAPTURE          byte 33 of each raw video datagram (content
                                    kind 5) of a kivcapture file, in order: one
                                    line 'count value' per run of equal values
  avcheck.py outputs CAPTURE        the muxer outputs a TS capture holds whole
                                    from their first datagram, in order: one
                                    line 'type pts protected' each (type: 1 key
                                    picture, 2 and 3 other pictures, 4
                                    parameter sets, 5 audio; pts as the TS
                                    carries it; protected 1 for an HDCP source)
"""
import os
import pty
import subprocess
import sys
import time
import tty

from streamcheck import datagrams

BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0),
        (255, 0, 255), (255, 0, 0), (0, 0, 255), (0, 0, 0)]


def bars(picture):
    width, height, rgb = rgb_of(picture)
    row = height // 2
    ok = True
    for k, want in enumerate(BARS):
        x = k * width // 8 + width // 16
        got = tuple(rgb[(row * width + x) * 3:(row * width + x) * 3 + 3])
        bad = any(abs(g - w) > 48 for g, w in zip(got, want))
        ok = ok and not bad
        print('bar %d %s%s' % (k, got, ' (want %s)' % (want,) if bad else ''))
    return 0 if ok else 1


def rgb_of(picture):
    probe = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v:0', '-show_entries',
                            'stream=width,height', '-of', 'csv=p=0', picture],
                           capture_output=True, text=True, check=True).stdout.split()[0]
    width, height = (int(v) for v in probe.split(','))
    rgb = subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-i', picture, '-frames:v', '1',
                          '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                         capture_output=True, check=True).stdout
    return width, height, rgb


def text(picture):
    width, height, rgb = rgb_of(picture)
    x0 = width * 1200 // 1920
    ref_row = height * 500 // 1080
    ref = rgb[(ref_row * width + x0) * 3:(ref_row + 1) * width * 3]
    count, left, right = 0, width, -1
    for y in range(height * 250 // 1080):
        row = rgb[(y * width + x0) * 3:(y + 1) * width * 3]
        if row == ref:
            continue
        for i in range(0, len(row), 3):
            if sum(abs(a - b) for a, b in zip(row[i:i + 3], ref[i:i + 3])) > 120:
                count += 1
                left, right = min(left, x0 + i // 3), max(right, x0 + i // 3)
    print(count, left if count else 0, right if count else 0)
    return 0


def nosignal(picture):
    width, height, rgb = rgb_of(picture)
    purple, orange = (0x60, 0x20, 0x80), (0xFF, 0x80, 0x00)
    # Outside the frame, on the frame's left and bottom edges.
    points = [((80, 540), purple), ((1880, 1040), purple), ((170, 540), orange), ((960, 950), orange)]
    ok = True
    for (x, y), want in points:
        x, y = x * width // 1920, y * height // 1080
        got = tuple(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3])
        bad = any(abs(g - w) > 48 for g, w in zip(got, want))
        ok = ok and not bad
        print('(%d,%d) %s%s' % (x, y, got, ' (want %s)' % (want,) if bad else ''))
    return 0 if ok else 1


def uart(link, out):
    master, slave = pty.openpty()
    tty.setraw(slave)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    with open(out, 'ab', buffering=0) as f:
        while True:
            try:
                data = os.read(master, 4096)
            except OSError:
                # The slave is held, so this is a passing state of the line.
                time.sleep(0.05)
                continue
            f.write(data)


def pts(capture):
    for d in datagrams(capture):
        if len(d) >= 36 and d[16] == 5 and d[18:22] != b'\0\0\0\0':
            print(int.from_bytes(d[24:32], 'big') * 9 // 100 % (1 << 33))
            return 0
    print(0)
    return 1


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


def outputs(capture):
    for d in datagrams(capture):
        # TS chunks (variant 1) that begin an output (position 1 or 7).
        if len(d) < 36 or d[16] != 5 or d[35] != 1 or (d[17] & 15) not in (1, 7):
            continue
        pts = int.from_bytes(d[24:32], 'big') * 9 // 100 % (1 << 33)
        print(d[17] >> 4, pts, 1 if d[34] == 0x80 else 0)
    return 0


if __name__ == '__main__':
    if sys.argv[1] == 'bars':
        sys.exit(bars(sys.argv[2]))
    elif sys.argv[1] == 'text':
        sys.exit(text(sys.argv[2]))
    elif sys.argv[1] == 'nosignal':
        sys.exit(nosignal(sys.argv[2]))
    elif sys.argv[1] == 'uart':
        uart(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == 'pts':
        sys.exit(pts(sys.argv[2]))
    elif sys.argv[1] == 'marks':
        sys.exit(marks(sys.argv[2]))
    elif sys.argv[1] == 'outputs':
        sys.exit(outputs(sys.argv[2]))
    sys.exit(2)
