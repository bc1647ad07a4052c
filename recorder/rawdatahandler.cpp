/*
 * Turns raw video and audio datagrams into an MPEG transport stream and hands it on as media
 * packets. InputData queues a copy of each datagram with its arrival time; the task then passes it
 * to the handler of its stream, which collects a whole frame or audio unit. That goes through the
 * stream's PES packer into the shared muxer, whose output is fetched at once and cut into packets.
 * The task lock covers streams and muxer during processing, while the queue has its own lock, so a
 * sender does not wait for muxing. Datagrams queued before Start are processed once it succeeds.
 */
#include "rawdatahandler.h"

#include <cstring>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "tslib/pespacker.h"
#include "tslib/tsmuxer.h"

#include "common/bigendian.h"
#include "common/rawpacketheader.h"

#include "mediapacket.h"

namespace {
// Registration descriptors of the HDMV LPCM form: program level and audio
// stream (0xFF, stream coding type 0x80, 0x61 = 48 kHz stereo, 0xFF).
UInt8 s_au8ProgramReg[] = {0x05, 0x04, 'H', 'D', 'M', 'V'};
// In both descriptors the second byte counts the bytes after it, 4 and 8, and has to change with
// them.
UInt8 s_au8AudioReg[] = {0x05, 0x08, 'H', 'D', 'M', 'V', 0xFF, 0x80, 0x61, 0xFF};
const float kFrameRate = 60.0f;

// Stores only a pointer to the bytes, so they must stay valid while the descriptor is in use; the
// static arrays above do.
T_TSDescriptor RawDescriptor(UInt8* i_pData, UInt32 i_u32Size)
{
    T_TSDescriptor stDesc;
    std::memset(&stDesc, 0, sizeof(stDesc));
    stDesc.pData = i_pData;
    stDesc.u32Size = i_u32Size;
    return stDesc;
}

// For an unknown type the outputs are left untouched, so the caller has to check the result.
Bool GetStreamIdAndType(UInt32 i_u32EncodeType, UInt8* o_pu8StreamId, UInt8* o_pu8StreamType)
{
    if (i_u32EncodeType == RAW_ENCODE_VIDEO) {
        *o_pu8StreamId = 0xE0; // H.264
        *o_pu8StreamType = 0x1B;
        return TRUE;
    }
    if (i_u32EncodeType == RAW_ENCODE_AUDIO) {
        *o_pu8StreamId = 0xBD; // private stream 1, HDMV LPCM
        *o_pu8StreamType = 0x80;
        return TRUE;
    }
    return FALSE;
}
} // namespace

// ------------------------------------------------- elementary stream handlers

CAVStreamHandler::CAVStreamHandler(CRawDataHandler* i_pOwner, SInt32 i_s32StreamIndex)
    : m_pOwner(i_pOwner), m_s32StreamIndex(i_s32StreamIndex), m_u64Pts(0), m_s32FrameType(MEDIA_FRAME_NONE),
      m_objFrame("PesData"), m_u64BaseTime(0), m_bBaseSet(FALSE)
{
}

// A header time of 0 means that none was given; the time since the handler's first datagram is
// used then. With a base of 5000000 us and arrival at 5040000 us the result is 40000. An arrival
// before the base gives 0 instead of wrapping.
UInt64 CAVStreamHandler::PtsOf(UInt64 i_u64HeaderPts, UInt64 i_u64RecvUs)
{
    if (i_u64HeaderPts != 0)
        return i_u64HeaderPts;
    return i_u64RecvUs >= m_u64BaseTime ? i_u64RecvUs - m_u64BaseTime : 0;
}

Bool CRawVedioStreamHandler::ParseRawHeader(const UInt8* i_pData, UInt32 i_u32Len, T_Header* o_pHeader)
{
    // The length must exceed the header, so an accepted packet has at least one payload byte. The
    // tests run left to right, which keeps the type from being read out of a datagram that is too
    // short.
    if (i_pData == nullptr || i_u32Len <= HEADER_LEN || !HasRawPacketMagic(i_pData, i_u32Len) ||
        GetBE16(i_pData + RAW_PACKET_OFF_TYPE) == 0)
        return FALSE;
    o_pHeader->u32DataType = i_pData[RAW_VIDEO_OFF_DATA_TYPE];
    o_pHeader->bLast = i_pData[RAW_VIDEO_OFF_LAST] == 1;
    o_pHeader->u16Width = GetBE16(i_pData + RAW_VIDEO_OFF_WIDTH);
    o_pHeader->u16Height = GetBE16(i_pData + RAW_VIDEO_OFF_HEIGHT);
    o_pHeader->u64Pts = GetBE64(i_pData + RAW_VIDEO_OFF_PTS);
    return TRUE;
}

