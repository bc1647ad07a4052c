/*
 * Cuts a buffer of transport stream data into packets and gathers their PES payloads into one
 * H.264 frame and one stereo 16-bit PCM frame. Control runs from process through ParseTsData and
 * ParsePacket to AddVideo or AddAudio. A PES start closes the unit gathered so far: the frame is
 * handed on with ForwardToNext, then its buffer is refilled for the new unit, so a frame leaves
 * only when its successor begins. The caller's stDataDescInfo carries the input type in and
 * describes each finished frame on the way out.
 */
#include "common/parse_handler.h"

#include <cstdlib>
#include <cstring>

#include "baselib/logger.h"
#include "tslib/itsparser.h"

#include "common/lpcmheader.h"
#include "common/send_handler.h"

namespace {
// Any mark other than 0 leaves the demuxer unbuilt, so a default-constructed handler answers -1
// from process until ParseTsInit succeeds.
const SInt32 DEFAULT_MARK = 1;
// An unknown rate code plays as 48 kHz.
UInt32 LpcmSampleRate(UInt8 i_u8Code)
{
    UInt32 u32Rate = LpcmHeaderSampleRate(i_u8Code);
    if (u32Rate == 0) {
        LOG_WARN("unkonwn audio sample");
        u32Rate = 48000;
    }
    return u32Rate;
}

// 90 kHz ticks to microseconds.
UInt64 PtsToUs(UInt64 i_u64Pts)
{
    // Multiplying first keeps the fraction until the last step: 3003 ticks give 300300 / 9 = 33366
    // us, and 90000 ticks give exactly 1000000.
    return i_u64Pts * 100 / 9;
}
} // namespace

CParseHandler::CParseHandler(SInt32 i_s32Mark)
    : m_s32ParserMark(i_s32Mark), m_pTsParser(nullptr), m_u32VideoBufLen(VIDEO_BUF_INITIAL), m_stVideoFrm(),
      m_u32LpcmBufLen(LPCM_BUF_SIZE), m_u32LpcmDataLen(0), m_pu8LpcmBuf(nullptr), m_stAudioFrm(), m_u32VideoFrmCnt(0),
      m_u32AudioFrmCnt(0)
{
    // The handler owns these buffers until its destructor. The video buffer may grow in AddVideo;
    // the LPCM and channel buffers keep their size.
    m_stVideoFrm.pu8Addr = static_cast<HI_U8*>(malloc(m_u32VideoBufLen));
    m_pu8LpcmBuf = static_cast<UInt8*>(malloc(m_u32LpcmBufLen));
    m_stAudioFrm.enBitwidth = AUDIO_BIT_WIDTH_16;
    m_stAudioFrm.enSoundmode = AUDIO_SOUND_MODE_STEREO;
    m_stAudioFrm.pVirAddr[0] = malloc(CHANNEL_BUF_SIZE);
    m_stAudioFrm.pVirAddr[1] = malloc(CHANNEL_BUF_SIZE);
    if (m_s32ParserMark == 0)
        ParseTsInit();
}

CParseHandler::CParseHandler() : CParseHandler(DEFAULT_MARK) {}

CParseHandler::~CParseHandler()
{
    free(m_stVideoFrm.pu8Addr);
    free(m_pu8LpcmBuf);
    free(m_stAudioFrm.pVirAddr[0]);
    free(m_stAudioFrm.pVirAddr[1]);
    delete m_pTsParser;
}

SInt32 CParseHandler::ParseTsInit()
{
    // Dropping any earlier parser first lets this be called again to start over with fresh demuxer
    // state.
    delete m_pTsParser;
    m_pTsParser = ITSParser::CreateTSParser();
    // Preset so that the log shows an allocation error when no parser could be created at all.
    UInt32 u32Err = ETS_ERR_ALLOC;
    if (m_pTsParser != nullptr) {
        T_TSFilter stFilter = {ETS_FT_ALL, ETS_ANY_PID};
        u32Err = m_pTsParser->Init(&stFilter);
        if (u32Err == ETS_OK)
            return 1;
    }
    LOG_ERROR("ParseTsInit initialize ts demuxer faild, <%d>", static_cast<SInt32>(u32Err));
    // A half-made parser would only fail again on every packet.
    delete m_pTsParser;
    m_pTsParser = nullptr;
    return 0;
}

