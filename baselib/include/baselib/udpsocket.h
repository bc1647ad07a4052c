// Datagram socket: unicast and multicast send and receive.
#ifndef BASELIB_UDPSOCKET_H
#define BASELIB_UDPSOCKET_H

#include "baselib/socket.h"

class CUDPDemuxer;

class CUDPSocket : public CSocket
{
public:
    // Flags as CSocket; with kWantsDemuxer the socket gets a demultiplexer.
    CUDPSocket(CTask* i_pTask, UInt32 i_u32Flags);
    ~CUDPSocket() override;

    OS_Error Open();

    OS_Error SetMulticastLoop(UInt8 i_u8On);
    // Also becomes the interface JoinMulticast uses.
    OS_Error SetMulticastInterface(UInt32 i_u32Addr);
    OS_Error SetMulticastTTL(UInt8 i_u8TTL);
    // On the interface set above, any interface while none is set.
    OS_Error JoinMulticast(UInt32 i_u32Group);
    OS_Error LeaveMulticast(UInt32 i_u32Group);

    // One datagram; EAGAIN when none waits on a non-blocking socket.
    OS_Error RecvFrom(UInt32* o_pu32RemoteAddr, UInt16* o_pu16RemotePort, void* o_pBuffer, UInt32 i_u32Size,
                      UInt32* o_pu32Len);
    OS_Error SendTo(UInt32 i_u32Addr, UInt16 i_u16Port, const void* i_pBuffer, UInt32 i_u32Len);

    CUDPDemuxer* GetDemuxer() const { return m_pDemuxer; }

private:
    OS_Error ChangeMembership(int i_s32Option, UInt32 i_u32Group);

    CUDPDemuxer* m_pDemuxer;
    sockaddr_in m_stMsgAddr; // source of the last datagram
};

#endif