// Collects packets until one ends the picture, then hands the whole frame on. For data types 7, 8
// and 5, the 7 starts a key frame and sets its time, the 8 is appended, and the 5 with the last
// flag set sends all three as one frame.
void CRawVedioStreamHandler::ProcessPacket(const UInt8* i_pData, UInt32 i_u32Len, UInt64 i_u64RecvUs)
{
    // Set even when the datagram is then rejected, so the time base is the first arrival of any
    // kind.
    if (!m_bBaseSet) {
        m_u64BaseTime = i_u64RecvUs;
        m_bBaseSet = TRUE;
    }
    T_Header stHead;
    if (!ParseRawHeader(i_pData, i_u32Len, &stHead))
        return;
    // An empty buffer means that this packet starts a frame. Type and time are taken from it
    // alone; later packets only add bytes.
    if (m_objFrame.u32Length == 0) {
        m_u64Pts = PtsOf(stHead.u64Pts, i_u64RecvUs);
        switch (stHead.u32DataType) {
        case 1: m_s32FrameType = TS_FRAME_P; break;
        case 5:
        case 6:
        case 7:
        case 8: m_s32FrameType = TS_FRAME_IDR; break; // parameter sets and SEI start a key frame
        default:
            // A frame of unknown kind would never be handed on: its packets
            // are dropped until a known one starts a frame.
            m_s32FrameType = MEDIA_FRAME_NONE;
            // The buffer stays empty, so the next packet is again judged as a possible start.
            return;
        }
    }
    // Parameter sets and SEI go out with the picture that follows them.
    const Bool bEnds = stHead.bLast && (stHead.u32DataType < 6 || stHead.u32DataType > 8);
    (void)m_objFrame.Append(i_pData + HEADER_LEN, i_u32Len - HEADER_LEN);
    if (bEnds && (m_s32FrameType == TS_FRAME_IDR || m_s32FrameType == TS_FRAME_P)) {
        m_pOwner->InputPayload(m_s32StreamIndex, m_objFrame.pu8Data, m_objFrame.u32Length, m_u64Pts, m_s32FrameType);
        // InputPayload has finished with the bytes when it returns, so the buffer can be emptied;
        // the length of 0 marks the start of the next frame.
        m_objFrame.Clear();
        m_u64Pts = 0;
        m_s32FrameType = MEDIA_FRAME_NONE;
    }
}

Bool CRawAudioStreamHandler::ParseRawHeader(const UInt8* i_pData, UInt32 i_u32Len, UInt64* o_pu64Pts)
{
    // The upper limit is what keeps the conversion in ProcessPacket inside its fixed-size unit
    // buffer. The subtraction cannot wrap because shorter datagrams are refused before it.
    if (i_pData == nullptr || i_u32Len <= HEADER_LEN || i_u32Len - HEADER_LEN > MAX_SAMPLE_BYTES ||
        !HasRawPacketMagic(i_pData, i_u32Len))
        return FALSE;
    *o_pu64Pts = GetBE64(i_pData + RAW_AUDIO_OFF_PTS);
    return TRUE;
}

