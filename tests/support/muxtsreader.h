// Test helper: a minimal reader of the 188-byte packets the muxer writes, so
// tests can check fields and rebuild PES packets without the TS parser.
#ifndef TESTS_SUPPORT_MUXTSREADER_H
#define TESTS_SUPPORT_MUXTSREADER_H

#include <cstdint>
#include <vector>

struct TsPacketView {
    bool bUnitStart = false;
    uint16_t u16PID = 0;
    uint8_t u8AdaptCtrl = 0; // 1 payload only, 3 adaptation field and payload
    uint8_t u8Counter = 0;
    std::vector<uint8_t> vecAdapt; // the adaptation field without its length byte
    bool bHasAdapt = false;
    std::vector<uint8_t> vecPayload;

    bool HasPCR() const { return vecAdapt.size() >= 7 && (vecAdapt[0] & 0x10); }
    uint64_t PCRBase() const
    {
        return (uint64_t)vecAdapt[1] << 25 | (uint64_t)vecAdapt[2] << 17 | (uint64_t)vecAdapt[3] << 9 |
               (uint64_t)vecAdapt[4] << 1 | vecAdapt[5] >> 7;
    }
    // transport_private_data, empty when absent.
    std::vector<uint8_t> PrivateData() const
    {
        if (vecAdapt.empty() || !(vecAdapt[0] & 0x02))
            return {};
        size_t p = 1 + ((vecAdapt[0] & 0x10) ? 6 : 0);
        size_t n = vecAdapt[p];
        return std::vector<uint8_t>(vecAdapt.begin() + p, vecAdapt.begin() + p + 1 + n);
    }
};

inline bool ReadTsPacket(const uint8_t* p, TsPacketView& o)
{
    if (p[0] != 0x47)
        return false;
    o = TsPacketView();
    o.bUnitStart = p[1] & 0x40;
    o.u16PID = (uint16_t)((p[1] & 0x1F) << 8 | p[2]);
    o.u8AdaptCtrl = (p[3] >> 4) & 3;
    o.u8Counter = p[3] & 0x0F;
    size_t pos = 4;
    if (o.u8AdaptCtrl & 2) {
        o.bHasAdapt = true;
        size_t len = p[4];
        if (len > 183)
            return false;
        o.vecAdapt.assign(p + 5, p + 5 + len);
        pos = 5 + len;
    }
    if (o.u8AdaptCtrl & 1)
        o.vecPayload.assign(p + pos, p + 188);
    return true;
}

inline std::vector<TsPacketView> ReadTsPackets(const uint8_t* p, size_t len)
{
    std::vector<TsPacketView> v;
    for (size_t off = 0; off + 188 <= len; off += 188) {
        TsPacketView t;
        if (ReadTsPacket(p + off, t))
            v.push_back(t);
    }
    return v;
}

inline uint64_t ReadPesTs(const uint8_t* p)
{
    return (uint64_t)((p[0] >> 1) & 7) << 30 | (uint64_t)p[1] << 22 | (uint64_t)(p[2] >> 1) << 15 |
           (uint64_t)p[3] << 7 | (uint64_t)(p[4] >> 1);
}

#endif
