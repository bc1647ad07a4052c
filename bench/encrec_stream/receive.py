#!/usr/bin/env python3
"""receive.py GROUP PORT SECONDS MARK headed|plain: joins GROUP, receives PORT.

Touches MARK.receiving at the first datagram and MARK.received after SECONDS
more. Prints the rate received and, for "headed" datagrams (the encoders'
36-byte frame header before the TS; video, first chunk of a frame), the
latency from the frame's time stamp (bytes 24-31, microseconds of the wall
clock) to the arrival: median and 99th percentile in ms and in 60 fps frame
times. The header's offsets are a copy of the product's definition,
common/include/common/frameinfoheader.h.
"""
import socket
import struct
import sys
import time

group, port, seconds, mark = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
headed = sys.argv[5] == 'headed'
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
s.bind((group, port))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
             socket.inet_aton(group) + struct.pack('=I', socket.INADDR_ANY))
s.settimeout(60)
s.recv(2048)
open(mark + '.receiving', 'w').close()
end = time.time() + seconds
count = size = 0
lat = []
while True:
    d = s.recv(2048)
    now = time.time()
    if now >= end:
        break
    count += 1
    size += len(d)
    if headed and len(d) >= 36 and d[16] == 5 and d[18:22] != b'\0\0\0\0' and (d[17] & 15) in (1, 7):
        lat.append(now * 1e6 - int.from_bytes(d[24:32], 'big'))
open(mark + '.received', 'w').close()
line = '%.1f Mbit/s, %d datagrams/s' % (size * 8 / seconds / 1e6, count / seconds)
if lat:
    lat.sort()
    med, p99 = lat[len(lat) // 2] / 1000, lat[min(len(lat) - 1, len(lat) * 99 // 100)] / 1000
    line += ', %d frames; latency median %.1f ms (%.2f frames), p99 %.1f ms (%.2f frames)' % (
        len(lat), med, med / (1000 / 60), p99, p99 / (1000 / 60))
print(line)
