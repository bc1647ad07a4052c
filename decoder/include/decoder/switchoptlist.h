// The pending source switches of a decoder. The controller queues one entry
// per reconnect that carries a switch sequence; the video receivers send the
// special I-frame request for the newest entry (CRecvSpeIFps), drop video
// until the marked frame arrives or "vw_rxtimeout" passes, and remove the
// entry; CTimeoutList forgets all of them "vw_txtimeout" ms after a
// reconnect. Every user holds g_objSwitchOptMutex while it reads or changes
// the list, and never while it sends or writes frames.
#ifndef DECODER_SWITCHOPTLIST_H
#define DECODER_SWITCHOPTLIST_H

#include <list>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

struct T_SwitchOpt {
    UInt8 bSwitchOpt;     // 1 for a valid switch
    UInt8 bReqSent;       // a request task was started for the entry
    UInt32 u32SwitchSeq;  // carried by the request
    UInt64 u64QueueTimeMs; // monotonic ms when queued
};

// Front = oldest.
extern std::list<T_SwitchOpt> g_objSwitchOptList;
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
// dropped; a datagram without the special mark (0xFF) is dropped until
// "vw_rxtimeout" ms have passed since the entry was queued; otherwise the
// entry is removed and the request for a following one started. The caller
// logs the arrival in its own words.
E_SwitchCheck CheckPendingSwitch(UInt8 i_u8SpecialMark);

#endif
