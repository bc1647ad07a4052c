// Test helper: builds transport packets, PSI sections and PES headers byte by
// byte, so parser tests can state exactly what is on the wire.
#ifndef TESTS_SUPPORT_PARSETSBUILD_H
#define TESTS_SUPPORT_PARSETSBUILD_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tscrc32.h"

typedef std::vector<uint8_t> Bytes;

// One 188-byte packet: header, optional adaptation field (given without its
// length byte; "has" selects it even when empty), payload, then 0xFF.
inline Bytes TsPacket(uint16_t pid, bool pusi, const Bytes& payload, bool hasAdapt = false,
                      const Bytes& adapt = Bytes(), uint8_t cc = 0)
{
    Bytes p;
    p.push_back(0x47);
    p.push_back(uint8_t((pusi ? 0x40 : 0) | ((pid >> 8) & 0x1F)));
    p.push_back(uint8_t(pid & 0xFF));
    uint8_t afc = uint8_t((hasAdapt ? 2 : 0) | (payload.empty() && hasAdapt ? 0 : 1));
    p.push_back(uint8_t((afc << 4) | (cc & 0xF)));
    if (hasAdapt) {
        p.push_back(uint8_t(adapt.size()));
        p.insert(p.end(), adapt.begin(), adapt.end());
    }
    p.insert(p.end(), payload.begin(), payload.end());
    p.resize(188, 0xFF);
    return p;
}

inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// A long-form section: header, body and CRC_32. sectionLength overrides the
// length field (0: the real one).
inline Bytes Section(uint8_t tableId, uint16_t ext, const Bytes& body, uint8_t version = 0, uint16_t sectionLength = 0)
{
    Bytes s;
    s.push_back(tableId);
    uint16_t len = sectionLength ? sectionLength : uint16_t(5 + body.size() + 4);
    Put16(s, 0xB000 | len);
    Put16(s, ext);
    s.push_back(uint8_t(0xC1 | (version << 1)));
    s.push_back(0);
    s.push_back(0);
    s.insert(s.end(), body.begin(), body.end());
    uint32_t crc = TSCalcCRC32(s.data(), uint32_t(s.size()));
    for (int i = 3; i >= 0; --i)
        s.push_back(uint8_t(crc >> (8 * i)));
    return s;
}

struct Program {
    uint16_t number;
    uint16_t pid;
};

inline Bytes Pat(const std::vector<Program>& programs, uint16_t tsid = 1)
{
    Bytes body;
    for (const Program& p : programs) {
        Put16(body, p.number);
        Put16(body, 0xE000 | p.pid);
    }
    return Section(0x00, tsid, body);
}

struct EsDef {
    uint8_t type;
    uint16_t pid;
    Bytes descriptors;
};

inline Bytes Pmt(uint16_t program, uint16_t pcrPid, const Bytes& programInfo, const std::vector<EsDef>& streams)
{
    Bytes body;
    Put16(body, 0xE000 | pcrPid);
    Put16(body, 0xF000 | programInfo.size());
    body.insert(body.end(), programInfo.begin(), programInfo.end());
    for (const EsDef& es : streams) {
        body.push_back(es.type);
        Put16(body, 0xE000 | es.pid);
        Put16(body, 0xF000 | es.descriptors.size());
        body.insert(body.end(), es.descriptors.begin(), es.descriptors.end());
    }
    return Section(0x02, program, body);
}

// A section cut into packets of one PID: pointer_field 0 in the first.
inline std::vector<Bytes> PsiPackets(uint16_t pid, const Bytes& section)
{
    std::vector<Bytes> packets;
    Bytes first;
    first.push_back(0);
    size_t pos = 0;
    size_t take = std::min<size_t>(183, section.size());
    first.insert(first.end(), section.begin(), section.begin() + take);
    packets.push_back(TsPacket(pid, true, first, false, Bytes(), 0));
    pos = take;
    uint8_t cc = 1;
    while (pos < section.size()) {
        take = std::min<size_t>(184, section.size() - pos);
        packets.push_back(
            TsPacket(pid, false, Bytes(section.begin() + pos, section.begin() + pos + take), false, Bytes(), cc++));
        pos += take;
    }
    return packets;
}

// 5-byte PTS or DTS field with the given 4-bit prefix.
inline void PutTimeStamp(Bytes& b, uint8_t prefix, uint64_t ts)
{
    b.push_back(uint8_t((prefix << 4) | (((ts >> 30) & 7) << 1) | 1));
    Put16(b, uint32_t((((ts >> 15) & 0x7FFF) << 1) | 1));
    Put16(b, uint32_t(((ts & 0x7FFF) << 1) | 1));
}

// PES header with PTS (and DTS when it differs) and extra optional bytes;
// flags2 extra bits and the bytes they announce come from the caller.
inline Bytes PesHeader(uint8_t streamId, uint64_t pts, uint64_t dts, uint8_t extraFlags2 = 0,
                       const Bytes& extra = Bytes(), uint16_t pesLength = 0, uint8_t stuffing = 0)
{
    Bytes h = {0x00, 0x00, 0x01, streamId};
    Put16(h, pesLength);
    h.push_back(0x84); // '10', data_alignment_indicator
    bool withDts = dts != pts;
    h.push_back(uint8_t((withDts ? 0xC0 : 0x80) | extraFlags2));
    Bytes opt;
    PutTimeStamp(opt, withDts ? 3 : 2, pts);
    if (withDts)
        PutTimeStamp(opt, 1, dts);
    opt.insert(opt.end(), extra.begin(), extra.end());
    opt.insert(opt.end(), stuffing, 0xFF);
    h.push_back(uint8_t(opt.size()));
    h.insert(h.end(), opt.begin(), opt.end());
    return h;
}

inline Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

#endif
