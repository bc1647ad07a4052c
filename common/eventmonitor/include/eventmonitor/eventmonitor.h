// CEventMonitorTask: the door through which plain-text control messages
// reach a program. It listens on one UDP address and port (joined and kept
// alive with IGMP reports when the address is multicast), hands each
// datagram as NUL-terminated text to the application's callbacks and sends a
// non-empty reply back to the sender. A second socket sends notifications to
// 127.0.0.1 port 23456 (baselib/localevents.h).
//
// The application constructs it, sets m_pszAddr, m_u16Port and the
// callbacks, calls InitSendSocket and posts TASK_EVENT_START (Start does all
// of that); it ends it with Stop (or by posting TASK_EVENT_KILL when no
// callback may be under way).
#ifndef COMMON_EVENTMONITOR_EVENTMONITOR_H
#define COMMON_EVENTMONITOR_EVENTMONITOR_H

#include <atomic>
#include <mutex>

#include "baselib/igmpreporter.h"
#include "baselib/localevents.h"
#include "baselib/task.h"
#include "baselib/timeouttask.h"
#include "baselib/udpsocket.h"

enum E_SocketState {
    SOCKET_STATE_INIT = 0,   // nothing opened
    SOCKET_STATE_OPEN = 1,   // socket opened
    SOCKET_STATE_BOUND = 2,  // bound
    SOCKET_STATE_READY = 3,  // listening (and joined for a multicast address)
    SOCKET_STATE_CLOSED = 4, // being deleted
};

class CEventMonitorTask : public CTask
{
public:
    typedef void (*PFN_EVENT_CALLBACK)(const char* i_pszMsg);
    typedef void (*PFN_EVENT_CALLBACK_FEEDBACK)(const char* i_pszMsg, char* o_pszReply, int i_s32ReplySize);

    enum {
        kMaxMessageLen = 4096,
        kReplySize = 256,
        kNotifyPort = LOCAL_EVENT_NOTIFY_PORT,
    };

    CEventMonitorTask();
    ~CEventMonitorTask() override;

    // Makes a task listening on i_pszAddr:i_u16Port with the given callbacks
    // (either may be null) and starts it.
    static CEventMonitorTask* Start(const char* i_pszAddr, UInt16 i_u16Port, PFN_EVENT_CALLBACK i_pfnCallback,
                                    PFN_EVENT_CALLBACK_FEEDBACK i_pfnFeedback);
    // The same on the local control port (baselib/localevents.h).
    static CEventMonitorTask* StartLocal(PFN_EVENT_CALLBACK i_pfnCallback, PFN_EVENT_CALLBACK_FEEDBACK i_pfnFeedback)
    {
        return Start(LOCAL_EVENT_ADDR, LOCAL_EVENT_PORT, i_pfnCallback, i_pfnFeedback);
    }

    // Any thread but the task's own: waits for a callback under way, lets
    // no later message reach the callbacks, then posts TASK_EVENT_KILL. The
    // task must not be used afterwards (its kill deletes it).
    void Stop();

    SInt64 Run() override;
    void SetupSocket();
    void InitSendSocket();
    void SendNotifyMsg(const void* i_pData, SInt32 i_s32Len);

    CUDPSocket m_udpRecvSocket;
    CIGMPReporter m_objIGMPReporter;
    CTimeoutTask m_objTimeoutTask;
    PFN_EVENT_CALLBACK m_pEventCallback;
    PFN_EVENT_CALLBACK_FEEDBACK m_pEventCallbackFeedback;
    const char* m_pszAddr;
    UInt16 m_u16Port;
    CUDPSocket m_udpSendSocket;
    UInt32 m_u32NotifyAddr;

    // Any thread (changed only by the task's own runs).
    E_SocketState GetSocketState() const { return m_eSocketState.load(); }

private:
    void ReadMessage();

    std::atomic<E_SocketState> m_eSocketState;
    // Held around the callbacks; m_bStopped under it.
    std::mutex m_objCallbackMutex;
    bool m_bStopped = false;
};

#endif
