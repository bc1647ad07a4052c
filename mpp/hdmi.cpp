/*
 * Runs an HDMI output on the HiSilicon MPI library and keeps track of the attached sink. Init
 * registers an event handler. On a hot plug the handler reads the sink's EDID, derives a preferred
 * output timing and a colour mode, mirrors the raw bytes into a text cache file and informs the
 * owner; on an unplug it clears that state. Start builds the infoframes and attributes from the
 * format members and, if so configured, from the detected colour mode, so its result can depend on
 * the last event. CEC commands go either to a device file or, once Start has succeeded, through
 * the library.
 */
#include "mpp/hdmi.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/monitorinfofile.h"
#include "baselib/safesave.h"
#include "mpp/edid.h"
#include "mpp/vo.h"

// Indexed by video format number, in the same order as s_VoIntfConvertMatrix. A new format needs
// an entry at the same index in both tables, or names and timings drift apart.
const char* const CHDMI::s_aVideoFormatString[VIDEO_FORMAT_COUNT] = {
    "1080P_60",
    "1080P_50",
    "1080P_30",
    "1080P_25",
    "1080P_24",
    "1080i_60",
    "1080i_50",
    "720P_60",
    "720P_50",
    "576P_50",
    "480P_60",
    "PAL",
    "PAL_N",
    "PAL_Nc",
    "NTSC",
    "NTSC_J",
    "NTSC_PAL_M",
    "SECAM_SIN",
    "SECAM_COS",
    "861D_640X480_60",
    "VESA_800X600_60",
    "VESA_1024X768_60",
    "VESA_1280X720_60",
    "VESA_1280X800_60",
    "VESA_1280X1024_60",
    "VESA_1366X768_60",
    "VESA_1440X900_60",
    "VESA_1440X900_60_RB",
    "VESA_1600X900_60_RB",
    "VESA_1600X1200_60",
    "VESA_1680X1050_60",
    "VESA_1920X1080_60",
    "VESA_1920X1200_60",
    "VESA_2048X1152_60",
    "VESA_CUSTOMER_DEFINE",
    "BUTT",
};

// Output timing of each video format; 24 none, 23 the user-defined timing.
const SInt32 CHDMI::s_VoIntfConvertMatrix[VIDEO_FORMAT_COUNT] = {
    10, 9,  4,  3,  2,  8,  7,  6,  5,  11, 12, 0,  24, 24, 1,  24, 24, 24,
    24, 22, 13, 14, 23, 18, 15, 16, 17, 23, 23, 19, 20, 23, 21, 24, 23, 24,
};

// Indexed by audio format code 0 to 14; GetAudioFormatString does the range check.
const char* const CHDMI::s_aAudioFormatString[AUDIO_FORMAT_COUNT] = {
    "Reserved",
    "Linear PCM (e.g., IEC 60958)",
    "AC-3",
    "MPEG1 (Layers 1 & 2)",
    "MP3 (MPEG1 Layer 3)",
    "MPEG2 (multichannel)",
    "AAC",
    "DTS",
    "ATRAC",
    "One Bit Audio",
    "Dolby Digital +",
    "DTS-HD",
    "MAT (MLP)",
    "DST",
    "WMA Pro",
};

