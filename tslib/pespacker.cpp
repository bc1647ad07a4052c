/*
 * Turns each input frame into one PES packet, header and payload in a single buffer, and queues it
 * in a growing ring until the caller fetches it. SetPesInfo has to succeed first, because
 * InputPayload rejects the initial zero frame rate. GetPesInfo then hands out the oldest packet,
 * and ReleasePesInfo takes its buffer back. Buffers come from a reference-counted pool, or from
 * the plain heap if the pool could not be created, so each release path tests which one applies.
 */
#include "tslib/pespacker.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tsbufpool.h"

namespace {

// Longest header written: 9 fixed bytes + PTS + DTS.
const UInt32 PES_MAX_HEADER_LEN = 19;

bool IsValidFrameRate(float i_f32Rate)
{
    // Exactly 60 passes; the tolerance makes a tiny positive rate such as 0.000001 count as zero
    // and fail.
    return !(i_f32Rate > 60.0f || i_f32Rate < 0.0f || std::fabs(i_f32Rate) < 1e-5f);
}

} // namespace

CPESPacker::CPESPacker()
    : m_tNowPesSetInfo(), m_u32PackerParam(0), m_u32Head(0), m_u32Count(0), m_pPool(CTSBufferPool::Create())
{
}

CPESPacker::~CPESPacker()
{
    // Only packets still queued are freed here; those already fetched belong to the caller.
    for (UInt32 i = 0; i < m_u32Count; ++i) {
        UInt8* pBuf = m_vecRing[(m_u32Head + i) % m_vecRing.size()].pBuf;
        if (m_pPool != nullptr)
            CTSBufferPool::Release(pBuf);
        else
            free(pBuf);
    }
    // Buffers still lent out or held by a muxer keep the pool until they return.
    if (m_pPool != nullptr)
        m_pPool->Drop();
}

UInt32 CPESPacker::SetPesInfo(const T_PesSetInfo* i_pSetInfo, UInt32 i_u32PackerParam)
{
    if (i_pSetInfo == nullptr)
        return TSMUX_ERR_INVALID_PARAM;
    // Checked before anything is stored, so a rejected call leaves the previous settings in force.
    if (!IsValidFrameRate(i_pSetInfo->f32FrameRate)) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "i_pSetInfo->f32FrameRate = %f!", (double)i_pSetInfo->f32FrameRate);
        return TSMUX_ERR_INVALID_FRAME_RATE;
    }
    m_tNowPesSetInfo = *i_pSetInfo;
    m_u32PackerParam = i_u32PackerParam;
    return TSMUX_OK;
}

UInt32 CPESPacker::PackPesHeader(const T_PayloadInfo* i_tPayloadInfo, UInt8* o_pHeader, UInt32* o_pu32HeaderLen) const
{
    const UInt8 u8StreamId = m_tNowPesSetInfo.u8StreamId;
    o_pHeader[0] = 0x00;
    o_pHeader[1] = 0x00;
    o_pHeader[2] = 0x01;
    o_pHeader[3] = u8StreamId;
    UInt32 u32HeaderLen = 6;
    // Stream ids without the optional header get only the 6 fixed bytes, and their time stamps are
    // not written.
    if (!TSPesHasNoOptionalHeader(u8StreamId)) {
        o_pHeader[6] = 0x80; // '10' marker, no scrambling/priority/alignment/copyright flags
        if (i_tPayloadInfo->u64PTS == i_tPayloadInfo->u64DTS) {
            o_pHeader[7] = 0x80; // PTS only
            // Counts the header bytes after this one: a time stamp takes 5, so the header ends at
            // 9 + 5 = 14, or at 19 with both stamps.
            o_pHeader[8] = 5;
            TSWritePesTimeStamp(o_pHeader + 9, 0x2, i_tPayloadInfo->u64PTS);
            u32HeaderLen = 14;
        } else {
            o_pHeader[7] = 0xC0; // PTS and DTS
            o_pHeader[8] = 10;
            // The second argument is the 4-bit prefix that tells the stamps apart: 2 for a lone
            // PTS, 3 for a PTS followed by a DTS, 1 for that DTS.
            TSWritePesTimeStamp(o_pHeader + 9, 0x3, i_tPayloadInfo->u64PTS);
            TSWritePesTimeStamp(o_pHeader + 14, 0x1, i_tPayloadInfo->u64DTS);
            u32HeaderLen = 19;
        }
    }
    // PES_packet_length counts the bytes after itself; too long for 16 bits
    // (0xFFFF included) means unbounded, which video streams may use.
    UInt64 u64PacketLen = (UInt64)i_tPayloadInfo->u32Length + u32HeaderLen - 6;
    // For example, 1000 payload bytes with a PTS-only header give 1000 + 14 - 6 = 1008 = 0x03F0,
    // stored high byte first as 03 F0.
    if (u64PacketLen > 0xFFFE)
        u64PacketLen = 0;
    o_pHeader[4] = (UInt8)(u64PacketLen >> 8);
    o_pHeader[5] = (UInt8)u64PacketLen;
    *o_pu32HeaderLen = u32HeaderLen;
    return TSMUX_OK;
}

