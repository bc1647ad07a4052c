#!/usr/bin/env python3
# Checks host A's captures of the reception test: IGMP.PCAP must hold
# IGMPv2 membership reports (type 0x16) from 10.9.8.2 for 239.1.1.1 and
# 224.19.68.85, at least five each (one per silent second), every one with
# valid IP and IGMP checksums; REQ.PCAP must hold the one special I-frame
# request of B for switch sequence 7 and MAC 0011AABB2233, to 226.2.0.0
# port 4321.
#   usage: reception_pcap.py IGMP.PCAP REQ.PCAP
import socket
import struct
import sys


def packets(path):
    with open(path, 'rb') as f:
        data = f.read()
    magic = struct.unpack('<I', data[:4])[0]
    endian = '<' if magic in (0xa1b2c3d4, 0xa1b23c4d) else '>'
    link = struct.unpack(endian + 'I', data[20:24])[0]
    pos = 24
    while pos + 16 <= len(data):
        incl = struct.unpack(endian + 'I', data[pos + 8:pos + 12])[0]
        frame = data[pos + 16:pos + 16 + incl]
        pos += 16 + incl
        if link == 1 and frame[12:14] == b'\x08\x00':
            yield frame[14:]
        elif link == 113 and frame[14:16] == b'\x08\x00':
            yield frame[16:]


def checksum(data):
    if len(data) % 2:
        data += b'\0'
    total = sum(struct.unpack('!%dH' % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xffff) + (total >> 16)
    return total == 0xffff


def main():
    errors = []
    reports = {}
    for ip in packets(sys.argv[1]):
        ihl = (ip[0] & 0x0f) * 4
        if ip[9] != 2:
            continue
        src = socket.inet_ntoa(ip[12:16])
        msg = ip[ihl:struct.unpack('!H', ip[2:4])[0]]
        if src != '10.9.8.2' or msg[0] != 0x16:
            continue
        group = socket.inet_ntoa(msg[4:8])
        if not checksum(ip[:ihl]) or not checksum(msg[:8]):
            errors.append('bad checksum in report for %s' % group)
        if socket.inet_ntoa(ip[16:20]) != group:
            errors.append('report for %s sent to %s' % (group, socket.inet_ntoa(ip[16:20])))
        reports[group] = reports.get(group, 0) + 1
    for group in ('239.1.1.1', '224.19.68.85'):
        if reports.get(group, 0) < 5:
            errors.append('%d v2 reports for %s' % (reports.get(group, 0), group))

    want = bytes.fromhex('000000300000100000000000000000010000000000000000'
                         '000000000000000700000010') + b'0011AABB2233'
    sent = []
    for ip in packets(sys.argv[2]):
        ihl = (ip[0] & 0x0f) * 4
        if ip[9] == 17 and socket.inet_ntoa(ip[16:20]) == '226.2.0.0' and ip[ihl + 2:ihl + 4] == b'\x10\xe1':
            sent.append(ip[ihl + 8:struct.unpack('!H', ip[2:4])[0]])
    if sent != [want]:
        errors.append('requests captured: %r' % sent)
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
