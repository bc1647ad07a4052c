/*
 * Adds datagram traffic and multicast options to CSocket. Callers pass addresses and ports in host
 * order, and the conversion happens at each system call. Sending, receiving, TTL and membership
 * failures come back as errno, while a failure to set the loop or interface option asserts. Choose
 * the interface before joining a group, since membership calls read it from the stored local
 * address.
 */
#include "baselib/udpsocket.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>

#include "baselib/fatalcheck.h"

#include "udpdemuxer.h"

CUDPSocket::CUDPSocket(CTask* i_pTask, UInt32 i_u32Flags) : CSocket(i_pTask, i_u32Flags), m_pDemuxer(nullptr)
{
    if (i_u32Flags & kWantsDemuxer)
        m_pDemuxer = new CUDPDemuxer;
    std::memset(&m_stMsgAddr, 0, sizeof(m_stMsgAddr));
}

CUDPSocket::~CUDPSocket()
{
    // The watch ends first, while the demuxer and the other members still exist.
    EndWatchOnDelete();
    delete m_pDemuxer;
}

OS_Error CUDPSocket::Open()
{
    return CSocket::Open(SOCK_DGRAM);
}

OS_Error CUDPSocket::SetMulticastLoop(UInt8 i_u8On)
{
    int s32Ret = setsockopt(m_s32FileDesc, IPPROTO_IP, IP_MULTICAST_LOOP, &i_u8On, sizeof(i_u8On));
    KIV_ASSERT(s32Ret == 0);
    return OS_NoErr;
}

OS_Error CUDPSocket::SetMulticastInterface(UInt32 i_u32Addr)
{
    // Kept in the member as well as passed to the kernel: ChangeMembership names its interface
    // from there.
    m_stLocalAddr.sin_addr.s_addr = htonl(i_u32Addr);
    in_addr stAddr = m_stLocalAddr.sin_addr;
    int s32Ret = setsockopt(m_s32FileDesc, IPPROTO_IP, IP_MULTICAST_IF, &stAddr, sizeof(stAddr));
    KIV_ASSERT(s32Ret == 0);
    return OS_NoErr;
}

OS_Error CUDPSocket::SetMulticastTTL(UInt8 i_u8TTL)
{
    if (setsockopt(m_s32FileDesc, IPPROTO_IP, IP_MULTICAST_TTL, &i_u8TTL, sizeof(i_u8TTL)) != 0)
        return errno;
    return OS_NoErr;
}

// Joining and leaving share this so that both name the interface alike; a change of the local
// address in between can make the leave miss its membership.
OS_Error CUDPSocket::ChangeMembership(int i_s32Option, UInt32 i_u32Group)
{
    ip_mreq stReq;
    stReq.imr_multiaddr.s_addr = htonl(i_u32Group);
    stReq.imr_interface = m_stLocalAddr.sin_addr;
    if (setsockopt(m_s32FileDesc, IPPROTO_IP, i_s32Option, &stReq, sizeof(stReq)) != 0)
        return errno;
    return OS_NoErr;
}

OS_Error CUDPSocket::JoinMulticast(UInt32 i_u32Group)
{
    return ChangeMembership(IP_ADD_MEMBERSHIP, i_u32Group);
}

OS_Error CUDPSocket::LeaveMulticast(UInt32 i_u32Group)
{
    return ChangeMembership(IP_DROP_MEMBERSHIP, i_u32Group);
}

OS_Error CUDPSocket::RecvFrom(UInt32* o_pu32RemoteAddr, UInt16* o_pu16RemotePort, void* o_pBuffer, UInt32 i_u32Size,
                              UInt32* o_pu32Len)
{
    KIV_ASSERT(o_pu32RemoteAddr != nullptr && o_pu16RemotePort != nullptr && o_pu32Len != nullptr);
    KIV_ASSERT(o_pBuffer != nullptr);
    // recvfrom reads this as the room available and overwrites it, so it is set anew for each
    // call.
    socklen_t len = sizeof(m_stMsgAddr);
    ssize_t n = recvfrom(m_s32FileDesc, o_pBuffer, i_u32Size, 0, reinterpret_cast<sockaddr*>(&m_stMsgAddr), &len);
    // Only a negative result is an error: 0 is an empty datagram, not an end of stream. The
    // outputs stay untouched on failure. A datagram longer than i_u32Size is cut to fit and its
    // rest is lost.
    if (n < 0)
        return errno;
    *o_pu32RemoteAddr = ntohl(m_stMsgAddr.sin_addr.s_addr);
    *o_pu16RemotePort = ntohs(m_stMsgAddr.sin_port);
    *o_pu32Len = static_cast<UInt32>(n);
    return OS_NoErr;
}

OS_Error CUDPSocket::SendTo(UInt32 i_u32Addr, UInt16 i_u16Port, const void* i_pBuffer, UInt32 i_u32Len)
{
    KIV_ASSERT(i_pBuffer != nullptr);
    sockaddr_in stTo;
    std::memset(&stTo, 0, sizeof(stTo));
    stTo.sin_family = AF_INET;
    stTo.sin_port = htons(i_u16Port);
    stTo.sin_addr.s_addr = htonl(i_u32Addr);
    // A datagram is sent whole or not at all, so there is no partial count to handle.
    if (sendto(m_s32FileDesc, i_pBuffer, i_u32Len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo)) < 0)
        return errno;
    return OS_NoErr;
}
