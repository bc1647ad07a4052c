/*
 * Rebuilds video and audio frames from transport stream datagrams and passes them to the timed
 * writer, or to the mixer for audio on a mixer device. InputData sorts bare from framed datagrams,
 * TakeDatagram cuts them into packets, and a packet goes through TakePlainPacket or, when that
 * declines, ParsePacket. Both gather payload in one video and one audio frame, which go out when
 * the next PES starts, when the buffer lacks room, or, for video, when a sender's output is
 * complete. SetStreamWriter must come first, as it creates the parser and the timed writer; Stop
 * takes both away again.
 */
#include "tsstreamreceiver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "baselib/paramtable.h"
#include "mpp/vo.h"

#include "common/avframe.h"
#include "common/lpcmheader.h"

#include "decoder/avstreamwriter.h"
#include "decoder/switchoptlist.h"

#include "frametimewriter.h"
#include "handleraudiomixer.h"

namespace {
const UInt8 kTSSyncByte = 0x47;

const UInt16 kDefaultWidth = 1920;
const UInt16 kDefaultHeight = 1080;
} // namespace

CTSStreamReceiver::CTSStreamReceiver()
    : m_pTSParser(nullptr), m_pFrameTimeWriter(nullptr), m_stAudioFrame("ReciverPESData"),
      m_stVideoFrame("ReciverPESData"), m_u8FrameRate(DEFAULT_FRAME_RATE), m_bAudioEnabled(1),
      m_u16PlainPID(NO_PLAIN_PID), m_u32PlainKind(0), m_u32OutputVideoStarts(0), m_u32VideoPesWant(0),
      m_bVideoPesBounded(FALSE)
{
    m_stAudioFrmBuf.u32FrmLen = AUDIO_FRAME_LEN;
    m_stAudioFrmBuf.pu8LeftBuf = static_cast<UInt8*>(malloc(2 * AUDIO_FRAME_LEN));
    m_stAudioFrmBuf.pu8RightBuf = static_cast<UInt8*>(malloc(2 * AUDIO_FRAME_LEN));
    memset(m_au8LeftPlane, 0, sizeof(m_au8LeftPlane));
    memset(m_au8RightPlane, 0, sizeof(m_au8RightPlane));
}

CTSStreamReceiver::~CTSStreamReceiver()
{
    // The re-chunking buffers are freed by T_AudioFrmBuf, the frame buffers
    // by their T_DynamicBuf.
}

SInt32 CTSStreamReceiver::SetStreamWriter(CAVStreamWriter* i_pWriter, CVO** i_ppVO)
{
    CMutexGuard objGuard(&m_objHandlerMutex);
    m_pStreamWriter = i_pWriter;
    const long long s64DelayMs = strtoll(CopyParam(g_szDelayPlayMs).c_str(), nullptr, 10);
    LOG_INFO("Get DelayPlayTime <%lld>ms", s64DelayMs);
    // A second call replaces what the first one made.
    if (m_pFrameTimeWriter != nullptr)
        m_pFrameTimeWriter->Stop();
    m_pFrameTimeWriter = new CFrameTimeWriter(i_pWriter, s64DelayMs);
    if (g_eTXDeviceType == TX_DEVICE_MIXER)
        CStreamDataHandler::SetFrameTimeWriter(m_pFrameTimeWriter, i_ppVO);
    else
        CStreamDataHandler::SetStreamWriter(i_pWriter, i_ppVO);
    delete m_pTSParser;
    m_pTSParser = ITSParser::CreateTSParser();
    // What was learned about a PID came from the deleted parser and means nothing to the new one.
    m_u16PlainPID = NO_PLAIN_PID;
    m_u32OutputVideoStarts = 0;
    const T_TSFilter stFilter = {ETS_FT_ALL, ETS_ANY_PID};
    const UInt32 u32Err = m_pTSParser->Init(&stFilter);
    if (u32Err != ETS_OK)
        LOG_ERROR("initialize ts demuxer faild, <%d>", static_cast<SInt32>(u32Err));
    return 0;
}

void CTSStreamReceiver::Stop()
{
    CMutexGuard objGuard(&m_objHandlerMutex);
    if (m_pFrameTimeWriter != nullptr)
        m_pFrameTimeWriter->Stop();
    m_pFrameTimeWriter = nullptr;
    delete m_pTSParser;
    m_pTSParser = nullptr;
    // TakePlainPacket looks at the parser only when the PID differs from the remembered one, so a
    // PID left here would let payload be collected after the stop.
    m_u16PlainPID = NO_PLAIN_PID;
    m_u32OutputVideoStarts = 0;
}

