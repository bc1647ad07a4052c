/*
 * Moves one channel's PCM both ways over a non-blocking UDP socket. Outgoing bytes gather in a
 * send buffer and leave as numbered 384-byte payloads on the caller's thread. Incoming datagrams
 * are read on the task thread, checked for sequence gaps and recut into tagged 960-byte blocks for
 * the shared mix output. One mutex covers the running flag and both buffers. Open comes first: its
 * start event makes Run ask for the first read event.
 */
#include "audiomixstream.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/selectevent.h"

#include "audiomixoutput.h"

namespace {
const UInt32 MIX_TASK_POOL = 1;
const UInt32 SEND_BUF_SIZE = 0x200000;
const SInt32 OPEN_FAILED = 10000;
// Datagrams per group: 5 x 384 bytes = 2 blocks of 960.
const UInt16 GROUP_SEQS = 5;
} // namespace

CAudioMixStream::CAudioMixStream(SInt32 i_s32ChnType, CAudioMixOutput* i_pMixOutput, const char* i_pszSrvIP,
                                 UInt16 i_u16SrvPort, const char* i_pszLocalIP, UInt16 i_u16LocalPort)
    : m_s32ChnType(i_s32ChnType), m_pMixOutput(i_pMixOutput), m_objSocket(this, CSocket::kNonBlocking),
      m_strSrvIP(i_pszSrvIP), m_strLocalIP(i_pszLocalIP), m_u32SrvIP(0), m_u16SrvPort(i_u16SrvPort),
      m_u16LocalPort(i_u16LocalPort), m_bRunning(0), m_u32RcvDataLen(0), m_u32SndBufDataLen(0), m_u16SndSeq(0),
      m_bHaveRcvSeq(FALSE), m_u16LastRcvSeq(0), m_bInGroup(FALSE), m_u32GroupTag(0)
{
    SetThreadPoolID(MIX_TASK_POOL);
    m_pMixOutput->AddRef();
}

CAudioMixStream::~CAudioMixStream()
{
    // The socket goes first: no event may reach a stream without output.
    m_objSocket.Cleanup();
    m_pMixOutput->Release();
}

SInt32 CAudioMixStream::Open()
{
    in_addr stLocal = {};
    in_addr stSrv = {};
    inet_aton(m_strLocalIP.c_str(), &stLocal);
    inet_aton(m_strSrvIP.c_str(), &stSrv);
    // Kept in host order, so ProcessDatagram can compare it directly with a datagram's source
    // address.
    m_u32SrvIP = ntohl(stSrv.s_addr);
    if (m_objSocket.Open() != 0) {
        LOG_ERROR("udp socket open errno:%d, err info:%s\n", errno, strerror(errno));
        return OPEN_FAILED;
    }
    m_objSocket.ReuseAddr();
    m_objSocket.SetSocketBufSize(SEND_BUF_SIZE);
    OS_Error s32Err = m_objSocket.Bind(ntohl(stLocal.s_addr), m_u16LocalPort);
    if (s32Err != 0) {
        LOG_ERROR("udp socket bind errno:%d, err info:%s\n", s32Err, strerror(s32Err));
        return OPEN_FAILED;
    }
    LOG_DEBUG("Create AudioMixStream Local<%s:%u> Srv<%s:%u> OK.", m_strLocalIP.c_str(), m_u16LocalPort,
              m_strSrvIP.c_str(), m_u16SrvPort);
    {
        CMutexGuard objGuard(&m_objMutex);
        m_bRunning = 1;
    }
    // Posted after m_bRunning is set, so the run that arms the socket cannot be followed by a read
    // that finds the flag still down.
    PostEvents(TASK_EVENT_START);
    return 0;
}

SInt32 CAudioMixStream::SendAudioStream(const UInt8* i_pu8Data, UInt32 i_u32Len, UInt32 i_u32Value1, UInt32 i_u32Value2)
{
    CMutexGuard objGuard(&m_objMutex);
    // The loop below leaves no whole payload behind, so at most 383 bytes wait here and at least
    // 1537 of the 1920 are free.
    KIV_ASSERT_MSG(m_u32SndBufDataLen < AUDIO_MIX_PAYLOAD_LEN, "m_u32SndBufDataLen < (192 * 2)");
    // The callers send under 1500 bytes; a longer piece is cut to what fits.
    UInt32 u32Len = i_u32Len;
    if (u32Len > BUF_LEN - m_u32SndBufDataLen)
        u32Len = BUF_LEN - m_u32SndBufDataLen;
    std::memcpy(m_au8SndBuf + m_u32SndBufDataLen, i_pu8Data, u32Len);
    m_u32SndBufDataLen += u32Len;
    UInt32 u32Sent = 0;
    // Example: 100 bytes left over plus 960 new ones make 1060. Two datagrams take 768, and the
    // remaining 292 move to the front for the next call. Both datagrams carry this call's two
    // values, even though the first begins with older bytes.
    while (m_u32SndBufDataLen - u32Sent >= AUDIO_MIX_PAYLOAD_LEN) {
        T_AudioMixPacket stPacket;
        stPacket.SetHeader(m_u16SndSeq++, i_u32Value1, i_u32Value2);
        std::memcpy(stPacket.au8Payload, m_au8SndBuf + u32Sent, AUDIO_MIX_PAYLOAD_LEN);
        m_objSocket.SendTo(m_u32SrvIP, m_u16SrvPort, &stPacket, sizeof(stPacket));
        u32Sent += AUDIO_MIX_PAYLOAD_LEN;
    }
    m_u32SndBufDataLen -= u32Sent;
    std::memmove(m_au8SndBuf, m_au8SndBuf + u32Sent, m_u32SndBufDataLen);
    return 0;
}

