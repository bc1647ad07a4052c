/*
 * Turns ';'-separated address and port texts into paired source entries, and picks from them the
 * addresses and ports a receiver starts with. A half, video or audio, is cleared first and then
 * parsed; its valid flag goes up only when the whole parse succeeds. The receiver's constructor
 * starts from its plain address arguments and the default ports, then lets the current entry of
 * each valid half replace them. The remaining methods store and hand out the source name, the
 * video address and the ports.
 */
#include "decoder/streamreceiveandwriter.h"

#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "baselib/logger.h"
#include "baselib/stringparser.h"

namespace {

const UInt32 PORT_TEXT_LEN = 8; // 7 characters and the terminator

// Splits i_pszList at ';' into at most SRC_ADDR_MAX items of at most
// i_u32ItemSize - 1 characters: an item before a ';' counts only with two
// characters or more, the item after the last ';' always (even empty).
UInt32 SplitList(const char* i_pszList, char (*o_paszItems)[SRC_ADDR_TEXT_LEN], UInt32 i_u32ItemSize)
{
    UInt32 u32Count = 0;
    const char* pszItem = i_pszList;
    while (u32Count < SRC_ADDR_MAX) {
        const char* pszEnd = strchr(pszItem, ';');
        size_t u64Len = pszEnd != nullptr ? static_cast<size_t>(pszEnd - pszItem) : strlen(pszItem);
        if (pszEnd == nullptr || u64Len >= 2) {
            size_t u64Keep = u64Len < i_u32ItemSize - 1 ? u64Len : i_u32ItemSize - 1;
            // Clearing the full row supplies the terminator, since the memcpy below copies
            // characters only; with an item size of 8 at most 7 are kept.
            memset(o_paszItems[u32Count], 0, SRC_ADDR_TEXT_LEN);
            memcpy(o_paszItems[u32Count], pszItem, u64Keep);
            ++u32Count;
        }
        if (pszEnd == nullptr)
            break;
        pszItem = pszEnd + 1;
    }
    return u32Count;
}

// One half's parse; i_pszWhat is "video" or "audio", i_pszFunc the name in
// the error texts.
Bool ParseHalf(T_SrcAddrHalf* io_pstHalf, const char* i_pszIps, const char* i_pszPorts, const char* i_pszWhat,
               const char* i_pszFunc)
{
    if (i_pszIps == nullptr || i_pszPorts == nullptr) {
        LOG_ERROR("%s para NULL", i_pszFunc);
        return FALSE;
    }
    if (i_pszIps[0] == '\0' || i_pszPorts[0] == '\0') {
        LOG_ERROR("%s para len<%d><%d> err", i_pszFunc, static_cast<int>(strlen(i_pszIps)),
                  static_cast<int>(strlen(i_pszPorts)));
        return FALSE;
    }
    // The entries are written into the half before they are judged, and u8Valid is not touched on
    // failure, so callers clear the half first.
    UInt32 u32IpNum = SplitList(i_pszIps, io_pstHalf->aszIp, SRC_ADDR_TEXT_LEN);
    char aszPorts[SRC_ADDR_MAX][SRC_ADDR_TEXT_LEN];
    UInt32 u32PortNum = SplitList(i_pszPorts, aszPorts, PORT_TEXT_LEN);
    // A number outside the port range is no port (0), rather than wrapping
    // into some other port.
    for (UInt32 i = 0; i < u32PortNum; ++i) {
        // strtol stops at the first character that is no digit and gives 0 for text without a
        // number. "5004" stays 5004, while "abc" and the too large "70000" both end as 0.
        long s32Port = strtol(aszPorts[i], nullptr, 10);
        io_pstHalf->au16Port[i] = (s32Port > 0 && s32Port <= 0xFFFF) ? static_cast<UInt16>(s32Port) : 0;
    }
    UInt32 u32Count = u32IpNum;
    if (u32IpNum != u32PortNum) {
        LOG_ERROR("%s ip num <%d> != port num <%d>", i_pszWhat, static_cast<int>(u32IpNum),
                  static_cast<int>(u32PortNum));
        // Pairs go by position, so the longer list loses its tail: three addresses and two ports
        // leave two sources.
        u32Count = u32IpNum < u32PortNum ? u32IpNum : u32PortNum;
    }
    if (u32Count < 1)
        return FALSE;
    // Usable entries are judged among those kept: an address or port that
    // lost its partner to the count mismatch is no source.
    Bool bIpUsable = FALSE, bPortUsable = FALSE;
    for (UInt32 i = 0; i < u32Count; ++i) {
        LOG_INFO("decoder %s src idx<%d> ip<%s> port<%d>", i_pszWhat, static_cast<int>(i), io_pstHalf->aszIp[i],
                 static_cast<int>(io_pstHalf->au16Port[i]));
        if (strncasecmp(io_pstHalf->aszIp[i], "0.0.0.0", 7) != 0)
            bIpUsable = TRUE;
        if (io_pstHalf->au16Port[i] != 0)
            bPortUsable = TRUE;
    }
    if (!bIpUsable || !bPortUsable)
        return FALSE;
    io_pstHalf->u8Valid = 1;
    io_pstHalf->u8Count = static_cast<UInt8>(u32Count);
    return TRUE;
}

void ClearHalf(T_SrcAddrHalf* o_pstHalf)
{
    // Zeroing also puts u8CurIdx back to 0, so a freshly parsed half starts at its first entry.
    memset(o_pstHalf, 0, sizeof(*o_pstHalf));
}

} // namespace

