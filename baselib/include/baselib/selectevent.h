// The select() event engine: one-shot read/write watches on descriptors,
// a wake-up pipe through which any thread interrupts select after changing
// a watch, and descriptors whose close is deferred to the event thread so
// none is closed while select still watches it.
//
// Order of work of select_waitevent: one select fills the returned sets;
// then each call hands out one ready descriptor, all readable ones in
// ascending order first, then all writable ones; only when that result is
// used up is select called again, so no descriptor starves another.
#ifndef BASELIB_SELECTEVENT_H
#define BASELIB_SELECTEVENT_H

#include "baselib/ostypes.h"

enum {
    EV_FD = 1, // kind of a descriptor request
    EV_RE = 1, // readable
    EV_WR = 2, // writable
};

// One request or reported event.
struct eventreq {
    SInt32 er_type;   // EV_FD
    SInt32 er_handle; // the descriptor
    UInt32 er_data;   // cookie reported with events; never 0 for a watch
    UInt32 er_spare[3];
    UInt32 er_events; // EV_RE and/or EV_WR requested; one of them reported
};

// Once at start-up, before the event thread starts (later calls do
// nothing).
void select_startevents();
// Arms or changes the watch of the request's descriptor; any thread.
SInt32 select_modwatch(eventreq* i_pReq, SInt32 i_s32Which);
// Drops every watch of the descriptor and hands it to the event thread,
// which closes it after its current select; any thread.
SInt32 select_removeevent(SInt32 i_s32Which);
// Event thread only: 0 when one event was written into o_pReq; 4 (EINTR)
// when the caller should call again; negative when select failed fatally.
SInt32 select_waitevent(eventreq* o_pReq, void* i_pUnused);
// Ends a select in progress without changing any watch.
void select_wakeup();

#endif
