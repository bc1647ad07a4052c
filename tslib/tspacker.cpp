#include "tspacker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drm_crypt_aes.h"
#include "tscrc32.h"

namespace {

// Longest PMT section the muxer writes.
const UInt32 PMT_MAX_SECTION_LEN = 1024;

// Sizes inside an adaptation field (length byte and flags byte come first).
const UInt32 AF_FIXED_LEN = 2;
const UInt32 AF_PCR_LEN = 6;
const UInt32 AF_PRIVATE_LEN = 4;       // length byte + 00, flags, position
const UInt32 AF_PRIVATE_VALUE_LEN = 4; // the optional 32-bit value

// Position codes of the key-frame private data.
enum { POS_FIRST = 1, POS_MIDDLE = 2, POS_LAST = 3, POS_ONLY = 4 };

bool IsVideoStreamId(UInt8 i_u8StreamId)
{
    return (i_u8StreamId & 0xF0) == 0xE0;
}

bool IsValidFrameRate(float i_f32Rate)
{
    return !(i_f32Rate > 60.0f || i_f32Rate < 0.0f || std::fabs(i_f32Rate) < 1e-5f);
}

// Which packets of a key frame are scrambled: the first v of n, v being the
// configured share rounded down. The first packet carries the private value
// exactly when it is scrambled; the packet plan and the packing both ask this.
UInt32 ScrambledPackets(const T_TSMuxConfig& i_tConfig, UInt32 i_u32PacketNum)
{
    if (i_tConfig.u16ScrambleFlag == 0)
        return 0;
    return (UInt32)i_tConfig.u16ScramblePercent * i_u32PacketNum / 100;
}

} // namespace

bool TSIsVideoStreamType(UInt8 i_u8StreamType)
{
    return i_u8StreamType == 1 || i_u8StreamType == 2 || i_u8StreamType == 16 || i_u8StreamType == 27 ||
           i_u8StreamType == 240;
}

CTSPacker::CTSPacker()
    : m_u16PIDCounter(32), m_u16PmtPID(0), m_u16VideoPID(0), m_u16HasVideo(0), m_u8PmtVersion(0), m_tConfig(),
      m_u64DTS(0)
{
    m_mapContinuity[0] = 0; // the PAT
}

UInt32 CTSPacker::AddStream(UInt16 i_u16PID, UInt8 i_u8StreamType, UInt8 i_u8StreamId)
{
    if (m_mapContinuity.count(i_u16PID) != 0) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "PID is Repeated !");
        return TSMUX_ERR_REPEATED_PID;
    }
    const bool bVideo = TSIsVideoStreamType(i_u8StreamType);
    if (bVideo) {
        if (m_u16HasVideo) {
            TSMUX_LOG(TSMUX_LOG_ERROR, "Multi Video Stream is not implement !");
            return TSMUX_ERR_NOT_IMPLEMENT;
        }
        m_u16HasVideo = 1;
    }
    AllocPID(i_u16PID);
    m_mapStreams[i_u16PID] = T_StreamType{i_u8StreamType, i_u8StreamId};
    if (bVideo)
        m_u16VideoPID = i_u16PID;
    return TSMUX_OK;
}

UInt32 CTSPacker::SetConfigInfo(const T_TSMuxConfig* i_pConfig)
{
    if (i_pConfig == nullptr)
        return TSMUX_ERR_INVALID_PARAM;
    if (!IsValidFrameRate(i_pConfig->f32FrameRate))
        return TSMUX_ERR_INVALID_FRAME_RATE;
    if (i_pConfig->u16ScramblePercent > 100)
        return TSMUX_ERR_INVALID_PARAM;
    bool bFound = false;
    for (const auto& tEntry : m_mapStreams)
        bFound = bFound || tEntry.second.u8StreamId == i_pConfig->u8StreamId;
    if (!bFound)
        return TSMUX_ERR_INVALID_STREAM_ID;
    m_tConfig = *i_pConfig;
    return TSMUX_OK;
}

UInt16 CTSPacker::AllocPID(UInt16 i_u16PID)
{
    if (i_u16PID == 0) {
        // PIDs 0x20 .. 0x1FFE are free for the system's use.
        for (UInt32 u32Tries = 0; u32Tries < 2046; ++u32Tries) {
            m_u16PIDCounter = m_u16PIDCounter >= 0x1FFE ? 0x20 : m_u16PIDCounter + 1;
            if (m_mapContinuity.count(m_u16PIDCounter) == 0)
                break;
        }
        i_u16PID = m_u16PIDCounter;
    }
    m_mapContinuity[i_u16PID] = 0;
    return i_u16PID;
}

UInt32 CTSPacker::GetContinuityCounter(UInt16 i_u16PID, UInt8* o_pu8Counter)
{
    auto it = m_mapContinuity.find(i_u16PID);
    if (it == m_mapContinuity.end()) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "PID NOT FIND!");
        return TSMUX_ERR_INVALID_PID;
    }
    *o_pu8Counter = it->second;
    it->second = (it->second + 1) & 0x0F;
    return TSMUX_OK;
}

