/*
 * Sends one text as a single loopback UDP datagram from a short-lived socket; the caller gets no
 * word of a failure.
 */
#include "portevent.h"

#include <cstring>

#include "baselib/udpsocket.h"

namespace {
const UInt32 LOOPBACK = 0x7F000001;
} // namespace

void NotifyPortEvent(const char* i_pszText)
{
    CUDPSocket objSocket(nullptr, 0);
    if (objSocket.Open() != OS_NoErr)
        return;
    objSocket.ReuseAddr();
    if (objSocket.Bind(LOOPBACK, 0) != OS_NoErr)
        return;
    objSocket.SendTo(LOOPBACK, PORT_EVENT_PORT, i_pszText, static_cast<UInt32>(strlen(i_pszText)));
}
