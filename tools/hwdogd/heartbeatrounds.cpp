/*
 * Feeds a hardware watchdog only while every registered name keeps reporting. A thread receives
 * heartbeat datagrams on a loopback port and strikes each reported name off the pending set; when
 * the set is empty, the feed callback runs and the set is refilled for the next round. Names must
 * be added before Start, since the thread works on the same sets without a lock.
 */
#include "heartbeatrounds.h"

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

CHardwatchdog::CHardwatchdog()
    : m_pfnInit(nullptr), m_pfnFeed(nullptr), m_s32Socket(-1), m_objThread(), m_bStop(false), m_bJoined(false),
      m_bStarted(false)
{
}

CHardwatchdog::~CHardwatchdog()
{
    // The watch thread must be gone before the socket and the sets go.
    Stop();
    if (m_s32Socket != -1)
        close(m_s32Socket);
}

void CHardwatchdog::AddDogName(const std::string& i_strName)
{
    m_setNames.insert(i_strName);
    m_setPending = m_setNames;
}

void CHardwatchdog::Start(InitCallback i_pfnInit, FeedCallback i_pfnFeed, SInt32 i_s32TimeoutS)
{
    m_pfnInit = i_pfnInit;
    m_pfnFeed = i_pfnFeed;
    // Armed before anything can feed it: if the thread never runs, the
    // board resets, which is the point.
    if (m_pfnInit)
        m_pfnInit(i_s32TimeoutS);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (pthread_attr_setstacksize(&attr, HEARTBEAT_STACK_SIZE) == 0 &&
        pthread_create(&m_objThread, &attr, _Entry, this) == 0)
        m_bStarted = true;
    pthread_attr_destroy(&attr);
}

void CHardwatchdog::Stop()
{
    m_bStop = true;
    // The destructor calls Stop again after an explicit call; m_bJoined keeps the thread from
    // being joined twice.
    if (m_bStarted && !m_bJoined) {
        m_bJoined = true;
        pthread_join(m_objThread, nullptr);
    }
}

void* CHardwatchdog::_Entry(void* i_pThis)
{
    static_cast<CHardwatchdog*>(i_pThis)->WatchLoop();
    return nullptr;
}

void CHardwatchdog::WatchLoop()
{
    m_s32Socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_s32Socket < 0) {
        m_s32Socket = -1;
        return;
    }
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_port = htons(HEARTBEAT_PORT);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_s32Socket, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) != 0)
        return;
    char acBuf[HEARTBEAT_MAX_DATAGRAM + 1];
    while (!m_bStop) {
        fd_set setRead;
        FD_ZERO(&setRead);
        FD_SET(m_s32Socket, &setRead);
        // Set anew on each pass because select may change it. One second also bounds how long the
        // wait can delay noticing m_bStop.
        struct timeval tv = {1, 0};
        if (select(m_s32Socket + 1, &setRead, nullptr, nullptr, &tv) > 0 && FD_ISSET(m_s32Socket, &setRead)) {
            ssize_t s32Len = recv(m_s32Socket, acBuf, HEARTBEAT_MAX_DATAGRAM, 0);
            if (s32Len > 0) {
                acBuf[s32Len] = '\0';
                HandleHeartbeat(acBuf);
            }
        }
        if (CheckRound() && m_pfnFeed)
            m_pfnFeed();
    }
}

void CHardwatchdog::HandleHeartbeat(const char* i_pszText)
{
    static const size_t PREFIX_LEN = sizeof(HEARTBEAT_PREFIX) - 1;
    if (!i_pszText || !*i_pszText || strncmp(i_pszText, HEARTBEAT_PREFIX, PREFIX_LEN) != 0)
        return;
    const char* pszName = i_pszText + PREFIX_LEN;
    // The name ends at the first blank or at the end of the text, so "cam 12" after the prefix
    // strikes off "cam". A repeated or unknown name changes nothing.
    m_setPending.erase(std::string(pszName, strcspn(pszName, " ")));
}

Bool CHardwatchdog::CheckRound()
{
    // With no names registered the set is always empty, so each pass of the loop counts as a full
    // round.
    if (!m_setPending.empty())
        return false;
    m_setPending = m_setNames;
    return true;
}