void CAudioMixStream::StopStream()
{
    {
        // Run holds this mutex throughout Receive, so taking it waits for a receive under way.
        CMutexGuard objGuard(&m_objMutex);
        m_bRunning = 0;
    }
    // Posted with the mutex released: the kill lets the task delete itself, and the mutex is part
    // of it.
    PostEvents(TASK_EVENT_KILL);
}

SInt64 CAudioMixStream::Run()
{
    UInt32 u32Events = TakeEvents();
    // Tested first, so a kill that arrives together with a read event ends the task without
    // another receive.
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    if (u32Events & TASK_EVENT_START)
        m_objSocket.RequestEvent(EV_RE);
    CMutexGuard objGuard(&m_objMutex);
    if ((u32Events & TASK_EVENT_READ) && m_bRunning)
        Receive();
    return 0;
}

void CAudioMixStream::Receive()
{
    // Drains the socket in one run. Both ways out request the read event again, because Run itself
    // does so only for the start event.
    for (;;) {
        UInt8 au8Datagram[AUDIO_MIX_PACKET_LEN];
        UInt32 u32Addr = 0;
        UInt16 u16Port = 0;
        UInt32 u32Len = 0;
        if (m_objSocket.RecvFrom(&u32Addr, &u16Port, au8Datagram, sizeof(au8Datagram), &u32Len) != 0) {
            m_objSocket.RequestEvent(EV_RE);
            return;
        }
        if (u32Len == 0) {
            LOG_ERROR("recv end?");
            m_objSocket.RequestEvent(EV_RE);
            return;
        }
        ProcessDatagram(u32Addr, au8Datagram, u32Len);
    }
}

void CAudioMixStream::ProcessDatagram(UInt32 i_u32SrcAddr, const UInt8* i_pu8Data, UInt32 i_u32Len)
{
    // Only the board speaks to these ports.
    if (i_u32SrcAddr != m_u32SrvIP || i_u32Len <= AUDIO_MIX_HEADER_LEN)
        return;
    if (i_u32Len > AUDIO_MIX_PACKET_LEN)
        i_u32Len = AUDIO_MIX_PACKET_LEN;
    UInt16 u16Seq = T_AudioMixPacket::Sequence(i_pu8Data);
    // The cast wraps the expected number back to 16 bits. Without it the sum after 65535 would be
    // 65536, and the regular 0 would count as a gap.
    Bool bGap = m_bHaveRcvSeq && u16Seq != static_cast<UInt16>(m_u16LastRcvSeq + 1);
    m_bHaveRcvSeq = TRUE;
    m_u16LastRcvSeq = u16Seq;
    // Done before this datagram's bytes are cut, so blocks made from them enter the queues after
    // the clearing.
    if (bGap)
        m_pMixOutput->OutOfStep();
    // Example: sequence 10 opens a group with tag 4. The third datagram brings 1152 bytes, which
    // gives block 4 and leaves 192; the fifth completes block 5 and empties the buffer. The length
    // is reset here even without a gap, because 65535 is also a multiple of five: it opens a group
    // with tag 26214, and sequence 0 right after it starts afresh at tag 0.
    if (u16Seq % GROUP_SEQS == 0) {
        m_bInGroup = TRUE;
        m_u32GroupTag = static_cast<UInt32>(u16Seq / GROUP_SEQS) * 2;
        m_u32RcvDataLen = 0;
    } else if (bGap) {
        // The group under way lost a datagram: wait for the next one.
        m_bInGroup = FALSE;
        m_u32RcvDataLen = 0;
    }
    // Also skips what arrives before the first group start, when a stream joins in the middle of a
    // group.
    if (!m_bInGroup)
        return;
    UInt32 u32Payload = i_u32Len - AUDIO_MIX_HEADER_LEN;
    if (u32Payload > BUF_LEN - m_u32RcvDataLen)
        u32Payload = BUF_LEN - m_u32RcvDataLen;
    std::memcpy(m_au8RcvBuf + m_u32RcvDataLen, i_pu8Data + AUDIO_MIX_HEADER_LEN, u32Payload);
    m_u32RcvDataLen += u32Payload;
    while (m_u32RcvDataLen >= MIX_BLOCK_LEN) {
        T_MixChnBlock* pBlock = new T_MixChnBlock;
        std::memcpy(pBlock->au8Data, m_au8RcvBuf, MIX_BLOCK_LEN);
        pBlock->u32Len = MIX_BLOCK_LEN;
        pBlock->u32Tag = m_u32GroupTag++ % MIX_TAG_RING;
        m_u32RcvDataLen -= MIX_BLOCK_LEN;
        std::memmove(m_au8RcvBuf, m_au8RcvBuf + MIX_BLOCK_LEN, m_u32RcvDataLen);
        m_pMixOutput->PushChannelBlock(m_s32ChnType, pBlock);
    }
}
