// CStreamReceiver: the task that receives one network stream of a decoder
// (a window's video stream, or its separate audio stream). It owns one UDP
// socket bound to the stream's address and port, joins the group on the
// interface of "KIV_ETH_SELECT" when the address is a multicast group, and
// hands every datagram (cut to 4096 bytes) unchanged to its data handler.
//
// Time-outs: each second without data is one time-out (event 8). The tenth
// in a row, and every tenth after it, marks the stream absent and, for a
// receiver built with notify set, calls the program's OnStreamLost hook; the
// next datagram marks it present again and calls OnStreamRecover. On every
// time-out a group stream re-sends its IGMP membership report and keeps its
// address; a unicast stream re-opens its socket, alternating with its
// partner in the master/backup table (CTXBackupInfo). A unicast stream whose
// socket could not be opened (its address gone from the host) goes on the
// same way: it counts, is reported lost and retries the open each second. A
// group stream that could not join waits without counting.
//
// The socket asks for a 5 MB receive buffer, beyond the host's limit where
// the program may; a smaller grant is logged once per program.
//
// IGMP: besides those reports, a timer (event 0x80) re-sends the report at
// the interval that "KIV_IGMP_INTERVAL" gives (GetIGMPIntervalMs).
//
// One run reads at most MAX_DATAGRAMS_PER_RUN datagrams and then watches the
// socket again, so a flooded socket cannot hold a task thread, or the lock
// that Stop needs, without end; nothing queued is skipped. A run that stops
// at that limit also posts itself the read event, so it goes on after the
// thread's other due tasks rather than after the event thread's next round. Datagrams are
// taken up to RECV_BATCH at a time with one recvmmsg: the kernel copies them
// back to back, so their bytes are in the cache before the handler works on
// the first one, and a stream of a thousand datagrams a frame pays one
// system call per batch; each is then handed on in order, as before.
//
// Lifecycle: new, Init (posts the start event, which opens the socket),
// then Stop from the owner's thread, after which the owner never touches
// the receiver again: the task thread deletes it. Stop may come before the
// start event ran; nothing is opened then.
#ifndef DECODER_STREAMRECEIVER_H
#define DECODER_STREAMRECEIVER_H

#include <atomic>

#include "baselib/igmpreporter.h"
#include "baselib/mutex.h"
#include "baselib/task.h"
#include "baselib/timeouttask.h"

class CStreamDataHandler;
class CStreamReceiverHooks;
class CUDPSocket;

class CStreamReceiver : public CTask
{
public:
    enum {
        RECV_BUF_SIZE = 4096,
        RECV_BATCH = 8,                      // datagrams per recvmmsg
        RECV_SLOT_SIZE = RECV_BUF_SIZE + 64, // one more cache line, so the batch's slots do not share cache sets
        MAX_DATAGRAMS_PER_RUN = 256,
        STREAM_TIMEOUT_MS = 1000,
        LOST_EVERY_TIMEOUTS = 10,
        SOCKET_RCV_BUF = 0x500000,
        ERR_OPEN = 10000,
    };

    // i_bNotify: this receiver reports its stream to the program's hooks.
    explicit CStreamReceiver(Bool i_bNotify);
    ~CStreamReceiver() override;

    // Address as dotted text, port, handler (not owned; called on the task
    // thread). Posts the start event. A text that is no IPv4 address is
    // logged and leaves the receiver idle.
    void Init(const char* i_pszAddr, UInt16 i_u16Port, CStreamDataHandler* i_pHandler);
    // Closes the socket and ends the task; the task thread deletes it.
    void Stop();
    Bool IsStreamOn() const { return m_bStreamOn.load(); }

    SInt64 Run() override;
    // Hands the datagram to the handler while forwarding is enabled.
    virtual void ProcessData(UInt8* i_pData, UInt32 i_u32Len);

    // 0 or ERR_OPEN. The receiver lock is held.
    SInt32 OpenSocket();
    void CloseSocket();
    void RecvData();
    void OnTimeout();

    // The program's hooks; null (the default) calls nothing. Chosen once at
    // start-up, before any receiver runs.
    static void SetHooks(CStreamReceiverHooks* i_pHooks);

    CMutex m_objRecvMutex;    // held around all socket work
    UInt16 m_bConnected;      // open and bound (and joined, for a group)
    CUDPSocket* m_pUdpSocket; // owned
    UInt32 m_u32MasterAddr;   // host order
    UInt16 m_u16Port;
    CTimeoutTask m_objStreamTimeout;    // event 8 after a silent second
    CTimeoutTask m_objIGMPTimer;        // event 0x80 at the report interval
    std::atomic<UInt16> m_bStreamOn;    // read by the owner's thread
    UInt32 m_u32TimeoutCnt;             // time-outs in a row
    CStreamDataHandler* m_pDataHandler; // not owned
    UInt32 m_u32CurAddr;                // host order; 0 until the first open
    // Written by the owning pipeline: while 0 datagrams are read (and keep
    // the stream present) but not handed on.
    std::atomic<UInt16> m_bForwarding;
    CIGMPReporter m_objIGMPReporter; // for the master address
    const Bool m_bNotify;

private:
    Bool m_bStopped; // set by Stop under the receiver lock; runs then do nothing
    // One batch's datagrams, each cut to RECV_BUF_SIZE; under the receiver lock.
    UInt8 m_au8Batch[RECV_BATCH][RECV_SLOT_SIZE];

    static std::atomic<CStreamReceiverHooks*> s_pHooks;
};

#endif
