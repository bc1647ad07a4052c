// CMulticastLeave: makes the network stop forwarding the previous
// transmitter's stream once the decoder has switched to another one. The
// receivers note the group they started on (SaveGroup); while the decoder
// stays on one transmitter a membership socket holds that group, and when
// the transmitter changes the socket leaves it and is dropped.
//
// The statics are shared by the receivers' task threads and the decoder
// controller: every operation holds s_objMutex.
#ifndef DECODER_MULTICASTLEAVE_H
#define DECODER_MULTICASTLEAVE_H

#include <string>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

class CUDPSocket;

class CMulticastLeave
{
public:
    enum { FIRST_PORT = 40000, PORT_COUNT = 100, ERR_OPEN = 10000 };

    // Host-order group of the receiver started last; the membership
    // socket's port moves on by one (40000 to 40099 in turn).
    static void SaveGroup(UInt32 i_u32Group);
    // The controller's source change, with a text naming the transmitter.
    // The program's first call only notes the name; later, the same name
    // again opens the membership socket on the saved group (when none is
    // open), another name leaves the saved group and drops the socket.
    static void OnTxChange(const char* i_pszTxName);
    // Opens, binds and joins the membership socket; 0 or ERR_OPEN.
    static SInt32 OpenSocket();

    static Bool s_bFirstChange;
    static UInt16 s_u16BackipMultiPort;
    static UInt32 s_u32BackupMultiIp;
    static CUDPSocket* s_pUdpSocket;
    static std::string s_strTxName;
    static CMutex s_objMutex;
};

#endif
