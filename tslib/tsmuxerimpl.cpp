/*
 * Queues incoming PES, one queue for video and one per audio stream, and hands them out as TS
 * packets in DTS order. InputPes plans the packets and queues a chunk; GetTSData corrects the time
 * stamps of the queue heads, picks the earliest and lets DeliverChunk write its packets into the
 * caller's buffer. Audio streams must be added before their PES arrive, and a non-zero frame rate
 * must be configured before data can be fetched. GetPSIData builds the PAT and PMT from the same
 * stream list.
 */
#include "tsmuxerimpl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tsbufpool.h"

namespace {

const UInt64 TS_MASK_33 = 0x1FFFFFFFFull;
// A DTS more than 5 s (at 90 kHz) ahead of the previous one is a jump of
// the source clock, not a gap in the stream.
const UInt64 TS_JUMP_LIMIT = 449999;
// Half the 33-bit range backwards counts as a wrap of the clock.
const UInt64 TS_WRAP_LIMIT = 0x7FFFFFFE;
// Ordering value added per wrap.
const UInt64 TS_WRAP_SPAN = 0x1FFFFFFFFull;
// Chunks kept for reuse at most.
const UInt32 MAX_IDLE_CHUNKS = 64;
// Step after a jump of an audio stream whose regular step is not known yet.
const UInt64 TS_AUDIO_DEFAULT_STEP = 1000;
// Raw descriptor bytes allowed per descriptor loop.
const UInt32 TS_MAX_DESCRIPTOR_BYTES = 1008;

// Offset of the PES header in a packet that starts one, or 0 when the
// adaptation field leaves no room for it.
UInt32 PesOffset(const UInt8* i_pPacket)
{
    // The PES header follows the 4-byte packet header, or the adaptation field if there is one:
    // its length byte plus that many bytes. An adaptation length of 7 gives 4 + 1 + 7 = 12.
    UInt32 u32Pos = 4;
    if (i_pPacket[3] & 0x20)
        u32Pos += i_pPacket[4] + 1u;
    // A PES header needs 14 bytes to reach the end of its PTS, so the largest offset accepted is
    // 174.
    return u32Pos + 14 <= TS_PACKET_SIZE ? u32Pos : 0;
}

} // namespace

// One PES waiting for delivery: its bytes with the packet plan, written out
// by GetTSData, or (scrambled key frames) its finished packets.
struct CTSMuxImpl::T_Chunk {
    // The queue element is part of the chunk and points back to it, so queueing needs no
    // allocation and GetEnclosingObject leads from a queue head to its chunk.
    T_Chunk() : tElem(this) {}
    OSQueueElem tElem;
    UInt8* pData = nullptr; // a pool buffer with a reference held
    bool bPacked = false;   // pData holds the packets, not the PES
    T_TSPesPlan tPlan = {};
    UInt32 u32Len = 0; // TS bytes delivered
    UInt32 u32FrameType = 0;
    UInt64 u64SrcTime = 0;
    UInt32 u32UserParam1 = 0;
    UInt32 u32UserParam2 = 0;
    bool bPrepared = false;
    UInt64 u64OrderDTS = 0; // corrected DTS, wraps counted
    UInt64 u64PTS = 0;      // as in the PES header (not packed)
    UInt64 u64DTS = 0;
    bool bRestamp = false; // PTS, DTS and PCR of the first packet are to be rewritten
    UInt64 u64OutPTS = 0;
    UInt64 u64OutDTS = 0;
    T_Chunk* pNextIdle = nullptr;
};

CTSMuxImpl::CTSMuxImpl()
    : m_pTSPacker(new (std::nothrow) CTSPacker()), m_u16AudioNum(0), m_f32FrameRate(0.0f), m_u32VideoLimit(0),
      m_pCopyPool(CTSBufferPool::Create()), m_pIdleChunks(nullptr), m_u32IdleChunks(0)
{
}

CTSMuxImpl::~CTSMuxImpl()
{
    FreeQueue(m_objVideoQueue);
    for (OSQueue& objQueue : m_aobjAudioQueue)
        FreeQueue(objQueue);
    for (T_TSMuxStream* pStream : m_vecStreams)
        delete pStream;
    while (m_pIdleChunks != nullptr) {
        T_Chunk* pNext = m_pIdleChunks->pNextIdle;
        delete m_pIdleChunks;
        m_pIdleChunks = pNext;
    }
    // The pools are dropped last, after the queued chunks have released their buffers.
    for (CTSBufferPool* pPool : m_vecPesPools)
        pPool->Drop();
    if (m_pCopyPool != nullptr)
        m_pCopyPool->Drop();
}