SInt32 CParseHandler::process(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* io_pInfo)
{
    if (io_pInfo == nullptr) {
        LOG_ERROR("CParseHandler process para err");
        return -1;
    }
    // Only TS input is taken. AddVideo and AddAudio overwrite u32DataType in this same record, so
    // a caller that reuses it must set DATA_DESC_TS again before the next call.
    if (i_pu8Data == nullptr || i_u32Len == 0 || io_pInfo->u32DataType != DATA_DESC_TS)
        return -1;
    if (m_pTsParser == nullptr) {
        LOG_ERROR("CParseHandler process without ts demuxer");
        return -1;
    }
    return ParseTsData(i_pu8Data, i_u32Len, io_pInfo);
}

SInt32 CParseHandler::ParseTsData(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* io_pInfo)
{
    if (m_pTsParser == nullptr || i_pu8Data == nullptr || io_pInfo == nullptr)
        return -1;
    // Whole packets only: a tail shorter than one packet is neither parsed nor kept for the next
    // call, and the returned byte count leaves it out.
    UInt32 u32Packets = i_u32Len / ETS_PACKET_SIZE;
    for (UInt32 i = 0; i < u32Packets; ++i) {
        // False comes only from a frame buffer that could not take the payload; the remaining
        // packets of this input are then skipped.
        if (!ParsePacket(i_pu8Data, i_u32Len, i_pu8Data + i * ETS_PACKET_SIZE, io_pInfo))
            return -1;
    }
    return static_cast<SInt32>(u32Packets * ETS_PACKET_SIZE);
}

bool CParseHandler::ParsePacket(UInt8* i_pu8Data, UInt32 i_u32Len, const UInt8* i_pu8Packet, stDataDescInfo* io_pInfo)
{
    T_TSParseResult stResult;
    memset(&stResult, 0, sizeof(stResult));
    UInt32 u32Err = m_pTsParser->ParseTSPacket(i_pu8Packet, ETS_PACKET_SIZE, &stResult);
    // A packet the parser rejects costs only itself: true lets the loop go on with the next one.
    if (u32Err != ETS_OK) {
        LOG_ERROR("parse ts packet err, eTSErr=%d", static_cast<SInt32>(u32Err));
        return true;
    }
    UInt32 u32Type = stResult.u32DataType;
    if (u32Type == ETS_DT_NULL) {
        LOG_DEBUG("nType is ETS_DT_NULL");
        return true;
    }
    // One record per flag, in flag order: header, adaptation, then payload.
    UInt32 u32Item = 0;
    // The PES record's index is the number of records before it: header and PES give 1, header,
    // adaptation and PES give 2.
    if (u32Type & ETS_DT_HEADER)
        ++u32Item;
    if (u32Type & ETS_DT_ADAPTATION)
        ++u32Item;
    if ((u32Type & (ETS_DT_PAT | ETS_DT_PMT)) || !(u32Type & ETS_DT_PES))
        return true;
    if (stResult.ppData == nullptr || u32Item >= stResult.u32PtrArrayLen / 4 || stResult.ppData[u32Item] == nullptr)
        return true;
    const T_TSPESInfo* pPes = static_cast<const T_TSPESInfo*>(stResult.ppData[u32Item]);

    bool bStart = pPes->u8PesStart != 0;
    const UInt8* pu8Payload;
    UInt32 u32PayloadLen;
    // At a start the payload still begins with the PES header, which must be stepped over: 184
    // bytes with a 14-byte header leave 170. A header as long as the payload or longer is refused
    // first, so the subtraction cannot wrap.
    if (bStart) {
        if (pPes->pPes == nullptr || pPes->u32PesHeaderLen >= pPes->u32PayloadLen)
            return true;
        pu8Payload = pPes->pPes + pPes->u32PesHeaderLen;
        u32PayloadLen = pPes->u32PayloadLen - pPes->u32PesHeaderLen;
    } else {
        pu8Payload = pPes->pPayload;
        u32PayloadLen = pPes->u32PayloadLen;
        if (pu8Payload == nullptr)
            return true;
    }
    // Every stream kind other than H.264 is handled as LPCM audio.
    if (pPes->u32StreamKind == ETS_SK_H264)
        return AddVideo(i_pu8Data, i_u32Len, bStart, pPes->u64PTS, pu8Payload, u32PayloadLen, io_pInfo);
    return AddAudio(i_pu8Data, i_u32Len, bStart, pPes->u64PTS, pu8Payload, u32PayloadLen, io_pInfo);
}