void CTSStreamReceiver::OnStreamTimeout()
{
    if (m_pStreamWriter != nullptr)
        m_pStreamWriter->OnStreamTimeout();
    m_bFrameRateApplied = FALSE;
}

void CTSStreamReceiver::DisableAudio()
{
    // Read in OutputAudioFrame: audio is still collected and cut into frames, which are then
    // thrown away. The mixer path does not ask this flag.
    m_bAudioEnabled.store(0);
}

void CTSStreamReceiver::InputData(UInt8* i_pData, UInt32 i_u32Len)
{
    if (i_pData == nullptr)
        return;
    // A bare datagram starts with the sync byte and is a whole number of packets, such as 7 * 188
    // = 1316 bytes. It has no header, so the zeroed info makes later steps use the PES timestamp
    // and the default picture size, and no pending switch is checked.
    if (i_u32Len > 0 && i_pData[0] == kTSSyncByte && i_u32Len % ETS_PACKET_SIZE == 0) {
        T_RecvFrameInfo stInfo;
        memset(&stInfo, 0, sizeof(stInfo));
        TakeDatagram(i_u32Len, TRUE, i_pData, i_u32Len, stInfo);
        return;
    }
    T_FramedTS stFramed;
    if (!ParseFrameInfoHeader(i_pData, i_u32Len, &stFramed.pu8Payload, &stFramed.u32PayloadLen, &stFramed.stInfo,
                              &stFramed.u8SwitchMark)) {
        MarkHeader();
        LOG_ERROR("ParseRTPhead failed");
        return;
    }
    InputFramedTS(i_pData, i_u32Len, stFramed);
}

void CTSStreamReceiver::InputFramedTS(UInt8* i_pData, UInt32 i_u32Len, const T_FramedTS& i_stFramed)
{
    (void)i_pData; // the payload is read where the header said
    const T_RecvFrameInfo& stInfo = i_stFramed.stInfo;
    m_u8FrameRate = stInfo.u8FrameRate != 0 ? stInfo.u8FrameRate : static_cast<UInt8>(DEFAULT_FRAME_RATE);
    ReportHdcpFlag(FrameInfoHdcpFlag(stInfo.u8HeaderType, stInfo.u8Byte34));
    // Asked before anything is collected, so a dropped datagram reaches neither the bit rate count
    // nor the frame buffers.
    switch (CheckPendingSwitch(i_stFramed.u8SwitchMark)) {
    case SWITCH_DROP:
        // Waiting for the switch frame; what is under assembly stays.
        MarkHeader();
        return;
    case SWITCH_ARRIVED: LOG_INFO("receive spe I frame"); break;
    case SWITCH_PASS: break;
    }
    ApplyHeader(stInfo);
    const UInt32 u32Place = stInfo.u32LastPacket;
    // The first chunk opens a new sender output, so the PES starts are counted afresh. The count
    // has to be cleared before TakeDatagram, which raises it.
    if (u32Place == CHUNK_FIRST || u32Place == CHUNK_ONLY)
        m_u32OutputVideoStarts = 0;
    TakeDatagram(i_u32Len, FALSE, i_stFramed.pu8Payload, i_stFramed.u32PayloadLen, stInfo);
    if (u32Place == CHUNK_LAST || u32Place == CHUNK_ONLY)
        HandOnFinishedVideo(stInfo);
}

void CTSStreamReceiver::HandOnFinishedVideo(const T_RecvFrameInfo& i_stInfo)
{
    // The senders cut each output of their muxer, one whole PES, into
    // chunks: its last chunk ends the frame, and waiting for the next PES
    // start would hold the frame back a frame time. The checks keep a frame
    // whole where a header says less than that.
    const Bool bVideoOutput = i_stInfo.u32DataType >= 1 && i_stInfo.u32DataType <= 4;
    // No start means this output did not begin a video frame; more than one means it is not the
    // single PES expected. Either way the frame waits for the next PES start.
    if (!bVideoOutput || m_u32OutputVideoStarts != 1)
        return;
    // A declared length must match exactly, so a lost packet keeps the frame from going out early.
    // Without one only a last chunk is accepted; a CHUNK_ONLY output waits for the next start.
    const Bool bWhole = m_bVideoPesBounded ? m_stVideoFrame.objBuf.u32Length == m_u32VideoPesWant
                                           : i_stInfo.u32LastPacket == CHUNK_LAST;
    if (!bWhole)
        return;
    OutputVideoFrame();
    // OutputVideoFrame leaves the buffer filled, so without this the next PES start would send the
    // same frame again.
    m_stVideoFrame.Reset();
    m_u32OutputVideoStarts = 0;
}

