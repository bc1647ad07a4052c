/*
 * Keeps a table of named status values and sends it as text over UDP, shortly after a change and
 * in answer to queries. Any thread may call the static setters: they put a value in a queue under
 * a mutex and post an event, and Run moves it into the table. Once values have been quiet for a
 * second the timeout sends one report with a header; a query gets the same lines without it.
 * Create must come before the first value, since values set without a task are ignored.
 */
#include "common/statistics.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/selectevent.h"

namespace {

const SInt64 kReportDelayMs = 1000;
const UInt32 kDeviceIdCopy = 13; // 12 digits and the NUL

const T_StatStartItem kDefaultStartItems[] = {
    {STAT_ITEM_LINE_OUT_AUDIO_ENABLE, "line out audio enable", "false"},
    {STAT_ITEM_STREAM_RESOLUTION, "stream resolution", "0x0"},
    {STAT_ITEM_STREAM_FRAME_RATE, "stream frame rate", "0"},
};

// Read when Run handles the start event, so a program with its own list has to call SetStartItems
// before Create.
const T_StatStartItem* s_pstStartItems = kDefaultStartItems;
UInt32 s_u32StartItemCount = sizeof(kDefaultStartItems) / sizeof(kDefaultStartItems[0]);

// Appends formatted text at *io_pu32Len, cut at the buffer's end.
__attribute__((format(printf, 4, 5))) void AppendText(char* io_pszBuffer, UInt32 i_u32Size, UInt32* io_pu32Len,
                                                      const char* i_pszFormat, ...)
{
    // Once only the closing NUL still fits, further text is dropped and the length stays put.
    if (*io_pu32Len + 1 >= i_u32Size)
        return;
    va_list args;
    va_start(args, i_pszFormat);
    int n = std::vsnprintf(io_pszBuffer + *io_pu32Len, i_u32Size - *io_pu32Len, i_pszFormat, args);
    va_end(args);
    // vsnprintf returns the length the text would have had, so a cut text must count only what was
    // stored. With size 10, length 4 and a text of 8, 5 characters fit and the length becomes 9,
    // the place of the NUL.
    if (n > 0)
        *io_pu32Len +=
            static_cast<UInt32>(n) < i_u32Size - *io_pu32Len ? static_cast<UInt32>(n) : i_u32Size - 1 - *io_pu32Len;
}

} // namespace

// Null before Create and again after the kill event; the setters test it to decide whether a value
// can be queued.
std::atomic<CStatistics*> CStatistics::s_pStatistics{nullptr};
UInt32 CStatistics::s_u32PacketLostNum = 0;
CMutex CStatistics::s_objPacketLostNumMutex;

void T_StatItem::SetName(const char* i_pszName)
{
    std::snprintf(m_szName, sizeof(m_szName), "%s", i_pszName != nullptr ? i_pszName : "");
}

void T_StatItem::SetValue(const char* i_pszValue)
{
    std::snprintf(m_szValue, sizeof(m_szValue), "%s", i_pszValue != nullptr ? i_pszValue : "");
    m_bSet = 1;
}

CStatistics::CStatistics()
    : m_objUDPSocket(this, CSocket::kNonBlocking), m_objTimeoutTask(this, 0, TASK_EVENT_TIMEOUT), m_bQueryBound(FALSE)
{
    SetName("CStatistics");
    std::memset(m_aStatItem, 0, sizeof(m_aStatItem));
    std::memset(m_szDeviceId, 0, sizeof(m_szDeviceId));
}

CStatistics::~CStatistics()
{
    m_objTimeoutTask.SetTimeoutMs(0);
}

void CStatistics::Create()
{
    if (s_pStatistics.load() != nullptr) {
        LOG_ERROR("CStatistics already created");
        return;
    }
    CStatistics* pTask = new CStatistics;
    // Published before the start event is posted, so a value set from now on is queued and applied
    // after the start items.
    s_pStatistics.store(pTask);
    pTask->PostEvents(TASK_EVENT_START);
}

void CStatistics::SetStartItems(const T_StatStartItem* i_pstItems, UInt32 i_u32Count)
{
    // Only the pointer is kept, so the array must stay in place for the task to read. A null list
    // counts as empty.
    s_pstStartItems = i_pstItems;
    s_u32StartItemCount = i_pstItems != nullptr ? i_u32Count : 0;
}