UInt32 CTSPacker::CalcCRC32(const UInt8* i_pData, UInt32 i_u32Len)
{
    return TSCalcCRC32(i_pData, i_u32Len);
}

// 4-byte TS header: sync, PUSI, 13-bit PID, scrambling control always '00'
// (scrambled payloads are marked in the private data instead), adaptation
// field control '01' or '11', continuity counter.
UInt32 CTSPacker::CreateTSHeader(UInt8* o_pHeader, bool i_bUnitStart, UInt16 i_u16PID, bool i_bAdaptation)
{
    UInt8 u8Counter = 0;
    UInt32 eErr = GetContinuityCounter(i_u16PID, &u8Counter);
    if (eErr != TSMUX_OK) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "PID Not Find!");
        return eErr;
    }
    o_pHeader[0] = 0x47;
    o_pHeader[1] = (UInt8)((i_bUnitStart ? 0x40 : 0x00) | ((i_u16PID >> 8) & 0x1F));
    o_pHeader[2] = (UInt8)i_u16PID;
    o_pHeader[3] = (UInt8)((i_bAdaptation ? 0x30 : 0x10) | u8Counter);
    return TSMUX_OK;
}

// Packets needed for a PES of i_u32PesLen bytes: TS header 4 bytes each;
// key-frame video adds the short private data (6) to every packet and the
// 32-bit value (4) to the first when it carries it; a PCR costs 8 with a new
// adaptation field or 6 inside the key-frame one.
UInt32 CTSPacker::CalcTSPacketNum(UInt32 i_u32PesLen, bool i_bVideo, bool i_bKey, bool i_bPCR, bool i_bValue) const
{
    // The first packet's overhead, then the same overhead for every other.
    UInt32 u32First = 4, u32Other = 4;
    if (i_bVideo && i_bKey) {
        u32Other = 4 + AF_FIXED_LEN + AF_PRIVATE_LEN;
        u32First = u32Other + (i_bPCR ? AF_PCR_LEN : 0) + (i_bValue ? AF_PRIVATE_VALUE_LEN : 0);
    } else if (i_bPCR) {
        u32First = 4 + AF_FIXED_LEN + AF_PCR_LEN;
    }
    const UInt32 u32FirstRoom = TS_PACKET_SIZE - u32First, u32OtherRoom = TS_PACKET_SIZE - u32Other;
    if (i_u32PesLen == 0)
        return 0;
    if (i_u32PesLen <= u32FirstRoom)
        return 1;
    return 1 + (i_u32PesLen - u32FirstRoom + u32OtherRoom - 1) / u32OtherRoom;
}

UInt32 CTSPacker::GetPesDTS(const UInt8* i_pPes, UInt32 i_u32PesLen, UInt64* o_pu64DTS) const
{
    if (i_u32PesLen < 9)
        return TSMUX_ERR_NO_PTS;
    if (TSPesHasNoOptionalHeader(i_pPes[3]))
        return TSMUX_ERR_STREAM_ID;
    const UInt8 u8Flags = i_pPes[7] >> 6;
    if (u8Flags == 0x3 && i_u32PesLen >= 19) {
        *o_pu64DTS = TSReadPesTimeStamp(i_pPes + 14);
        return TSMUX_OK;
    }
    if (u8Flags == 0x2 && i_u32PesLen >= 14) {
        *o_pu64DTS = TSReadPesTimeStamp(i_pPes + 9);
        return TSMUX_OK;
    }
    return TSMUX_ERR_NO_PTS;
}