namespace {
const char* const CEC_DEVICE = "/dev/cec";
// These two are ioctl request numbers for CEC_DEVICE, sent with a zero argument. The opcodes
// further down are a different thing: they travel inside a CEC message sent through the library.
const unsigned long CEC_REQ_ONE_TOUCH_PLAY = 0xAAAA;
const unsigned long CEC_REQ_STANDBY = 0x5555;
// CEC addresses and opcodes (HDMI 1.4 supplement 1).
const HI_U8 CEC_ADDR_TV = 0;
const HI_U8 CEC_ADDR_BROADCAST = 15;
const HI_U8 CEC_OP_IMAGE_VIEW_ON = 0x04;
const HI_U8 CEC_OP_STANDBY = 0x36;

const UInt32 EDID_VIEW = 256; // the cache shows base block and first extension
const UInt32 EDID_LINE = 16;

// The dump of one 16-byte line: " xx" per byte, " |" after every fourth.
void FormatEdidLine(const UInt8* i_pu8Edid, UInt32 i_u32Length, UInt32 i_u32Offset, char* o_pszLine)
{
    // p follows the end of the text. A line takes 16 * 3 + 4 * 2 = 56 characters plus the
    // terminator, so o_pszLine must hold at least 57; nothing here checks that.
    char* p = o_pszLine;
    for (UInt32 i = 0; i < EDID_LINE; ++i) {
        UInt32 u32At = i_u32Offset + i;
        // Offsets at or beyond the length print as 00 without touching the buffer. With a length
        // of 128, the lines from offset 128 on are all zeros.
        p += sprintf(p, " %02x", u32At < i_u32Length ? i_pu8Edid[u32At] : 0);
        if (i % 4 == 3)
            p += sprintf(p, " |");
    }
}

// A detailed timing's refresh in Hz, rounded or cut; false for a timing
// with a zero total, which a damaged EDID may carry.
bool DetailedRefresh(const T_EdidDetailedTiming& i_st, bool i_bRound, SInt32* o_ps32Refresh)
{
    // Total pixels per frame, blanking included. The cast makes the product 64 bits wide before it
    // is formed.
    SInt64 s64Total = SInt64(i_st.s32HActive + i_st.s32HBlank) * (i_st.s32VActive + i_st.s32VBlank);
    if (s64Total <= 0)
        return false;
    // Adding half the divisor rounds to the nearest Hz. For a total of 2200 * 1125 = 2475000 and a
    // clock of 148350000, the quotient is about 59.94: rounding gives 60, cutting gives 59.
    SInt64 s64Clock = i_st.s32PixelClock;
    *o_ps32Refresh = SInt32(i_bRound ? (s64Clock + s64Total / 2) / s64Total : s64Clock / s64Total);
    return true;
}

// The first detailed timing (up to pixel clock 0) the output has; 24 when none.
VO_INTF_SYNC_E SearchDetailed(const T_EdidDetailedTiming* i_pastTimings, SInt32 i_s32Count, bool i_bRound,
                              const char* i_pszWhere)
{
    // The list ends at i_s32Count or at the first zero clock, whichever comes first, so a caller
    // may pass the array's capacity as the count.
    for (SInt32 i = 0; i < i_s32Count && i_pastTimings[i].s32PixelClock != 0; ++i) {
        const T_EdidDetailedTiming& stT = i_pastTimings[i];
        SInt32 s32Refresh = 0;
        // Only this entry is dropped; the search goes on with the next one.
        if (!DetailedRefresh(stT, i_bRound, &s32Refresh))
            continue;
        LOG_DEBUG("got %dx%d@%dHz in %s", stT.s32HActive, stT.s32VActive, s32Refresh, i_pszWhere);
        // The lookup below takes width, height and refresh only, so an interlaced timing could be
        // matched to a progressive output. It is logged but never chosen.
        if (stT.bInterlaced)
            continue;
        VO_INTF_SYNC_E enSync =
            CVO::GetIntfSyncByWHF(UInt32(stT.s32HActive), UInt32(stT.s32VActive), UInt32(s32Refresh));
        // The first match wins, so the order of the entries in the EDID decides between several
        // usable timings.
        if (enSync != VO_OUTPUT_BUTT) {
            LOG_DEBUG("got the preferred timing <0x%X>(enum) <%s> from detailed timings.", UInt32(enSync),
                      CVO::GetIntfSyncName(enSync));
            return enSync;
        }
    }
    return VO_OUTPUT_BUTT;
}

// The first entry of a timing list (up to refresh 0) the output has.
VO_INTF_SYNC_E SearchTimings(const T_EdidTiming* i_pastTimings, UInt32 i_u32Count, const char* i_pszWhere)
{
    for (UInt32 i = 0; i < i_u32Count && i_pastTimings[i].s32Refresh != 0; ++i) {
        const T_EdidTiming& stT = i_pastTimings[i];
        // pszText may be null, which must not reach %s.
        LOG_DEBUG("got %s in %s", stT.pszText ? stT.pszText : "", i_pszWhere);
        if (stT.bInterlaced)
            continue;
        VO_INTF_SYNC_E enSync =
            CVO::GetIntfSyncByWHF(UInt32(stT.s32Width), UInt32(stT.s32Height), UInt32(stT.s32Refresh));
        if (enSync != VO_OUTPUT_BUTT) {
            LOG_DEBUG("got the preferred timing <0x%X>(enum) <%s> from %s.", UInt32(enSync),
                      CVO::GetIntfSyncName(enSync), i_pszWhere);
            return enSync;
        }
    }
    return VO_OUTPUT_BUTT;
}

// Tries the sources in a fixed order and stops at the first timing the output supports: CEA
// native, base detailed, CEA detailed, CEA video, established, standard. Changing the order
// changes which mode a sink gets. The result is VO_OUTPUT_BUTT when no source matches.
VO_INTF_SYNC_E ChoosePreferredTiming(const T_EdidInfo& i_stInfo)
{
    const T_EdidTiming& stNative = i_stInfo.stCEANative;
    // A zero refresh marks an absent native timing, as it marks the end of the timing lists.
    if (!stNative.bInterlaced && stNative.s32Refresh != 0) {
        LOG_DEBUG("got %s in CEA native timings", stNative.pszText ? stNative.pszText : "");
        VO_INTF_SYNC_E enSync =
            CVO::GetIntfSyncByWHF(UInt32(stNative.s32Width), UInt32(stNative.s32Height), UInt32(stNative.s32Refresh));
        if (enSync != VO_OUTPUT_BUTT)
            return enSync;
    }
    VO_INTF_SYNC_E enSync = SearchDetailed(i_stInfo.astDetailed, i_stInfo.s32DetailedCount, true, "detailed timings");
    // Here and below the array's capacity is passed, and the zero entry ends the list early. Only
    // the base detailed timings come with a count of their own.
    if (enSync == VO_OUTPUT_BUTT)
        enSync = SearchDetailed(i_stInfo.astCEADetailed, EDID_CEA_DETAILED_MAX, false, "CEA detailed timings");
    if (enSync == VO_OUTPUT_BUTT)
        enSync = SearchTimings(i_stInfo.astCEAVideo, EDID_CEA_VIDEO_MAX, "CEA established timings");
    if (enSync == VO_OUTPUT_BUTT)
        enSync = SearchTimings(i_stInfo.astEstablished, EDID_ESTABLISHED_MAX, "established timings");
    if (enSync == VO_OUTPUT_BUTT)
        enSync = SearchTimings(i_stInfo.astStandard, EDID_STANDARD_MAX, "standard timings");
    return enSync;
}
} // namespace