void CTSMuxImpl::FreeQueue(OSQueue& io_objQueue)
{
    while (OSQueueElem* pElem = io_objQueue.DeQueue()) {
        T_Chunk* pChunk = static_cast<T_Chunk*>(pElem->GetEnclosingObject());
        // No null check is needed: InputPes queues a chunk only once it has a buffer.
        CTSBufferPool::Release(pChunk->pData);
        delete pChunk;
    }
}

// Takes a chunk from the idle list, or allocates one when the list is empty; null means out of
// memory. A reused chunk still carries the values of its last PES apart from the fields reset
// here, so InputPes has to fill in the others before queueing it.
CTSMuxImpl::T_Chunk* CTSMuxImpl::TakeChunk()
{
    T_Chunk* pChunk = m_pIdleChunks;
    if (pChunk == nullptr)
        return new (std::nothrow) T_Chunk();
    m_pIdleChunks = pChunk->pNextIdle;
    --m_u32IdleChunks;
    pChunk->pNextIdle = nullptr;
    pChunk->bPrepared = false;
    pChunk->bRestamp = false;
    return pChunk;
}

void CTSMuxImpl::RecycleChunk(T_Chunk* i_pChunk)
{
    // InputPes also recycles chunks that never got a buffer, hence the check. The caller must not
    // use the chunk afterwards, as it may be deleted when the idle list is full.
    if (i_pChunk->pData != nullptr)
        CTSBufferPool::Release(i_pChunk->pData);
    i_pChunk->pData = nullptr;
    if (m_u32IdleChunks >= MAX_IDLE_CHUNKS) {
        delete i_pChunk;
        return;
    }
    i_pChunk->pNextIdle = m_pIdleChunks;
    m_pIdleChunks = i_pChunk;
    ++m_u32IdleChunks;
}

void CTSMuxImpl::KnowPesPool(CTSBufferPool* i_pPool)
{
    // This reference is given back by ForgetPesPool or, for pools still known at the end, by the
    // destructor.
    i_pPool->Hold();
    m_vecPesPools.push_back(i_pPool);
}

void CTSMuxImpl::ForgetPesPool(CTSBufferPool* i_pPool)
{
    for (size_t i = 0; i < m_vecPesPools.size(); ++i) {
        if (m_vecPesPools[i] == i_pPool) {
            m_vecPesPools.erase(m_vecPesPools.begin() + (long)i);
            i_pPool->Drop();
            return;
        }
    }
}

// Asks the known pools in turn to share the buffer. True means a reference was taken that must be
// released later; false means no known pool accepted it, and InputPes has to copy the bytes.
bool CTSMuxImpl::SharePes(const UInt8* i_pData, UInt32 i_u32Len) const
{
    for (CTSBufferPool* pPool : m_vecPesPools) {
        if (pPool->Share(i_pData, i_u32Len))
            return true;
    }
    return false;
}

// A descriptor comes in one of two forms. With raw bytes it may have any tag and counts towards
// the size limit; without them only the four tags listed below are accepted, and their size is not
// counted here.
UInt32 CTSMuxImpl::CheckDescriptor(const T_TSDescriptor* i_pDesc, UInt32 i_u32DescNum) const
{
    if (i_pDesc == nullptr || i_u32DescNum == 0) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Input Para Error !");
        return TSMUX_ERR_INVALID_PARAM;
    }
    UInt32 u32Total = 0;
    for (UInt32 i = 0; i < i_u32DescNum; ++i) {
        const T_TSDescriptor& tDesc = i_pDesc[i];
        if (tDesc.pData != nullptr && tDesc.u32Size != 0) {
            // Testing the single size first keeps the sum from overflowing. Sizes 600 and 408 add
            // up to exactly 1008 and pass; 600 and 409 are refused.
            if (tDesc.u32Size > TS_MAX_DESCRIPTOR_BYTES || u32Total + tDesc.u32Size > TS_MAX_DESCRIPTOR_BYTES) {
                TSMUX_LOG(TSMUX_LOG_ERROR, "DESCRIPTOR is too long !");
                return TSMUX_ERR_DESCRIPTOR_TOO_LONG;
            }
            u32Total += tDesc.u32Size;
        } else if (tDesc.u32Tag != TS_DESC_TAG_CA && tDesc.u32Tag != TS_DESC_TAG_SL &&
                   tDesc.u32Tag != TS_DESC_TAG_AVC && tDesc.u32Tag != TS_DESC_TAG_PRIVATE) {
            return TSMUX_ERR_UNSUPPORTED_DESCRIPTOR;
        }
    }
    return TSMUX_OK;
}