void CTSStreamReceiver::TakeDatagram(UInt32 i_u32Len, Bool i_bBare, const UInt8* i_pu8Payload, UInt32 i_u32PayloadLen,
                                     const T_RecvFrameInfo& i_stInfo)
{
    // Counted and, once an interval is over, reported under one lock and
    // one reading of the clock.
    char szText[T_BitRateInfo::REPORT_TEXT_LEN];
    // Rates over 10 s need no finer reading than a kernel tick.
    if (m_stBitRate.AddDatagram(i_bBare, i_stInfo.u16Seq, i_u32Len, GetCoarseWallClockMs(), szText, sizeof(szText)))
        LOG_DEBUG("BitRateInfo: %s", szText);

    if (i_u32PayloadLen % ETS_PACKET_SIZE != 0) {
        LOG_ERROR("Rtp Payload is invalid");
        return;
    }
    for (UInt32 u32Off = 0; u32Off < i_u32PayloadLen; u32Off += ETS_PACKET_SIZE) {
        if (!TakePlainPacket(i_pu8Payload + u32Off, &i_stInfo))
            ParsePacket(i_pu8Payload + u32Off, &i_stInfo);
    }
}

Bool CTSStreamReceiver::TakePlainPacket(const UInt8* i_pu8Packet, const T_RecvFrameInfo* i_pInfo)
{
    // Most packets continue a PES with payload only: when the parser says
    // their PID's packets need no parsing, their 184 bytes are taken as the
    // parser would report them.
    if (i_pu8Packet[0] != kTSSyncByte || (i_pu8Packet[1] & 0x40) != 0 || (i_pu8Packet[3] & 0x30) != 0x10)
        return FALSE;
    // The PID is the low 13 bits of bytes 1 and 2: 0x21 0x00 gives 0x2100, and the mask leaves
    // 0x0100.
    const UInt16 u16PID = static_cast<UInt16>((i_pu8Packet[1] << 8 | i_pu8Packet[2]) & 0x1FFF);
    if (u16PID != m_u16PlainPID) {
        if (m_pTSParser == nullptr)
            return FALSE;
        m_u16PlainPID = u16PID;
        m_u32PlainKind = m_pTSParser->PlainPesKind(u16PID);
    }
    if (m_u32PlainKind == 0)
        return FALSE;
    const UInt32 u32Len = ETS_PACKET_SIZE - 4;
    // The kind is stored plus one, so that 0 can mean not plain; a kind other than H264 goes to
    // the audio frame.
    const Bool bVideo = m_u32PlainKind - 1 == ETS_SK_H264;
    T_TSRecvFrame& stFrame = bVideo ? m_stVideoFrame : m_stAudioFrame;
    // A frame without room is sent as it stands, and the packet begins the emptied buffer. The
    // subtraction needs a length no greater than MAX_FRAME_LEN, or it would wrap to a huge room.
    if (MAX_FRAME_LEN - stFrame.objBuf.u32Length < u32Len) {
        if (bVideo)
            OutputVideoFrame();
        else
            ProcessLPCMFrame();
        stFrame.Reset();
    }
    CollectPayload(i_pu8Packet + 4, u32Len, &stFrame, i_pInfo);
    return TRUE;
}

void CTSStreamReceiver::MarkHeader()
{
    CMutexGuard objGuard(&m_stBitRate.objMutex);
    m_stBitRate.u16HasHeader = 1;
}

void CTSStreamReceiver::ApplyHeader(const T_RecvFrameInfo& i_stInfo)
{
    SetVoFrameRate(m_u8FrameRate);
    // The clear mark may be repeated; a sequence number equal to the last one handled is ignored,
    // so the outputs are not cleared again for the same request.
    if (i_stInfo.u8ClearVoMark != FRAME_CLEAR_VO_MARK || i_stInfo.u8ClearVoSeq == m_u16ClearVoSeq)
        return;
    for (int i = 0; i < 2 && m_ppVO != nullptr; ++i) {
        if (m_ppVO[i] != nullptr) {
            m_ppVO[i]->ClearChnBuf();
            LOG_INFO("clear vo buffer for ts stream now.");
        }
    }
    m_u16ClearVoSeq = i_stInfo.u8ClearVoSeq;
}