UInt32 CTSPacker::PlanPes(UInt16 i_u16PID, const UInt8* i_pPes, UInt32 i_u32PesLen, UInt32 i_u32FrameType,
                          UInt32 i_u32Capacity, T_TSPesPlan* o_pPlan)
{
    if (i_pPes == nullptr || i_u32PesLen == 0 || i_u32PesLen >= 0x400000) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Input Para Error !");
        return TSMUX_ERR_INVALID_PARAM;
    }
    if (m_mapStreams.empty()) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Stream Num Zero !");
        return TSMUX_ERR_NO_STREAM;
    }
    if (!m_u16HasVideo || m_u16VideoPID == 0) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "No Video Stream has been added !");
        return TSMUX_ERR_NOT_IMPLEMENT;
    }
    if (std::fabs(m_tConfig.f32FrameRate) < 1e-5f)
        return TSMUX_ERR_INVALID_FRAME_RATE;
    if (m_tConfig.u16ScramblePercent == 0)
        m_tConfig.u16ScrambleFlag = 0;
    if (i_u32PesLen < 4) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Input Para Error !");
        return TSMUX_ERR_INVALID_PARAM;
    }

    const bool bVideo = IsVideoStreamId(i_pPes[3]);
    const bool bKey = bVideo && i_u32FrameType == TS_FRAME_IDR;
    // The PCR travels on the video PID only, so only there is room kept for it.
    const bool bPCR = bVideo && i_u16PID == m_u16VideoPID;
    UInt32 u32Num = CalcTSPacketNum(i_u32PesLen, bVideo, bKey, bPCR, false);
    if (bKey && ScrambledPackets(m_tConfig, u32Num) > 0)
        u32Num = CalcTSPacketNum(i_u32PesLen, bVideo, bKey, bPCR, true); // more packets keep v >= 1
    const UInt32 u32Scrambled = bKey ? ScrambledPackets(m_tConfig, u32Num) : 0;
    if ((UInt64)u32Num * TS_PACKET_SIZE > i_u32Capacity) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Output Buffer<%u> is not enough for <%u> !", i_u32Capacity,
                  u32Num * TS_PACKET_SIZE);
        return TSMUX_ERR_BUFFER_TOO_SMALL;
    }

    UInt32 eErr = GetPesDTS(i_pPes, i_u32PesLen, &m_u64DTS);
    if (eErr != TSMUX_OK) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "PTS Not Find!");
        return eErr;
    }
    T_TSPesPlan& t = *o_pPlan;
    t.u16PID = i_u16PID;
    t.u8FirstCounter = 0;
    t.bKey = bKey;
    t.bPCR = bPCR;
    t.bScrambled = u32Scrambled > 0;
    t.u32Packets = u32Num;
    t.u32PesLen = i_u32PesLen;
    t.u64PCR = m_u64DTS;
    if (t.bScrambled)
        return TSMUX_OK;

    // The first packet's header takes its counter before the PES header is
    // checked, as when the packets are written at once.
    eErr = GetContinuityCounter(i_u16PID, &t.u8FirstCounter);
    if (eErr != TSMUX_OK) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "PID Not Find!");
        return eErr;
    }
    if (i_u32PesLen <= 8 || (!TSPesHasNoOptionalHeader(i_pPes[3]) && i_u32PesLen <= 9u + i_pPes[8])) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "CalcPesHeaderLen Error!");
        return TSMUX_ERR_INVALID_PES_STREAM;
    }
    UInt8 au8Adapt[TS_PAYLOAD_SIZE];
    if (PesHeaderLen(i_pPes) > TS_PAYLOAD_SIZE - BuildAdaptation(t, 0, i_u32PesLen, au8Adapt)) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "PES Header span packet !");
        return TSMUX_ERR_PES_HEADER_SPAN;
    }
    // The other packets' counters.
    m_mapContinuity[i_u16PID] = (UInt8)((t.u8FirstCounter + u32Num) & 0x0F);
    return TSMUX_OK;
}

// Adaptation field: PCR and private data first, stuffing last.
UInt32 CTSPacker::BuildAdaptation(const T_TSPesPlan& i_tPlan, UInt32 i_u32Index, UInt32 i_u32Rest, UInt8* o_pField)
{
    const bool bLast = i_u32Index + 1 == i_tPlan.u32Packets;
    const bool bHasPCR = i_tPlan.bPCR && i_u32Index == 0;
    UInt8* a = o_pField;
    UInt32 u32Len = 0;
    if (bHasPCR || i_tPlan.bKey) {
        a[1] = (UInt8)((bHasPCR ? 0x10 : 0x00) | (i_tPlan.bKey ? 0x02 : 0x00));
        u32Len = AF_FIXED_LEN;
        if (bHasPCR) {
            TSWritePCR(a + u32Len, i_tPlan.u64PCR);
            u32Len += AF_PCR_LEN;
        }
        if (i_tPlan.bKey) {
            // transport_private_data of an unscrambled packet: 00, flags
            // (bits 5-0 set), position.
            a[u32Len++] = 3;
            a[u32Len++] = 0x00;
            a[u32Len++] = 0x3F;
            a[u32Len++] =
                i_tPlan.u32Packets == 1 ? POS_ONLY : (i_u32Index == 0 ? POS_FIRST : (bLast ? POS_LAST : POS_MIDDLE));
        }
    }
    if (i_u32Rest + u32Len < TS_PAYLOAD_SIZE) {
        // The last packet is short of data: stuff it. An existing field
        // (PCR or private data) takes the stuffing bytes; otherwise 1 or 2
        // free bytes get the short forms 00 and 01 00.
        const UInt32 u32Free = TS_PAYLOAD_SIZE - u32Len - i_u32Rest;
        if (u32Len == 0) {
            a[1] = 0x00;
            u32Len = u32Free == 1 ? 1 : AF_FIXED_LEN;
        }
        memset(a + u32Len, 0xFF, TS_PAYLOAD_SIZE - i_u32Rest - u32Len);
        u32Len = TS_PAYLOAD_SIZE - i_u32Rest;
    }
    if (u32Len > 0)
        a[0] = (UInt8)(u32Len - 1);
    return u32Len;
}

