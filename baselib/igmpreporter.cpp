#include "baselib/igmpreporter.h"

#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/socketutils.h"

namespace {

// Report datagram, 28 bytes, network byte order, no IP options:
//   0  0x45          version 4, header of 5 words
//   1  0x00          type of service
//   2  00 1c         total length 28
//   4  random(16)    identification
//   6  00 00         flags, fragment offset
//   8  0x01          time to live
//   9  0x02          protocol IGMP
//  10  checksum      Internet checksum of bytes 0-19
//  12  source        local interface address
//  16  destination   group address
//  20  0x16          IGMPv2 membership report
//  21  0x00          maximum response time
//  22  checksum      Internet checksum of bytes 20-27
//  24  group         group address
enum {
    kIPHeaderLen = 20,
    kIGMPLen = 8,
    kReportLen = kIPHeaderLen + kIGMPLen,
    kIGMPv2Report = 0x16,
};

// RFC 1071: ones' complement of the ones' complement sum of 16-bit words.
UInt16 InternetChecksum(const UInt8* i_pData, UInt32 i_u32Len)
{
    UInt32 u32Sum = 0;
    for (UInt32 i = 0; i + 1 < i_u32Len; i += 2)
        u32Sum += (static_cast<UInt32>(i_pData[i]) << 8) | i_pData[i + 1];
    if (i_u32Len & 1)
        u32Sum += static_cast<UInt32>(i_pData[i_u32Len - 1]) << 8;
    while (u32Sum >> 16)
        u32Sum = (u32Sum & 0xFFFF) + (u32Sum >> 16);
    return static_cast<UInt16>(~u32Sum);
}

void PutU16(UInt8* o_p, UInt16 i_u16)
{
    o_p[0] = static_cast<UInt8>(i_u16 >> 8);
    o_p[1] = static_cast<UInt8>(i_u16);
}

void PutU32(UInt8* o_p, UInt32 i_u32)
{
    PutU16(o_p, static_cast<UInt16>(i_u32 >> 16));
    PutU16(o_p + 2, static_cast<UInt16>(i_u32));
}

} // namespace

CIGMPReporter::CIGMPReporter() : m_s32Socket(-1)
{
    std::memset(m_aPacket, 0, sizeof(m_aPacket));
}

CIGMPReporter::~CIGMPReporter()
{
    Close();
}

void CIGMPReporter::Init(UInt32 i_u32LocalAddr, UInt32 i_u32GroupAddr)
{
    Close();
    if (!CSocketUtils::IsMulticastAddr(i_u32GroupAddr))
        return;
    // Protocol 255: we supply the whole IP header ourselves.
    m_s32Socket = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (m_s32Socket < 0) {
        m_s32Socket = -1;
        return;
    }
    std::memset(m_aPacket, 0, sizeof(m_aPacket));
    UInt8* pIP = m_aPacket;
    UInt8* pIGMP = m_aPacket + kIPHeaderLen;

    pIGMP[0] = kIGMPv2Report;
    pIGMP[1] = 0;
    PutU32(pIGMP + 4, i_u32GroupAddr);
    PutU16(pIGMP + 2, InternetChecksum(pIGMP, kIGMPLen));

    pIP[0] = 0x45;
    pIP[1] = 0;
    PutU16(pIP + 2, kReportLen);
    PutU16(pIP + 4, static_cast<UInt16>(random() & 0xFFFF));
    PutU16(pIP + 6, 0);
    pIP[8] = 1;
    pIP[9] = IPPROTO_IGMP;
    PutU32(pIP + 12, i_u32LocalAddr);
    PutU32(pIP + 16, i_u32GroupAddr);
    PutU16(pIP + 10, InternetChecksum(pIP, kIPHeaderLen));
}

void CIGMPReporter::Init(const char* i_pszLocalAddr, const char* i_pszGroupAddr)
{
    Close();
    Init(CSocketUtils::ConvertStringToAddr(i_pszLocalAddr), CSocketUtils::ConvertStringToAddr(i_pszGroupAddr));
}

void CIGMPReporter::Send()
{
    if (m_s32Socket < 0)
        return;
    sockaddr_in stTo;
    std::memset(&stTo, 0, sizeof(stTo));
    stTo.sin_family = AF_INET;
    std::memcpy(&stTo.sin_addr.s_addr, m_aPacket + 16, 4); // destination, already network order
    (void)sendto(m_s32Socket, m_aPacket, kReportLen, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo));
}

void CIGMPReporter::Close()
{
    if (m_s32Socket >= 0) {
        close(m_s32Socket);
        m_s32Socket = -1;
    }
}

SInt64 GetIGMPIntervalMs()
{
    const char* pszValue = getenv("KIV_IGMP_INTERVAL");
    if (pszValue == nullptr)
        return 60000;
    long lValue = strtol(pszValue, nullptr, 10);
    if (lValue == 0)
        return 0;
    if (lValue < 30)
        return 60000;
    // Shortened by a random 0..9 s so that many owners started together do
    // not report in step. Computed wide so that an out-of-range value can
    // never wrap to a negative interval.
    return (static_cast<SInt64>(lValue) - random() % 10) * 1000;
}