void CStatistics::SetStatValue(E_STAT_ITEM_ID i_eId, const char* i_pszValue)
{
    // The cast turns a negative id into a large number, so one comparison covers both ends. Run
    // uses the id as an array index without a further test.
    if (static_cast<UInt32>(i_eId) >= STAT_ITEM_COUNT) {
        LOG_ERROR("statistics item <%u> does not exist, value ignored", static_cast<UInt32>(i_eId));
        return;
    }
    CStatistics* pTask = s_pStatistics.load();
    if (pTask == nullptr) {
        LOG_ERROR("statistics item <%u> set before the task exists, value ignored", static_cast<UInt32>(i_eId));
        return;
    }
    T_StatValue stValue;
    std::memset(&stValue, 0, sizeof(stValue));
    stValue.eId = i_eId;
    std::snprintf(stValue.szValue, sizeof(stValue.szValue), "%s", i_pszValue != nullptr ? i_pszValue : "");
    {
        // The guard's block ends before the event is posted, so the task does not wake to a queue
        // still locked here.
        CMutexGuard objGuard(&pTask->m_objQueueMutex);
        pTask->m_lstValueQueue.push_back(stValue);
    }
    pTask->PostEvents(TASK_EVENT_UPDATE);
}

void CStatistics::SetStatBool(E_STAT_ITEM_ID i_eId, Bool i_bValue)
{
    SetStatValue(i_eId, i_bValue ? "true" : "false");
}

void CStatistics::SetStatUInt(E_STAT_ITEM_ID i_eId, UInt32 i_u32Value)
{
    char szValue[STAT_VALUE_SIZE];
    std::snprintf(szValue, sizeof(szValue), "%u", i_u32Value);
    SetStatValue(i_eId, szValue);
}

void CStatistics::AddPacketLost(UInt32 i_u32Count)
{
    UInt32 u32Total;
    {
        // The total is copied under the lock, and the lock is released before SetStatUInt takes
        // the queue's mutex.
        CMutexGuard objGuard(&s_objPacketLostNumMutex);
        s_u32PacketLostNum += i_u32Count;
        u32Total = s_u32PacketLostNum;
    }
    SetStatUInt(STAT_ITEM_STREAM_ERROR_COUNT, u32Total);
}

UInt32 CStatistics::GetPacketLost()
{
    CMutexGuard objGuard(&s_objPacketLostNumMutex);
    return s_u32PacketLostNum;
}

SInt64 CStatistics::Run()
{
    UInt32 u32Events = TakeEvents();
    // Kill is looked at first and drops any other events taken with it. The pointer is cleared so
    // that later setter calls are turned away.
    if (u32Events & TASK_EVENT_KILL) {
        s_pStatistics.store(nullptr);
        m_objUDPSocket.Cleanup();
        return -1;
    }
    // Has to stay ahead of the update step: when both events arrive together, a queued value then
    // replaces the start value rather than being overwritten by it. Names are set only here;
    // ApplyQueuedValue changes just the value.
    if (u32Events & TASK_EVENT_START) {
        for (UInt32 i = 0; i < s_u32StartItemCount; ++i) {
            const T_StatStartItem& stItem = s_pstStartItems[i];
            if (static_cast<UInt32>(stItem.eId) >= STAT_ITEM_COUNT)
                continue;
            m_aStatItem[stItem.eId].SetName(stItem.pszName);
            m_aStatItem[stItem.eId].SetValue(stItem.pszValue);
        }
        std::snprintf(m_szDeviceId, kDeviceIdCopy, "%s", GetDeviceId());
        OpenSocket();
    }
    if (u32Events & TASK_EVENT_READ)
        ProcessReadEvent();
    if (u32Events & TASK_EVENT_UPDATE)
        ApplyQueuedValue();
    if (u32Events & TASK_EVENT_TIMEOUT) {
        SendReport();
        // Puts back the 0 the constructor gave the timeout; the next changed value sets the delay
        // again.
        m_objTimeoutTask.SetTimeoutMs(0);
    }
    return 0;
}

void CStatistics::OpenSocket()
{
    OS_Error err = m_objUDPSocket.Open();
    if (err != OS_NoErr) {
        LOG_ERROR("CStatistics open socket fail <%d>, no reports or queries", err);
        return;
    }
    err = m_objUDPSocket.Bind(0, STAT_QUERY_PORT);
    if (err != OS_NoErr) {
        // Reports still go out from the unbound socket.
        LOG_ERROR("CStatistics bind port <%u> fail <%d>, queries go unanswered", STAT_QUERY_PORT, err);
        return;
    }
    // Marks that queries can be read; without it ProcessReadEvent returns at once.
    m_bQueryBound = TRUE;
    m_objUDPSocket.RequestEvent(EV_RE);
}

