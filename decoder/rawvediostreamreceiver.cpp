#include "rawvediostreamreceiver.h"

#include <cstring>

#include "baselib/logger.h"
#include "mpp/vo.h"

#include "common/avframe.h"
#include "common/rawpacketheader.h"

#include "decoder/avstreamwriter.h"
#include "decoder/frameinfoparser.h"
#include "decoder/switchoptlist.h"

#include "rawpacket.h"

namespace {

const UInt8 kFrameTypeEmpty = 6;
const UInt8 kDefaultFrameRate = 60;

} // namespace

std::atomic<UInt16> CRawVedioStreamReceiver::s_u16LastFrameInfoSeq{0};

CRawVedioStreamReceiver::CRawVedioStreamReceiver()
    : m_u16LastVideoSeq(0), m_u64FramePTS(0), m_u32GOPLength(0), m_u32GOPPos(0), m_u32FrameType(kFrameTypeEmpty),
      m_u16FrameWidth(0), m_u16FrameHeight(0), m_objFrameBuf("ReciverPESData"), m_u8FrameRate(0)
{
}

CRawVedioStreamReceiver::~CRawVedioStreamReceiver() = default;

UInt8 CRawVedioStreamReceiver::FrameTypeOf(UInt32 i_u32DataType)
{
    switch (i_u32DataType) {
    case 5: // IDR slice
        return VIDEO_FRM_TYPE_I;
    case 1: // other slice
        return VIDEO_FRM_TYPE_P;
    case 6: // SEI, SPS, PPS: they open the switch I-frame's access unit
    case 7:
    case 8: return VIDEO_FRM_TYPE_SPI;
    default: return kFrameTypeEmpty;
    }
}

inline void CRawVedioStreamReceiver::CheckSequence(UInt16 i_u16Seq)
{
    // The next in order, as almost every packet is, needs no more.
    if (i_u16Seq == static_cast<UInt16>(m_u16LastVideoSeq + 1))
        m_u16LastVideoSeq = i_u16Seq;
    else
        CheckPacketSequence("video", &m_u16LastVideoSeq, i_u16Seq);
}

Bool CRawVedioStreamReceiver::ParseFrameInfoHeader(UInt8* i_pData, UInt32 i_u32Len, T_RawVideoPacket* io_pstPacket)
{
    return ReadFrameInfoHeader(i_pData, i_u32Len, io_pstPacket);
}

// Inline into InputData, which reads every datagram's header with it; it
// sets every field of the packet when it accepts the header.
inline Bool CRawVedioStreamReceiver::ReadFrameInfoHeader(UInt8* i_pData, UInt32 i_u32Len,
                                                         T_RawVideoPacket* io_pstPacket)
{
    // Shorter than the fixed part is never a header: bytes 17-35 are read
    // at their places whatever the extension length says.
    if (i_u32Len < FRAME_INFO_HEADER_LEN || i_pData[0] != FRAME_INFO_VERSION)
        return FALSE;
    const UInt16 u16Seq = GetBE16(i_pData + FRAME_INFO_OFF_SEQ);
    s_u16LastFrameInfoSeq.store(u16Seq, std::memory_order_relaxed); // only logged
    const UInt32 u32HeaderLen = RawFrameInfoHeaderLen(i_pData, i_u32Len);
    if (u32HeaderLen == 0)
        return FALSE;
    CheckSequence(u16Seq);
    io_pstPacket->u32DataType = i_pData[FRAME_INFO_OFF_TYPE_POS] >> 4;
    io_pstPacket->u32LastPacket = i_pData[FRAME_INFO_OFF_TYPE_POS] & 0x0F;
    io_pstPacket->u16Width = GetBE16(i_pData + FRAME_INFO_OFF_WIDTH);
    io_pstPacket->u16Height = GetBE16(i_pData + FRAME_INFO_OFF_HEIGHT);
    io_pstPacket->u8ClearVoMark = i_pData[FRAME_INFO_OFF_CLEAR_VO_MARK];
    io_pstPacket->u8ClearVoSeq = i_pData[FRAME_INFO_OFF_CLEAR_VO_SEQ];
    io_pstPacket->u64PTS = GetBE64(i_pData + FRAME_INFO_OFF_PTS);
    io_pstPacket->u8FrameRate = i_pData[FRAME_INFO_OFF_RATE];
    io_pstPacket->u8SwitchMark = i_pData[FRAME_INFO_OFF_SWITCH_MARK];
    io_pstPacket->u8HdcpFlag =
        FrameInfoHdcpFlag(i_pData[FRAME_INFO_OFF_CONTENT_KIND], i_pData[FRAME_INFO_OFF_PROTECTION]) ? 1 : 0;
    io_pstPacket->pu8Payload = i_pData + u32HeaderLen;
    io_pstPacket->u32PayloadLen = i_u32Len - u32HeaderLen;
    return TRUE;
}