T_SrcAddrInfo::T_SrcAddrInfo()
{
    ClearVideo();
    ClearAudio();
}

T_SrcAddrInfo::T_SrcAddrInfo(const char* i_pszVideoIps, const char* i_pszVideoPorts, const char* i_pszAudioIps,
                             const char* i_pszAudioPorts)
{
    ClearVideo();
    ClearAudio();
    // A pair with a null text stays cleared and so not valid. The parse results are not returned
    // from here; u8Valid of each half holds them.
    if (i_pszVideoIps != nullptr && i_pszVideoPorts != nullptr)
        SetVideoIpAndPort(i_pszVideoIps, i_pszVideoPorts);
    if (i_pszAudioIps != nullptr && i_pszAudioPorts != nullptr)
        SetAudioIpAndPort(i_pszAudioIps, i_pszAudioPorts);
}

void T_SrcAddrInfo::ClearVideo()
{
    ClearHalf(&stVideo);
}

void T_SrcAddrInfo::ClearAudio()
{
    ClearHalf(&stAudio);
}

Bool T_SrcAddrInfo::SetVideoIpAndPort(const char* i_pszIps, const char* i_pszPorts)
{
    return ParseHalf(&stVideo, i_pszIps, i_pszPorts, "video", "SetVideoIpAndPort");
}

Bool T_SrcAddrInfo::SetAudioIpAndPort(const char* i_pszIps, const char* i_pszPorts)
{
    return ParseHalf(&stAudio, i_pszIps, i_pszPorts, "audio", "SetAudioIpAndPort");
}

Bool T_SrcAddrInfo::SetIpAndPort(const char* i_pszVideoIps, const char* i_pszVideoPorts, const char* i_pszAudioIps,
                                 const char* i_pszAudioPorts)
{
    // A half with a null text keeps what it had and does not count as a failure, so a call with
    // nothing to set returns TRUE.
    Bool bOk = TRUE;
    if (i_pszVideoIps != nullptr && i_pszVideoPorts != nullptr) {
        ClearVideo();
        bOk = SetVideoIpAndPort(i_pszVideoIps, i_pszVideoPorts) && bOk;
    }
    if (i_pszAudioIps != nullptr && i_pszAudioPorts != nullptr) {
        ClearAudio();
        // The call stands before bOk so that the audio is parsed even after the video failed; the
        // other way round && would skip it.
        bOk = SetAudioIpAndPort(i_pszAudioIps, i_pszAudioPorts) && bOk;
    }
    return bOk;
}