bool CParseHandler::AddVideo(UInt8* i_pu8Data, UInt32 i_u32Len, bool i_bStart, UInt64 i_u64Pts,
                             const UInt8* i_pu8Payload, UInt32 i_u32PayloadLen, stDataDescInfo* io_pInfo)
{
    if (i_bStart) {
        io_pInfo->u32DataType = DATA_DESC_VIDEO_H264;
        io_pInfo->pFrame = &m_stVideoFrm;
        // Nothing is held before the first start, so no empty frame goes out. The old frame must
        // be forwarded before its time stamp and length are replaced below.
        if (m_stVideoFrm.u32Len > 0) {
            ForwardToNext(i_pu8Data, i_u32Len, io_pInfo);
            ++m_u32VideoFrmCnt;
        }
        m_stVideoFrm.u64PTS = PtsToUs(i_u64Pts);
        m_stVideoFrm.u32Len = 0;
    }
    // Summed in 64 bits so that the size check cannot be fooled by a wrapped total.
    UInt64 u64Need = static_cast<UInt64>(m_stVideoFrm.u32Len) + i_u32PayloadLen;
    if (u64Need > m_u32VideoBufLen) {
        // Grows to one byte more than needed: 1000 bytes held plus 184 new ones ask for 1185. The
        // limit applies to that figure, so the largest frame is VIDEO_FRAME_MAX - 1 bytes.
        UInt64 u64NewLen = u64Need + 1;
        if (u64NewLen > VIDEO_FRAME_MAX) {
            LOG_ERROR("video frame too big");
            m_stVideoFrm.u32Len = 0;
            return false;
        }
        LOG_INFO("video frame new buf len %u", static_cast<UInt32>(u64NewLen));
        // realloc keeps the bytes held; the allocator may grow in place, which
        // matters as a large unit grows with every packet.
        HI_U8* pu8New = static_cast<HI_U8*>(realloc(m_stVideoFrm.pu8Addr, u64NewLen));
        // When realloc fails the old block is still valid and owned, so the member pointer is
        // replaced only after this test.
        if (pu8New == nullptr) {
            LOG_ERROR("video frame buf alloc failed, len %u", static_cast<UInt32>(u64NewLen));
            m_stVideoFrm.u32Len = 0;
            return false;
        }
        m_stVideoFrm.pu8Addr = pu8New;
        m_u32VideoBufLen = static_cast<UInt32>(u64NewLen);
    }
    memcpy(m_stVideoFrm.pu8Addr + m_stVideoFrm.u32Len, i_pu8Payload, i_u32PayloadLen);
    m_stVideoFrm.u32Len += i_u32PayloadLen;
    return true;
}