// Converts the left plane followed by the right plane into interleaved big-endian samples behind a
// 4-byte header, and hands on a unit once UNIT_LEN bytes have gathered. A payload of 1920 bytes
// holds 960 per channel and becomes 1924 bytes.
void CRawAudioStreamHandler::ProcessPacket(const UInt8* i_pData, UInt32 i_u32Len, UInt64 i_u64RecvUs)
{
    if (!m_bBaseSet) {
        m_u64BaseTime = i_u64RecvUs;
        m_bBaseSet = TRUE;
    }
    UInt64 u64HeaderPts = 0;
    if (!ParseRawHeader(i_pData, i_u32Len, &u64HeaderPts))
        return;
    // HDMV LPCM: payload size 1920 (big-endian), stereo, 48 kHz, 16 bits;
    // then the two planes' samples interleaved, each made big-endian.
    UInt8 au8Unit[LPCM_HEADER_LEN + MAX_SAMPLE_BYTES] = {0x07, 0x80, 0x31, 0x40};
    const UInt8* pu8Left = i_pData + HEADER_LEN;
    // Rounded down to an even count so that only whole 16-bit samples are read: a payload of 6
    // bytes has 3 per half, of which 2 are used.
    const UInt32 u32PerChannel = ((i_u32Len - HEADER_LEN) / 2) & ~1u;
    const UInt8* pu8Right = pu8Left + (i_u32Len - HEADER_LEN) / 2;
    UInt8* pu8Out = au8Unit + LPCM_HEADER_LEN;
    // Each turn moves one sample per channel and swaps its bytes: 34 12 on the left and 78 56 on
    // the right come out as 12 34 56 78.
    for (UInt32 i = 0; i < u32PerChannel; i += 2) {
        *pu8Out++ = pu8Left[i + 1];
        *pu8Out++ = pu8Left[i];
        *pu8Out++ = pu8Right[i + 1];
        *pu8Out++ = pu8Right[i];
    }
    if (m_objFrame.u32Length == 0)
        m_u64Pts = PtsOf(u64HeaderPts, i_u64RecvUs);
    (void)m_objFrame.Append(au8Unit, static_cast<UInt32>(pu8Out - au8Unit));
    m_s32FrameType = TS_FRAME_AUDIO;
    // Exactly UNIT_LEN bytes are handed on. What is left over starts the next unit and takes the
    // time of the datagram just added.
    if (m_objFrame.u32Length >= UNIT_LEN) {
        m_pOwner->InputPayload(m_s32StreamIndex, m_objFrame.pu8Data, UNIT_LEN, m_u64Pts, TS_FRAME_AUDIO);
        m_objFrame.RemoveData(UNIT_LEN);
        if (m_objFrame.u32Length != 0)
            m_u64Pts = PtsOf(u64HeaderPts, i_u64RecvUs);
    }
}

// ------------------------------------------------------------ CRawDataHandler

CRawDataHandler::CRawDataHandler(CMediaWriter* i_pWriter, const T_RawStreamConfig* i_pConfig, UInt32 i_u32Count)
    : CStreamDataHdl(i_pWriter), m_pMuxer(nullptr), m_u16NextPID(FIRST_PID), m_pu8OutBuf(nullptr), m_b16Started(0),
      m_u32PsiCount(0)
{
    if (i_pConfig != nullptr)
        m_vecConfig.assign(i_pConfig, i_pConfig + i_u32Count);
}

CRawDataHandler::~CRawDataHandler()
{
    for (T_Stream& stStream : m_vecStreams) {
        // Packers go back to the muxer that created them, so this has to happen before the muxer
        // is deleted.
        if (stStream.pPacker != nullptr && m_pMuxer != nullptr)
            m_pMuxer->DestroyPesPacker(stStream.pPacker);
        delete stStream.pHandler;
    }
    delete m_pMuxer;
    delete[] m_pu8OutBuf;
}

SInt32 CRawDataHandler::Start()
{
    CMutexGuard objGuard(&m_objTaskLock);
    // The muxer pointer marks a start already made. It also stays set when a start fails halfway,
    // so a failed object is not started again.
    if (m_pMuxer != nullptr) {
        LOG_ERROR("raw data handler started twice");
        return RAW_ERR_FAILED;
    }
    m_pMuxer = new CTSMuxer;
    // The program-level descriptor belongs to the LPCM audio form, so it is set only if at least
    // one configured stream is audio.
    Bool bAudio = FALSE;
    for (const T_RawStreamConfig& stCfg : m_vecConfig)
        bAudio = bAudio || stCfg.u32EncodeType == RAW_ENCODE_AUDIO;
    T_TSDescriptor stDesc = RawDescriptor(s_au8ProgramReg, sizeof s_au8ProgramReg);
    UInt32 u32Err = bAudio ? m_pMuxer->SetSystemDescriptor(&stDesc, 1) : m_pMuxer->SetSystemDescriptor(nullptr, 0);
    if (u32Err != TSMUX_OK) {
        LOG_ERROR("OpenTsMux failed, <%u>", u32Err);
        return RAW_ERR_TSMUX;
    }
    m_vecStreams.reserve(m_vecConfig.size());
    for (const T_RawStreamConfig& stCfg : m_vecConfig) {
        // PIDs are given out in configuration order, counting up from FIRST_PID.
        m_vecStreams.push_back(T_Stream{stCfg.u32Value, stCfg.u32EncodeType, m_u16NextPID++, nullptr, nullptr, 0});
        SInt32 s32Err = AddStream(&m_vecStreams.back());
        if (s32Err != 0)
            return s32Err;
    }
    // Set only after each stream was added without error; until then ProcessInput leaves the queue
    // alone. The event that follows gets datagrams processed that arrived earlier.
    m_b16Started = 1;
    PostEvents(TASK_EVENT_START);
    return 0;
}

