/*
 * Turns H.264 pictures and PCM audio into one MPEG transport stream and sends it in datagrams with
 * a frame header in front. InitSender declares the listed streams at the muxer, each with its own
 * PID and PES packer. The two frame methods feed payloads to a packer and hand the finished PES to
 * the muxer, all under m_objLock. Only SendVideoFrame calls PackMuxTask, which drains the muxer,
 * so muxed audio leaves with the next video frame. PackMuxTask puts PAT and PMT in front where
 * due, and SendTSData cuts the output into chunks, offers them to the recorder and sends them.
 */
#include "tsstreamsender.h"

#include <cstdlib>
#include <cstring>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"

#include "encoder/programbuild.h"
#include "encoder/tsrecordsink.h"

namespace {
// PIDs count up from here in list order: a video stream followed by an audio stream get 0x1010 and
// 0x1011.
const UInt16 kFirstPID = 0x1010;
// 1316 bytes, a whole number of 188-byte TS packets, so cutting at this length does not split a
// packet.
const UInt32 kChunkLen = 7 * 188; // TS bytes behind one header
const UInt32 kPSIRoom = 500;      // PAT and PMT read in front of a chunk
const UInt32 kAudioFrmLen = 960;  // bytes per channel of one LPCM unit (480 samples)
// 4 header bytes and 2 * 960 sample bytes make 1924.
const UInt32 kAudioUnitLen = 4 + 2 * kAudioFrmLen;
const UInt8 kAccessUnitDelimiter[6] = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0};
// Registration descriptors of the HDMV LPCM form: program level and audio
// stream (0xFF, stream coding type 0x80, 0x61 = 48 kHz stereo, 0xFF).
UInt8 s_au8ProgramReg[] = {0x05, 0x04, 'H', 'D', 'M', 'V'};
UInt8 s_au8AudioReg[] = {0x05, 0x08, 'H', 'D', 'M', 'V', 0xFF, 0x80, 0x61, 0xFF};

// Tests a range, so the video types have to stay between TS_FRAME_IDR and TS_FRAME_PARAM and audio
// outside it. Otherwise audio output would count towards the PSI interval and carry a picture
// size.
Bool IsVideoFrameType(UInt32 i_u32Type)
{
    return (i_u32Type >= TS_FRAME_IDR && i_u32Type <= TS_FRAME_PARAM) ? TRUE : FALSE;
}

// H.264 pack data type -> muxer frame type; TS_FRAME_INVALID to skip.
UInt32 FrameTypeOfPack(UInt32 i_u32DataType)
{
    switch (i_u32DataType) {
    case H264E_NALU_PSLICE: return TS_FRAME_P;
    // An intra slice is treated as an IDR frame: it ends the wait of the parameter sets in
    // SendVideoFrame and brings a new PAT and PMT in PackMuxTask.
    case H264E_NALU_ISLICE: return TS_FRAME_IDR;
    case H264E_NALU_SEI:
    case H264E_NALU_SPS:
    case H264E_NALU_PPS: return TS_FRAME_PARAM;
    default: return TS_FRAME_INVALID;
    }
}
} // namespace

// A null list or a count of 0 or less leaves no stream, and both frame methods then reject every
// index. The muxer and the packers are made later, by InitSender.
CTSStreamSender::CTSStreamSender(const T_TSStreamListEntry* i_pStreams, SInt32 i_s32Count, SInt32 i_s32FrameRate)
    : m_s32StreamCount(i_pStreams != nullptr && i_s32Count > 0 ? i_s32Count : 0), m_s32FrameRate(i_s32FrameRate),
      m_pMuxer(nullptr), m_u32PSICount(0), m_u16ChunkSeq(0), m_u16NextPID(kFirstPID), m_pu8OutBuf(nullptr),
      m_u64LastVideoPesPTS(0), m_objVideoFrm("TSVFrmBuf"), m_u8FrameRate(0), m_u8SrcProtected(0),
      m_bRecordStarted(FALSE), m_u32LastFrameType(TS_FRAME_INVALID)
{
    if (m_s32StreamCount > 0)
        m_vecStreamList.assign(i_pStreams, i_pStreams + m_s32StreamCount);
    m_objAudioFrm.u32FrmLen = kAudioFrmLen;
    // Room for two units per channel. SendAudioFrame takes out the full units after each piece, so
    // less than one unit waits between pieces.
    m_objAudioFrm.pu8LeftBuf = static_cast<UInt8*>(malloc(2 * kAudioFrmLen));
    m_objAudioFrm.pu8RightBuf = static_cast<UInt8*>(malloc(2 * kAudioFrmLen));
}