void CTSMuxImpl::CopyDescriptorInfo(const T_TSDescriptor* i_pDesc, UInt32 i_u32DescNum, T_TSDescList& o_tList)
{
    o_tList.vecDesc.assign(i_pDesc, i_pDesc + i_u32DescNum);
    o_tList.vecRaw.assign(i_u32DescNum, std::vector<UInt8>());
    for (UInt32 i = 0; i < i_u32DescNum; ++i) {
        T_TSDescriptor& tDesc = o_tList.vecDesc[i];
        if (tDesc.pData != nullptr && tDesc.u32Size != 0) {
            o_tList.vecRaw[i].assign(tDesc.pData, tDesc.pData + tDesc.u32Size);
            // The stored descriptor now points at the list's own copy, so the caller's raw bytes
            // need not outlive the call. Changing vecRaw[i] later would leave this pointer stale.
            tDesc.pData = o_tList.vecRaw[i].data();
        }
    }
}

UInt32 CTSMuxImpl::AddStream(UInt16 i_u16PID, UInt8 i_u8StreamType, UInt8 i_u8StreamId, const T_TSDescriptor* i_pDesc,
                             UInt16 i_u16DescNum)
{
    if (i_u8StreamType == 0) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Stream Type Error !");
        return TSMUX_ERR_INVALID_STREAM_TYPE;
    }
    if (!m_pTSPacker) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "m_pTSPacker is NULL !");
        return TSMUX_ERR_ALLOC;
    }
    for (const T_TSMuxStream* pStream : m_vecStreams)
        if (pStream->u16PID == i_u16PID)
            return TSMUX_ERR_REPEATED_PID;
    UInt32 eErr = m_pTSPacker->AddStream(i_u16PID, i_u8StreamType, i_u8StreamId);
    if (eErr != TSMUX_OK) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Add Stream Info Error !");
        return eErr;
    }
    std::unique_ptr<T_TSMuxStream> pStream(new T_TSMuxStream{i_u16PID, i_u8StreamType, i_u8StreamId, {}});
    if (i_pDesc != nullptr && i_u16DescNum != 0) {
        eErr = CheckDescriptor(i_pDesc, i_u16DescNum);
        if (eErr != TSMUX_OK) {
            TSMUX_LOG(TSMUX_LOG_NOTICE, "Check Descriptor failed !");
            return eErr;
        }
        CopyDescriptorInfo(i_pDesc, i_u16DescNum, pStream->tDesc);
    }
    // From here the list owns the stream, and the destructor deletes it.
    m_vecStreams.push_back(pStream.release());
    // Video streams need no index because they share one queue. Every other stream type is treated
    // as audio.
    if (TSIsVideoStreamType(i_u8StreamType))
        return TSMUX_OK;
    if (m_mapAudioIndex.count(i_u16PID) != 0) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "i_u16PID is Repeated !");
        return TSMUX_ERR_REPEATED_PID;
    }
    // Beyond sixteen the stream is listed in the PMT but gets no queue.
    if (m_u16AudioNum >= TSMUX_MAX_AUDIO_STREAMS)
        return TSMUX_ERR_AUDIO_STREAMS_EXCEED;
    // The index selects both the queue and the time stamp state of the stream, and m_u16AudioNum
    // tells GetTSData how many of them to scan.
    m_mapAudioIndex[i_u16PID] = m_u16AudioNum++;
    return TSMUX_OK;
}

UInt32 CTSMuxImpl::SetSystemDescriptor(const T_TSDescriptor* i_pDesc, UInt32 i_u32DescNum)
{
    // An empty list is not an error and leaves descriptors set earlier in place, as does a list
    // that fails the check.
    if (i_pDesc == nullptr || i_u32DescNum == 0) {
        TSMUX_LOG(TSMUX_LOG_NOTICE, "No System Descriptor !");
        return TSMUX_OK;
    }
    UInt32 eErr = CheckDescriptor(i_pDesc, i_u32DescNum);
    if (eErr != TSMUX_OK) {
        TSMUX_LOG(TSMUX_LOG_NOTICE, "Check Descriptor failed !");
        return eErr;
    }
    CopyDescriptorInfo(i_pDesc, i_u32DescNum, m_tProgramDesc);
    return TSMUX_OK;
}