// The preferred timing starts as 1080P60, so the member holds a usable value before a sink has
// been read; m_bPreferredFound tells whether it came from an EDID.
CHDMI::CHDMI(SInt32 i_s32ForceMode, const char* i_pszEdidCachePath)
    : m_VideoFmt(0), m_ColorMode(0), m_SampleRate(192001), m_BitDepth(33), m_ForceMode(i_s32ForceMode),
      m_PreferredSync(VO_OUTPUT_1080P60), m_DetectedColorMode(0), m_pfnCallback(nullptr), m_pSelf(nullptr),
      m_pContext(nullptr), m_bPreferredFound(FALSE), m_bStarted(FALSE), m_bSinkAttached(FALSE)
{
    // A path longer than the buffer is cut, still terminated; a null path becomes an empty string.
    snprintf(m_szEdidCachePath, sizeof(m_szEdidCachePath), "%s", i_pszEdidCachePath ? i_pszEdidCachePath : "");
}

// Stores the owner's callback and context before handing the handler to the library, so an event
// that arrives early already finds them set.
Bool CHDMI::Init(T_HdmiEventCallback i_pfnCallback, void* i_pContext)
{
    m_pfnCallback = i_pfnCallback;
    m_pContext = i_pContext;
    m_pSelf = this;
    HI_HDMI_INIT_PARA_S stPara;
    memset(&stPara, 0, sizeof(stPara));
    stPara.pfnEventCallback = CHDMI::HDMICallback;
    // The library gets the address of m_pSelf, not the object pointer itself, and HDMICallback
    // dereferences it accordingly. The object must therefore stay in place and alive as long as
    // events can arrive.
    stPara.pCallbackData = &m_pSelf;
    stPara.enForceMode = static_cast<HI_HDMI_FORCE_MODE_E>(m_ForceMode);
    HI_S32 s32Ret = HI_MPI_HDMI_Init(&stPara);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("initialize HDMI failed <0x%x>.", UInt32(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("initialize HDMI ok.");
    return TRUE;
}

Bool CHDMI::DeInit()
{
    HI_S32 s32Ret = HI_MPI_HDMI_DeInit();
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("deinitialize HDMI failed <0x%x>.", UInt32(s32Ret));
        return FALSE;
    }
    return TRUE;
}

Bool CHDMI::Start()
{
    return Start(0);
}

// Works in the order open, AVI infoframe, audio infoframe, attributes, CEC, start. A failing step
// that returns FALSE leaves the earlier ones in effect and m_bStarted unchanged. The format
// members are read only here, so a later change to them takes effect at the next Start.
Bool CHDMI::Start(SInt32 i_s32Hdmi)
{
    HI_HDMI_ID_E enHdmi = static_cast<HI_HDMI_ID_E>(i_s32Hdmi);
    // COLOR_MODE_DETECTED is replaced by the mode ReadSinkEdid stored last, which is 0 before the
    // first hot plug and after an unplug. It is loaded once so that the infoframe and the
    // attributes agree even if an event changes it meanwhile.
    SInt32 s32Mode = m_ColorMode == COLOR_MODE_DETECTED ? m_DetectedColorMode.load() : m_ColorMode;
    HI_S32 s32Ret = HI_MPI_HDMI_Open(enHdmi);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("open hdmi failed <0x%x>.", UInt32(s32Ret));
        return FALSE;
    }

    HI_HDMI_INFOFRAME_S stFrame;
    memset(&stFrame, 0, sizeof(stFrame));
    s32Ret = HI_MPI_HDMI_GetInfoFrame(HI_HDMI_ID_0, HI_INFOFRAME_TYPE_AVI, &stFrame);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("get hdmi infoframe failed <0x%x>.", UInt32(s32Ret));
        return FALSE;
    }
    stFrame.enInfoFrameType = HI_INFOFRAME_TYPE_AVI;
    HI_HDMI_AVI_INFOFRAME_S& stAvi = stFrame.unInfoFrame.stAVIInfoFrame;
    stAvi.enTimingMode = static_cast<HI_HDMI_VIDEO_FMT_E>(m_VideoFmt);
    stAvi.enOutputType = static_cast<HI_HDMI_VIDEO_MODE_E>(s32Mode);
    stAvi.bActiveInfoPresent = HI_TRUE;
    stAvi.enBarInfo = 0;
    stAvi.enScanInfo = 0;
    stAvi.enColorimetry = 2; // BT.709
    stAvi.enAspectRatio = 2; // 16:9
    stAvi.enActiveAspectRatio = 2;
    stAvi.enPictureScaling = 0;
    stAvi.enRGBQuantization = 0;
    stAvi.bIsITContent = HI_FALSE;
    stAvi.u32PixelRepetition = 0;
    // The top and bottom bar lines stay as read.
    stAvi.u32PixelNEndofLeftBar = 0;
    stAvi.u32PixelNStartofRightBar = 0;
    s32Ret = HI_MPI_HDMI_SetInfoFrame(HI_HDMI_ID_0, &stFrame);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set hdmi AVI infoframe failed <0x%x>.", UInt32(s32Ret));
        return FALSE;
    }

    // The struct still holds the AVI frame, so it is cleared before being reused for audio.
    memset(&stFrame, 0, sizeof(stFrame));
    stFrame.enInfoFrameType = HI_INFOFRAME_TYPE_AUDIO;
    stFrame.unInfoFrame.stAUDInfoFrame.u32ChannelCount = 2;
    HI_MPI_HDMI_SetInfoFrame(HI_HDMI_ID_0, &stFrame); // the attributes carry the audio format too

    HI_HDMI_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    // Attributes not assigned below keep the values the library reports.
    s32Ret = HI_MPI_HDMI_GetAttr(HI_HDMI_ID_0, &stAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("get hdmi attributes failed <0x%x>.", UInt32(s32Ret));
        return FALSE;
    }
    stAttr.bEnableHdmi = HI_TRUE;
    stAttr.bEnableVideo = HI_TRUE;
    stAttr.enVideoFmt = static_cast<HI_HDMI_VIDEO_FMT_E>(m_VideoFmt);
    stAttr.enVidOutMode = static_cast<HI_HDMI_VIDEO_MODE_E>(s32Mode);
    stAttr.u32DeepColorMode = HI_HDMI_DEEP_COLOR_OFF;
    stAttr.bxvYCCMode = HI_FALSE;
    stAttr.bEnableAudio = HI_TRUE;
    stAttr.enSoundIntf = HI_HDMI_SND_INTERFACE_I2S;
    // Agrees with the two channels announced in the audio infoframe.
    stAttr.bIsMultiChannel = HI_FALSE;
    stAttr.u32SampleRate = UInt32(m_SampleRate);
    stAttr.u8DownSampleParm = 0;
    stAttr.u32BitDepth = UInt32(m_BitDepth);
    stAttr.u8I2SCtlVbit = 0;
    stAttr.bEnableAviInfoFrame = HI_TRUE;
    stAttr.bEnableAudInfoFrame = HI_TRUE;
    stAttr.bEnableSpdInfoFrame = HI_FALSE;
    stAttr.bEnableMpegInfoFrame = HI_FALSE;
    stAttr.bDebugFlag = HI_FALSE;
    stAttr.bHDCPEnable = HI_FALSE;
    stAttr.b3DEnable = HI_FALSE;
    s32Ret = HI_MPI_HDMI_SetAttr(enHdmi, &stAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set hdmi attributes failed <0x%x>.", UInt32(s32Ret));
        return FALSE;
    }

    // A failure here is only logged and video still starts; HandleCecCmd queries the CEC status
    // itself before it sends anything.
    s32Ret = HI_MPI_HDMI_CEC_Enable(HI_HDMI_ID_0);
    LOG_INFO("start hdmi cec <0x%x>.", UInt32(s32Ret));

    s32Ret = HI_MPI_HDMI_Start(enHdmi);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("start hdmi failed <0x%x>.", UInt32(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("start hdmi ok.");
    // Set only after every mandatory step has succeeded; HandleCecCmd relies on it.
    m_bStarted = TRUE;
    return TRUE;
}

Bool CHDMI::Stop()
{
    return Stop(0);
}

Bool CHDMI::Stop(SInt32 i_s32Hdmi)
{
    // Cleared before the library call, so library CEC commands are refused from here on, even when
    // the stop itself fails.
    m_bStarted = FALSE;
    HI_S32 s32Ret = HI_MPI_HDMI_Stop(static_cast<HI_HDMI_ID_E>(i_s32Hdmi));
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("stop hdmi device failed <0x%x>.", UInt32(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("stop hdmi ok.");
    return TRUE;
}

// Plain function for the library's callback interface; it recovers the object from the address of
// m_pSelf given in Init and ignores a null argument.
void CHDMI::HDMICallback(HI_HDMI_EVENT_TYPE_E i_enEvent, void* i_pArgument)
{
    CHDMI* pSelf = i_pArgument ? *static_cast<CHDMI**>(i_pArgument) : nullptr;
    if (pSelf != nullptr)
        pSelf->HandleEvent(i_enEvent);
}

// Handles plug and unplug and ignores other events. An unplug is always passed on to the owner, a
// plug only when it yielded a timing.
void CHDMI::HandleEvent(HI_HDMI_EVENT_TYPE_E i_enEvent)
{
    if (i_enEvent == HI_HDMI_EVENT_HOTPLUG) {
        LOG_INFO("got a hdmi hotplug event");
        ReadSinkEdid();
        // With an unreadable EDID, or one without a supported timing, the owner gets no hot plug
        // call.
        if (m_bPreferredFound && m_pfnCallback != nullptr)
            m_pfnCallback(HI_HDMI_EVENT_HOTPLUG, m_PreferredSync.load(), m_pContext);
    } else if (i_enEvent == HI_HDMI_EVENT_NO_PLUG) {
        // m_PreferredSync is not reset, so the unplug callback below still carries the timing
        // stored by the last EDID read.
        m_bSinkAttached = FALSE;
        m_bPreferredFound = FALSE;
        m_DetectedColorMode = 0;
        LOG_INFO("got a hdmi no plug event, ready to flush the edie cache file.");
        FlushEdidCache();
        if (m_pfnCallback != nullptr)
            m_pfnCallback(HI_HDMI_EVENT_NO_PLUG, m_PreferredSync.load(), m_pContext);
    }
}

// Refreshes everything known about the sink: attached flag, colour mode, preferred timing and
// cache file. A failed read and a failed parse both leave pInfo null and share one fallback: RGB,
// no timing and a flushed cache.
void CHDMI::ReadSinkEdid()
{
    HI_HDMI_EDID_S stEdid;
    memset(&stEdid, 0, sizeof(stEdid));
    VO_INTF_SYNC_E enSync = VO_OUTPUT_BUTT;
    HI_S32 s32Ret = HI_MPI_HDMI_Force_GetEDID(HI_HDMI_ID_0, &stEdid);
    // A hot plug replayed by the owner without a sink reads no EDID.
    m_bSinkAttached = s32Ret == HI_SUCCESS && stEdid.u8EdidValid == 1;
    T_EdidInfo* pInfo = nullptr;
    if (s32Ret != HI_SUCCESS || stEdid.u8EdidValid != 1) {
        LOG_ERROR("read the edid failed, <0x%x>, flush the edid cache file.", UInt32(s32Ret));
    } else {
        LOG_INFO("read the edid successful, and write it to the cache file.");
        // Caps the length reported by the library so that the parser is not given more than
        // HI_HDMI_EDID_MAX bytes.
        UInt32 u32Length = stEdid.u32EdidLength < HI_HDMI_EDID_MAX ? stEdid.u32EdidLength : HI_HDMI_EDID_MAX;
        pInfo = ParseEDID(stEdid.au8Edid, u32Length);
    }
    if (pInfo != nullptr) {
        enSync = ChoosePreferredTiming(*pInfo);
        // YCbCr 4:4:4 is taken if either the CEA extension or a digital base block offers it; the
        // bDigital test comes first because stDigital applies only to digital inputs.
        if (pInfo->s32CEARevision > 0 && pInfo->bCEAYCbCr444)
            m_DetectedColorMode = HI_HDMI_VIDEO_MODE_YCBCR444;
        else if (pInfo->bDigital && pInfo->unInput.stDigital.bYCrCb444)
            m_DetectedColorMode = HI_HDMI_VIDEO_MODE_YCBCR444;
        else
            m_DetectedColorMode = HI_HDMI_VIDEO_MODE_RGB444;
        // Without a CEA extension only the 128 bytes of the base block are dumped, and the rest of
        // the view shows zeros.
        WriteEdidCache(stEdid.au8Edid, pInfo->s32CEARevision > 0 ? EDID_VIEW : EDID_VIEW / 2);
    } else {
        LOG_ERROR("parse the edid failed, <0x%x>, flush the edid cache file.", UInt32(s32Ret));
        m_DetectedColorMode = HI_HDMI_VIDEO_MODE_RGB444;
        FlushEdidCache();
    }
    m_PreferredSync = enSync;
    LOG_DEBUG("preferred timing <%d> <%s>", int(enSync), CVO::GetIntfSyncName(enSync));
    // The parse result belongs to this method; deleting null is harmless on the failure path.
    delete pInfo;
    m_bPreferredFound = enSync != VO_OUTPUT_BUTT;
}

// Writes 256 / 16 = 16 lines whatever the length, so the cache file keeps the same layout for
// every sink. Each line also goes to standard output.
void CHDMI::WriteEdidCache(const UInt8* i_pu8Edid, UInt32 i_u32Length)
{
    std::string strText;
    char szLine[64];
    for (UInt32 u32Offset = 0; u32Offset < EDID_VIEW; u32Offset += EDID_LINE) {
        FormatEdidLine(i_pu8Edid, i_u32Length, u32Offset, szLine);
        strText += std::string("  ") + szLine + "\n";
        printf(" sink EDID [%08XH]: %s\n", u32Offset, szLine);
    }
    strText += "\n";
    printf("\n");
    SaveEdidCache(strText);
}

// Replaces the dump with a fixed marker text, so that the file never goes on describing a sink
// that has gone.
void CHDMI::FlushEdidCache()
{
    SaveEdidCache(MONITOR_NOT_ATTACHED);
}

void CHDMI::SaveEdidCache(const std::string& i_strText)
{
    // Readers (the management daemon) see the old text or the new one, never
    // a half-written file.
    SInt32 s32Err = SaveFile(m_szEdidCachePath, i_strText.data(), i_strText.size());
    // SaveFile returns an errno value, 0 for success. A failure is only logged, and the sink state
    // in memory stays valid.
    if (s32Err != 0)
        LOG_ERROR("open the edid cache file <%s> failed <%s>.", m_szEdidCachePath, strerror(s32Err));
}

// Takes two routes. The CEC_DEV_ commands go to the device file and work even when HDMI is not
// started; the others are sent through the library and need a successful Start and enabled CEC. An
// unknown command is thus reported as such only after those two checks pass.
Bool CHDMI::HandleCecCmd(UInt32 i_u32Command)
{
    if (i_u32Command == CEC_DEV_ONE_TOUCH_PLAY || i_u32Command == CEC_DEV_STANDBY) {
        int s32Fd = open(CEC_DEVICE, O_RDONLY | O_CLOEXEC);
        if (s32Fd < 0) {
            LOG_ERROR("Handle cec cmd <%d> err <%d>", int(i_u32Command), errno);
            return FALSE;
        }
        unsigned long u32Request = i_u32Command == CEC_DEV_ONE_TOUCH_PLAY ? CEC_REQ_ONE_TOUCH_PLAY : CEC_REQ_STANDBY;
        int s32Ret = ioctl(s32Fd, u32Request, 0);
        // Saved at once, because close may overwrite errno before it is logged.
        int s32Errno = errno;
        close(s32Fd);
        if (s32Ret < 0) {
            LOG_ERROR("Handle cec cmd <%d> ioctl err <%d>", int(i_u32Command), s32Errno);
            return FALSE;
        }
        return TRUE;
    }
    if (!m_bStarted) {
        LOG_ERROR("Handle cec cmd err, hdmi closed");
        return FALSE;
    }
    HI_HDMI_CEC_STATUS_S stStatus;
    memset(&stStatus, 0, sizeof(stStatus));
    HI_MPI_HDMI_CEC_GetStatus(HI_HDMI_ID_0, &stStatus); // a failed query leaves the flag off
    if (!stStatus.bEnable) {
        LOG_ERROR("Handle cec cmd err, cec status:%d", int(stStatus.bEnable));
        return FALSE;
    }
    HI_HDMI_CEC_CMD_S stCmd;
    memset(&stCmd, 0, sizeof(stCmd));
    // The message carries the logical address the library reports for this device as its source.
    stCmd.u8SrcAddr = stStatus.u8LogicalAddr;
    const char* pszName = nullptr; // as the failure message names the command
    if (i_u32Command == CEC_ONE_TOUCH_PLAY) {
        stCmd.u8DstAddr = CEC_ADDR_TV;
        stCmd.u8Opcode = CEC_OP_IMAGE_VIEW_ON;
        pszName = "onetouchplay 2";
    } else if (i_u32Command == CEC_STANDBY) {
        // Standby is broadcast to all devices on the bus, whereas one touch play addresses the TV
        // alone.
        stCmd.u8DstAddr = CEC_ADDR_BROADCAST;
        stCmd.u8Opcode = CEC_OP_STANDBY;
        pszName = "standby 1";
    } else {
        LOG_ERROR("Unknown cec cmd <0x%x>", i_u32Command);
        return FALSE;
    }
    HI_S32 s32Ret = HI_MPI_HDMI_CEC_SendCommand(HI_HDMI_ID_0, &stCmd);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("cec cmd %s <0x%x>", pszName, UInt32(s32Ret));
        return FALSE;
    }
    return TRUE;
}

// The type is signed, so negative values need their own check before indexing; anything out of
// range gives "Error".
const char* CHDMI::GetVideoFormatString(SInt32 i_s32Format)
{
    return (i_s32Format >= 0 && i_s32Format < VIDEO_FORMAT_COUNT) ? s_aVideoFormatString[i_s32Format] : "Error";
}

const char* CHDMI::GetAudioFormatString(UInt32 i_u32Type)
{
    return i_u32Type < AUDIO_FORMAT_COUNT ? s_aAudioFormatString[i_u32Type] : "Error";
}

// Looks the format up in the matrix. For example, format 7, "720P_60", gives output timing 6.
// Out-of-range formats give VO_OUTPUT_BUTT, so callers must be ready for that value.
VO_INTF_SYNC_E CHDMI::ConvertToVoIntfSync(SInt32 i_s32Format)
{
    if (i_s32Format < 0 || i_s32Format >= VIDEO_FORMAT_COUNT)
        return VO_OUTPUT_BUTT;
    return static_cast<VO_INTF_SYNC_E>(s_VoIntfConvertMatrix[i_s32Format]);
}