CTSStreamSender::~CTSStreamSender()
{
    for (T_StreamEntry& stStream : m_vecStreams) {
        // The packers come from the muxer and have to go back before it is deleted. InitSender
        // makes the muxer before it adds an entry, so an entry here implies a muxer.
        if (stStream.pPacker != nullptr)
            m_pMuxer->DestroyPesPacker(stStream.pPacker);
    }
    m_vecStreams.clear();
    delete m_pMuxer;
    delete[] m_pu8OutBuf;
}

// For other types the outputs stay unwritten and the result is FALSE, which AddStream reports as
// an error.
Bool CTSStreamSender::GetStreamIdAndType(UInt32 i_u32EncodeType, UInt8* o_pu8StreamId, UInt8* o_pu8StreamType)
{
    if (i_u32EncodeType == TS_ENCODE_VIDEO) {
        *o_pu8StreamId = 0xE0; // H.264
        *o_pu8StreamType = 0x1B;
        return TRUE;
    }
    if (i_u32EncodeType == TS_ENCODE_AUDIO) {
        *o_pu8StreamId = 0xBD; // private stream 1, HDMV LPCM
        *o_pu8StreamType = 0x80;
        return TRUE;
    }
    return FALSE;
}

// Only audio has a stream descriptor. It points at a static array, so the data outlives the call.
Bool CTSStreamSender::GetStreamDescriptor(UInt32 i_u32EncodeType, T_TSDescriptor* o_pDesc)
{
    if (i_u32EncodeType != TS_ENCODE_AUDIO)
        return FALSE;
    std::memset(o_pDesc, 0, sizeof(*o_pDesc));
    o_pDesc->pData = s_au8AudioReg;
    o_pDesc->u32Size = sizeof(s_au8AudioReg);
    return TRUE;
}

SInt32 CTSStreamSender::InitSender(UInt32 i_u32DestAddr, UInt16 i_u16DestPort, SInt32 i_s32PicSize, SInt32 i_s32Norm,
                                   Bool i_bEnable, Bool i_bSpare)
{
    // AddStream takes the same lock again further down, so m_objLock has to allow nested locking
    // by one thread.
    CMutexGuard objGuard(&m_objLock);
    (void)CStreamSender::InitSender(i_u32DestAddr, i_u16DestPort, i_s32PicSize, i_s32Norm, i_bEnable, i_bSpare);
    // The muxer marks a setup that was begun: a second call is refused even if the first one
    // failed part way.
    if (m_pMuxer != nullptr) {
        LOG_ERROR("ts sender set up twice");
        return STREAM_ERR_FAILED;
    }

    m_pMuxer = new CTSMuxer;
    Bool bHasAudio = FALSE;
    for (const T_TSStreamListEntry& stEntry : m_vecStreamList)
        bHasAudio = bHasAudio || stEntry.u32EncodeType == TS_ENCODE_AUDIO;
    UInt32 u32Err;
    // The program-level registration belongs to the audio form, so a program with video alone is
    // set up without it.
    if (bHasAudio) {
        T_TSDescriptor stDesc;
        std::memset(&stDesc, 0, sizeof(stDesc));
        stDesc.pData = s_au8ProgramReg;
        stDesc.u32Size = sizeof(s_au8ProgramReg);
        u32Err = m_pMuxer->SetSystemDescriptor(&stDesc, 1);
    } else {
        u32Err = m_pMuxer->SetSystemDescriptor(nullptr, 0);
    }
    if (u32Err != TSMUX_OK) {
        LOG_ERROR("OpenTsMux failed, <%u>", u32Err);
        return STREAM_ERR_TSMUX;
    }

    m_vecStreams.reserve(m_vecStreamList.size());
    for (const T_TSStreamListEntry& stEntry : m_vecStreamList) {
        // The index the frame methods take is the position in this list, not u32StreamNo. The
        // entry starts with a null packer, so if AddStream fails before it makes one, ReadyStream
        // rejects the stream. Streams after a failed one get no entry at all.
        m_vecStreams.push_back(T_StreamEntry{stEntry.u32StreamNo, stEntry.u32EncodeType, m_u16NextPID++, nullptr});
        SInt32 s32Ret = AddStream(m_vecStreams.back().u16PID, stEntry.u32EncodeType, &m_vecStreams.back().pPacker);
        if (s32Ret != STREAM_OK)
            return s32Ret;
    }
    return STREAM_OK;
}