UInt32 CTSMuxImpl::SetConfigInfo(const T_TSMuxConfig* i_pConfig)
{
    if (i_pConfig == nullptr)
        return TSMUX_ERR_INVALID_PARAM;
    if (!m_pTSPacker) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "m_pTSPacker is NULL!");
        return TSMUX_ERR_ALLOC;
    }
    UInt32 eMuxErr = m_pTSPacker->SetConfigInfo(i_pConfig);
    if (eMuxErr != TSMUX_OK) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "eMuxErr =  %u.", eMuxErr);
        return eMuxErr;
    }
    // The rate is stored only after the packer has accepted the configuration, so a refused one
    // leaves the old rate and limit in force.
    m_f32FrameRate = i_pConfig->f32FrameRate;
    // 25 frames per second give a limit of 500 PES, 29.97 give 599. A result of 0 switches the
    // limit off in InputPes and GetTSData.
    m_u32VideoLimit = (UInt32)(m_f32FrameRate * 20); // 20 s of video
    return TSMUX_OK;
}

UInt32 CTSMuxImpl::InputPes(UInt16 i_u16PID, const UInt8* i_pData, UInt32 i_u32Len, UInt32 i_u32FrameType,
                            UInt64 i_u64SrcTime, UInt32 i_u32UserParam1, UInt32 i_u32UserParam2)
{
    if (i_pData == nullptr || i_u32Len <= 2 || (SInt32)i_u32FrameType > TS_FRAME_AUDIO || i_u32Len >= 0x400000) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Input Para Error <%u>!", i_u32Len);
        return TSMUX_ERR_INVALID_PARAM;
    }
    if (i_u32Len <= 5 || i_pData[0] != 0x00 || i_pData[1] != 0x00 || i_pData[2] != 0x01) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "PES Start code Prefix Error !");
        return TSMUX_ERR_INVALID_PES_HEADER;
    }
    if (!m_pTSPacker) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "m_pTSPacker is NULL!");
        return TSMUX_ERR_ALLOC;
    }
    OSQueue* pQueue = &m_objVideoQueue;
    if (i_u32FrameType == TS_FRAME_AUDIO) {
        // One full audio queue blocks input for all audio streams, not just its own. The caller
        // has to fetch data with GetTSData before more audio is accepted.
        for (const OSQueue& objQueue : m_aobjAudioQueue)
            if (objQueue.GetLength() >= TSMUX_AUDIO_QUEUE_LIMIT)
                return TSMUX_ERR_AUDIO_PACKETS_EXCEED;
        auto it = m_mapAudioIndex.find(i_u16PID);
        if (it == m_mapAudioIndex.end()) {
            TSMUX_LOG(TSMUX_LOG_ERROR, "Unable to find this stream info!");
            return TSMUX_ERR_INVALID_PID;
        }
        pQueue = &m_aobjAudioQueue[it->second];
    } else if (m_u32VideoLimit != 0 && m_objVideoQueue.GetLength() >= m_u32VideoLimit) {
        return TSMUX_ERR_VIDEO_PACKETS_EXCEED;
    }

    // Worst case: 168 payload bytes per packet (key frame with PCR and value).
    UInt32 u32Cap = (i_u32Len + 167) / 168 * TS_PACKET_SIZE;
    T_Chunk* pChunk = TakeChunk();
    if (pChunk == nullptr) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Pack TS Packet Failed !");
        return TSMUX_ERR_ALLOC;
    }
    // The caller's PES stays untouched until ReleasePesInfo when it comes
    // from a packer of this muxer: then it is held, not copied.
    UInt8* pHeld = nullptr;
    if (SharePes(i_pData, i_u32Len))
        pHeld = const_cast<UInt8*>(i_pData);
    // The buffer is sized for finished packets, which also covers the plain PES: 1000 bytes give
    // (1000 + 167) / 168 = 6 packets, or 1128 bytes. A held PES needs no buffer at this point.
    UInt8* pData = pHeld != nullptr || m_pCopyPool == nullptr ? nullptr : m_pCopyPool->Acquire(u32Cap);
    pChunk->pData = pHeld != nullptr ? pHeld : pData;
    if (pChunk->pData == nullptr) {
        RecycleChunk(pChunk);
        TSMUX_LOG(TSMUX_LOG_ERROR, "Pack TS Packet Failed !");
        return TSMUX_ERR_ALLOC;
    }
    UInt32 eErr = m_pTSPacker->PlanPes(i_u16PID, i_pData, i_u32Len, i_u32FrameType, u32Cap, &pChunk->tPlan);
    if (eErr == TSMUX_OK && pChunk->tPlan.bScrambled) {
        // Scrambled packets are made now, into a buffer of their own.
        if (pHeld != nullptr) {
            // The held PES is only input for PackPes, which reads it through i_pData during this
            // call, so the extra reference can go. A chunk that was not held already has a buffer
            // of the right size.
            CTSBufferPool::Release(pHeld);
            pChunk->pData = m_pCopyPool != nullptr ? m_pCopyPool->Acquire(u32Cap) : nullptr;
            if (pChunk->pData == nullptr) {
                RecycleChunk(pChunk);
                TSMUX_LOG(TSMUX_LOG_ERROR, "Pack TS Packet Failed !");
                return TSMUX_ERR_ALLOC;
            }
        }
        // u32Cap goes in as the room available and comes back as the number of bytes written,
        // which becomes the chunk's length.
        eErr = m_pTSPacker->PackPes(i_u16PID, i_pData, i_u32Len, pChunk->pData, &u32Cap, i_u32FrameType);
        pChunk->bPacked = true;
        pChunk->u32Len = u32Cap;
        pChunk->u64PTS = pChunk->u64DTS = 0; // read from the packets when it reaches the head
    } else if (eErr == TSMUX_OK) {
        if (pHeld == nullptr)
            memcpy(pChunk->pData, i_pData, i_u32Len);
        pChunk->bPacked = false;
        pChunk->u32Len = pChunk->tPlan.u32Packets * TS_PACKET_SIZE;
        // The plan found a PTS, so the header has one (and a DTS with flags '11').
        pChunk->u64PTS = TSReadPesTimeStamp(i_pData + 9);
        pChunk->u64DTS = (i_pData[7] >> 6) == 0x3 ? TSReadPesTimeStamp(i_pData + 14) : pChunk->u64PTS;
    }
    if (eErr != TSMUX_OK) {
        // Recycling also releases the buffer, copied or held, so a failed call queues nothing and
        // keeps no reference to the caller's PES.
        RecycleChunk(pChunk);
        TSMUX_LOG(TSMUX_LOG_ERROR, "Pack TS Packet Failed !");
        return eErr;
    }
    pChunk->u32FrameType = i_u32FrameType;
    pChunk->u64SrcTime = i_u64SrcTime;
    pChunk->u32UserParam1 = i_u32UserParam1;
    pChunk->u32UserParam2 = i_u32UserParam2;
    // The queue owns the chunk from now on, until DeliverChunk recycles it or FreeQueue deletes
    // it.
    pQueue->EnQueue(&pChunk->tElem);
    return TSMUX_OK;
}