// Registers the stream with the muxer, then sets up its packer, and creates the handler last, so a
// stream whose setup failed has no handler. The first error ends the setup, and Start returns it.
SInt32 CRawDataHandler::AddStream(T_Stream* io_pStream)
{
    const UInt32 u32Type = io_pStream->u32EncodeType;
    UInt8 u8StreamId = 0, u8StreamType = 0;
    if (u32Type >= 2) {
        LOG_ERROR("AddStream Error EncodeType <%d>", u32Type);
        return RAW_ERR_FAILED;
    }
    if (!GetStreamIdAndType(u32Type, &u8StreamId, &u8StreamType)) {
        LOG_ERROR("GetStreamIdAndType Error EncodeType <%d>", u32Type);
        return RAW_ERR_FAILED;
    }
    T_TSDescriptor stDesc = RawDescriptor(s_au8AudioReg, sizeof s_au8AudioReg);
    const Bool bDesc = u32Type == RAW_ENCODE_AUDIO;
    UInt32 u32Err =
        m_pMuxer->AddStream(io_pStream->u16PID, u8StreamType, u8StreamId, bDesc ? &stDesc : nullptr, bDesc ? 1 : 0);
    if (u32Err != TSMUX_OK) {
        LOG_ERROR("add stream for encodetype<%d> failed, error <%d>/<%s>", u32Type, u32Err,
                  CTSMuxer::GetErrorInfo(u32Err));
        return RAW_ERR_TSMUX;
    }
    io_pStream->pPacker = m_pMuxer->CreatePesPacker();
    T_PesSetInfo stPesInfo;
    stPesInfo.u8StreamId = u8StreamId;
    stPesInfo.f32FrameRate = kFrameRate;
    // A missing packer is turned into an error code, so both failures share the check below.
    u32Err = io_pStream->pPacker != nullptr ? io_pStream->pPacker->SetPesInfo(&stPesInfo, 0)
                                            : static_cast<UInt32>(TSMUX_ERR_ALLOC);
    if (u32Err != TSMUX_OK) {
        LOG_ERROR("open audio pes packer for encodetype<%d> failed, error <%d>", u32Type, u32Err);
        return RAW_ERR_TSMUX;
    }
    T_TSMuxConfig stConfig;
    std::memset(&stConfig, 0, sizeof(stConfig));
    stConfig.u8StreamId = u8StreamId;
    stConfig.f32FrameRate = kFrameRate;
    u32Err = m_pMuxer->SetConfigInfo(&stConfig);
    if (u32Err != TSMUX_OK) {
        LOG_ERROR("set ts muxer config for encodetype<%d> failed, error <%d>", u32Type, u32Err);
        return RAW_ERR_TSMUX;
    }
    // The handler passes this value back to InputPayload, which uses it as a position in the
    // stream list. The configured value must therefore equal the entry's position, 0 for the first
    // and 1 for the second, or the output would go to another stream's packer.
    const SInt32 s32Index = static_cast<SInt32>(io_pStream->u32Value);
    if (u32Type == RAW_ENCODE_VIDEO)
        io_pStream->pHandler = new CRawVedioStreamHandler(this, s32Index);
    else
        io_pStream->pHandler = new CRawAudioStreamHandler(this, s32Index);
    return 0;
}

void CRawDataHandler::InputData(UInt8* i_pData, UInt32 i_u32Len, SInt32 i_s32Value)
{
    if (i_pData == nullptr)
        return;
    // The bytes are copied because the caller may reuse its buffer. The arrival time is taken here
    // and not when the datagram is processed, so waiting in the queue does not shift time stamps
    // derived from it.
    T_Datagram stDatagram{std::vector<UInt8>(i_pData, i_pData + i_u32Len), static_cast<UInt64>(GetMonotonicUs()),
                          i_s32Value};
    {
        CMutexGuard objGuard(&m_objQueueLock);
        m_lstInput.push_back(std::move(stDatagram));
    }
    PostEvents(TASK_EVENT_START);
}