void CTSPacker::WritePacket(const T_TSPesPlan& i_tPlan, UInt32 i_u32Index, const UInt8* i_pPes, UInt32* io_pu32Pos,
                            UInt8* o_pPacket)
{
    UInt32 u32Pos = *io_pu32Pos;
    UInt8 au8Adapt[TS_PAYLOAD_SIZE];
    const UInt32 u32AdaptLen = BuildAdaptation(i_tPlan, i_u32Index, i_tPlan.u32PesLen - u32Pos, au8Adapt);
    o_pPacket[0] = 0x47;
    o_pPacket[1] = (UInt8)((i_u32Index == 0 ? 0x40 : 0x00) | ((i_tPlan.u16PID >> 8) & 0x1F));
    o_pPacket[2] = (UInt8)i_tPlan.u16PID;
    o_pPacket[3] = (UInt8)((u32AdaptLen > 0 ? 0x30 : 0x10) | ((i_tPlan.u8FirstCounter + i_u32Index) & 0x0F));
    memcpy(o_pPacket + 4, au8Adapt, u32AdaptLen);
    UInt32 u32Room = TS_PAYLOAD_SIZE - u32AdaptLen;
    UInt8* pPayload = o_pPacket + 4 + u32AdaptLen;
    if (i_u32Index == 0) {
        // The PES header stays readable in clear (its room was checked by PlanPes).
        const UInt32 u32HeaderLen = PesHeaderLen(i_pPes);
        memcpy(pPayload, i_pPes, u32HeaderLen);
        pPayload += u32HeaderLen;
        u32Room -= u32HeaderLen;
        u32Pos += u32HeaderLen;
    }
    const UInt32 u32Copy = std::min(u32Room, i_tPlan.u32PesLen - u32Pos);
    memcpy(pPayload, i_pPes + u32Pos, u32Copy);
    *io_pu32Pos = u32Pos + u32Copy;
}

void CTSPacker::WritePackets(const T_TSPesPlan& i_tPlan, const UInt8* i_pPes, UInt8* o_pOut)
{
    const UInt32 u32Num = i_tPlan.u32Packets;
    UInt32 u32Pos = 0;
    WritePacket(i_tPlan, 0, i_pPes, &u32Pos, o_pOut);
    if (u32Num == 1)
        return;
    // Every packet between the first and the last has the same header (but
    // for its counter) and, for a key frame, the same 6-byte field with the
    // middle position: the payload is one straight copy of a fixed size. The
    // header bytes are stored one by one: a template in memory that gets its
    // counter byte stored and is then read as a whole stalls every packet on
    // the store. The read position lives in a register, not in u32Pos, whose
    // address WritePacket takes.
    const UInt8 u8Pid0 = (UInt8)((i_tPlan.u16PID >> 8) & 0x1F), u8Pid1 = (UInt8)i_tPlan.u16PID;
    UInt8* pPacket = o_pOut + TS_PACKET_SIZE;
    const UInt8* pEnd = o_pOut + (size_t)(u32Num - 1) * TS_PACKET_SIZE;
    const UInt8* pSrc = i_pPes + u32Pos;
    UInt32 u32Counter = i_tPlan.u8FirstCounter + 1u;
    if (i_tPlan.bKey) {
        static const UInt8 s_au8Field[AF_FIXED_LEN + AF_PRIVATE_LEN] = {
            AF_FIXED_LEN + AF_PRIVATE_LEN - 1, 0x02, 3, 0x00, 0x3F, POS_MIDDLE};
        const UInt32 u32Room = TS_PAYLOAD_SIZE - sizeof(s_au8Field);
        for (; pPacket < pEnd; pPacket += TS_PACKET_SIZE, pSrc += u32Room) {
            pPacket[0] = 0x47;
            pPacket[1] = u8Pid0;
            pPacket[2] = u8Pid1;
            pPacket[3] = (UInt8)(0x30 | (u32Counter++ & 0x0F));
            memcpy(pPacket + 4, s_au8Field, sizeof(s_au8Field));
            memcpy(pPacket + 4 + sizeof(s_au8Field), pSrc, u32Room);
        }
    } else {
        for (; pPacket < pEnd; pPacket += TS_PACKET_SIZE, pSrc += TS_PAYLOAD_SIZE) {
            pPacket[0] = 0x47;
            pPacket[1] = u8Pid0;
            pPacket[2] = u8Pid1;
            pPacket[3] = (UInt8)(0x10 | (u32Counter++ & 0x0F));
            memcpy(pPacket + 4, pSrc, TS_PAYLOAD_SIZE);
        }
    }
    u32Pos = (UInt32)(pSrc - i_pPes);
    WritePacket(i_tPlan, u32Num - 1, i_pPes, &u32Pos, pPacket);
}

