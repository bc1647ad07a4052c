#!/usr/bin/env python3
"""Writes the 128-byte EDID of a 1080p60 sink (one detailed timing, 148.5 MHz,
1920x1080, name "KIV TV") for "simctl hdmi plug 0 FILE"; with 720p60, of a
sink whose one timing is 1280x720 at 60 Hz (74.25 MHz).

  sinkedid.py FILE [720p60]
  sinkedid.py -h | --help     (this text)
"""
import struct
import sys


# Detailed timings: pixel clock in 10 kHz, active and blanking pixels and
# lines, sync offset and width (pixels, then lines).
TIMINGS = {
    '1080p60': (14850, 1920, 280, 1080, 45, 88, 44, 4, 5),
    '720p60': (7425, 1280, 370, 720, 30, 110, 40, 5, 5),
}


def edid(timing='1080p60'):
    b = bytearray(128)
    b[0:8] = b'\x00\xff\xff\xff\xff\xff\xff\x00'
    a, c, d = (ord(x) - 64 for x in 'KIV')
    b[8], b[9] = (a << 2) | (c >> 3), ((c & 7) << 5) | d
    b[10:12] = b'\x34\x12'
    b[16], b[17], b[18], b[19] = 10, 30, 1, 3      # week, year, E-EDID 1.3
    b[20], b[21], b[22], b[23], b[24] = 0x80, 52, 29, 120, 0x0A
    for i in range(8):                             # no standard timings
        b[38 + 2 * i] = b[39 + 2 * i] = 1
    clock, ha, hb, va, vb, hso, hsw, vso, vsw = TIMINGS[timing]
    b[54:72] = struct.pack('<H', clock) + bytes([
        ha & 0xFF, hb & 0xFF, ((ha >> 8) << 4) | (hb >> 8), va & 0xFF, vb & 0xFF, ((va >> 8) << 4) | (vb >> 8),
        hso, hsw, (vso << 4) | vsw, 0, 0x09, 0x25, 0x21, 0, 0, 0x1E])
    b[72:90] = b'\x00\x00\x00\xfc\x00' + b'KIV TV\n'.ljust(13, b' ')
    for slot in (2, 3):
        b[54 + 18 * slot + 3] = 0x10               # dummy descriptors
    b[127] = (256 - sum(b[:127]) % 256) % 256
    return bytes(b)


if __name__ == '__main__':
    if sys.argv[1:2] in (['-h'], ['--help']):
        print(__doc__.strip())
        sys.exit(0)
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] not in TIMINGS):
        sys.exit(__doc__)
    with open(sys.argv[1], 'wb') as f:
        f.write(edid(*sys.argv[2:]))