bool CParseHandler::AddAudio(UInt8* i_pu8Data, UInt32 i_u32Len, bool i_bStart, UInt64 i_u64Pts,
                             const UInt8* i_pu8Payload, UInt32 i_u32PayloadLen, stDataDescInfo* io_pInfo)
{
    if (i_bStart) {
        io_pInfo->u32DataType = DATA_DESC_AUDIO_PCM;
        io_pInfo->pFrame = &m_stAudioFrm;
        // Conversion has to come before the length test below, since it is what fills m_stAudioFrm
        // and sets its length. A unit without one whole sample pair leaves the length at 0 and is
        // not forwarded.
        if (m_u32LpcmDataLen > 0)
            ConvertLpcm(io_pInfo);
        if (m_stAudioFrm.u32Len > 0) {
            ForwardToNext(i_pu8Data, i_u32Len, io_pInfo);
            ++m_u32AudioFrmCnt;
        }
        m_stAudioFrm.u64TimeStamp = PtsToUs(i_u64Pts);
        m_stAudioFrm.u32Len = 0;
        // Two lengths are reset: u32Len counts converted bytes per channel, this one the raw bytes
        // collected for the next conversion.
        m_u32LpcmDataLen = 0;
        ++m_stAudioFrm.u32Seq;
    }
    UInt64 u64Need = static_cast<UInt64>(m_u32LpcmDataLen) + i_u32PayloadLen;
    // Unlike the video buffer this one never grows; a unit that outruns it is dropped.
    if (u64Need > m_u32LpcmBufLen) {
        LOG_ERROR("audio frame len <%d> too big", static_cast<SInt32>(u64Need));
        m_u32LpcmDataLen = 0;
        return false;
    }
    memcpy(m_pu8LpcmBuf + m_u32LpcmDataLen, i_pu8Payload, i_u32PayloadLen);
    m_u32LpcmDataLen += i_u32PayloadLen;
    return true;
}

void CParseHandler::ConvertLpcm(stDataDescInfo* io_pInfo)
{
    // A payload cut inside its header has no rate and no samples.
    if (m_u32LpcmDataLen < LPCM_HEADER_LEN)
        return;
    // The rate travels in the descriptor beside the frame, where CSendHandler compares it with the
    // audio output's rate.
    io_pInfo->u32SampleRate = LpcmSampleRate(m_pu8LpcmBuf[2]);
    UInt32 u32Count = m_u32LpcmDataLen - LPCM_HEADER_LEN;
    UInt32 u32Announced = (static_cast<UInt32>(m_pu8LpcmBuf[0]) << 8) | m_pu8LpcmBuf[1];
    // A mismatch is only logged; the conversion goes by the bytes that really arrived.
    if (u32Announced != u32Count)
        LOG_WARN("audio frame len <%d>, actual len <%d>", static_cast<SInt32>(u32Announced),
                 static_cast<SInt32>(u32Count));
    // 16-bit big-endian left, right pairs; only whole pairs are taken, so
    // the frame never counts bytes it does not hold.
    UInt32 u32Pairs = u32Count / 4;
    // Room is counted in 16-bit samples, u32Len in bytes of one channel.
    UInt32 u32Room = (CHANNEL_BUF_SIZE - m_stAudioFrm.u32Len) / 2;
    if (u32Pairs > u32Room)
        u32Pairs = u32Room;
    const UInt8* pu8In = m_pu8LpcmBuf + LPCM_HEADER_LEN;
    SInt16* ps16Left = reinterpret_cast<SInt16*>(static_cast<UInt8*>(m_stAudioFrm.pVirAddr[0]) + m_stAudioFrm.u32Len);
    SInt16* ps16Right = reinterpret_cast<SInt16*>(static_cast<UInt8*>(m_stAudioFrm.pVirAddr[1]) + m_stAudioFrm.u32Len);
    // Each 4 input bytes become one sample per channel: 12 34 FF FE gives left 0x1234 and right
    // -2. With 1922 bytes there are 480 pairs, the last 2 bytes are left out, and u32Len grows by
    // 960.
    for (UInt32 i = 0; i < u32Pairs; ++i, pu8In += 4) {
        ps16Left[i] = static_cast<SInt16>((pu8In[0] << 8) | pu8In[1]);
        ps16Right[i] = static_cast<SInt16>((pu8In[2] << 8) | pu8In[3]);
    }
    m_stAudioFrm.u32Len += u32Pairs * 2;
}