void CStatistics::ProcessReadEvent()
{
    if (!m_bQueryBound)
        return;
    // One byte more than is ever received, to leave room for the NUL.
    char szQuery[STAT_REPORT_SIZE + 1];
    std::memset(szQuery, 0, sizeof(szQuery));
    UInt32 u32Addr = 0, u32Len = 0;
    UInt16 u16Port = 0;
    OS_Error err = m_objUDPSocket.RecvFrom(&u32Addr, &u16Port, szQuery, STAT_REPORT_SIZE, &u32Len);
    // EAGAIN means the non-blocking socket had nothing to read, which is no error worth a line.
    if (err != OS_NoErr && err != EAGAIN) {
        std::fprintf(stderr, "receive a message failed <0x%x>\n", static_cast<unsigned>(err));
    } else if (err == OS_NoErr) {
        szQuery[u32Len <= STAT_REPORT_SIZE ? u32Len : STAT_REPORT_SIZE] = '\0';
        char szReport[STAT_REPORT_SIZE];
        // The answer does not depend on the query's text: any datagram received gets the full
        // list, sent to the address and port it came from.
        UInt32 u32ReportLen = BuildReport(szReport, sizeof(szReport), FALSE);
        (void)m_objUDPSocket.SendTo(u32Addr, u16Port, szReport, u32ReportLen + 1);
    }
    // Asked for again after each read, also a failed one, so that a single error does not end the
    // answering of queries.
    m_objUDPSocket.RequestEvent(EV_RE);
}

void CStatistics::ApplyQueuedValue()
{
    T_StatValue stValue;
    {
        CMutexGuard objGuard(&m_objQueueMutex);
        // The empty queue ends the chain of update events that this method keeps posting to
        // itself.
        if (m_lstValueQueue.empty())
            return;
        stValue = m_lstValueQueue.front();
        m_lstValueQueue.pop_front();
    }
    T_StatItem& stItem = m_aStatItem[stValue.eId];
    // The texts, not the bytes behind their NULs.
    if (std::strncmp(stItem.m_szValue, stValue.szValue, STAT_VALUE_SIZE) != 0) {
        stItem.SetValue(stValue.szValue);
        // Moves the report to one second after this change.
        m_objTimeoutTask.SetTimeoutMs(kReportDelayMs);
    }
    // One value is taken per event. Three values queued behind one event are applied in three
    // runs, and a fourth finds the queue empty and stops.
    PostEvents(TASK_EVENT_UPDATE);
}

UInt32 CStatistics::BuildReport(char* o_pszBuffer, UInt32 i_u32Size, Bool i_bHeader)
{
    if (i_u32Size == 0)
        return 0;
    o_pszBuffer[0] = '\0';
    UInt32 u32Len = 0;
    if (i_bHeader) {
        AppendText(o_pszBuffer, i_u32Size, &u32Len, "device status report\r\n");
        AppendText(o_pszBuffer, i_u32Size, &u32Len, "device id: %s\r\n", m_szDeviceId);
    }
    for (const T_StatItem& stItem : m_aStatItem) {
        // Items that never received a value are left out of the text.
        if (stItem.m_bSet == 1)
            AppendText(o_pszBuffer, i_u32Size, &u32Len, "%s: %s\r\n", stItem.m_szName, stItem.m_szValue);
    }
    return u32Len;
}

void CStatistics::SendReport()
{
    char szReport[STAT_REPORT_SIZE];
    // The length leaves out the NUL and is at most the buffer size less 1, so the extra byte sent
    // below is the NUL and lies inside the buffer.
    UInt32 u32Len = BuildReport(szReport, sizeof(szReport), TRUE);
    (void)m_objUDPSocket.SendTo(STAT_REPORT_GROUP, STAT_REPORT_PORT, szReport, u32Len + 1);
}

const char* GetDeviceId()
{
    // Static, so the returned pointer stays valid after the call. If the socket or the ioctl fails
    // it still holds what an earlier call stored, or an empty text.
    static char s_szDeviceId[31];
    int s32Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s32Fd < 0)
        return s_szDeviceId;
    struct ifreq stReq;
    std::memset(&stReq, 0, sizeof(stReq));
    std::snprintf(stReq.ifr_name, sizeof(stReq.ifr_name), "%s", "eth0");
    if (ioctl(s32Fd, SIOCGIFHWADDR, &stReq) < 0) {
        std::fprintf(stderr, "ioctl error: %s\n", std::strerror(errno));
    } else {
        // The six bytes of eth0's hardware address become 12 hex digits without separators, which
        // is why kDeviceIdCopy is 13.
        const UInt8* pMac = reinterpret_cast<const UInt8*>(stReq.ifr_hwaddr.sa_data);
        std::snprintf(s_szDeviceId, sizeof(s_szDeviceId), "%02X%02X%02X%02X%02X%02x", pMac[0], pMac[1], pMac[2],
                      pMac[3], pMac[4], pMac[5]);
    }
    close(s32Fd);
    return s_szDeviceId;
}