void CRawDataHandler::Stop()
{
    {
        // ProcessInput holds this lock for its whole loop, so Stop waits until the current run
        // through the queue is over.
        CMutexGuard objGuard(&m_objTaskLock);
        m_b16Started = 0;
    }
    PostEvents(TASK_EVENT_KILL);
}

SInt64 CRawDataHandler::Run()
{
    UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    ProcessInput();
    return 0;
}

void CRawDataHandler::ProcessInput()
{
    CMutexGuard objGuard(&m_objTaskLock);
    while (m_b16Started) {
        std::list<T_Datagram> lstOne;
        {
            CMutexGuard objQueue(&m_objQueueLock);
            if (m_lstInput.empty())
                break;
            // Moves the list node without copying the datagram's bytes, and the queue lock is
            // released before the processing starts.
            lstOne.splice(lstOne.begin(), m_lstInput, m_lstInput.begin());
        }
        const T_Datagram& stDatagram = lstOne.front();
        // The value the sender gave is the position in the stream list; a datagram with one
        // outside the list is dropped.
        if (stDatagram.s32Value < 0 || static_cast<size_t>(stDatagram.s32Value) >= m_vecStreams.size())
            continue;
        CAVStreamHandler* pHandler = m_vecStreams[stDatagram.s32Value].pHandler;
        if (pHandler != nullptr)
            pHandler->ProcessPacket(stDatagram.vecBytes.data(), static_cast<UInt32>(stDatagram.vecBytes.size()),
                                    stDatagram.u64RecvUs);
    }
}

UInt16 CRawDataHandler::GetPID(UInt32 i_u32Index) const
{
    return i_u32Index < m_vecStreams.size() ? m_vecStreams[i_u32Index].u16PID : 0;
}

// Called by the stream handlers while ProcessInput holds the task lock. Wraps the payload into a
// PES packet, gives that to the muxer, then fetches the finished output.
void CRawDataHandler::InputPayload(SInt32 i_s32Index, const UInt8* i_pData, UInt32 i_u32Len, UInt64 i_u64Pts,
                                   SInt32 i_s32FrameType)
{
    if (i_s32Index < 0 || static_cast<size_t>(i_s32Index) >= m_vecStreams.size() || i_pData == nullptr)
        return;
    T_Stream& stStream = m_vecStreams[i_s32Index];
    if (stStream.pPacker == nullptr)
        return;
    stStream.u64LastPts = i_u64Pts;
    T_PayloadInfo stPayload;
    std::memset(&stPayload, 0, sizeof(stPayload));
    stPayload.pBuf = const_cast<UInt8*>(i_pData); // the packer copies it
    stPayload.u32Length = i_u32Len;
    stPayload.u32FrameType = static_cast<UInt32>(i_s32FrameType);
    // Microseconds to the 90 kHz clock: 40000 us give 3600 ticks, 1000000 us give 90000.
    // Multiplying first keeps the precision that dividing first would lose. The source time below
    // stays in microseconds.
    stPayload.u64PTS = i_u64Pts * 9 / 100;
    stPayload.u64DTS = stPayload.u64PTS;
    stPayload.u64SrcTime = i_u64Pts;
    UInt32 u32Err = stStream.pPacker->InputPayload(&stPayload);
    if (u32Err != TSMUX_OK)
        LOG_ERROR("input payload failed <%d>", u32Err);
    T_PesInfo stPes;
    if (stStream.pPacker->GetPesInfo(&stPes) == TSMUX_OK) {
        u32Err = m_pMuxer->InputPes(stStream.u16PID, stPes.pBuf, stPes.u32Length, stPes.u32FrameType, stPes.u64SrcTime,
                                    stPes.u32UserParam1, stPes.u32UserParam2);
        if (u32Err != TSMUX_OK)
            LOG_ERROR("input payload muxer info failed <%s>", CTSMuxer::GetErrorInfo(u32Err));
        // Returned only after the muxer call, which reads the packet's buffer, and only when
        // GetPesInfo delivered one.
        stStream.pPacker->ReleasePesInfo(&stPes);
    }
    PackMuxTask();
}