SInt32 CTSStreamSender::AddStream(UInt16 i_u16PID, UInt32 i_u32EncodeType, CPESPacker** o_ppPacker)
{
    CMutexGuard objGuard(&m_objLock);
    UInt8 u8StreamId = 0, u8StreamType = 0;
    if (m_pMuxer == nullptr || o_ppPacker == nullptr ||
        !GetStreamIdAndType(i_u32EncodeType, &u8StreamId, &u8StreamType)) {
        LOG_ERROR("AddStream Error EncodeType <%d>", i_u32EncodeType);
        return STREAM_ERR_FAILED;
    }
    T_TSDescriptor stDesc;
    // Without a descriptor stDesc stays unset, so null and a count of 0 are passed instead.
    const Bool bDesc = GetStreamDescriptor(i_u32EncodeType, &stDesc);
    UInt32 u32Err = m_pMuxer->AddStream(i_u16PID, u8StreamType, u8StreamId, bDesc ? &stDesc : nullptr, bDesc ? 1 : 0);
    if (u32Err != TSMUX_OK) {
        LOG_ERROR("add stream for encodetype<%d> failed, error <%d>/<%s>", i_u32EncodeType, u32Err,
                  CTSMuxer::GetErrorInfo(u32Err));
        return STREAM_ERR_TSMUX;
    }

    *o_ppPacker = m_pMuxer->CreatePesPacker();
    T_PesSetInfo stPesInfo;
    stPesInfo.u8StreamId = u8StreamId;
    stPesInfo.f32FrameRate = static_cast<float>(m_s32FrameRate);
    // A packer that could not be made counts as an allocation error, so one check covers both
    // failures.
    u32Err = *o_ppPacker != nullptr ? (*o_ppPacker)->SetPesInfo(&stPesInfo, 0) : static_cast<UInt32>(TSMUX_ERR_ALLOC);
    if (u32Err != TSMUX_OK) {
        LOG_ERROR("open audio pes packer for encodetype<%d> failed, error <%d>", i_u32EncodeType, u32Err);
        return STREAM_ERR_TSMUX;
    }

    T_TSMuxConfig stConfig;
    std::memset(&stConfig, 0, sizeof(stConfig));
    stConfig.u8StreamId = u8StreamId;
    stConfig.f32FrameRate = 60.0f;
    u32Err = m_pMuxer->SetConfigInfo(&stConfig);
    if (u32Err != TSMUX_OK) {
        LOG_ERROR("set ts muxer config for encodetype<%d> failed, error <%d>", i_u32EncodeType, u32Err);
        return STREAM_ERR_TSMUX;
    }
    return STREAM_OK;
}

// The frame methods test the index against the number of streams asked for; this tests it against
// those that were really set up. The result points into m_vecStreams and is meant for use under
// the lock.
const CTSStreamSender::T_StreamEntry* CTSStreamSender::ReadyStream(SInt32 i_s32StreamIdx)
{
    // A stream after one that failed to be declared has no packer.
    if (static_cast<size_t>(i_s32StreamIdx) >= m_vecStreams.size() || m_vecStreams[i_s32StreamIdx].pPacker == nullptr) {
        LOG_ERROR("ts sender stream <%d> not set up", i_s32StreamIdx);
        return nullptr;
    }
    return &m_vecStreams[i_s32StreamIdx];
}

void CTSStreamSender::InputVideoPayload(const T_StreamEntry& i_stStream, const UInt8* i_pData, UInt32 i_u32Len,
                                        UInt32 i_u32FrameType, UInt64 i_u64PTS, const T_VideoFrameDesc* i_pFrame)
{
    if (i_u32Len == 0)
        return;
    T_PayloadInfo stPayload;
    std::memset(&stPayload, 0, sizeof(stPayload));
    stPayload.pBuf = const_cast<UInt8*>(i_pData); // the packer copies it
    stPayload.u32Length = i_u32Len;
    stPayload.u32FrameType = i_u32FrameType;
    // Converts microseconds to the 90 kHz clock of MPEG time stamps: 1000000 * 9 / 100 = 90000 for
    // one second. u64SrcTime keeps the unconverted value for the frame header.
    stPayload.u64PTS = i_u64PTS * 9 / 100;
    // Equal stamps fit a stream whose pictures are shown in the order they are decoded.
    stPayload.u64DTS = stPayload.u64PTS;
    stPayload.u64SrcTime = i_u64PTS;
    stPayload.u32UserParam1 = static_cast<UInt32>(i_pFrame->s32GopLen);
    stPayload.u32UserParam2 = static_cast<UInt32>(i_pFrame->s32GopPos);
    UInt32 u32Err = i_stStream.pPacker->InputPayload(&stPayload);
    if (u32Err != TSMUX_OK)
        LOG_ERROR("input payload failed <%d>", u32Err);
}

