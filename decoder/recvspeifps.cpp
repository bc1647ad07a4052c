/*
 * Sends one multicast request for the switch I-frame and then ends the task. Run is driven by
 * events it posts to itself: start opens the socket, update sends the request, kill frees the
 * socket. The request joins the transmitter's MAC text from the source selection with the sequence
 * of the front entry in the shared switch list, which is read under its mutex.
 */
#include "recvspeifps.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/udpsocket.h"

#include "common/speiframereq.h"

#include "decoder/switchoptlist.h"

CRecvSpeIFps::CRecvSpeIFps() : m_pUdpSocket(nullptr)
{
    SetName("CRecvSpeIFps");
}

CRecvSpeIFps::~CRecvSpeIFps()
{
    delete m_pUdpSocket;
}

// Each stage posts the next one whatever its own result, so a failed open or send still reaches
// the kill stage. Kill is tested first and outranks other events taken in the same batch; its -1
// ends the task.
SInt64 CRecvSpeIFps::Run()
{
    const UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL) {
        LOG_DEBUG("Send Multicast to tx kKillEvent");
        if (m_pUdpSocket != nullptr) {
            m_pUdpSocket->Cleanup();
            delete m_pUdpSocket;
            m_pUdpSocket = nullptr;
        }
        return -1;
    }
    if (u32Events & TASK_EVENT_START) {
        (void)OpenSocket();
        PostEvents(TASK_EVENT_UPDATE);
    }
    if (u32Events & TASK_EVENT_UPDATE) {
        (void)SendRequest();
        PostEvents(TASK_EVENT_KILL);
    }
    return 0;
}

SInt32 CRecvSpeIFps::OpenSocket()
{
    if (m_pUdpSocket == nullptr)
        m_pUdpSocket = new (std::nothrow) CUDPSocket(this, CSocket::kNonBlocking);
    if (m_pUdpSocket == nullptr) {
        LOG_ERROR("######RecvSpeIFps Open faild <%d>", ENOMEM);
        return -1;
    }
    // A socket that is already open is kept, so a repeated call succeeds without opening it again.
    if (m_pUdpSocket->GetFileDesc() != CEventContext::kInvalidFileDesc)
        return 0;
    OS_Error err = m_pUdpSocket->Open();
    if (err != OS_NoErr) {
        LOG_ERROR("######RecvSpeIFps Open faild <%d>", err);
        return -1;
    }
    return 0;
}

void CRecvSpeIFps::GetTxMac(const char* i_pszSelect, char* o_pszMac)
{
    o_pszMac[0] = '\0';
    if (i_pszSelect == nullptr)
        return;
    const char* pItem = i_pszSelect;
    for (;;) {
        const char* pEnd = std::strchr(pItem, ';');
        const size_t uLen = pEnd != nullptr ? static_cast<size_t>(pEnd - pItem) : std::strlen(pItem);
        if (uLen >= MAC_LEN) {
            const char* pMac = nullptr;
            // The search is bounded by uLen, since the item ends at ';' and not at a null byte. In
            // a 14-character item with ':' at index 12, characters 0-11 are taken; a 15-character
            // item without ':' gives characters 3-14.
            const char* pColon = static_cast<const char*>(memrchr(pItem, ':', uLen));
            if (pColon == nullptr)
                pMac = pItem + uLen - MAC_LEN;
            else if (static_cast<size_t>(pColon - pItem) >= MAC_LEN)
                pMac = pColon - MAC_LEN;
            if (pMac != nullptr) {
                std::memcpy(o_pszMac, pMac, MAC_LEN);
                o_pszMac[MAC_LEN] = '\0';
            }
        }
        if (pEnd == nullptr)
            break;
        pItem = pEnd + 1;
    }
}

SInt32 CRecvSpeIFps::SendRequest()
{
    char szMac[MAC_LEN + 1];
    GetTxMac(CopyParam(g_szch_select[0]).c_str(), szMac); // a controller may reload it meanwhile
    LOG_INFO("Tx mac addr is <%s>", szMac);

    T_SwitchOpt stOpt;
    {
        // The entry is copied so that the mutex is released before the request is built and sent.
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        if (g_objSwitchOptList.empty()) {
            LOG_WARN("g_objSwitchOptList is empty");
            return -1;
        }
        stOpt = g_objSwitchOptList.front();
    }

    UInt8 au8Buf[REQ_BUF_SIZE];
    std::memset(au8Buf, 0, sizeof(au8Buf));
    const UInt32 u32Len = BuildSpeIFrameReq(stOpt.u32SwitchSeq, szMac, au8Buf, sizeof(au8Buf));
    OS_Error err = m_pUdpSocket != nullptr
                       ? m_pUdpSocket->SendTo(SPE_IFRAME_REQ_GROUP, SPE_IFRAME_REQ_PORT, au8Buf, u32Len)
                       : EBADF;
    if (err != OS_NoErr) {
        LOG_ERROR("######Send Multicast to tx error <%d>", err);
        return -1;
    }
    return 0;
}