UInt32 CTSMuxImpl::GetPesTimeStamp(const UInt8* i_pPacket, UInt32 i_u32Len, UInt64* o_pu64PTS, UInt64* o_pu64DTS)
{
    if (i_pPacket == nullptr || i_u32Len != TS_PACKET_SIZE || o_pu64PTS == nullptr || o_pu64DTS == nullptr) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Input Para Error !");
        return TSMUX_ERR_INVALID_PARAM;
    }
    const UInt32 u32Pos = PesOffset(i_pPacket);
    if (u32Pos == 0)
        return TSMUX_ERR_INVALID_PES_HEADER;
    const UInt8* pPes = i_pPacket + u32Pos;
    // The two top bits are 2 for a PTS alone and 3 for PTS and DTS. With a PTS alone the DTS is
    // reported as equal to it.
    const UInt8 u8Flags = pPes[7] >> 6;
    if (pPes[0] != 0 || pPes[1] != 0 || pPes[2] != 1 || !(u8Flags & 0x2))
        return TSMUX_ERR_NO_PTS;
    *o_pu64PTS = TSReadPesTimeStamp(pPes + 9);
    // The DTS ends 19 bytes into the PES header, so it is read only if that point still lies
    // inside this packet.
    if (u8Flags == 0x3 && u32Pos + 19 <= TS_PACKET_SIZE)
        *o_pu64DTS = TSReadPesTimeStamp(pPes + 14);
    else if (u8Flags == 0x2)
        *o_pu64DTS = *o_pu64PTS;
    return TSMUX_OK;
}

// Overwrites the stamps in place and never changes the header layout. Start code and PTS flag are
// not checked, so the packet must already be known to start a PES with a PTS.
UInt32 CTSMuxImpl::SetPesTimeStamp(UInt8* i_pPacket, UInt32 i_u32Len, UInt64 i_u64PTS, UInt64 i_u64DTS)
{
    const UInt32 u32Pos = (i_pPacket != nullptr && i_u32Len == TS_PACKET_SIZE) ? PesOffset(i_pPacket) : 0;
    if (u32Pos == 0) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Input Para Error!!");
        return TSMUX_ERR_INVALID_PARAM;
    }
    UInt8* pPes = i_pPacket + u32Pos;
    // The 4-bit prefix before each stamp has to match the header flags: 3 and 1 for a PTS with
    // DTS, 2 for a PTS alone.
    if ((pPes[7] >> 6) == 0x3 && u32Pos + 19 <= TS_PACKET_SIZE) {
        TSWritePesTimeStamp(pPes + 9, 0x3, i_u64PTS);
        TSWritePesTimeStamp(pPes + 14, 0x1, i_u64DTS);
    } else {
        TSWritePesTimeStamp(pPes + 9, 0x2, i_u64PTS);
    }
    return TSMUX_OK;
}