CStreamReceiveAndWriter::CStreamReceiveAndWriter(CAO** i_ppAO, CVDEC* i_pVDEC, const char* i_pszVideoIp,
                                                 const char* i_pszAudioIp, SInt32 i_s32Group, CDisplayOwner* i_pOwner,
                                                 T_SrcAddrInfo* i_pAddrInfo)
    : m_ppAO(i_ppAO), m_pVDEC(i_pVDEC), m_u32Group(static_cast<UInt32>(i_s32Group)), m_pOwner(i_pOwner), m_u8VdecIdx(0),
      m_u8SrcIdx(0), m_u16VideoPort(STREAM_VIDEO_PORT), m_u16AudioPort(STREAM_AUDIO_PORT), m_pAddrInfo(i_pAddrInfo)
{
    memset(m_szSrcName, 0, sizeof(m_szSrcName));
    memset(m_szVideoIp, 0, sizeof(m_szVideoIp));
    memset(m_szAudioIp, 0, sizeof(m_szAudioIp));
    // Without an audio address the audio comes on the video address.
    if (i_pszVideoIp != nullptr) {
        SafeStrNCpy(m_szVideoIp, i_pszVideoIp, sizeof(m_szVideoIp));
        SafeStrNCpy(m_szAudioIp, i_pszVideoIp, sizeof(m_szAudioIp));
    }
    if (i_pszAudioIp != nullptr)
        SafeStrNCpy(m_szAudioIp, i_pszAudioIp, sizeof(m_szAudioIp));
    if (i_pAddrInfo == nullptr)
        return;
    const T_SrcAddrHalf& stVideo = i_pAddrInfo->stVideo;
    // The index is checked before it selects an array element. A valid half overrides both the
    // address argument and the default port.
    if (stVideo.u8Valid && stVideo.u8CurIdx < SRC_ADDR_MAX) {
        SafeStrNCpy(m_szVideoIp, stVideo.aszIp[stVideo.u8CurIdx], sizeof(m_szVideoIp));
        m_u16VideoPort = stVideo.au16Port[stVideo.u8CurIdx];
    }
    // Judged on its own: with only the video half valid, audio keeps the address taken from the
    // arguments and does not follow the video half.
    const T_SrcAddrHalf& stAudio = i_pAddrInfo->stAudio;
    if (stAudio.u8Valid && stAudio.u8CurIdx < SRC_ADDR_MAX) {
        SafeStrNCpy(m_szAudioIp, stAudio.aszIp[stAudio.u8CurIdx], sizeof(m_szAudioIp));
        m_u16AudioPort = stAudio.au16Port[stAudio.u8CurIdx];
    }
}

Bool CStreamReceiveAndWriter::SetSrcName(const char* i_pszName, SInt32 i_s32Len)
{
    // Cleared before the arguments are checked, so a refused call leaves an empty name, not the
    // old one.
    memset(m_szSrcName, 0, sizeof(m_szSrcName));
    if (i_pszName == nullptr || i_s32Len < 2)
        return FALSE;
    // Never past the name's own end, whatever length the caller gives.
    size_t u64Max = SRC_NAME_LEN;
    size_t u64Len = strnlen(i_pszName, static_cast<size_t>(i_s32Len) < u64Max ? static_cast<size_t>(i_s32Len) : u64Max);
    memcpy(m_szSrcName, i_pszName, u64Len);
    // A name that fills all SRC_NAME_LEN characters loses its last one to the terminator.
    m_szSrcName[SRC_NAME_LEN - 1] = '\0';
    return TRUE;
}

Bool CStreamReceiveAndWriter::GetSrcName(char* o_pszBuf, SInt32 i_s32Size) const
{
    if (o_pszBuf == nullptr || i_s32Size < 2)
        return FALSE;
    memset(o_pszBuf, 0, static_cast<size_t>(i_s32Size));
    size_t u64Len = strnlen(m_szSrcName, sizeof(m_szSrcName));
    memcpy(o_pszBuf, m_szSrcName, u64Len < static_cast<size_t>(i_s32Size) ? u64Len : static_cast<size_t>(i_s32Size));
    // Ends a name that was cut: "camera" into 4 bytes copies "came", and this turns it into "cam".
    o_pszBuf[i_s32Size - 1] = '\0';
    return TRUE;
}

void CStreamReceiveAndWriter::GetVideoIp(char* o_pszBuf, UInt32 i_u32Size) const
{
    if (o_pszBuf == nullptr || i_u32Size == 0)
        return;
    memset(o_pszBuf, 0, i_u32Size);
    SafeStrNCpy(o_pszBuf, m_szVideoIp, i_u32Size);
}

void CStreamReceiveAndWriter::SetPorts(UInt16 i_u16VideoPort, UInt16 i_u16AudioPort)
{
    // Replaces the constructor's choice in this object only; the entries behind m_pAddrInfo stay
    // as they are.
    m_u16VideoPort = i_u16VideoPort;
    m_u16AudioPort = i_u16AudioPort;
}