SInt32 CRawVedioStreamReceiver::ParseRawFrameHeader(UInt8* i_pData, UInt32 i_u32Len, T_RawVideoPacket* io_pstPacket)
{
    if (!HasRawPacketMagic(i_pData, i_u32Len)) {
        io_pstPacket->pu8Payload = i_pData;
        io_pstPacket->u32PayloadLen = i_u32Len;
        return 0;
    }
    if (i_u32Len < RAW_VIDEO_HEADER_LEN_NO_PTS)
        return -1;
    const Bool bPts = GetBE16(i_pData + RAW_PACKET_OFF_TYPE) != RAW_PACKET_TYPE_NO_PTS;
    const UInt32 u32HeaderLen = bPts ? RAW_VIDEO_HEADER_LEN : RAW_VIDEO_HEADER_LEN_NO_PTS;
    if (i_u32Len < u32HeaderLen)
        return -1;
    CheckSequence(GetBE16(i_pData + RAW_PACKET_OFF_SEQ));
    io_pstPacket->u32DataType = i_pData[RAW_VIDEO_OFF_DATA_TYPE];
    io_pstPacket->u32LastPacket = i_pData[RAW_VIDEO_OFF_LAST];
    io_pstPacket->u8ClearVoMark = i_pData[RAW_VIDEO_OFF_CLEAR_VO_MARK];
    io_pstPacket->u8ClearVoSeq = i_pData[RAW_VIDEO_OFF_CLEAR_VO_SEQ];
    io_pstPacket->u16Width = GetBE16(i_pData + RAW_VIDEO_OFF_WIDTH);
    io_pstPacket->u16Height = GetBE16(i_pData + RAW_VIDEO_OFF_HEIGHT);
    if (bPts)
        io_pstPacket->u64PTS = GetBE64(i_pData + RAW_VIDEO_OFF_PTS);
    io_pstPacket->pu8Payload = i_pData + u32HeaderLen;
    io_pstPacket->u32PayloadLen = i_u32Len - u32HeaderLen;
    return static_cast<SInt32>(u32HeaderLen);
}

void CRawVedioStreamReceiver::HandleClearVo(UInt8 i_u8Mark, UInt8 i_u8Seq)
{
    if (i_u8Mark != FRAME_CLEAR_VO_MARK || i_u8Seq == m_u16ClearVoSeq)
        return;
    LOG_INFO("got a clear vo buffer notify for raw stream now.");
    for (int i = 0; i < 2 && m_ppVO != nullptr; ++i) {
        if (m_ppVO[i] == nullptr)
            continue;
        m_ppVO[i]->ClearChnBuf();
        LOG_INFO("clear vo buffer for raw stream now.");
    }
    m_u16ClearVoSeq = i_u8Seq;
}