void CTSStreamSender::MuxVideoPes(const T_StreamEntry& i_stStream)
{
    T_PesInfo stPes;
    // Runs until the packer has nothing left, since one payload can become several PES. After a
    // muxer error the rest waits in the packer for the next call.
    while (i_stStream.pPacker->GetPesInfo(&stPes) == TSMUX_OK) {
        UInt8* pu8Data = stPes.pBuf;
        UInt32 u32Len = stPes.u32Length;
        // The first PES of each picture gets an access unit delimiter in
        // front of its elementary stream (a picture in several slices has
        // several PES with one PTS).
        if (IsVideoFrameType(stPes.u32FrameType) && stPes.u64PTS != m_u64LastVideoPesPTS && u32Len >= 9 &&
            9u + stPes.pBuf[8] <= u32Len) {
            // Byte 8 of a PES holds the length of its optional header, so the elementary stream
            // starts at 9 plus that value: 10 gives offset 19. The condition above makes sure that
            // this start lies within the PES.
            const UInt32 u32HeadLen = 9u + stPes.pBuf[8];
            // The delimiter goes between header and stream data, so the PES is rebuilt in a buffer
            // that is kept from picture to picture.
            m_vecAudPes.resize(u32Len + sizeof(kAccessUnitDelimiter));
            UInt8* pu8Copy = m_vecAudPes.data();
            std::memcpy(pu8Copy, stPes.pBuf, u32HeadLen);
            std::memcpy(pu8Copy + u32HeadLen, kAccessUnitDelimiter, sizeof(kAccessUnitDelimiter));
            std::memcpy(pu8Copy + u32HeadLen + sizeof(kAccessUnitDelimiter), stPes.pBuf + u32HeadLen,
                        u32Len - u32HeadLen);
            // Bytes 4 and 5 hold the PES length, high byte first, and have to grow with the data.
            // 0xFFF0 becomes 0xFFF6; 0xFFFC would become 0x10002, so 0 is written. A length that
            // is already 0 stays.
            UInt32 u32PesLen = static_cast<UInt32>(pu8Copy[4]) << 8 | pu8Copy[5];
            if (u32PesLen != 0) {
                // Beyond 16 bits the length becomes 0 (unbounded, allowed for video).
                u32PesLen += sizeof(kAccessUnitDelimiter);
                if (u32PesLen > 0xFFFF)
                    u32PesLen = 0;
                pu8Copy[4] = static_cast<UInt8>(u32PesLen >> 8);
                pu8Copy[5] = static_cast<UInt8>(u32PesLen);
            }
            pu8Data = pu8Copy;
            u32Len += sizeof(kAccessUnitDelimiter);
        }
        // Remembered for each PES, so further slices of the same picture, which have the same PTS,
        // get no second delimiter.
        m_u64LastVideoPesPTS = stPes.u64PTS;
        UInt32 u32Err = m_pMuxer->InputPes(i_stStream.u16PID, pu8Data, u32Len, stPes.u32FrameType, stPes.u64SrcTime,
                                           stPes.u32UserParam1, stPes.u32UserParam2);
        // Released only after InputPes has read the data, and before the error check, so a failed
        // PES is given back too.
        i_stStream.pPacker->ReleasePesInfo(&stPes);
        if (u32Err != TSMUX_OK) {
            LOG_ERROR("input payload muxer info failed <%s>", CTSMuxer::GetErrorInfo(u32Err));
            break;
        }
    }
}