UInt32 CTSPacker::PackPes(UInt16 i_u16PID, const UInt8* i_pPes, UInt32 i_u32PesLen, UInt8* o_pOut, UInt32* io_pu32Len,
                          UInt32 i_u32FrameType)
{
    if (i_pPes == nullptr || i_u32PesLen == 0 || i_u32PesLen >= 0x400000 || o_pOut == nullptr ||
        io_pu32Len == nullptr || *io_pu32Len == 0) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Input Para Error !");
        return TSMUX_ERR_INVALID_PARAM;
    }
    memset(o_pOut, 0xFF, *io_pu32Len);
    T_TSPesPlan tPlan;
    UInt32 eErr = PlanPes(i_u16PID, i_pPes, i_u32PesLen, i_u32FrameType, *io_pu32Len, &tPlan);
    if (eErr != TSMUX_OK)
        return eErr;
    const UInt32 u32Num = tPlan.u32Packets;
    if (!tPlan.bScrambled) {
        WritePackets(tPlan, i_pPes, o_pOut);
        *io_pu32Len = u32Num * TS_PACKET_SIZE;
        return TSMUX_OK;
    }

    // Scrambled packets of a key frame: each packet on its own.
    const bool bKey = tPlan.bKey;
    const bool bPCR = tPlan.bPCR;
    const UInt32 u32Scrambled = ScrambledPackets(m_tConfig, u32Num);
    UInt32 u32Pos = 0;
    for (UInt32 j = 0; j < u32Num; ++j) {
        UInt8* pPacket = o_pOut + j * TS_PACKET_SIZE;
        const bool bLast = j + 1 == u32Num;
        const bool bHasPCR = bPCR && j == 0;
        const bool bScrambled = j < u32Scrambled;
        const bool bValue = j == 0 && bScrambled;

        // Adaptation field: PCR and private data first, stuffing last.
        UInt8 au8Adapt[TS_PAYLOAD_SIZE];
        UInt32 u32AdaptLen = 0;
        if (bHasPCR || bKey) {
            au8Adapt[1] = (UInt8)((bHasPCR ? 0x10 : 0x00) | (bKey ? 0x02 : 0x00));
            u32AdaptLen = AF_FIXED_LEN;
            if (bHasPCR) {
                TSWritePCR(au8Adapt + u32AdaptLen, m_u64DTS);
                u32AdaptLen += AF_PCR_LEN;
            }
            if (bKey) {
                // transport_private_data: 00, flags (bit 7 scrambled, bit 6 value
                // follows, bits 5-0 set), position, [32-bit value].
                au8Adapt[u32AdaptLen++] = bValue ? 7 : 3;
                au8Adapt[u32AdaptLen++] = 0x00;
                au8Adapt[u32AdaptLen++] = (UInt8)((bScrambled ? 0x80 : 0x00) | (bValue ? 0x40 : 0x00) | 0x3F);
                au8Adapt[u32AdaptLen++] =
                    u32Num == 1 ? POS_ONLY : (j == 0 ? POS_FIRST : (bLast ? POS_LAST : POS_MIDDLE));
                if (bValue) {
                    const UInt32 v = m_tConfig.u32PrivateValue;
                    au8Adapt[u32AdaptLen++] = (UInt8)(v >> 24);
                    au8Adapt[u32AdaptLen++] = (UInt8)(v >> 16);
                    au8Adapt[u32AdaptLen++] = (UInt8)(v >> 8);
                    au8Adapt[u32AdaptLen++] = (UInt8)v;
                }
            }
        }
        const UInt32 u32Rest = i_u32PesLen - u32Pos;
        if (u32Rest + u32AdaptLen < TS_PAYLOAD_SIZE) {
            // The last packet is short of data: stuff it. An existing field
            // (PCR or private data) takes the stuffing bytes; otherwise 1 or 2
            // free bytes get the short forms 00 and 01 00.
            if (!bLast)
                return TSMUX_ERR_UNKNOWN;
            const UInt32 u32Free = TS_PAYLOAD_SIZE - u32AdaptLen - u32Rest;
            if (u32AdaptLen == 0) {
                au8Adapt[1] = 0x00;
                u32AdaptLen = u32Free == 1 ? 1 : AF_FIXED_LEN;
            }
            memset(au8Adapt + u32AdaptLen, 0xFF, TS_PAYLOAD_SIZE - u32Rest - u32AdaptLen);
            u32AdaptLen = TS_PAYLOAD_SIZE - u32Rest;
        } else if (bLast && u32Rest + u32AdaptLen > TS_PAYLOAD_SIZE) {
            return TSMUX_ERR_UNKNOWN;
        }
        if (u32AdaptLen > 0)
            au8Adapt[0] = (UInt8)(u32AdaptLen - 1);

        eErr = CreateTSHeader(pPacket, j == 0, i_u16PID, u32AdaptLen > 0);
        if (eErr != TSMUX_OK)
            return eErr;
        memcpy(pPacket + 4, au8Adapt, u32AdaptLen);
        UInt32 u32Room = TS_PAYLOAD_SIZE - u32AdaptLen;
        UInt8* pPayload = pPacket + 4 + u32AdaptLen;

        if (j == 0) {
            // The PES header stays readable in clear.
            if (i_u32PesLen <= 8 || (!TSPesHasNoOptionalHeader(i_pPes[3]) && i_u32PesLen <= 9u + i_pPes[8])) {
                TSMUX_LOG(TSMUX_LOG_ERROR, "CalcPesHeaderLen Error!");
                return TSMUX_ERR_INVALID_PES_STREAM;
            }
            const UInt32 u32HeaderLen = TSPesHasNoOptionalHeader(i_pPes[3]) ? 6 : 9u + i_pPes[8];
            if (u32HeaderLen > u32Room) {
                TSMUX_LOG(TSMUX_LOG_ERROR, "PES Header span packet !");
                return TSMUX_ERR_PES_HEADER_SPAN;
            }
            memcpy(pPayload, i_pPes, u32HeaderLen);
            pPayload += u32HeaderLen;
            u32Room -= u32HeaderLen;
            u32Pos += u32HeaderLen;
        }
        const UInt32 u32Copy = std::min(u32Room, i_u32PesLen - u32Pos);
        if (bScrambled && u32Copy > 0) {
            if (DrmAesCtr128Encode(i_pPes + u32Pos, u32Copy, m_tConfig.au8Key, pPayload) != 0) {
                TSMUX_LOG(TSMUX_LOG_ERROR, "ScamblePayload DrmAesCtr128Encode err!");
                TSMUX_LOG(TSMUX_LOG_ERROR, "ScamblePayload err !");
                return TSMUX_ERR_ENCODE;
            }
        } else {
            memcpy(pPayload, i_pPes + u32Pos, u32Copy);
        }
        u32Pos += u32Copy;
    }
    *io_pu32Len = u32Num * TS_PACKET_SIZE;
    return TSMUX_OK;
}