void CRawVedioStreamReceiver::InputData(UInt8* i_pData, UInt32 i_u32Len)
{
    if (i_pData == nullptr)
        return;
    T_RawVideoPacket stPacket;
    Bool bHeader = ReadFrameInfoHeader(i_pData, i_u32Len, &stPacket);
    if (!bHeader) {
        // The older layout, or none: what it does not say keeps these.
        std::memset(&stPacket, 0, sizeof(stPacket));
        stPacket.u8FrameRate = kDefaultFrameRate;
        const SInt32 s32RawHeader = ParseRawFrameHeader(i_pData, i_u32Len, &stPacket);
        if (s32RawHeader < 0)
            return;
        bHeader = s32RawHeader > 0;
    }
    if (bHeader)
        ReportHdcpFlag(stPacket.u8HdcpFlag);

    // Takes the switch lock only while a switch may be pending, and never
    // holds it beyond this call.
    switch (g_objSwitchOptList.MaybePending() ? CheckPendingSwitch(stPacket.u8SwitchMark) : SWITCH_PASS) {
    case SWITCH_DROP:
        // The frame under way goes with the datagram, also when an invalid
        // entry was removed: what follows a switch request starts afresh.
        ResetFrame();
        return;
    case SWITCH_ARRIVED: LOG_INFO("receive spe I fps %u", static_cast<UInt32>(s_u16LastFrameInfoSeq.load())); break;
    case SWITCH_PASS: break;
    }

    SetVoFrameRate(stPacket.u8FrameRate);
    if (stPacket.u8ClearVoMark == FRAME_CLEAR_VO_MARK)
        HandleClearVo(stPacket.u8ClearVoMark, stPacket.u8ClearVoSeq);

    const UInt32 u32Len = stPacket.u32PayloadLen;
    UInt32 u32Room = m_objFrameBuf.u32Length < MAX_FRAME_LEN ? MAX_FRAME_LEN - m_objFrameBuf.u32Length : 0;
    if (u32Len > u32Room) {
        // The part assembled so far goes on as it is; the payload starts the
        // next frame (or is dropped when it alone is too large).
        OutputVideoFrame();
        ResetFrame();
        u32Room = MAX_FRAME_LEN;
    }
    if (m_objFrameBuf.u32Length == 0) {
        m_u16FrameWidth = stPacket.u16Width;
        m_u16FrameHeight = stPacket.u16Height;
        m_u64FramePTS = stPacket.u64PTS;
        m_u8FrameRate = stPacket.u8FrameRate;
        m_u32FrameType = FrameTypeOf(stPacket.u32DataType);
    }
    if (u32Len > 0 && u32Len <= u32Room) {
        // Straight into the buffer while it has the room; Append grows it
        // when not. Append's own limit is never the one that refuses here.
        static_assert(static_cast<UInt32>(MAX_FRAME_LEN) <= static_cast<UInt32>(T_DynamicBuf::MAX_LEN),
                      "a frame fits the buffer's limit");
        if (u32Len <= m_objFrameBuf.u32Capacity - m_objFrameBuf.u32Length) {
            std::memcpy(m_objFrameBuf.pu8Data + m_objFrameBuf.u32Length, stPacket.pu8Payload, u32Len);
            m_objFrameBuf.u32Length += u32Len;
        } else {
            m_objFrameBuf.Append(stPacket.pu8Payload, u32Len);
        }
    }
    if (stPacket.u32LastPacket == 1) {
        OutputVideoFrame();
        ResetFrame();
    }
}

void CRawVedioStreamReceiver::OutputVideoFrame()
{
    if (m_objFrameBuf.u32Length == 0 || m_pStreamWriter == nullptr)
        return;
    VDEC_STREAM_S stStream;
    stStream.pu8Addr = m_objFrameBuf.pu8Data;
    stStream.u32Len = m_objFrameBuf.u32Length;
    stStream.u64PTS = m_u64FramePTS;
    T_VideoFrm stFrm;
    std::memset(&stFrm, 0, sizeof(stFrm));
    stFrm.u64PTS = m_u64FramePTS;
    stFrm.s32GOPLength = static_cast<SInt32>(m_u32GOPLength);
    stFrm.s32GOPPos = static_cast<SInt32>(m_u32GOPPos);
    stFrm.u32Reserved = 1;
    stFrm.u32OwnKind = VIDEO_FRM_OWNS_STREAM;
    stFrm.pstStream = &stStream;
    stFrm.u8FrameType = static_cast<UInt8>(m_u32FrameType);
    stFrm.u16Width = m_u16FrameWidth;
    stFrm.u16Height = m_u16FrameHeight;
    stFrm.u8FrameRate = m_u8FrameRate;
    m_pStreamWriter->WriteVedioStream(&stFrm, 0);
}

void CRawVedioStreamReceiver::ResetFrame()
{
    m_objFrameBuf.Clear();
    m_u64FramePTS = 0;
    m_u32GOPLength = 0;
    m_u32GOPPos = 0;
    m_u32FrameType = kFrameTypeEmpty;
    m_u16FrameWidth = 0;
    m_u16FrameHeight = 0;
    m_u8FrameRate = 0;
}

void CRawVedioStreamReceiver::OnStreamTimeout()
{
    if (m_pStreamWriter != nullptr)
        m_pStreamWriter->OnStreamTimeout();
}