SInt32 CTSStreamSender::SendVideoFrame(SInt32 i_s32StreamIdx, T_VideoFrameDesc* i_pFrame)
{
    if (i_s32StreamIdx < 0 || i_s32StreamIdx >= m_s32StreamCount)
        return STREAM_ERR_FAILED;
    if (i_pFrame == nullptr || i_pFrame->pstStream == nullptr)
        return STREAM_ERR_NO_ARG;
    CMutexGuard objGuard(&m_objLock);
    const T_StreamEntry* pStream = ReadyStream(i_s32StreamIdx);
    if (pStream == nullptr)
        return STREAM_ERR_TSMUX;
    const T_StreamEntry& stStream = *pStream;
    const VENC_STREAM_S* pstStream = i_pFrame->pstStream;
    // Set before PackMuxTask runs, because PackFrameInfo copies it into each header.
    m_u8FrameRate = i_pFrame->u8FrameRate;

    Bool bTailLost = FALSE;
    // Adds to the gather buffer and logs an overflow once per frame, however many packs no longer
    // fit.
    auto Gather = [&](const UInt8* i_pData, UInt32 i_u32Len) {
        Bool bOk = m_objVideoFrm.Append(i_pData, i_u32Len);
        if (!bOk && !bTailLost) {
            bTailLost = TRUE;
            LOG_ERROR("video frame beyond <%u> bytes, its tail is dropped", static_cast<UInt32>(T_DynamicBuf::MAX_LEN));
        }
        return bOk;
    };
    // A missing pack array counts as no packs; the muxer is still drained at the end.
    const UInt32 u32Packs = pstStream->pstPack != nullptr ? pstStream->u32PackCount : 0;
    for (UInt32 p = 0; p < u32Packs; ++p) {
        const VENC_PACK_S& stPack = pstStream->pstPack[p];
        const UInt32 u32Type = FrameTypeOfPack(stPack.DataType.enH264EType);
        if (u32Type == TS_FRAME_INVALID)
            continue;
        const Bool bSeg0 = stPack.u32Len[0] != 0 && stPack.pu8Addr[0] != nullptr;
        const Bool bSeg1 = stPack.u32Len[1] != 0 && stPack.pu8Addr[1] != nullptr;
        if (bSeg0 && bSeg1) {
            // A pack the encoder's ring wrapped: joined, with whatever waits.
            Gather(stPack.pu8Addr[0], stPack.u32Len[0]);
            Gather(stPack.pu8Addr[1], stPack.u32Len[1]);
            InputVideoPayload(stStream, m_objVideoFrm.pu8Data, m_objVideoFrm.u32Length, u32Type, stPack.u64PTS,
                              i_pFrame);
            m_objVideoFrm.Clear();
        } else if (bSeg0 || bSeg1) {
            const int s = bSeg0 ? 0 : 1;
            // A P slice in one piece is handed over straight from the encoder's memory, without
            // the gather buffer.
            if (u32Type == TS_FRAME_P) {
                InputVideoPayload(stStream, stPack.pu8Addr[s], stPack.u32Len[s], u32Type, stPack.u64PTS, i_pFrame);
            } else {
                // SEI, SPS and PPS wait for the IDR slice they belong to.
                Bool bOk = Gather(stPack.pu8Addr[s], stPack.u32Len[s]);
                // With SPS, PPS, SEI and then an IDR slice, the first three only fill the buffer,
                // and the fourth passes all of it on as one IDR payload with the slice's PTS. When
                // the buffer overflows, its content goes out at once under the type of the pack
                // that did not fit.
                if (u32Type == TS_FRAME_IDR || !bOk) {
                    InputVideoPayload(stStream, m_objVideoFrm.pu8Data, m_objVideoFrm.u32Length, u32Type, stPack.u64PTS,
                                      i_pFrame);
                    m_objVideoFrm.Clear();
                }
            }
        } else {
            continue;
        }
        MuxVideoPes(stStream);
    }
    // Has to be current before PackMuxTask, which writes it into the headers of this frame's
    // datagrams.
    m_u8SrcProtected = i_pFrame->u8SrcProtected;
    PackMuxTask();
    return STREAM_OK;
}