// A forward jump of the source clock is taken out by an offset that puts the
// jumped frame one regular step after the previous one; the offset then stays
// for the frames that follow, so they keep their real spacing. PTS, DTS and
// the PCR (the DTS of a video PES) all move by the same offset.
UInt32 CTSMuxImpl::PrepareChunk(T_Chunk* io_pChunk, T_StampState& io_tState, UInt64 i_u64DefaultStep)
{
    // A head can be looked at in many GetTSData calls before it is delivered, also after a buffer
    // that was too small. The stamp state must advance just once per chunk, or the frame would be
    // measured against itself.
    if (io_pChunk->bPrepared)
        return TSMUX_OK;
    UInt8* pFirst = io_pChunk->pData;
    UInt64 u64PTS = io_pChunk->u64PTS, u64DTS = io_pChunk->u64DTS;
    if (io_pChunk->bPacked && GetPesTimeStamp(pFirst, TS_PACKET_SIZE, &u64PTS, &u64DTS) != TSMUX_OK) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Get Audio or Video data Failed !");
        return TSMUX_ERR_UNKNOWN;
    }
    if (io_tState.bHaveLast) {
        const UInt64 u64Last = io_tState.u64LastSrcDTS;
        // The comparison uses uncorrected source stamps, so a jump is noticed once and the frames
        // after it are again measured against their real predecessor.
        if (u64DTS > u64Last + TS_JUMP_LIMIT) {
            const UInt64 u64Step = io_tState.u64LastStep != 0 ? io_tState.u64LastStep : i_u64DefaultStep;
            // With source and output both at 900000, a step of 3600 and a new DTS of 1800000, the
            // offset becomes -896400 modulo 2^33 and the frame goes out at 903600. The next one,
            // at 1803600, goes out at 907200.
            io_tState.u64Offset = (io_tState.u64LastOutDTS + u64Step - u64DTS) & TS_MASK_33;
        } else {
            // From 8589934000 to 3008 the masked difference is 3600, a normal step. A small step
            // backwards becomes a huge value instead, and the limit below keeps it from replacing
            // the known step.
            const UInt64 u64Step = (u64DTS - u64Last) & TS_MASK_33; // also across a wrap
            if (u64Step != 0 && u64Step <= TS_JUMP_LIMIT)
                io_tState.u64LastStep = u64Step;
        }
    }
    const UInt64 u64OutDTS = (u64DTS + io_tState.u64Offset) & TS_MASK_33;
    const UInt64 u64OutPTS = (u64PTS + io_tState.u64Offset) & TS_MASK_33;
    if (io_tState.u64Offset != 0 && io_pChunk->bPacked) {
        SetPesTimeStamp(pFirst, TS_PACKET_SIZE, u64OutPTS, u64OutDTS);
        // A PCR is present only if there is an adaptation field, it is at least 7 bytes long
        // (flags plus 6 bytes of PCR) and its PCR flag is set. It then starts at byte 6 of the
        // packet.
        if ((pFirst[3] & 0x20) && pFirst[4] >= 7 && (pFirst[5] & 0x10))
            TSWritePCR(pFirst + 6, u64OutDTS);
    } else if (io_tState.u64Offset != 0) {
        // The packets do not exist yet: DeliverChunk rewrites the first one.
        io_pChunk->bRestamp = true;
        io_pChunk->u64OutPTS = u64OutPTS;
        io_pChunk->u64OutDTS = u64OutDTS;
    }
    // A large fall of the output DTS counts as a wrap, so that later frames still sort after
    // earlier ones. Going from 8589931000 to 2500 sets the count to 1 and gives the order value
    // 2500 + 8589934591 = 8589937091.
    if (io_tState.bHaveLast && io_tState.u64LastOutDTS > u64OutDTS &&
        io_tState.u64LastOutDTS - u64OutDTS > TS_WRAP_LIMIT) {
        ++io_tState.u64WrapCount;
        io_tState.u16WrapFlag = 1;
    }
    io_pChunk->u64OrderDTS = u64OutDTS + (io_tState.u16WrapFlag ? io_tState.u64WrapCount * TS_WRAP_SPAN : 0);
    io_tState.bHaveLast = true;
    io_tState.u64LastSrcDTS = u64DTS;
    io_tState.u64LastOutDTS = u64OutDTS;
    io_pChunk->bPrepared = true;
    return TSMUX_OK;
}

