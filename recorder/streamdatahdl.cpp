/*
 * Turns received datagrams into media packets for the writer. The detector looks at the first
 * bytes and forwards transport-stream datagrams to its handler, which copies each into a new
 * packet, parses the frame-info header in that copy, stamps the time and hands it on. A packet has
 * one owner at a time: the handler until HandOn, then the writer if it accepts.
 */
#include "streamdatahdl.h"

#include <cstring>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"

#include "common/bigendian.h"
#include "common/frameinfoheader.h"
#include "common/rawpacketheader.h"

#include "mediapacket.h"
#include "mediarecord.h"

namespace {
// Smallest frame-info header: the fields up to the picture height.
const UInt32 kMinFrameInfoLen = FRAME_INFO_OFF_HEIGHT + 2;
} // namespace

// Returns null with nothing leaked when either allocation fails. The record is zeroed but the
// buffer is not, so only the first u32Len bytes mean anything once filled.
T_MediaPacket* NewMediaPacket()
{
    T_MediaPacket* pPacket = new (std::nothrow) T_MediaPacket;
    if (pPacket == nullptr)
        return nullptr;
    std::memset(pPacket, 0, sizeof(*pPacket));
    pPacket->pu8Buf = new (std::nothrow) UInt8[T_MediaPacket::BUF_SIZE];
    if (pPacket->pu8Buf == nullptr) {
        delete pPacket;
        return nullptr;
    }
    pPacket->pu8Payload = pPacket->pu8Buf;
    pPacket->s32FrameType = MEDIA_FRAME_NONE;
    return pPacket;
}

void FreeMediaPacket(T_MediaPacket* i_pPacket)
{
    if (i_pPacket == nullptr)
        return;
    // Frees through pu8Buf, because pu8Payload may point past the header into the same buffer.
    delete[] i_pPacket->pu8Buf;
    delete i_pPacket;
}

// A result of 0 means the writer has taken the packet over. Either way the caller must not touch
// it afterwards.
void CStreamDataHdl::HandOn(T_MediaPacket* i_pPacket)
{
    if (m_pWriter == nullptr || m_pWriter->InputData(i_pPacket) != 0)
        FreeMediaPacket(i_pPacket);
}

CAutoDetectStreamHdl::CAutoDetectStreamHdl(CMediaWriter* i_pWriter, CStreamDataHdl* i_pTSHandler)
    : CStreamDataHdl(i_pWriter), m_pTSHandler(i_pTSHandler), m_s32LastFormat(STREAM_FORMAT_UNKNOWN)
{
}

SInt32 CAutoDetectStreamHdl::DetectStreamType(const UInt8* i_pData, UInt32 i_u32Len)
{
    // Four bytes are needed to hold the raw magic.
    if (i_pData == nullptr || i_u32Len <= 3)
        return STREAM_FORMAT_UNKNOWN;
    if (i_pData[0] == FRAME_INFO_VERSION)
        return STREAM_FORMAT_TS;
    if (HasRawPacketMagic(i_pData, i_u32Len))
        return STREAM_FORMAT_RAW;
    return STREAM_FORMAT_UNKNOWN;
}

void CAutoDetectStreamHdl::InputData(UInt8* i_pData, UInt32 i_u32Len, SInt32 i_s32Value)
{
    SInt32 s32Format = DetectStreamType(i_pData, i_u32Len);
    if (s32Format == STREAM_FORMAT_TS && m_pTSHandler != nullptr)
        m_pTSHandler->InputData(i_pData, i_u32Len, i_s32Value);
    // Logged only on a change, so a steady stream does not write a line per datagram.
    if (s32Format != m_s32LastFormat) {
        LOG_INFO("detect stream change from <%d> to <%d>", m_s32LastFormat, s32Format);
        m_s32LastFormat = s32Format;
    }
}

Bool CTSDataHandler::ParseFrameInfoHeader(T_MediaPacket* io_pPacket)
{
    const UInt8* p = io_pPacket->pu8Buf;
    const UInt32 u32Len = io_pPacket->u32Len;
    // The length is tested first, so the fixed fields can be read without running past the
    // datagram.
    if (u32Len < kMinFrameInfoLen || p[0] != FRAME_INFO_VERSION || !FrameInfoHasProfile(p))
        return FALSE;
    const UInt32 u32HeadLen = FrameInfoHeaderLen(GetBE16(p + FRAME_INFO_OFF_EXT_WORDS));
    // An equal length passes and gives an empty payload.
    if (u32HeadLen > u32Len)
        return FALSE;
    io_pPacket->pu8Payload = io_pPacket->pu8Buf + u32HeadLen;
    io_pPacket->u32PayloadLen = u32Len - u32HeadLen;
    // One byte holds both values: 0x21 gives frame type 2 and sub-type 1.
    io_pPacket->s32FrameType = p[FRAME_INFO_OFF_TYPE_POS] >> 4;
    io_pPacket->s32SubType = p[FRAME_INFO_OFF_TYPE_POS] & 0x0F;
    io_pPacket->u16Width = GetBE16(p + FRAME_INFO_OFF_WIDTH);
    io_pPacket->u16Height = GetBE16(p + FRAME_INFO_OFF_HEIGHT);
    return TRUE;
}

void CTSDataHandler::InputData(UInt8* i_pData, UInt32 i_u32Len, SInt32 /*i_s32Value*/)
{
    if (i_pData == nullptr || i_u32Len >= T_MediaPacket::BUF_SIZE || m_pWriter == nullptr)
        return;
    CMutexGuard objGuard(&m_objMutex);
    T_MediaPacket* pPacket = NewMediaPacket();
    if (pPacket == nullptr)
        return;
    // Copied before parsing, so that the payload pointer refers to the packet's own buffer and
    // outlives the caller's data.
    std::memcpy(pPacket->pu8Buf, i_pData, i_u32Len);
    pPacket->u32Len = i_u32Len;
    if (!ParseFrameInfoHeader(pPacket)) {
        FreeMediaPacket(pPacket);
        return;
    }
    pPacket->u64Time = static_cast<UInt64>(GetWallClockUs());
    HandOn(pPacket);
}