// Packs the oldest 960 bytes of each channel, 10 ms at 48 kHz, into one PES for the muxer. The
// caller has to make sure that a full unit is waiting.
SInt32 CTSStreamSender::MuxAudioUnit(const T_StreamEntry& i_stStream)
{
    // HDMV LPCM: payload size 1920 (big-endian), stereo, 48 kHz, 16 bits,
    // then 480 sample pairs, each sample big-endian.
    UInt8 au8Unit[kAudioUnitLen];
    au8Unit[0] = 0x07;
    au8Unit[1] = 0x80;
    au8Unit[2] = 0x31;
    au8Unit[3] = 0x40;
    const UInt8* pu8L = m_objAudioFrm.pu8LeftBuf;
    const UInt8* pu8R = m_objAudioFrm.pu8RightBuf;
    UInt8* pu8Out = au8Unit + 4;
    // Swaps the two bytes of each sample and interleaves the channels: a left sample 0x1234 is
    // stored as 34 12 and goes out as 12 34, then the right one follows. 480 rounds write 1920
    // bytes.
    for (UInt32 i = 0; i < kAudioFrmLen; i += 2) {
        *pu8Out++ = pu8L[i + 1];
        *pu8Out++ = pu8L[i];
        *pu8Out++ = pu8R[i + 1];
        *pu8Out++ = pu8R[i];
    }
    T_PayloadInfo stPayload;
    std::memset(&stPayload, 0, sizeof(stPayload));
    stPayload.pBuf = au8Unit;
    stPayload.u32Length = kAudioUnitLen;
    stPayload.u32FrameType = TS_FRAME_AUDIO;
    stPayload.u64PTS = m_objAudioFrm.u64PTS * 9 / 100;
    stPayload.u64DTS = stPayload.u64PTS;
    stPayload.u64SrcTime = m_objAudioFrm.u64PTS;
    UInt32 u32Err = i_stStream.pPacker->InputPayload(&stPayload);
    if (u32Err != TSMUX_OK) {
        LOG_ERROR("input payload failed <%d>", u32Err);
        // The unit is removed on failure as well; otherwise the loop in SendAudioFrame would meet
        // the same full unit again and not end.
        m_objAudioFrm.RemoveData(kAudioFrmLen);
        return STREAM_ERR_TSMUX;
    }
    T_PesInfo stPes;
    if (i_stStream.pPacker->GetPesInfo(&stPes) == TSMUX_OK) {
        u32Err = m_pMuxer->InputPes(i_stStream.u16PID, stPes.pBuf, stPes.u32Length, stPes.u32FrameType,
                                    stPes.u64SrcTime, stPes.u32UserParam1, stPes.u32UserParam2);
        if (u32Err != TSMUX_OK)
            LOG_ERROR("input payload muxer info failed <%s>", CTSMuxer::GetErrorInfo(u32Err));
        i_stStream.pPacker->ReleasePesInfo(&stPes);
    }
    m_objAudioFrm.RemoveData(kAudioFrmLen);
    return STREAM_OK;
}

SInt32 CTSStreamSender::SendAudioFrame(SInt32 i_s32StreamIdx, T_AudioFrm* i_pFrame)
{
    if (i_s32StreamIdx < 0 || i_s32StreamIdx >= m_s32StreamCount)
        return STREAM_ERR_FAILED;
    if (i_pFrame == nullptr || i_pFrame->pstFrame == nullptr)
        return STREAM_ERR_NO_ARG;
    const AUDIO_FRAME_S* pstFrame = i_pFrame->pstFrame;
    UInt8* pu8Left = static_cast<UInt8*>(pstFrame->pVirAddr[0]);
    UInt8* pu8Right = static_cast<UInt8*>(pstFrame->pVirAddr[1]);
    const UInt32 u32Len = pstFrame->u32Len;
    // A frame of length 0 may come without channel pointers; it passes and the loop below does
    // nothing.
    if (u32Len > 0 && (pu8Left == nullptr || pu8Right == nullptr))
        return STREAM_ERR_NO_ARG;
    CMutexGuard objGuard(&m_objLock);
    const T_StreamEntry* pStream = ReadyStream(i_s32StreamIdx);
    if (pStream == nullptr)
        return STREAM_ERR_TSMUX;
    const T_StreamEntry& stStream = *pStream;

    // The time stamp is the platform frame's: the mix sender's descriptors
    // carry it only there (their PTS field is 0); the read task's carry it
    // in both.
    // A frame longer than the regroup room goes in pieces that fit, each
    // followed by the units it completes.
    SInt32 s32Ret = STREAM_OK;
    UInt32 u32Done = 0;
    while (u32Done < u32Len) {
        // Less than one unit waits here, so there is room for at least 961 bytes and each round
        // moves on. With an empty buffer and 2048 bytes, the first piece is 1920 and gives two
        // units; the other 128 wait for the next frame.
        const UInt32 u32Room = 2 * kAudioFrmLen - m_objAudioFrm.u32DataLen;
        const UInt32 u32Piece = (u32Len - u32Done) < u32Room ? (u32Len - u32Done) : u32Room;
        if (!m_objAudioFrm.AddAudioFrm(pu8Left + u32Done, pu8Right + u32Done, u32Piece, pstFrame->u64TimeStamp,
                                       i_pFrame->u32SampleRate))
            return STREAM_ERR_FAILED;
        u32Done += u32Piece;
        while (m_objAudioFrm.u32DataLen >= kAudioFrmLen) {
            // A failed unit does not stop the others; the error is kept for the return value.
            if (MuxAudioUnit(stStream) != STREAM_OK)
                s32Ret = STREAM_ERR_TSMUX;
        }
    }
    return s32Ret;
}