// Writes out the head of the queue and removes it. The queue must not be empty, and PrepareChunk
// must have run on the head, since the order value and the restamp data come from there.
UInt32 CTSMuxImpl::DeliverChunk(OSQueue& io_objQueue, UInt8* o_pBuf, UInt32* io_pu32Len, T_TSOutputInfo* o_pInfo)
{
    T_Chunk* pChunk = static_cast<T_Chunk*>(io_objQueue.GetHead()->GetEnclosingObject());
    if (pChunk->u32Len > *io_pu32Len) {
        // Nothing is cut: the chunk stays queued and the caller learns the
        // size it needs (at most TSMUX_MAX_CHUNK_LEN).
        TSMUX_LOG(TSMUX_LOG_ERROR, "The Alloced Buffer<%u> is not enough for <%u> !", *io_pu32Len, pChunk->u32Len);
        printf("The Alloced Buffer<%u> is not enough for <%u> !\n", *io_pu32Len, pChunk->u32Len);
        *io_pu32Len = pChunk->u32Len;
        return TSMUX_ERR_BUFFER_TOO_SMALL;
    }
    if (pChunk->bPacked) {
        memcpy(o_pBuf, pChunk->pData, pChunk->u32Len);
    } else {
        CTSPacker::WritePackets(pChunk->tPlan, pChunk->pData, o_pBuf);
        if (pChunk->bRestamp) {
            // The new stamps go into the output packets and not into the chunk's PES, because a
            // held PES is the caller's buffer and has to stay unchanged.
            SetPesTimeStamp(o_pBuf, TS_PACKET_SIZE, pChunk->u64OutPTS, pChunk->u64OutDTS);
            if ((o_pBuf[3] & 0x20) && o_pBuf[4] >= 7 && (o_pBuf[5] & 0x10))
                TSWritePCR(o_pBuf + 6, pChunk->u64OutDTS);
        }
    }
    *io_pu32Len = pChunk->u32Len;
    o_pInfo->u32Flags |= 1;
    // This is the order value, so after a wrap it goes beyond 33 bits and can differ from the DTS
    // in the packets.
    o_pInfo->u64TimeStamp = pChunk->u64OrderDTS;
    // The PID is taken from the packet just written: bytes 0x41 and 0x00 give 0x0100.
    o_pInfo->u16PID = (UInt16)((o_pBuf[1] & 0x1F) << 8 | o_pBuf[2]);
    o_pInfo->u32FrameType = pChunk->u32FrameType;
    o_pInfo->u64SrcTime = pChunk->u64SrcTime;
    o_pInfo->u32UserParam1 = pChunk->u32UserParam1;
    o_pInfo->u32UserParam2 = pChunk->u32UserParam2;
    io_objQueue.DeQueue();
    // Recycling releases the buffer, so it must come after the last read from the chunk.
    RecycleChunk(pChunk);
    return TSMUX_OK;
}

