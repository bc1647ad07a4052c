// The local control port: each appliance's event task listens on it for
// plain-text control messages (from kivconfig after an import and from
// control programs on the device) and answers the sender; notices go to the
// notify port.
#ifndef BASELIB_LOCALEVENTS_H
#define BASELIB_LOCALEVENTS_H

#include "baselib/ostypes.h"

constexpr const char LOCAL_EVENT_ADDR[] = "127.0.0.1";
constexpr UInt16 LOCAL_EVENT_PORT = 1234;
constexpr UInt16 LOCAL_EVENT_NOTIFY_PORT = 23456;

#endif