void CTSStreamSender::PackMuxTask()
{
    if (m_pu8OutBuf == nullptr)
        m_pu8OutBuf = new UInt8[kPSIRoom + TSMUX_MAX_CHUNK_LEN];
    // The chunk lies kPSIRoom bytes into the buffer, so PAT and PMT can go directly in front of it
    // without moving it.
    UInt8* pu8Chunk = m_pu8OutBuf + kPSIRoom;
    for (;;) {
        T_TSOutputInfo stOut;
        std::memset(&stOut, 0, sizeof(stOut));
        // Carries the room in and the length out, so it is set again in every round.
        UInt32 u32Len = TSMUX_MAX_CHUNK_LEN;
        UInt32 u32Err = m_pMuxer->GetTSData(pu8Chunk, &u32Len, 1, &stOut);
        // The normal end: the muxer is drained.
        if (u32Err == TSMUX_ERR_NO_TS_DATA)
            break;
        if (u32Err != TSMUX_OK) {
            LOG_ERROR("get ts data failed, <%s>", CTSMuxer::GetErrorInfo(u32Err));
            break;
        }
        Bool bPSI = FALSE;
        if (IsVideoFrameType(stOut.u32FrameType)) {
            ++m_u32PSICount;
            // At a frame rate of 60 the sum fits at a count of 6, as 6 * 10 % 60 is 0, so PSI
            // comes with every sixth video output. An IDR frame brings it at once, and both cases
            // restart the count.
            if (stOut.u32FrameType == TS_FRAME_IDR ||
                (m_s32FrameRate > 0 && (m_u32PSICount * 10) % static_cast<UInt32>(m_s32FrameRate) == 0)) {
                bPSI = TRUE;
                m_u32PSICount = 0;
            }
        }
        if (!bPSI) {
            SendTSData(pu8Chunk, u32Len, &stOut);
            continue;
        }
        UInt8 au8PSI[kPSIRoom];
        std::memset(au8PSI, 0, sizeof(au8PSI));
        UInt32 u32PSILen = kPSIRoom;
        u32Err = m_pMuxer->GetPSIData(au8PSI, &u32PSILen);
        // The length has to be checked before the copy below, which would otherwise start in front
        // of m_pu8OutBuf.
        if (u32Err != TSMUX_OK || u32PSILen > kPSIRoom) {
            LOG_ERROR("######PackMuxTask: Failed to get psi data <%d>.", u32Err);
            break;
        }
        // With 376 bytes of PSI the data starts 376 bytes before the chunk, and both go out as one
        // continuous range.
        std::memcpy(pu8Chunk - u32PSILen, au8PSI, u32PSILen);
        SendTSData(pu8Chunk - u32PSILen, u32PSILen + u32Len, &stOut);
    }
}

// Writes header and chunk into o_pBuf, which needs room for both, and returns the total length.
UInt32 CTSStreamSender::PackFrameInfo(UInt8* o_pBuf, const UInt8* i_pChunk, UInt32 i_u32Len, const T_FrameInfo* i_pInfo)
{
    T_FrameInfoHeader* pHeader = reinterpret_cast<T_FrameInfoHeader*>(o_pBuf);
    // The type goes into the upper four bits of one byte and the position into the lower four, so
    // the mask keeps the position from reaching the type. The fields set after this call replace
    // whatever it put there.
    PackFrameInfoHeader(pHeader, FRAME_INFO_KIND_STREAM, FRAME_INFO_EXT_WORDS, FRAME_CONTENT_VIDEO,
                        static_cast<UInt8>(i_pInfo->u32FrameType << 4 | (i_pInfo->u32Position & 0x0F)), i_pInfo);
    pHeader->u8RateOrLayout = m_u8FrameRate;
    pHeader->u8SwitchMarkOrRateCode = 0;
    // Only a datagram for which a request is pending carries the switch mark.
    if (TakeIDRRequest()) {
        LOG_INFO("SpeIFps 0xff");
        pHeader->u8SwitchMarkOrRateCode = FRAME_SWITCH_MARK;
    }
    pHeader->u8Protection = m_u8SrcProtected != 0 ? FRAME_PROTECTED : 0;
    pHeader->u8Variant = FRAME_VARIANT_TS;
    std::memcpy(o_pBuf + FRAME_INFO_HEADER_LEN, i_pChunk, i_u32Len);
    return FRAME_INFO_HEADER_LEN + i_u32Len;
}

