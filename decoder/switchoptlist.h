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

#include "mutex.h"
#include "ostypes.h"

struct T_SwitchOpt {
    UInt8 bSwitchOpt;     // 1 for a valid switch
    UInt8 bReqSent;       // a request task was started for the entry
    UInt32 u32SwitchSeq;  // carried by the request
    UInt64 u64QueueTimeMs; // monotonic ms when queued
};

// Front = oldest.
extern std::list<T_SwitchOpt> g_objSwitchOptList;
extern CMutex g_objSwitchOptMutex;

#endif