UInt32 CPESPacker::InputPayload(const T_PayloadInfo* i_tPayloadInfo)
{
    if (i_tPayloadInfo == nullptr) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "i_tPayloadInfo = NULL.");
        return TSMUX_ERR_INVALID_PARAM;
    }
    if (i_tPayloadInfo->pBuf == nullptr || i_tPayloadInfo->u32Length == 0) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "i_tPayloadInfo->pBuf = 0x%x, i_tPayloadInfo->u32Length = %u.",
                  (unsigned)(uintptr_t)i_tPayloadInfo->pBuf, i_tPayloadInfo->u32Length);
        return TSMUX_ERR_INVALID_PARAM;
    }
    if (i_tPayloadInfo->u32FrameType == TS_FRAME_INVALID) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Input Frame Type is Invalid !");
        return TSMUX_ERR_INVALID_FRAME_TYPE;
    }
    if (!IsValidFrameRate(m_tNowPesSetInfo.f32FrameRate)) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "m_tNowPesSetInfo.f32FrameRate = %f.", (double)m_tNowPesSetInfo.f32FrameRate);
        return TSMUX_ERR_INVALID_FRAME_RATE;
    }
    // Equal stamps are accepted and lead to the shorter PTS-only header.
    if (i_tPayloadInfo->u64DTS > i_tPayloadInfo->u64PTS) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "InputPayload FrameDTS(%u) >= FramePTS(%u)!", (unsigned)i_tPayloadInfo->u64DTS,
                  (unsigned)i_tPayloadInfo->u64PTS);
        return TSMUX_ERR_INVALID_PARAM;
    }

    UInt8 au8Header[PES_MAX_HEADER_LEN];
    UInt32 u32HeaderLen = 0;
    UInt32 ePackPesErr = PackPesHeader(i_tPayloadInfo, au8Header, &u32HeaderLen);
    if (ePackPesErr != TSMUX_OK) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "ePackPesErr = %u.", ePackPesErr);
        return ePackPesErr;
    }
    // Added in 64 bits so that a sum beyond 32 bits is seen here instead of wrapping into a buffer
    // that is too small.
    const UInt64 u64Total = (UInt64)u32HeaderLen + i_tPayloadInfo->u32Length;
    if (u64Total > 0xFFFFFFFFull) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "ePackPesErr = %u.", (unsigned)TSMUX_ERR_INVALID_PARAM);
        return TSMUX_ERR_INVALID_PARAM;
    }
    // The vector's size is the ring's capacity and m_u32Count the slots in use. Both start at 0,
    // so the first frame also comes through here, which keeps the modulo below from dividing by
    // zero.
    if (m_u32Count == m_vecRing.size()) {
        // Full ring: double it, oldest record first again.
        std::vector<T_PesInfo> vecRing;
        vecRing.reserve(m_vecRing.empty() ? 4 : 2 * m_vecRing.size());
        for (UInt32 i = 0; i < m_u32Count; ++i)
            vecRing.push_back(m_vecRing[(m_u32Head + i) % m_vecRing.size()]);
        // Slots are addressed by index up to size(), so the reserved room has to become real
        // elements.
        vecRing.resize(vecRing.capacity());
        m_vecRing.swap(vecRing);
        m_u32Head = 0;
    }
    UInt8* pBuf = m_pPool != nullptr ? m_pPool->Acquire((UInt32)u64Total) : (UInt8*)malloc((size_t)u64Total);
    if (pBuf == nullptr) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "ePackPesErr = %u.", (unsigned)TSMUX_ERR_ALLOC);
        return TSMUX_ERR_ALLOC;
    }
    memcpy(pBuf, au8Header, u32HeaderLen);
    memcpy(pBuf + u32HeaderLen, i_tPayloadInfo->pBuf, i_tPayloadInfo->u32Length);

    T_PesInfo tPes;
    tPes.pBuf = pBuf;
    tPes.u32Length = (UInt32)u64Total;
    tPes.u32FrameType = i_tPayloadInfo->u32FrameType;
    tPes.u32Reserved = i_tPayloadInfo->u32Reserved;
    tPes.u64PTS = i_tPayloadInfo->u64PTS;
    tPes.u64DTS = i_tPayloadInfo->u64DTS;
    tPes.u32PackerParam = m_u32PackerParam;
    tPes.u64SrcTime = i_tPayloadInfo->u64SrcTime;
    tPes.u32UserParam1 = i_tPayloadInfo->u32UserParam1;
    tPes.u32UserParam2 = i_tPayloadInfo->u32UserParam2;
    // The first free slot follows the newest record and wraps: with head 3, count 2 and 4 slots it
    // is (3 + 2) % 4 = 1.
    m_vecRing[(m_u32Head + m_u32Count) % m_vecRing.size()] = tPes;
    ++m_u32Count;
    return TSMUX_OK;
}

UInt32 CPESPacker::GetPesInfo(T_PesInfo* o_pPesInfo)
{
    if (o_pPesInfo == nullptr) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "o_pPesInfo = NULL.");
        return TSMUX_ERR_INVALID_PARAM;
    }
    if (m_u32Count == 0) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "u32Size = 0.");
        return TSMUX_ERR_PES_QUEUE_EMPTY;
    }
    *o_pPesInfo = m_vecRing[m_u32Head];
    m_u32Head = (m_u32Head + 1) % m_vecRing.size();
    --m_u32Count;
    // The buffer's single reference passes to the loan; ReleasePesInfo ends the loan through
    // Return, which drops that reference.
    if (m_pPool != nullptr)
        m_pPool->Lend(o_pPesInfo->pBuf, o_pPesInfo->u32Length);
    return TSMUX_OK;
}

void CPESPacker::ReleasePesInfo(T_PesInfo* i_pPesInfo)
{
    if (i_pPesInfo == nullptr) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "i_pPesInfo = NULL.");
        return;
    }
    // A buffer this packer did not lend (or a null one) is the heap's, as always.
    if (m_pPool == nullptr || i_pPesInfo->pBuf == nullptr || !m_pPool->Return(i_pPesInfo->pBuf))
        free(i_pPesInfo->pBuf);
    // With the pointer cleared, releasing the same record again only reaches free(nullptr), which
    // does nothing.
    i_pPesInfo->pBuf = nullptr;
}