void CTSStreamSender::SendTSData(const UInt8* i_pData, UInt32 i_u32Len, const T_TSOutputInfo* i_pInfo)
{
    if (i_u32Len == 0)
        return;
    // Rounds up: 3000 bytes give (3000 + 1315) / 1316 = 3 chunks, two of 1316 bytes and a last one
    // of 368.
    const UInt32 u32Count = (i_u32Len + kChunkLen - 1) / kChunkLen;
    const Bool bVideo = IsVideoFrameType(i_pInfo->u32FrameType);
    T_FrameInfo stInfo;
    std::memset(&stInfo, 0, sizeof(stInfo));
    stInfo.u64PTS = i_pInfo->u64SrcTime;
    stInfo.u32TimeStamp = static_cast<UInt32>(i_pInfo->u64TimeStamp);
    stInfo.u32FrameType = i_pInfo->u32FrameType;
    stInfo.u16Width = bVideo ? m_u16Width : 0;
    stInfo.u16Height = bVideo ? m_u16Height : 0;
    stInfo.u32UserParam1 = i_pInfo->u32UserParam1;
    stInfo.u32UserParam2 = i_pInfo->u32UserParam2;
    const Bool bKeyOutput = (i_pInfo->u32FrameType == TS_FRAME_IDR || i_pInfo->u32FrameType == TS_FRAME_PARAM);
    // Worked out before the loop, and m_u32LastFrameType changes only after it, so every chunk of
    // this output is judged alike.
    const Bool bAfterOther = (m_u32LastFrameType != TS_FRAME_IDR && m_u32LastFrameType != TS_FRAME_PARAM);
    const Bool bRecorderTee = ProgramBuild().bRecorderTee;

    for (UInt32 i = 0; i < u32Count; ++i) {
        const UInt8* pu8Chunk = i_pData + i * kChunkLen;
        const UInt32 u32ChunkLen = (i + 1 < u32Count) ? kChunkLen : i_u32Len - i * kChunkLen;
        stInfo.u16Seq = m_u16ChunkSeq;
        stInfo.u32Position = FrameInfoPosition(i, u32Count);

        // Only the HD program (two streams) records, from a key output on,
        // and never a protected source; builds without a recorder have no
        // tee at all.
        if (bRecorderTee && g_eWorkMode.load() == WORK_MODE_RECORD && m_s32StreamCount == 2) {
            // Starts at the change from other output to key output, not within a run of key
            // outputs. The initial TS_FRAME_INVALID counts as other, so the very first key output
            // can start it.
            if (!m_bRecordStarted && bAfterOther && bKeyOutput)
                m_bRecordStarted = TRUE;
            CTSRecordSink* pSink = CTSRecordSink::Installed();
            // Read again for each chunk: while bit 0 is set the recorder gets nothing, but sending
            // goes on and the recording stays started.
            if (m_bRecordStarted && (g_u32SrcHDCPStatus.load() & 1) == 0 && pSink != nullptr)
                (void)pSink->TsBufPush(reinterpret_cast<const char*>(pu8Chunk), u32ChunkLen, &stInfo);
        } else if (bRecorderTee) {
            // Outside record mode the start is forgotten, so the next recording waits for a key
            // output again.
            m_bRecordStarted = FALSE;
        }

        // A full chunk of 1316 bytes leaves 184 for the header.
        UInt8 au8Datagram[1500];
        UInt32 u32Len = PackFrameInfo(au8Datagram, pu8Chunk, u32ChunkLen, &stInfo);
        (void)SendData(au8Datagram, u32Len);
        // Counts each chunk, even if it was not sent because the switch is off or SendData failed,
        // and wraps from 65535 to 0.
        ++m_u16ChunkSeq;
    }
    m_u32LastFrameType = i_pInfo->u32FrameType;
}