UInt32 CTSPacker::EnsurePmtPID()
{
    if (m_u16PmtPID == 0)
        m_u16PmtPID = AllocPID(0);
    return TSMUX_OK;
}

// PAT: pointer_field 0, then table_id 0, section_length 13,
// transport_stream_id 1, version 0, current_next 1, section 0 of 0, and the
// one program: program_number 1 -> PMT PID; CRC_32.
UInt32 CTSPacker::CreatePAT(const UInt8** o_ppPat, UInt32* o_pu32Len)
{
    if (o_ppPat == nullptr || o_pu32Len == nullptr)
        return TSMUX_ERR_INVALID_PARAM;
    UInt32 eErr = TSMUX_OK;
    if (m_vecPat.empty()) {
        EnsurePmtPID();
        std::vector<UInt8> vecPat(TS_PACKET_SIZE, 0xFF);
        eErr = CreateTSHeader(vecPat.data(), true, 0, false);
        if (eErr != TSMUX_OK)
            return eErr;
        const UInt8 au8Section[] = {0x00,
                                    0xB0,
                                    0x0D,
                                    0x00,
                                    0x01,
                                    0xC1,
                                    0x00,
                                    0x00,
                                    0x00,
                                    0x01,
                                    (UInt8)(0xE0 | (m_u16PmtPID >> 8)),
                                    (UInt8)m_u16PmtPID};
        vecPat[4] = 0x00;
        memcpy(&vecPat[5], au8Section, sizeof(au8Section));
        const UInt32 u32Crc = CalcCRC32(au8Section, sizeof(au8Section));
        vecPat[17] = (UInt8)(u32Crc >> 24);
        vecPat[18] = (UInt8)(u32Crc >> 16);
        vecPat[19] = (UInt8)(u32Crc >> 8);
        vecPat[20] = (UInt8)u32Crc;
        m_vecPat.swap(vecPat);
    } else {
        UInt8 u8Counter = 0;
        eErr = GetContinuityCounter(0, &u8Counter);
        if (eErr != TSMUX_OK)
            return eErr;
        m_vecPat[3] = (UInt8)((m_vecPat[3] & 0xF0) | u8Counter);
    }
    *o_ppPat = m_vecPat.data();
    *o_pu32Len = TS_PACKET_SIZE;
    return TSMUX_OK;
}

UInt32 CTSPacker::CalcDescriptorLen(const T_TSDescList& i_tDesc, UInt32* o_pu32Len) const
{
    UInt32 u32Len = 0;
    for (const T_TSDescriptor& tDesc : i_tDesc.vecDesc) {
        if (tDesc.pData != nullptr && tDesc.u32Size != 0) {
            u32Len += tDesc.u32Size;
        } else if (tDesc.u32Tag == TS_DESC_TAG_CA || tDesc.u32Tag == TS_DESC_TAG_SL ||
                   tDesc.u32Tag == TS_DESC_TAG_AVC || tDesc.u32Tag == TS_DESC_TAG_PRIVATE) {
            u32Len += tDesc.u8Length + 2u;
        } else {
            TSMUX_LOG(TSMUX_LOG_NOTICE, "Unsupport Descriptor!");
            return TSMUX_ERR_UNSUPPORTED_DESCRIPTOR;
        }
        if (u32Len > PMT_MAX_SECTION_LEN) // no sense in counting further
            break;
    }
    *o_pu32Len = u32Len;
    return TSMUX_OK;
}