void CTSStreamReceiver::ParsePacket(const UInt8* i_pu8Packet, const T_RecvFrameInfo* i_pInfo)
{
    if (m_pTSParser == nullptr)
        return;
    // The parser's answers on plain packets hold only until it parses again.
    m_u16PlainPID = NO_PLAIN_PID;
    T_TSParseResult stResult;
    memset(&stResult, 0, sizeof(stResult));
    if (m_pTSParser->ParseTSPacket(i_pu8Packet, ETS_PACKET_SIZE, &stResult) != ETS_OK)
        return;
    const UInt32 u32Type = stResult.u32DataType;
    if (u32Type == ETS_DT_NULL) {
        LOG_DEBUG("nType is ETS_DT_NULL");
        return;
    }
    if ((u32Type & (ETS_DT_PAT | ETS_DT_PMT)) || !(u32Type & ETS_DT_PES))
        return;
    // One item per flag, in flag order: header, adaptation field, then PES.
    UInt32 u32Item = 0;
    // With header, adaptation field and PES present the PES item is at index 2, without the
    // adaptation field at index 1.
    if (u32Type & ETS_DT_HEADER)
        ++u32Item;
    if (u32Type & ETS_DT_ADAPTATION)
        ++u32Item;
    if (stResult.ppData == nullptr || u32Item >= stResult.u32PtrArrayLen / 4 || stResult.ppData[u32Item] == nullptr)
        return;
    const T_TSPESInfo* pPes = static_cast<const T_TSPESInfo*>(stResult.ppData[u32Item]);
    const Bool bVideo = pPes->u32StreamKind == ETS_SK_H264;
    T_TSRecvFrame& stFrame = bVideo ? m_stVideoFrame : m_stAudioFrame;
    const UInt32 u32Room = MAX_FRAME_LEN - stFrame.objBuf.u32Length;
    if (bVideo && pPes->u8PesStart) {
        ++m_u32OutputVideoStarts;
        // PES_packet_length counts the bytes after its own field.
        const UInt32 u32Declared = pPes->u16PesPacketLength + 6u;
        // A length shorter than the header itself is never met.
        m_bVideoPesBounded = pPes->u16PesPacketLength != 0;
        m_u32VideoPesWant = u32Declared >= pPes->u32PesHeaderLen ? u32Declared - pPes->u32PesHeaderLen : ~0u;
    }
    // A start closes the frame before it, so that one is sent and emptied first. Collecting before
    // sending would mix two frames.
    if (pPes->u8PesStart || u32Room < pPes->u32PayloadLen) {
        if (bVideo)
            OutputVideoFrame();
        else
            ProcessLPCMFrame();
        stFrame.Reset();
    }
    CollectPESData(pPes, &stFrame, i_pInfo);
}

void CTSStreamReceiver::CollectPESData(const T_TSPESInfo* i_pPes, T_TSRecvFrame* io_pFrame,
                                       const T_RecvFrameInfo* i_pInfo)
{
    const UInt8* pu8Payload;
    UInt32 u32PayloadLen;
    if (i_pPes->u8PesStart) {
        // The stream's PTS counts at 90 kHz and becomes microseconds: 90000 * 100 / 9 = 1000000. A
        // PTS in the datagram header takes precedence. The time is set only at a PES start, so
        // later packets keep the frame's time.
        io_pFrame->u64PTS = i_pInfo->u64PTS != 0 ? i_pInfo->u64PTS : i_pPes->u64PTS * 100 / 9;
        io_pFrame->u32GOPLength = 0;
        io_pFrame->u32GOPPos = 0;
        io_pFrame->objBuf.Clear();
        io_pFrame->u8FrameRate = m_u8FrameRate;
        // In a start packet the payload length includes the PES header. A packet holding only
        // header bytes has set the time and adds no data.
        if (i_pPes->pPes == nullptr || i_pPes->u32PesHeaderLen >= i_pPes->u32PayloadLen)
            return;
        pu8Payload = i_pPes->pPes + i_pPes->u32PesHeaderLen;
        u32PayloadLen = i_pPes->u32PayloadLen - i_pPes->u32PesHeaderLen;
    } else {
        pu8Payload = i_pPes->pPayload;
        u32PayloadLen = i_pPes->u32PayloadLen;
        if (pu8Payload == nullptr)
            return;
    }
    CollectPayload(pu8Payload, u32PayloadLen, io_pFrame, i_pInfo);
}

