/*
 * Keeps one static UDP socket joined to the saved multicast group while the transmitter name
 * repeats, and gives the membership up when the name changes. SaveGroup only records the group and
 * port; OnTxChange compares names and decides, calling OpenSocket to bind and join with the
 * recorded values. A group must therefore be saved before the call that opens.
 */
#include "decoder/multicastleave.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/netutils.h"
#include "baselib/socketutils.h"
#include "baselib/udpsocket.h"

Bool CMulticastLeave::s_bFirstChange = TRUE;
UInt16 CMulticastLeave::s_u16BackipMultiPort = CMulticastLeave::FIRST_PORT;
UInt32 CMulticastLeave::s_u32BackupMultiIp = 0;
CUDPSocket* CMulticastLeave::s_pUdpSocket = nullptr;
std::string CMulticastLeave::s_strTxName;
CMutex CMulticastLeave::s_objMutex;

void CMulticastLeave::SaveGroup(UInt32 i_u32Group)
{
    CMutexGuard objGuard(&s_objMutex);
    s_u32BackupMultiIp = i_u32Group;
    // The port advances before use: the first call gives 40001, and 40099 steps to 40100, which
    // wraps to 40000.
    if (++s_u16BackipMultiPort >= FIRST_PORT + PORT_COUNT)
        s_u16BackipMultiPort = FIRST_PORT;
}

// For the names A, A, B, B in turn, the calls note A, open the socket, leave and delete it, then
// open a new one. OpenSocket locks s_objMutex again on this thread, so the mutex must be
// recursive.
void CMulticastLeave::OnTxChange(const char* i_pszTxName)
{
    const std::string strName = i_pszTxName != nullptr ? i_pszTxName : "";
    CMutexGuard objGuard(&s_objMutex);
    if (s_bFirstChange) {
        s_bFirstChange = FALSE;
    } else if (strName != s_strTxName && s_pUdpSocket != nullptr) {
        // Zero means no group was saved, so there is nothing to leave; the socket is dropped
        // either way.
        if (s_u32BackupMultiIp != 0)
            (void)s_pUdpSocket->LeaveMulticast(s_u32BackupMultiIp);
        else
            LOG_WARN("leave multicast fail");
        s_pUdpSocket->Cleanup();
        delete s_pUdpSocket;
        s_pUdpSocket = nullptr;
    } else if (strName == s_strTxName && s_pUdpSocket == nullptr) {
        (void)OpenSocket();
    }
    s_strTxName = strName;
}

SInt32 CMulticastLeave::OpenSocket()
{
    CMutexGuard objGuard(&s_objMutex);
    UInt32 u32Local = 0;
    (void)get_if_addr(g_szEthSelect, &u32Local);
    if (s_pUdpSocket == nullptr)
        s_pUdpSocket = new (std::nothrow) CUDPSocket(nullptr, CSocket::kNonBlocking);
    if (s_pUdpSocket == nullptr) {
        LOG_ERROR("CStreamReceiver Open faild <%s>.", strerror(ENOMEM));
        return ERR_OPEN;
    }
    OS_Error err = OS_NoErr;
    if (s_pUdpSocket->GetFileDesc() == CEventContext::kInvalidFileDesc) {
        err = s_pUdpSocket->Open();
        if (err != OS_NoErr) {
            LOG_ERROR("CStreamReceiver Open faild <%s>.", strerror(err));
            return ERR_OPEN;
        }
    }
    err = s_pUdpSocket->Bind(s_u32BackupMultiIp, s_u16BackipMultiPort);
    if (err != OS_NoErr) {
        LOG_ERROR("CStreamReceiver Bind<0x%x:%u> faild <%s>.", s_u32BackupMultiIp, s_u16BackipMultiPort, strerror(err));
        return ERR_OPEN;
    }
    // An address outside the multicast range needs no membership, so the bound socket already
    // counts as success.
    if (!CSocketUtils::IsMulticastAddr(s_u32BackupMultiIp))
        return 0;
    err = s_pUdpSocket->SetMulticastInterface(u32Local);
    if (err != OS_NoErr) {
        LOG_ERROR("CStreamReceiver SetMulticastInterface<0x%x> faild <%s>.", u32Local, strerror(err));
        return ERR_OPEN;
    }
    err = s_pUdpSocket->JoinMulticast(s_u32BackupMultiIp);
    if (err != OS_NoErr) {
        LOG_ERROR("CStreamReceiver JoinMulticast<0x%x> faild <%s>.", s_u32BackupMultiIp, strerror(err));
        return ERR_OPEN;
    }
    return 0;
}
