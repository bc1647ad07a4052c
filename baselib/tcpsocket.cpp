/*
 * Adds stream connections to CSocket and keeps the remote address beside the descriptor. A socket
 * either goes through Open and Connect, or receives a connected descriptor through Set or
 * SnarfSocket. Connect takes address and port in host order; they are stored in network order.
 */
#include "baselib/tcpsocket.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>

#include "baselib/fatalcheck.h"
#include "baselib/socketutils.h"

CTCPSocket::CTCPSocket(CTask* i_pTask, UInt32 i_u32Flags)
    : CSocket(i_pTask, i_u32Flags), m_objRemoteStr(m_szRemoteStr, sizeof(m_szRemoteStr))
{
    std::memset(&m_stRemoteAddr, 0, sizeof(m_stRemoteAddr));
    std::memset(m_szRemoteStr, 0, sizeof(m_szRemoteStr));
}

CTCPSocket::~CTCPSocket()
{
    EndWatchOnDelete();
}

OS_Error CTCPSocket::Open()
{
    return CSocket::Open(SOCK_STREAM);
}

OS_Error CTCPSocket::Connect(UInt32 i_u32Addr, UInt16 i_u16Port)
{
    std::memset(&m_stRemoteAddr, 0, sizeof(m_stRemoteAddr));
    m_stRemoteAddr.sin_family = AF_INET;
    m_stRemoteAddr.sin_port = htons(i_u16Port);
    m_stRemoteAddr.sin_addr.s_addr = htonl(i_u32Addr);
    int s32Ret = connect(m_s32FileDesc, reinterpret_cast<sockaddr*>(&m_stRemoteAddr), sizeof(m_stRemoteAddr));
    // Set whatever the result, since a non-blocking connect normally reports EINPROGRESS: the flag
    // says that connect was called, not that the peer answered.
    m_u32State |= kConnected;
    if (s32Ret != 0) {
        OS_Error err = errno;
        m_stRemoteAddr.sin_port = 0;
        m_stRemoteAddr.sin_addr.s_addr = 0;
        return err;
    }
    return OS_NoErr;
}

// Overwrites the descriptor without closing the old one. SnarfSocket relies on this to detach the
// other socket with kInvalidFileDesc, which also clears the state.
void CTCPSocket::Set(SInt32 i_s32FileDesc, const sockaddr_in* i_pRemoteAddr)
{
    m_s32FileDesc = i_s32FileDesc;
    if (i_pRemoteAddr != nullptr)
        m_stRemoteAddr = *i_pRemoteAddr;
    else
        std::memset(&m_stRemoteAddr, 0, sizeof(m_stRemoteAddr));
    if (i_s32FileDesc == kInvalidFileDesc) {
        m_u32State = 0;
        return;
    }
    // Asks the kernel for the local address, as a descriptor handed in was not bound through this
    // object.
    socklen_t len = sizeof(m_stLocalAddr);
    int s32Ret = getsockname(i_s32FileDesc, reinterpret_cast<sockaddr*>(&m_stLocalAddr), &len);
    KIV_ASSERT(s32Ret == 0);
    m_u32State |= kBound | kConnected;
}

void CTCPSocket::SnarfSocket(CTCPSocket& io_objOther)
{
    KIV_ASSERT(m_s32FileDesc == kInvalidFileDesc);
    sockaddr_in stRemote = io_objOther.m_stRemoteAddr;
    Set(io_objOther.m_s32FileDesc, &stRemote);
    sockaddr_in stZero;
    std::memset(&stZero, 0, sizeof(stZero));
    // The other must no longer own the descriptor before its registration
    // moves here.
    io_objOther.Set(kInvalidFileDesc, &stZero);
    MoveFrom(io_objOther);
}

CPLString* CTCPSocket::GetRemoteAddrStr()
{
    // A length equal to the whole buffer, as the constructor passes it, marks a string not
    // formatted yet.
    if (m_objRemoteStr.m_u32Len == sizeof(m_szRemoteStr))
        CSocketUtils::AddrToString(m_stRemoteAddr.sin_addr, &m_objRemoteStr);
    return &m_objRemoteStr;
}
