// The pending source switches of a decoder. The controller queues one entry
// per reconnect that carries a switch sequence; the video receivers send the
// special I-frame request for the newest entry (CRecvSpeIFps), drop video
// until the marked frame arrives or "vw_rxtimeout" passes, and remove the
// entry; CTimeoutList forgets all of them "vw_txtimeout" ms after a
// reconnect. Every user holds g_objSwitchOptMutex while it reads or changes
// the list (only the list's pending hint is read without it), and never
// while it sends or writes frames.
#ifndef DECODER_SWITCHOPTLIST_H
#define DECODER_SWITCHOPTLIST_H

#include <atomic>
#include <list>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

struct T_SwitchOpt {
    UInt8 bSwitchOpt;      // 1 for a valid switch
    UInt8 bReqSent;        // a request task was started for the entry
    UInt32 u32SwitchSeq;   // carried by the request
    UInt64 u64QueueTimeMs; // monotonic ms when queued
};

// The list of pending switches, which also tells without its lock whether
// it may hold an entry: a receiver looks at that for every datagram, and
// takes the lock only when a switch may be pending. Every change that can
// add an entry goes through the members below (under the list's lock as
// ever); a change through the base class can only empty the list, which
// leaves the hint on until the next change here.
class CSwitchOptList : public std::list<T_SwitchOpt>
{
public:
    void push_back(const T_SwitchOpt& i_stOpt)
    {
        std::list<T_SwitchOpt>::push_back(i_stOpt);
        m_bMaybePending.store(true, std::memory_order_release);
    }
    void pop_front()
    {
        std::list<T_SwitchOpt>::pop_front();
        UpdateHint();
    }
    void clear()
    {
        std::list<T_SwitchOpt>::clear();
        UpdateHint();
    }
    void swap(std::list<T_SwitchOpt>& io_lst)
    {
        std::list<T_SwitchOpt>::swap(io_lst);
        UpdateHint();
    }
    // False only when the list is empty (an entry queued meanwhile by
    // another thread may not be seen yet, as if it came a moment later).
    bool MaybePending() const { return m_bMaybePending.load(std::memory_order_acquire); }

private:
    void UpdateHint() { m_bMaybePending.store(!empty(), std::memory_order_release); }

    std::atomic<bool> m_bMaybePending{false};
};

// Front = oldest.
extern CSwitchOptList g_objSwitchOptList;
extern CMutex g_objSwitchOptMutex;

// Queues a valid switch for the sequence, stamped now, under the list's
// lock (a reconnect that carries a switch sequence).
void PushSwitchOpt(UInt32 i_u32SwitchSeq);

// What a video receiver does with one datagram while switches may be
// pending (the raw receiver for every datagram, the TS receiver for every
// one with a frame information header).
enum E_SwitchCheck {
    SWITCH_PASS = 0, // nothing pending: take the datagram
    SWITCH_DROP,     // dropped: waiting for the special I-frame, or an invalid entry went
    SWITCH_ARRIVED,  // the special I-frame came or the wait is over: the entry went, take the datagram
};

// Only the newest pending switch is kept; its request (CRecvSpeIFps) is
// started once. Then the datagram is checked against it: an entry marked
// invalid is removed ("######bSwitchOpt is not true") and the datagram
// dropped; a datagram without the switch mark (0xFF) is dropped until
// "vw_rxtimeout" ms have passed since the entry was queued; otherwise the
// entry is removed and the request for a following one started. The caller
// logs the arrival in its own words.
E_SwitchCheck CheckPendingSwitch(UInt8 i_u8SwitchMark);

#endif