void CTSStreamReceiver::CollectPayload(const UInt8* i_pu8Payload, UInt32 i_u32Len, T_TSRecvFrame* io_pFrame,
                                       const T_RecvFrameInfo* i_pInfo)
{
    // Taken anew with each payload, so the frame goes out with the type and size of the last one
    // added.
    io_pFrame->u32FrameType = i_pInfo->u32DataType;
    io_pFrame->u16Width = i_pInfo->u16Width;
    io_pFrame->u16Height = i_pInfo->u16Height;
    // One missing dimension replaces both: 1280 x 0 becomes 1920 x 1080.
    if (io_pFrame->u16Width == 0 || io_pFrame->u16Height == 0) {
        io_pFrame->u16Width = kDefaultWidth;
        io_pFrame->u16Height = kDefaultHeight;
    }
    // A whole packet's payload into room the buffer has is one fixed-size
    // copy; anything else goes through Append, which refuses (the frame
    // stays as it is) beyond the largest frame.
    T_DynamicBuf& objBuf = io_pFrame->objBuf;
    const UInt32 u32Need = objBuf.u32Length + i_u32Len;
    if (i_u32Len == ETS_PACKET_SIZE - 4 && u32Need <= objBuf.u32Capacity && u32Need <= T_DynamicBuf::MAX_LEN) {
        memcpy(objBuf.pu8Data + objBuf.u32Length, i_pu8Payload, ETS_PACKET_SIZE - 4);
        objBuf.u32Length = u32Need;
        return;
    }
    objBuf.Append(i_pu8Payload, i_u32Len);
}

void CTSStreamReceiver::OutputVideoFrame()
{
    T_TSRecvFrame& stFrame = m_stVideoFrame;
    if (stFrame.objBuf.u32Length == 0 || m_pFrameTimeWriter == nullptr)
        return;
    VDEC_STREAM_S stStream;
    memset(&stStream, 0, sizeof(stStream));
    // The writer gets pointers to the frame buffer and to this stack structure, so both must stay
    // unchanged until InputVedioStream returns.
    stStream.pu8Addr = stFrame.objBuf.pu8Data;
    stStream.u32Len = stFrame.objBuf.u32Length;
    stStream.u64PTS = stFrame.u64PTS;
    T_VideoFrm stFrm;
    memset(&stFrm, 0, sizeof(stFrm));
    stFrm.u64PTS = stFrame.u64PTS;
    stFrm.s32GOPLength = 0;
    stFrm.s32GOPPos = 0;
    stFrm.u32Reserved = 1;
    stFrm.u32OwnKind = VIDEO_FRM_OWNS_STREAM;
    stFrm.pstStream = &stStream;
    stFrm.u8FrameType = static_cast<UInt8>(stFrame.u32FrameType);
    stFrm.u16Width = stFrame.u16Width;
    stFrm.u16Height = stFrame.u16Height;
    stFrm.u8FrameRate = m_u8FrameRate;
    // The timed writer copies what it keeps; the buffer stays ours.
    m_pFrameTimeWriter->InputVedioStream(&stFrm);
}

