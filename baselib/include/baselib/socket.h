// IPv4 socket as an event context: the owning task arms it with
// RequestEvent(1) and receives event 0x10 when data waits, then reads until
// EAGAIN. Addresses and ports are host order at this interface. Results are
// 0 or the errno value of the failed call.
#ifndef BASELIB_SOCKET_H
#define BASELIB_SOCKET_H

#include <netinet/in.h>
#include <sys/uio.h>

#include "baselib/eventcontext.h"
#include "baselib/ostypes.h"
#include "baselib/plstring.h"

class CTask;
class CEventThread;

class CSocket : public CEventContext
{
public:
    // State bits (the constructor's flags are the initial state).
    enum {
        kNonBlocking = 0x1, // made non-blocking at Open
        kBound = 0x4,
        kConnected = 0x8,
        kWantsDemuxer = 0x100, // datagram sockets: with demultiplexer table
    };

    CSocket(CTask* i_pTask, UInt32 i_u32Flags);
    ~CSocket() override;

    // Fatal when a descriptor is already open.
    OS_Error Open(SInt32 i_s32SocketType);
    // On failure the local address stays 0 and the socket unbound.
    OS_Error Bind(UInt32 i_u32Addr, UInt16 i_u16Port);
    // Connected sockets only (107 otherwise, and once the peer has closed).
    OS_Error Read(void* o_pBuffer, UInt32 i_u32Size, UInt32* o_pu32Len);
    OS_Error WriteV(const iovec* i_pVec, UInt32 i_u32Count, UInt32* o_pu32Len);
    OS_Error Send(const char* i_pData, UInt32 i_u32Len, UInt32* o_pu32Len);

    void SetSocketBufSize(UInt32 i_u32Size);
    OS_Error SetSocketRcvBufSize(UInt32 i_u32Size);
    void KeepAlive();
    void NoDelay();
    void ReuseAddr();

    // Texts of the local address (from the address table), its DNS name
    // and the local port; cached on first use.
    CPLString* GetLocalAddrStr();
    CPLString* GetLocalDNSStr();
    CPLString* GetLocalPortStr();

    UInt32 GetLocalAddr() const { return ntohl(m_stLocalAddr.sin_addr.s_addr); }
    UInt16 GetLocalPort() const { return ntohs(m_stLocalAddr.sin_port); }
    UInt32 GetState() const { return m_u32State; }
    Bool IsBound() const { return (m_u32State & kBound) ? TRUE : FALSE; }
    Bool IsConnected() const { return (m_u32State & kConnected) ? TRUE : FALSE; }

    // The program's one event thread, set at start-up before any socket.
    static CEventThread* s_pEventThread;

protected:
    // errno of a failed transfer; the connection ends unless it would block.
    OS_Error TransferFailed();
    void SetIntOption(int i_s32Level, int i_s32Option, int i_s32Value);

    UInt32 m_u32State;
    sockaddr_in m_stLocalAddr; // network order inside
    CPLString* m_pLocalAddrStrPtr;
    CPLString* m_pLocalDNSStrPtr;
    char m_szPortStr[8];
    CPLString m_objPortStr;
};

#endif