// Raw entries are copied as given; a structured entry is tag, u8Length and its
// fields, cut or padded (0xFF) to u8Length so the length byte stays true.
void CTSPacker::WriteDescriptors(const T_TSDescList& i_tDesc, std::vector<UInt8>& io_vecOut) const
{
    for (const T_TSDescriptor& tDesc : i_tDesc.vecDesc) {
        if (tDesc.pData != nullptr && tDesc.u32Size != 0) {
            io_vecOut.insert(io_vecOut.end(), tDesc.pData, tDesc.pData + tDesc.u32Size);
            continue;
        }
        UInt8 au8Body[4];
        UInt32 u32Body = 4;
        switch (tDesc.u32Tag) {
        case TS_DESC_TAG_CA:
            au8Body[0] = (UInt8)(tDesc.u16CASystemId >> 8);
            au8Body[1] = (UInt8)tDesc.u16CASystemId;
            au8Body[2] = (UInt8)(0xE0 | ((tDesc.u16CAPid >> 8) & 0x1F));
            au8Body[3] = (UInt8)tDesc.u16CAPid;
            break;
        case TS_DESC_TAG_SL:
            au8Body[0] = (UInt8)(tDesc.u16ESId >> 8);
            au8Body[1] = (UInt8)tDesc.u16ESId;
            u32Body = 2;
            break;
        case TS_DESC_TAG_AVC:
            au8Body[0] = tDesc.u8ProfileIdc;
            au8Body[1] = (UInt8)((tDesc.u8ConstraintSet0 & 1) << 7 | (tDesc.u8ConstraintSet1 & 1) << 6 |
                                 (tDesc.u8ConstraintSet2 & 1) << 5 | (tDesc.u8AVCCompatibleFlags & 0x1F));
            au8Body[2] = tDesc.u8LevelIdc;
            au8Body[3] = (UInt8)((tDesc.u8AVCStillPresent & 1) << 7 | (tDesc.u8AVC24HourPicture & 1) << 6 | 0x3F);
            break;
        default: // TS_DESC_TAG_PRIVATE; other tags never get past CalcDescriptorLen
            au8Body[0] = (UInt8)(tDesc.u16VbrValue >> 8);
            au8Body[1] = (UInt8)tDesc.u16VbrValue;
            au8Body[2] = tDesc.u8VbrByte1;
            au8Body[3] = tDesc.u8VbrByte2;
            break;
        }
        io_vecOut.push_back((UInt8)tDesc.u32Tag);
        io_vecOut.push_back(tDesc.u8Length);
        for (UInt32 i = 0; i < tDesc.u8Length; ++i)
            io_vecOut.push_back(i < u32Body ? au8Body[i] : 0xFF);
    }
}

UInt32 CTSPacker::CreatePmtPayload(std::vector<UInt8>& o_vecSection, UInt8 i_u8Version,
                                   const T_TSDescList& i_tProgramDesc, const std::vector<T_TSMuxStream*>& i_vecStreams)
{
    if (!m_u16HasVideo || m_u16VideoPID == 0) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "No Video Stream has been added !");
        return TSMUX_ERR_NOT_IMPLEMENT;
    }
    UInt32 u32ProgramInfoLen = 0;
    UInt32 eErr = CalcDescriptorLen(i_tProgramDesc, &u32ProgramInfoLen);
    if (eErr != TSMUX_OK)
        return eErr;
    UInt32 u32Total = 12 + u32ProgramInfoLen + 4;
    std::vector<UInt32>& vecESInfoLen = m_vecESInfoLen; // kept, so a repeated PMT allocates nothing
    vecESInfoLen.clear();
    for (const T_TSMuxStream* pStream : i_vecStreams) {
        UInt32 u32ESInfoLen = 0;
        eErr = CalcDescriptorLen(pStream->tDesc, &u32ESInfoLen);
        if (eErr != TSMUX_OK)
            return eErr;
        vecESInfoLen.push_back(u32ESInfoLen);
        u32Total += 5 + u32ESInfoLen;
        if (u32Total > PMT_MAX_SECTION_LEN)
            break;
    }
    if (u32Total > PMT_MAX_SECTION_LEN) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Pmt Payload too long, PayLoadLen = [%u]!", u32Total);
        return TSMUX_ERR_PMT_TOO_LONG;
    }

    std::vector<UInt8>& s = o_vecSection;
    s.clear();
    s.push_back(0x02);
    s.push_back(0xB0);
    s.push_back(0x00); // section_length, set below
    s.push_back(0x00);
    s.push_back(0x01); // program_number 1
    s.push_back((UInt8)(0xC1 | (i_u8Version & 0x1F) << 1));
    s.push_back(0x00);
    s.push_back(0x00);
    s.push_back((UInt8)(0xE0 | (m_u16VideoPID >> 8)));
    s.push_back((UInt8)m_u16VideoPID);
    s.push_back((UInt8)(0xF0 | (u32ProgramInfoLen >> 8)));
    s.push_back((UInt8)u32ProgramInfoLen);
    WriteDescriptors(i_tProgramDesc, s);
    for (size_t i = 0; i < i_vecStreams.size(); ++i) {
        const T_TSMuxStream* pStream = i_vecStreams[i];
        s.push_back(pStream->u8StreamType);
        s.push_back((UInt8)(0xE0 | ((pStream->u16PID >> 8) & 0x1F)));
        s.push_back((UInt8)pStream->u16PID);
        s.push_back((UInt8)(0xF0 | (vecESInfoLen[i] >> 8)));
        s.push_back((UInt8)vecESInfoLen[i]);
        WriteDescriptors(pStream->tDesc, s);
    }
    const UInt32 u32SectionLen = (UInt32)s.size() + 1; // + CRC - the 3 bytes up to section_length
    s[1] = (UInt8)(0xB0 | (u32SectionLen >> 8));
    s[2] = (UInt8)u32SectionLen;
    const UInt32 u32Crc = CalcCRC32(s.data(), (UInt32)s.size());
    s.push_back((UInt8)(u32Crc >> 24));
    s.push_back((UInt8)(u32Crc >> 16));
    s.push_back((UInt8)(u32Crc >> 8));
    s.push_back((UInt8)u32Crc);
    return TSMUX_OK;
}

