// CRecvSpeIFps: a one-shot task that asks the encoders for the special
// switch I-frame. Its creator posts the start event and forgets it; the task
// opens a datagram socket, multicasts one request (T_SpeIFrameReq, see
// speiframereq.h) for the switch at the front of g_objSwitchOptList to
// 226.2.0.0 port 4321, naming the transmitter taken from "source_select",
// and deletes itself. A socket that cannot be opened, an empty list or a
// failed send is logged and still ends the task.
#ifndef DECODER_RECVSPEIFPS_H
#define DECODER_RECVSPEIFPS_H

#include "baselib/task.h"

class CUDPSocket;

class CRecvSpeIFps : public CTask
{
public:
    enum {
        MAC_LEN = 12,
        REQ_BUF_SIZE = 128,
    };

    CRecvSpeIFps();
    ~CRecvSpeIFps() override;

    SInt64 Run() override;
    // 0, or -1 when the socket cannot be opened.
    SInt32 OpenSocket();
    // 0 when sent; -1 with an empty list or a failed send.
    SInt32 SendRequest();

    // The transmitter's MAC text in a source selection: of the ';'-separated
    // items of 12 characters or more, the last one that gives a MAC wins;
    // an item with ':' gives the 12 characters before its last ':' (when
    // there are that many), one without ':' its last 12. o_pszMac (13 bytes)
    // is empty when no item gives one.
    static void GetTxMac(const char* i_pszSelect, char* o_pszMac);

    CUDPSocket* m_pUdpSocket; // owned
};

#endif
