// Reading what a TS stream sender sent: datagrams grouped into the muxer's
// deliveries by their position codes, the transport stream without headers,
// and PES packets rebuilt per PID.
#ifndef TESTS_SUPPORT_TSTESTUTIL_H
#define TESTS_SUPPORT_TSTESTUTIL_H

#include <map>
#include <vector>

#include "muxtsreader.h"
#include "udptap.h"

typedef std::vector<CUdpTap::T_Datagram> TDatagrams;

// Datagrams of one delivery: from a code 7 or 1 to a code 7 or 4.
inline std::vector<TDatagrams> Deliveries(const TDatagrams& i_vecAll)
{
    std::vector<TDatagrams> vecOut;
    TDatagrams vecCur;
    for (const CUdpTap::T_Datagram& d : i_vecAll) {
        vecCur.push_back(d);
        UInt8 u8Pos = d.vecPayload[17] & 0x0F;
        if (u8Pos == 7 || u8Pos == 4) {
            vecOut.push_back(vecCur);
            vecCur.clear();
        }
    }
    if (!vecCur.empty())
        vecOut.push_back(vecCur);
    return vecOut;
}

inline std::vector<UInt8> StripHeaders(const TDatagrams& i_vecAll)
{
    std::vector<UInt8> vecTs;
    for (const CUdpTap::T_Datagram& d : i_vecAll)
        vecTs.insert(vecTs.end(), d.vecPayload.begin() + 36, d.vecPayload.end());
    return vecTs;
}

// Whole PES packets of one PID, in stream order.
inline std::vector<std::vector<UInt8>> PesOfPid(const std::vector<UInt8>& i_vecTs, UInt16 i_u16PID)
{
    std::vector<std::vector<UInt8>> vecOut;
    for (const TsPacketView& t : ReadTsPackets(i_vecTs.data(), i_vecTs.size())) {
        if (t.u16PID != i_u16PID)
            continue;
        if (t.bUnitStart)
            vecOut.emplace_back();
        if (!vecOut.empty())
            vecOut.back().insert(vecOut.back().end(), t.vecPayload.begin(), t.vecPayload.end());
    }
    return vecOut;
}

// Elementary stream bytes of a PES (after its header).
inline std::vector<UInt8> PesPayload(const std::vector<UInt8>& i_vecPes)
{
    size_t nHead = 9u + i_vecPes[8];
    return std::vector<UInt8>(i_vecPes.begin() + nHead, i_vecPes.end());
}

inline bool StartsWithPid(const TDatagrams& i_vecDelivery, UInt16 i_u16PID)
{
    const std::vector<UInt8>& d = i_vecDelivery.front().vecPayload;
    return d.size() >= 36 + 188 && d[36] == 0x47 && ((d[37] & 0x1F) << 8 | d[38]) == i_u16PID;
}

#endif
