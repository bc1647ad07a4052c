// CHardwatchdog: feeds the hardware watchdog only while every watched process
// keeps sending its heartbeat.
//
// Heartbeat datagram, UDP to 127.0.0.1 port 20010: the 14 characters
// "HEARTBEAT_REQ:" at the very start, then the sender's name, which ends at
// the first blank, a zero byte or the end of the datagram (the rest is
// ignored). No length field, no terminator, no reply.
//
// A round is complete when every watched name was heard at least once since
// the last feed; the watch thread then feeds once and starts the next round.
// All names are added before Start, and only the watch thread touches the
// sets afterwards, so there is no lock.
#ifndef TOOLS_HWDOGD_HEARTBEATROUNDS_H
#define TOOLS_HWDOGD_HEARTBEATROUNDS_H

#include <set>
#include <string>

#include <pthread.h>

#include "baselib/ostypes.h"

enum : UInt32 {
    HEARTBEAT_PORT = 20010,
    HEARTBEAT_STACK_SIZE = 512000,
    HEARTBEAT_MAX_DATAGRAM = 2047,
};

#define HEARTBEAT_PREFIX "HEARTBEAT_REQ:"

class CHardwatchdog
{
public:
    typedef void (*InitCallback)(SInt32 i_s32TimeoutS);
    typedef void (*FeedCallback)();

    CHardwatchdog();
    ~CHardwatchdog();
    CHardwatchdog(const CHardwatchdog&) = delete;
    CHardwatchdog& operator=(const CHardwatchdog&) = delete;

    // Watches one more name (a name given twice is watched once).
    void AddDogName(const std::string& i_strName);
    // Arms the watchdog through i_pfnInit, then starts the watch thread.
    void Start(InitCallback i_pfnInit, FeedCallback i_pfnFeed, SInt32 i_s32TimeoutS);
    // Ends the watch thread and waits for it.
    void Stop();

    // Takes one received datagram's text.
    void HandleHeartbeat(const char* i_pszText);
    // True when the round is complete; the next one then starts.
    Bool CheckRound();

    const std::set<std::string>& PendingNames() const { return m_setPending; }

private:
    static void* _Entry(void* i_pThis);
    void WatchLoop();

    InitCallback m_pfnInit;
    FeedCallback m_pfnFeed;
    SInt32 m_s32Socket;
    pthread_t m_objThread;
    volatile Bool m_bStop;
    Bool m_bJoined;
    Bool m_bStarted;
    std::set<std::string> m_setNames;
    std::set<std::string> m_setPending;
};

#endif