void CTSStreamReceiver::ProcessLPCMFrame()
{
    const T_TSRecvFrame& stFrame = m_stAudioFrame;
    const UInt32 u32FrameLen = stFrame.objBuf.u32Length;
    if (u32FrameLen == 0)
        return;
    const UInt8* pu8Data = stFrame.objBuf.pu8Data;
    if (u32FrameLen < LPCM_HEADER_LEN) {
        LOG_ERROR("LPCM frame of %u bytes has no header, dropped", u32FrameLen);
        return;
    }
    // The byte count is big-endian: 0x03 0xC0 is 960, and the frame must then be exactly 960 +
    // LPCM_HEADER_LEN bytes long.
    const UInt32 u32Count = static_cast<UInt32>(pu8Data[0]) << 8 | pu8Data[1];
    const UInt32 u32Rate = LpcmHeaderSampleRate(pu8Data[2]);
    if (u32Rate == 0)
        return;
    if (u32FrameLen != u32Count + LPCM_HEADER_LEN) {
        printf("PESLen[%d] FrameLen[%d] SampleRate[%u]\n", static_cast<int>(u32FrameLen), static_cast<int>(u32Count),
               u32Rate);
        return;
    }
    if (u32Count % 4 != 0) {
        LOG_ERROR("LPCM sample bytes <%u> are not whole left/right pairs, dropped", u32Count);
        return;
    }
    // Converted in pieces of the planes' size, so a unit of any length
    // plays whole; each piece is stamped at its first sample.
    const UInt8* pu8Samples = pu8Data + LPCM_HEADER_LEN;
    for (UInt32 u32Done = 0; u32Done < u32Count;) {
        const UInt32 u32Bytes = u32Count - u32Done < 2 * LPCM_CHANNEL_MAX ? u32Count - u32Done : 2 * LPCM_CHANNEL_MAX;
        const UInt8* pu8Piece = pu8Samples + u32Done;
        for (UInt32 i = 0; i < u32Bytes / 4; ++i) {
            // The samples arrive high byte first; 0x12 0x34 becomes 0x1234 and is stored in the
            // host's byte order. memcpy writes it without needing 16-bit alignment in the byte
            // planes.
            const UInt16 u16Left = static_cast<UInt16>(pu8Piece[4 * i] << 8 | pu8Piece[4 * i + 1]);
            const UInt16 u16Right = static_cast<UInt16>(pu8Piece[4 * i + 2] << 8 | pu8Piece[4 * i + 3]);
            memcpy(m_au8LeftPlane + 2 * i, &u16Left, 2);
            memcpy(m_au8RightPlane + 2 * i, &u16Right, 2);
        }
        // Four bytes are one left/right pair: at 48000 Hz, 1920 bytes done are 480 pairs, which is
        // 10000 microseconds after the frame's PTS.
        const UInt64 u64PTS = stFrame.u64PTS + static_cast<UInt64>(u32Done / 4) * 1000000 / u32Rate;
        PlayLpcmPiece(u32Bytes / 2, u32Rate, u64PTS);
        u32Done += u32Bytes;
    }
}

void CTSStreamReceiver::PlayLpcmPiece(UInt32 i_u32ChnLen, UInt32 i_u32SampleRate, UInt64 i_u64PTS)
{
    // The mixer takes the planes directly, without rate or time and without cutting them into
    // AUDIO_FRAME_LEN frames.
    if (g_eTXDeviceType == TX_DEVICE_MIXER) {
        SendHandlerMixerAudio(m_pAudioMixer, m_au8LeftPlane, m_au8RightPlane, i_u32ChnLen);
        return;
    }
    // Added up to the next whole frame at a time, which is then drained:
    // the buffer never refuses a piece, so nothing held is dropped.
    T_AudioFrmBuf& stBuf = m_stAudioFrmBuf;
    for (UInt32 u32Off = 0; u32Off < i_u32ChnLen;) {
        // Were AUDIO_FRAME_LEN 4096 with 3000 bytes held, a piece of 1920 would add 1096, send one
        // frame and leave 824 for the next.
        UInt32 u32Take = AUDIO_FRAME_LEN - stBuf.u32DataLen;
        if (u32Take > i_u32ChnLen - u32Off)
            u32Take = i_u32ChnLen - u32Off;
        if (!stBuf.AddAudioFrm(m_au8LeftPlane + u32Off, m_au8RightPlane + u32Off, u32Take, i_u64PTS, i_u32SampleRate))
            return;
        u32Off += u32Take;
        if (stBuf.u32DataLen == AUDIO_FRAME_LEN) {
            OutputAudioFrame(stBuf.pu8LeftBuf, stBuf.pu8RightBuf, AUDIO_FRAME_LEN, stBuf.u32SampleRate, stBuf.u64PTS);
            // Makes room again; with a full buffer u32Take would be 0 and the loop would not
            // advance.
            stBuf.RemoveData(AUDIO_FRAME_LEN);
        }
    }
}

void CTSStreamReceiver::OutputAudioFrame(UInt8* i_pu8Left, UInt8* i_pu8Right, UInt32 i_u32Len, UInt32 i_u32SampleRate,
                                         UInt64 i_u64PTS)
{
    if (!m_bAudioEnabled.load() || m_pFrameTimeWriter == nullptr)
        return;
    AUDIO_FRAME_S stFrame;
    memset(&stFrame, 0, sizeof(stFrame));
    stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
    stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
    stFrame.pVirAddr[0] = i_pu8Left;
    stFrame.pVirAddr[1] = i_pu8Right;
    stFrame.u64TimeStamp = i_u64PTS;
    stFrame.u32Seq = 0;
    stFrame.u32Len = i_u32Len;
    // Points at the local stFrame, which ends with this method, so the writer may use that pointer
    // only during the call.
    T_AudioFrm stFrm = {i_u64PTS, AUDIO_FRM_OWNS_FRAME, &stFrame, i_u32SampleRate, 0};
    m_pFrameTimeWriter->InputAudioStream(&stFrm);
}
