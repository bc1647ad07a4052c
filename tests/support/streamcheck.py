#!/usr/bin/env python3
"""Reads the captures of the scenario scripts (kivcapture files and what they
hold): transport streams, tones, MJPEG pictures, raw datagram layouts.

  streamcheck.py ts CAPTURE OUT.ts  whole deliveries of the TS capture (a
                                    length-prefixed kivcapture file) from the
                                    first key picture on, headers removed
  streamcheck.py tones PCM F1 F2 ...
                                    Goertzel power of each frequency in the
                                    left channel of s16le stereo 48 kHz PCM
                                    (the first second), relative to the
                                    strongest; one line each
  streamcheck.py jpeg CAPTURE OUT   MJPEG pieces joined into whole pictures
                                    from the first first-piece on
  streamcheck.py raw CAPTURE        'count size kind variant width height'
                                    per distinct datagram layout
"""
import math
import struct
import sys


def datagrams(path):
    with open(path, 'rb') as f:
        data = f.read()
    pos = 0
    while pos + 4 <= len(data):
        (n,) = struct.unpack('>I', data[pos:pos + 4])
        yield data[pos + 4:pos + 4 + n]
        pos += 4 + n


def ts(capture, out):
    grams = list(datagrams(capture))
    # A delivery ends with position code 7 or 4; start at a key picture
    # (frame type 1) that begins one, end with the last complete delivery.
    start = next(i for i, d in enumerate(grams) if d[17] >> 4 == 1 and (d[17] & 15) in (1, 7))
    end = max(i for i, d in enumerate(grams) if (d[17] & 15) in (4, 7))
    with open(out, 'wb') as f:
        for d in grams[start:end + 1]:
            f.write(d[36:])


def goertzel(samples, freq, rate=48000):
    coeff = 2 * math.cos(2 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + coeff * s1 - s2, s1
    return s1 * s1 + s2 * s2 - coeff * s1 * s2


def tones(pcm, freqs):
    with open(pcm, 'rb') as f:
        data = f.read()
    count = min(len(data) // 4, 48000)
    left = struct.unpack('<%dh' % (2 * count), data[:4 * count])[0::2]
    powers = [goertzel(left, float(fq)) for fq in freqs]
    top = max(powers) or 1.0
    for fq, p in zip(freqs, powers):
        print('%s %.3e' % (fq, p / top))


def jpeg(capture, out):
    pictures, cur = [], None
    for d in datagrams(capture):
        pos = d[17] & 15
        if pos in (1, 7):
            cur = bytearray()
        if cur is None:
            continue
        cur += d[32:]
        if pos in (4, 7):
            pictures.append(bytes(cur))
            cur = None
    with open(out, 'wb') as f:
        for p in pictures:
            f.write(p)
    print(len(pictures))


def raw(capture):
    kinds = {}
    for d in datagrams(capture):
        key = (len(d) if d[16] == 4 else 0, d[16], d[35], d[18] << 8 | d[19], d[20] << 8 | d[21])
        kinds[key] = kinds.get(key, 0) + 1
    for key, n in sorted(kinds.items()):
        print(n, *key)


if __name__ == '__main__':
    cmd = sys.argv[1]
    if cmd == 'ts':
        ts(sys.argv[2], sys.argv[3])
    elif cmd == 'tones':
        tones(sys.argv[2], sys.argv[3:])
    elif cmd == 'jpeg':
        jpeg(sys.argv[2], sys.argv[3])
    elif cmd == 'raw':
        raw(sys.argv[2])
