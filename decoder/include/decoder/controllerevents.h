// The event word of a decoder controller (the generic decoder's and the IP
// decoder's): other threads OR request bits into it, and the controller's
// thread takes the whole word and clears it in one step, so a bit set while
// a pass runs is served by the next pass. The two bits whose meaning both
// controllers share are named here; each controller names its others.
#ifndef DECODER_CONTROLLEREVENTS_H
#define DECODER_CONTROLLEREVENTS_H

#include "baselib/mutex.h"
#include "baselib/mutexguard.h"
#include "baselib/ostypes.h"

class CControllerEvents
{
public:
    enum {
        EVENT_RECONNECT = 0x1, // rebuild the stream pipelines
        EVENT_RESTART = 0x2,   // stop and restart the whole picture path
    };

    // A reconnect is pending from the start, so the first pass builds the
    // pipelines.
    CControllerEvents() : m_u32Event(EVENT_RECONNECT) {}
    CControllerEvents(const CControllerEvents&) = delete;
    CControllerEvents& operator=(const CControllerEvents&) = delete;

    void SetEvent(UInt32 i_u32Bits)
    {
        CMutexGuard objGuard(&m_objEventMutex);
        m_u32Event |= i_u32Bits;
    }

    UInt32 FetchEvents()
    {
        CMutexGuard objGuard(&m_objEventMutex);
        const UInt32 u32Event = m_u32Event;
        m_u32Event = 0;
        return u32Event;
    }

    void NotifyReconnect() { SetEvent(EVENT_RECONNECT); }
    void NotifyRestart() { SetEvent(EVENT_RESTART); }

protected:
    ~CControllerEvents() = default;

private:
    CMutex m_objEventMutex;
    UInt32 m_u32Event;
};

#endif