// The section is rebuilt on every call (it is small); when its content
// differs from the last one the version_number moves on, so a receiver that
// caches the PMT by version sees the new streams and descriptors.
UInt32 CTSPacker::CreatePMT(const UInt8** o_ppPmt, UInt32* o_pu32Len, const T_TSDescList& i_tProgramDesc,
                            const std::vector<T_TSMuxStream*>& i_vecStreams)
{
    if (o_ppPmt == nullptr || o_pu32Len == nullptr)
        return TSMUX_ERR_INVALID_PARAM;
    EnsurePmtPID();
    // Rebuilt into a kept buffer: an unchanged PMT allocates nothing.
    std::vector<UInt8>& vecSection = m_vecNewPmtSection;
    UInt32 eErr = CreatePmtPayload(vecSection, m_u8PmtVersion, i_tProgramDesc, i_vecStreams);
    if (eErr != TSMUX_OK) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "Create PMT PayLoad Failed !");
        return eErr;
    }
    if (!m_vecPmtPackets.empty() && vecSection == m_vecPmtSection) {
        for (size_t u32Off = 0; u32Off < m_vecPmtPackets.size(); u32Off += TS_PACKET_SIZE) {
            UInt8 u8Counter = 0;
            if (GetContinuityCounter(m_u16PmtPID, &u8Counter) != TSMUX_OK) {
                TSMUX_LOG(TSMUX_LOG_ERROR, "PMT PID Not Find!");
                return TSMUX_ERR_INVALID_PID;
            }
            m_vecPmtPackets[u32Off + 3] = (UInt8)((m_vecPmtPackets[u32Off + 3] & 0xF0) | u8Counter);
        }
        *o_ppPmt = m_vecPmtPackets.data();
        *o_pu32Len = (UInt32)m_vecPmtPackets.size();
        return TSMUX_OK;
    }
    if (!m_vecPmtSection.empty()) {
        m_u8PmtVersion = (m_u8PmtVersion + 1) & 0x1F;
        eErr = CreatePmtPayload(vecSection, m_u8PmtVersion, i_tProgramDesc, i_vecStreams);
        if (eErr != TSMUX_OK) {
            TSMUX_LOG(TSMUX_LOG_ERROR, "Create PMT PayLoad Failed !");
            return eErr;
        }
    }

    const UInt32 u32SectionLen = (UInt32)vecSection.size();
    const UInt32 u32Num = (u32SectionLen + TS_PAYLOAD_SIZE) / TS_PAYLOAD_SIZE;
    std::vector<UInt8> vecPackets(u32Num * TS_PACKET_SIZE, 0xFF);
    UInt32 u32Done = 0;
    for (UInt32 j = 0; j < u32Num; ++j) {
        UInt8* pPacket = &vecPackets[j * TS_PACKET_SIZE];
        if (CreateTSHeader(pPacket, j == 0, m_u16PmtPID, false) != TSMUX_OK) {
            TSMUX_LOG(TSMUX_LOG_ERROR, "Create TS Header Failed !");
            return TSMUX_ERR_INVALID_PID;
        }
        UInt8* pPayload = pPacket + 4;
        UInt32 u32Room = TS_PAYLOAD_SIZE;
        if (j == 0) {
            *pPayload++ = 0x00; // pointer_field
            --u32Room;
        }
        const UInt32 u32Copy = std::min(u32Room, u32SectionLen - u32Done);
        memcpy(pPayload, &vecSection[u32Done], u32Copy);
        u32Done += u32Copy;
    }
    m_vecPmtSection.swap(vecSection);
    m_vecPmtPackets.swap(vecPackets);
    *o_ppPmt = m_vecPmtPackets.data();
    *o_pu32Len = (UInt32)m_vecPmtPackets.size();
    return TSMUX_OK;
}
