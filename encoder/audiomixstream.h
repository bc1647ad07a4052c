// One channel of the network audio mixer: a task with its own UDP socket
// that packs outgoing PCM into the board's 408-byte datagrams and cuts the
// board's returned PCM into 960-byte blocks for the mix output.
//
// Receiving: only datagrams from the board's address count. The board
// numbers its datagrams per channel; five of them (1920 bytes) make two
// blocks, and a stream cuts blocks only within such a group of five
// (sequence 5k .. 5k+4), so both channels cut at the same places and tag
// their blocks alike. A gap in the sequence drops the group under way and
// clears the output's queues (both channels get back in step at the next
// group).
//
// Ending it: StopStream clears m_bRunning (no block is handed on after it
// returns) and posts the kill event; the task then deletes itself on its
// task thread and lets go of the output.
#ifndef ENCODER_AUDIOMIXSTREAM_H
#define ENCODER_AUDIOMIXSTREAM_H

#include <string>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/task.h"
#include "baselib/udpsocket.h"

#include "audiomixpacket.h"

class CAudioMixOutput;

class CAudioMixStream : public CTask
{
public:
    // Takes a reference on the output (given back by the destructor).
    CAudioMixStream(SInt32 i_s32ChnType, CAudioMixOutput* i_pMixOutput, const char* i_pszSrvIP, UInt16 i_u16SrvPort,
                    const char* i_pszLocalIP, UInt16 i_u16LocalPort);

    // 0, or 10000 when the socket cannot be opened or bound.
    SInt32 Open();
    // Sends every whole datagram's worth of PCM; keeps the rest for the
    // next call. Always 0.
    SInt32 SendAudioStream(const UInt8* i_pu8Data, UInt32 i_u32Len, UInt32 i_u32Value1, UInt32 i_u32Value2);
    void StopStream();
    SInt64 Run() override;

    // One received datagram (at most 408 bytes, from i_u32SrcAddr in host
    // order). The caller holds m_objMutex; the receive loop and the tests
    // feed it.
    void ProcessDatagram(UInt32 i_u32SrcAddr, const UInt8* i_pu8Data, UInt32 i_u32Len);

protected:
    ~CAudioMixStream() override;

    enum { BUF_LEN = 1920 };

    void Receive();

    SInt32 m_s32ChnType;
    CAudioMixOutput* m_pMixOutput;
    CUDPSocket m_objSocket;
    std::string m_strSrvIP;
    std::string m_strLocalIP;
    UInt32 m_u32SrvIP; // host order
    UInt16 m_u16SrvPort;
    UInt16 m_u16LocalPort;
    UInt16 m_bRunning;
    CMutex m_objMutex;
    UInt8 m_au8RcvBuf[BUF_LEN];
    UInt32 m_u32RcvDataLen;
    UInt8 m_au8SndBuf[BUF_LEN];
    UInt32 m_u32SndBufDataLen;
    UInt16 m_u16SndSeq;
    // Receive side's place in the board's sequence.
    Bool m_bHaveRcvSeq;
    UInt16 m_u16LastRcvSeq;
    Bool m_bInGroup;      // collecting a group from its first datagram
    UInt32 m_u32GroupTag; // tag of the group's first block
};

#endif
