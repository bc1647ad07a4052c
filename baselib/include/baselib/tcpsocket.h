// Stream socket: a connection made with Connect or handed over from an
// accepted descriptor (Set, SnarfSocket).
#ifndef BASELIB_TCPSOCKET_H
#define BASELIB_TCPSOCKET_H

#include "baselib/socket.h"

class CTCPSocket : public CSocket
{
public:
    CTCPSocket(CTask* i_pTask, UInt32 i_u32Flags);
    ~CTCPSocket() override;

    OS_Error Open();
    // Counts as connected whatever the result (a non-blocking connect under
    // way returns EINPROGRESS); on failure the remote address is reset.
    OS_Error Connect(UInt32 i_u32Addr, UInt16 i_u16Port);
    // Takes a connected descriptor (bound and connected); -1 clears the
    // state.
    void Set(SInt32 i_s32FileDesc, const sockaddr_in* i_pRemoteAddr);
    // Takes over the other socket's descriptor and event registration, so
    // its events now reach this socket's task. This socket must have none.
    void SnarfSocket(CTCPSocket& io_objOther);

    CPLString* GetRemoteAddrStr();
    UInt32 GetRemoteAddr() const { return ntohl(m_stRemoteAddr.sin_addr.s_addr); }
    UInt16 GetRemotePort() const { return ntohs(m_stRemoteAddr.sin_port); }

private:
    sockaddr_in m_stRemoteAddr;
    char m_szRemoteStr[20];
    CPLString m_objRemoteStr;
};

#endif