UInt32 CTSMuxImpl::GetTSData(UInt8* o_pBuf, UInt32* io_pu32Len, UInt32 i_u32Flush, T_TSOutputInfo* o_pInfo)
{
    if (o_pInfo == nullptr || o_pBuf == nullptr || io_pu32Len == nullptr || *io_pu32Len < TS_PACKET_SIZE) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Input Para Error !");
        return TSMUX_ERR_INVALID_PARAM;
    }
    if (!m_pTSPacker) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "m_pTSPacker is NULL!");
        return TSMUX_ERR_ALLOC;
    }
    // The frame rate is also the divisor of the default video step below, so zero has to be turned
    // away first.
    if (std::fabs(m_f32FrameRate) < 1e-5f) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Input FrameRate Error !FrameRate is ZERO!");
        return TSMUX_ERR_INVALID_PARAM;
    }

    // Every queue head gets its corrected time stamps before any comparison.
    SInt32 s32Audio = -1;
    UInt64 u64AudioDTS = ~0ull;
    for (UInt16 i = 0; i < m_u16AudioNum; ++i) {
        OSQueueElem* pHead = m_aobjAudioQueue[i].GetHead();
        if (pHead == nullptr)
            continue;
        T_Chunk* pChunk = static_cast<T_Chunk*>(pHead->GetEnclosingObject());
        // Each audio queue is corrected with its own state, so a clock jump in one stream does not
        // shift the others. If one head cannot be prepared, nothing is delivered in this call.
        UInt32 eErr = PrepareChunk(pChunk, m_atAudioStamp[i], TS_AUDIO_DEFAULT_STEP);
        if (eErr != TSMUX_OK)
            return eErr;
        // With equal stamps the stream added first wins, as only a smaller value replaces the
        // choice.
        if (pChunk->u64OrderDTS < u64AudioDTS) {
            u64AudioDTS = pChunk->u64OrderDTS;
            s32Audio = i;
        }
    }
    T_Chunk* pVideo = nullptr;
    if (OSQueueElem* pHead = m_objVideoQueue.GetHead()) {
        pVideo = static_cast<T_Chunk*>(pHead->GetEnclosingObject());
        // The step is worked out in whole milliseconds: 25 frames per second give 40 ms or 3600
        // ticks, 29.97 give 33 ms or 2970. It is used only after a jump while no regular step is
        // known.
        const UInt64 u64Step = (UInt64)(UInt32)(1000.0f / m_f32FrameRate) * 90;
        UInt32 eErr = PrepareChunk(pVideo, m_tVideoStamp, u64Step);
        if (eErr != TSMUX_OK)
            return eErr;
    }

    OSQueue* pQueue = nullptr;
    // With audio and video both waiting the earlier one goes out, and video wins a tie. If one
    // kind is missing, the other is held back, since an earlier frame could still arrive, until
    // the caller flushes or its queue reaches the limit. Video alone at 25 frames per second
    // therefore gives no data before 500 PES are queued.
    if (s32Audio >= 0 && pVideo != nullptr)
        pQueue = pVideo->u64OrderDTS <= u64AudioDTS ? &m_objVideoQueue : &m_aobjAudioQueue[s32Audio];
    else if (i_u32Flush != 0)
        pQueue = s32Audio >= 0 ? &m_aobjAudioQueue[s32Audio] : (pVideo != nullptr ? &m_objVideoQueue : nullptr);
    else if (pVideo != nullptr && m_u32VideoLimit != 0 && m_objVideoQueue.GetLength() >= m_u32VideoLimit)
        pQueue = &m_objVideoQueue;
    else if (s32Audio >= 0 && m_aobjAudioQueue[s32Audio].GetLength() >= TSMUX_AUDIO_QUEUE_LIMIT)
        pQueue = &m_aobjAudioQueue[s32Audio];
    if (pQueue == nullptr) {
        TSMUX_LOG(TSMUX_LOG_INFO, "There have not Audio or Vedio TS Stream !");
        return TSMUX_ERR_NO_TS_DATA;
    }
    UInt32 eErr = DeliverChunk(*pQueue, o_pBuf, io_pu32Len, o_pInfo);
    if (eErr != TSMUX_OK)
        TSMUX_LOG(TSMUX_LOG_ERROR, "Output Stream Info Failed !");
    return eErr;
}

UInt32 CTSMuxImpl::GetPSIData(UInt8* o_pBuf, UInt32* io_pu32Len)
{
    // PAT and PMT take at least one packet each, so less than 2 * 188 = 376 bytes can never be
    // enough.
    if (o_pBuf == nullptr || io_pu32Len == nullptr || *io_pu32Len <= 375) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Input Para Error !");
        return TSMUX_ERR_INVALID_PARAM;
    }
    if (!m_pTSPacker) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "m_pTSPacker is NULL!");
        return TSMUX_ERR_ALLOC;
    }
    const UInt8* pPat = nullptr;
    UInt32 u32PatLen = 0;
    UInt32 eErr = m_pTSPacker->CreatePAT(&pPat, &u32PatLen);
    if (eErr != TSMUX_OK) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Create PAT Failed !");
        return eErr;
    }
    const UInt8* pPmt = nullptr;
    UInt32 u32PmtLen = 0;
    // The PMT lists every stream in m_vecStreams, including audio streams that got no queue. The
    // PAT pointer is still used after this call, so the packer has to keep both tables at the same
    // time.
    eErr = m_pTSPacker->CreatePMT(&pPmt, &u32PmtLen, m_tProgramDesc, m_vecStreams);
    if (eErr != TSMUX_OK) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Create PMT Failed !");
        return eErr;
    }
    // Nothing is written when the room is too small, and unlike in DeliverChunk the needed size is
    // not reported back.
    if (u32PatLen + u32PmtLen > *io_pu32Len) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "User Alloc Buffer is not enough !");
        return TSMUX_ERR_BUFFER_TOO_SMALL;
    }
    memcpy(o_pBuf, pPat, u32PatLen);
    memcpy(o_pBuf + u32PatLen, pPmt, u32PmtLen);
    *io_pu32Len = u32PatLen + u32PmtLen;
    return TSMUX_OK;
}