// Decides whether the tables go in front of this output. A key frame always gets them and restarts
// the count, so a reader can begin there; of the other types in the range each PSI_EVERY-th gets
// them. Types outside the range neither get them nor count.
Bool CRawDataHandler::NeedPsi(UInt32 i_u32FrameType)
{
    if (i_u32FrameType < TS_FRAME_IDR || i_u32FrameType > TS_FRAME_PARAM)
        return FALSE;
    if (i_u32FrameType == TS_FRAME_IDR) {
        m_u32PsiCount = 0;
        return TRUE;
    }
    return ++m_u32PsiCount % PSI_EVERY == 0;
}

void CRawDataHandler::PackMuxTask()
{
    // PAT and PMT go straight in front of the data, in the room kept there.
    if (m_pu8OutBuf == nullptr)
        m_pu8OutBuf = new UInt8[PSI_BUF_SIZE + OUT_BUF_SIZE];
    UInt8* pu8Data = m_pu8OutBuf + PSI_BUF_SIZE;
    for (;;) {
        T_TSOutputInfo stOut;
        std::memset(&stOut, 0, sizeof(stOut));
        // Room on the way in, bytes delivered on the way out, so it is set again for each call.
        UInt32 u32Len = OUT_BUF_SIZE;
        UInt32 u32Err = m_pMuxer->GetTSData(pu8Data, &u32Len, 1, &stOut);
        // The normal end of the loop: the muxer has been emptied.
        if (u32Err == TSMUX_ERR_NO_TS_DATA)
            break;
        if (u32Err != TSMUX_OK) {
            LOG_ERROR("get ts data failed, <%s>", CTSMuxer::GetErrorInfo(u32Err));
            break;
        }
        if (!NeedPsi(stOut.u32FrameType)) {
            SendTsData(pu8Data, u32Len, stOut.u32FrameType);
            continue;
        }
        // The tables go through a buffer of their own because their length, which decides where
        // they must start, is known only after the call.
        UInt8 au8Psi[PSI_BUF_SIZE];
        UInt32 u32PsiLen = PSI_BUF_SIZE;
        u32Err = m_pMuxer->GetPSIData(au8Psi, &u32PsiLen);
        if (u32Err != TSMUX_OK || u32PsiLen > PSI_BUF_SIZE) {
            LOG_ERROR("######PackMuxTask: Failed to get psi data <%d>.", u32Err);
            break;
        }
        // Placed to end exactly where the data begins: 376 bytes of tables are copied to pu8Data -
        // 376, and one block of 376 + u32Len bytes is sent. The length check above keeps the start
        // inside the reserved room.
        std::memcpy(pu8Data - u32PsiLen, au8Psi, u32PsiLen);
        SendTsData(pu8Data - u32PsiLen, u32PsiLen + u32Len, stOut.u32FrameType);
    }
}

void CRawDataHandler::SendTsData(const UInt8* i_pData, UInt32 i_u32Len, UInt32 i_u32FrameType)
{
    // Rounds up: 2 * MEDIA_CHUNK + 1 bytes make three packets, the last with a single byte, and a
    // length of 0 sends nothing.
    const UInt32 u32Count = (i_u32Len + MEDIA_CHUNK - 1) / MEDIA_CHUNK;
    for (UInt32 i = 0; i < u32Count; ++i) {
        const UInt32 u32Piece = i + 1 < u32Count ? MEDIA_CHUNK : i_u32Len - i * MEDIA_CHUNK;
        T_MediaPacket* pPacket = NewMediaPacket();
        if (pPacket == nullptr)
            return;
        // MEDIA_CHUNK must not exceed the packet's BUF_SIZE of 1500, since the copy is not checked
        // against it.
        std::memcpy(pPacket->pu8Buf, i_pData + i * MEDIA_CHUNK, u32Piece);
        pPacket->u32Len = u32Piece;
        pPacket->pu8Payload = pPacket->pu8Buf;
        pPacket->u32PayloadLen = u32Piece;
        pPacket->u64Time = static_cast<UInt64>(GetWallClockUs());
        pPacket->s32FrameType = static_cast<SInt32>(i_u32FrameType);
        // A lone packet gets 7, which is 1, 2 and 4 together. Otherwise the first gets 1, the last
        // 4 and those between 2, so three packets carry 1, 2, 4.
        pPacket->s32SubType = u32Count == 1 ? 7 : i == 0 ? 1 : i + 1 == u32Count ? 4 : 2;
        HandOn(pPacket);
    }
}
