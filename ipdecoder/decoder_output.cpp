// CDecoder: the one physical output of the IP decoder (HDMI through the
// SI9334, DVI-D through the SoC's HDMI, VGA, YPbPr or CVBS). Its set-up at
// start, the rebuild when the monitor reports a timing or the user forces
// another format, the HDMI sink's EDID status file and the CEC commands.
// Everything but SendCECCommand runs on the controller thread.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/monitorinfofile.h"
#include "baselib/paramtable.h"
#include "baselib/safesave.h"
#include "baselib/xmlinfofile.h"
#include "mpp/mpp_bind.h"

#include "common/osd_hifb.h"

#include "decoder.h"
#include "si9334.h"
#include "si9334_cec.h"
#include "si9334_driver.h"
#include "si9334_video.h"
#include "sinkedid.h"

namespace ipdecoder {

// Interface type of each output type (HDMI, DVI-D, VGA, YPbPr, CVBS): the
// HDMI output leaves the SoC as BT.1120 towards the SI9334.
const UInt32 g_aVOIntfTypeArray[5] = {VO_INTF_BT1120, VO_INTF_HDMI, VO_INTF_VGA, VO_INTF_YPBPR, VO_INTF_CVBS};

namespace {
const char* const VGA_I2C_DEV = "/dev/i2c-1";
const UInt32 CVBS_VO_DEV = 3;
const UInt32 MONITOR_INFO_LINES = 16;
const UInt32 MONITOR_INFO_BYTES = 128; // bytes shown; the lines after them stay empty
const UInt32 MAX_MODE_SWITCH_S = 19;

UInt32 DecimalSetting(const char* i_pszText)
{
    return static_cast<UInt32>(strtoul(i_pszText, nullptr, 10));
}

UInt32 VoBufLen()
{
    return DecimalSetting(g_szVoBufLen);
}

// The event thread reloads the forced formats, the colour space and the HDCP
// flag while this thread runs: each is read from a copy taken under the
// table's lock.
UInt8 HdcpFlag()
{
    const std::string strHdcp = CopyParam(g_szHDCPEnable);
    return (strHdcp[0] == 'y' || strHdcp[0] == 'Y') ? 1 : 0;
}

// The SI9334's output colour space from this decoder's colour-space text.
UInt8 SI9334ColorSpace(UInt32 i_u32DecoderIdx)
{
    const std::string strCS = CopyParam(g_szForceOutputCS[i_u32DecoderIdx < 2 ? i_u32DecoderIdx : 0]);
    if (strncasecmp(strCS.c_str(), "yuv", 3) == 0)
        return 3;
    if (strncasecmp(strCS.c_str(), "rgb", 3) == 0)
        return 1;
    return 0;
}

// A forced output format's timing and its text, from one copy.
struct T_Forced {
    explicit T_Forced(const char* i_pszBuffer)
        : strName(CopyParam(i_pszBuffer)), eSync(CVO::GetIntfSyncByName(strName.c_str()))
    {
    }
    std::string strName;
    VO_INTF_SYNC_E eSync;
};

// The sink's EDID as the management daemon reads it: 16 lines of two
// spaces and, for the first 128 bytes, " %02x" each with " |" after every
// fourth; one more newline ends the file. Saved whole (the daemon reads the
// old text or the new one); a failed save is logged.
void WriteMonitorInfo(const UInt8* i_pu8Edid)
{
    std::string strText;
    for (UInt32 u32Line = 0; u32Line < MONITOR_INFO_LINES; ++u32Line) {
        const UInt32 u32At = u32Line * SINK_EDID_LINE_BYTES;
        const bool bBytes = i_pu8Edid != nullptr && u32At + SINK_EDID_LINE_BYTES <= MONITOR_INFO_BYTES;
        strText += "  " + (bBytes ? SinkEdid_LineText(i_pu8Edid + u32At) : std::string("\n"));
    }
    strText += '\n';
    const SInt32 s32Err = SaveFile(MONITOR_INFO_FILE, strText.data(), strText.size());
    if (s32Err != 0)
        LOG_ERROR("save <%s> fail <%s>", MONITOR_INFO_FILE, strerror(s32Err));
}
} // namespace

void CDecoder::WriteForceOutputKeys()
{
    // Copied before the status file is locked: no file's lock is taken
    // under the table's.
    const std::string strHdmi = CopyParam(g_szHDMIForceOutputFmt);
    const std::string strVga = CopyParam(g_szVGAForceOutputFmt);
    const std::string strDvi = CopyParam(g_szDVIForceOutputFmt);
    const std::string strCvbs = CopyParam(g_szCVBSForceOutputFmt);
    CXmlInfoFile objFile(DEVICE_INFO_FILE);
    objFile.Load();
    objFile.SetParam(DEVICE_INFO_SECTION, "force_output_hdmi", "string", strHdmi.c_str());
    objFile.SetParam(DEVICE_INFO_SECTION, "force_output_vga", "string", strVga.c_str());
    objFile.SetParam(DEVICE_INFO_SECTION, "force_output_dvi", "string", strDvi.c_str());
    objFile.SetParam(DEVICE_INFO_SECTION, "force_output_cvbs", "string", strCvbs.c_str());
    if (objFile.Save() != 0)
        LOG_ERROR("save <%s> fail", DEVICE_INFO_FILE);
}

void CDecoder::NewSI9334()
{
    m_pSI9334 = new CSI9334(SI9334CallBack, this);
}

void CDecoder::DeleteSI9334()
{
    if (m_pSI9334 == nullptr)
        return;
    m_pSI9334->Stop();
    delete m_pSI9334;
    m_pSI9334 = nullptr;
}

void CDecoder::NoteOutputStart(SInt64 i_s64StartNs, UInt32 i_u32Rate)
{
    m_s64OutputStartNs = i_s64StartNs;
    m_s64OutputPeriodNs = i_u32Rate != 0 ? 1000000000LL / i_u32Rate : 0;
}

Bool CDecoder::SetupOutput()
{
    KIV_ASSERT_MSG(m_eOutputType >= OUTPUT_HDMI && m_eOutputType <= OUTPUT_CVBS, "false");
    const UInt32 u32BufLen = VoBufLen();
    VO_INTF_SYNC_E eSync = VO_OUTPUT_1080P60;
    if (m_eOutputType == OUTPUT_CVBS) {
        m_objVO.m_VoDev = CVBS_VO_DEV;
        BindVDEC2VO(&m_objVDEC, &m_objVO);
        VO_INTF_SYNC_E eForced = T_Forced(g_szCVBSForceOutputFmt).eSync;
        eSync = (eForced == VO_OUTPUT_PAL || eForced == VO_OUTPUT_NTSC) ? eForced : VO_OUTPUT_PAL;
    } else {
        m_objVO.m_VoDev = 1;
    }
    const VO_DEV s32Dev = m_objVO.m_VoDev;
    if (m_eOutputType == OUTPUT_YPBPR) {
        // The YPbPr encoder is set up through a VGA start first.
        CVO::StopDev(s32Dev);
        CVO::StartDev(s32Dev, VO_INTF_VGA, eSync, u32BufLen, FALSE, 0);
    }
    CVO::StopDev(s32Dev);
    const SInt64 s64StartNs = MonotonicNs();
    CVO::StartDev(s32Dev, g_aVOIntfTypeArray[m_eOutputType], eSync, u32BufLen, FALSE, 0);
    UInt32 u32Width = 0, u32Height = 0, u32Rate = 0;
    KIV_ASSERT_MSG(CVO::GetVOWH(eSync, &u32Width, &u32Height, &u32Rate), "CVO::GetVOWH");
    NoteOutputStart(s64StartNs, u32Rate);
    m_objVO.m_stRect = RECT_S{0, 0, u32Width, u32Height};
    m_objVO.SetSourceFrameRate(static_cast<SInt32>(m_u32VirtualVoFrameRate.load()));
    KIV_ASSERT_MSG(m_objVO.Start(), "m_objVO.Start()");
    if (m_eOutputType == OUTPUT_CVBS) {
        InitOSDObject();
        return TRUE;
    }
    BindVPSS2VO(&m_objVPSS, &m_objVO, 2);
    switch (m_eOutputType) {
    case OUTPUT_DVI:
        if (!m_objHDMI.Init(DVICallback, this) || !m_objHDMI.Start())
            return FALSE;
        InitOSDObject();
        break;
    case OUTPUT_VGA:
        KIV_ASSERT_MSG(nullptr == m_pVGA, "__null == m_pVGA");
        m_pVGA = new CVGA(VGA_I2C_DEV);
        if (m_pVGA->SetCallback(VGACallback, this))
            m_pVGA->Start();
        InitOSDObject();
        break;
    case OUTPUT_HDMI: {
        CMutexGuard objGuard(&m_objSI9334Mutex);
        NewSI9334();
        const T_Forced stForced(g_szHDMIForceOutputFmt);
        const UInt8 u8Hdcp = HdcpFlag();
        LOG_DEBUG("hdcp: 0x%x, timing: %s", u8Hdcp, stForced.strName.c_str());
        SI9334_SetOutputMode(m_pSI9334, u8Hdcp, stForced.eSync, 0);
        m_pSI9334->Start();
    }
        InitOSDObject();
        break;
    default: InitOSDObject(); break;
    }
    return TRUE;
}

void CDecoder::RestartOutput(UInt32 i_u32IntfType, VO_INTF_SYNC_E i_eSync)
{
    const Bool bDvi = m_eOutputType == OUTPUT_DVI;
    CloseOSD();
    KIV_ASSERT_MSG(m_objVO.Stop(), "m_objVO.Stop()");
    CVO::StopDev(m_objVO.m_VoDev);
    if (bDvi)
        KIV_ASSERT_MSG(m_objHDMI.Stop(), "m_objHDMI.Stop()");
    // The wall composes at its own rate; the device follows it there only.
    // The values are taken, kept as the device's and the output check's
    // request closed in one step, so that a rate reported meanwhile is
    // compared with what the device gets.
    Bool bDoubleFrame = FALSE;
    UInt32 u32Rate = 0;
    {
        CMutexGuard objGuard(&m_objWindowStateMutex);
        if (m_eWorkMode == 1) {
            bDoubleFrame = m_bVirtualVoDoubleFrame;
            u32Rate = m_u32VirtualVoFrameRate;
        }
        m_objVO.SetDoubleFrame(bDoubleFrame);
        m_objVO.SetLayerFrmRate(u32Rate);
        m_bOutputRestartPending = FALSE;
    }
    const SInt64 s64StartNs = MonotonicNs();
    CVO::StartDev(m_objVO.m_VoDev, i_u32IntfType, i_eSync, VoBufLen(), bDoubleFrame, u32Rate);
    UInt32 u32Width = 0, u32Height = 0, u32Fps = 0;
    KIV_ASSERT_MSG(CVO::GetVOWH(i_eSync, &u32Width, &u32Height, &u32Fps), "CVO::GetVOWH");
    // The device composes at its layer's rate: the one set, else its format's.
    NoteOutputStart(s64StartNs, u32Rate != 0 ? u32Rate : u32Fps);
    m_objVO.m_stRect = RECT_S{0, 0, u32Width, u32Height};
    if (m_eOutputType == OUTPUT_YPBPR || m_eOutputType == OUTPUT_CVBS)
        m_objVO.SetSourceFrameRate(static_cast<SInt32>(m_u32VirtualVoFrameRate.load()));
    KIV_ASSERT_MSG(m_objVO.Start(), "m_objVO.Start()");
    if (bDvi)
        KIV_ASSERT_MSG(m_objHDMI.Start(), "m_objHDMI.Start()");
    InitOSDObject();
    NotifyReconnect();
    IntfSyncCheck();
}

void CDecoder::HandleOutputEvents(UInt32 i_u32Bits)
{
    if (i_u32Bits & EVENT_SI9334)
        HandleSI9334Events(1);
    if (i_u32Bits & EVENT_DVI)
        HandleDVIEvents(HI_HDMI_EVENT_HOTPLUG);
    if (i_u32Bits & EVENT_VGA)
        HandleVGAEvents(0);
}

void CDecoder::HandleSI9334Events(SInt32 /*i_s32Attached*/)
{
    const UInt8 u8Hdcp = HdcpFlag();
    const T_Forced stForced(g_szHDMIForceOutputFmt);
    VO_INTF_SYNC_E eSync = stForced.eSync;
    LOG_DEBUG("got the SI9334 vo force output format <0x%X>(<%s>), HDCP flag <0x%x>.", eSync, stForced.strName.c_str(),
              u8Hdcp);
    // Only this thread replaces the chip object, so it is read without the
    // lock (which a CEC command may hold).
    VO_INTF_SYNC_E ePreferred = m_pSI9334 != nullptr ? m_pSI9334->GetPreferredTiming() : VO_OUTPUT_BUTT;
    if (eSync == VO_OUTPUT_BUTT) {
        eSync = ePreferred;
        if (eSync == VO_OUTPUT_BUTT) {
            LOG_ERROR("HandleSI9334Events get eIntfSync err");
            eSync = VO_OUTPUT_1080P60;
        }
    }
    SI9334_SetOutputMode(m_pSI9334, u8Hdcp, eSync, SI9334ColorSpace(m_u32DecoderIdx));
    RestartOutput(VO_INTF_BT1120, eSync);
    WriteMonitorInfo(SI9334_GetEdidBuffer());
}

void CDecoder::HandleVGAEvents(SInt32 /*i_s32NoPlug*/)
{
    const T_Forced stForced(g_szVGAForceOutputFmt);
    VO_INTF_SYNC_E eSync = stForced.eSync;
    LOG_DEBUG("got the VGA vo force output format <0x%X>(<%s>).", eSync, stForced.strName.c_str());
    if (eSync == VO_OUTPUT_BUTT) {
        eSync = m_eIntfSync;
        if (eSync == VO_OUTPUT_BUTT)
            return;
    }
    RestartOutput(VO_INTF_VGA, eSync);
}

void CDecoder::HandleDVIEvents(HI_HDMI_EVENT_TYPE_E /*i_eEvent*/)
{
    VO_INTF_SYNC_E eSync = T_Forced(g_szDVIForceOutputFmt).eSync;
    if (eSync == VO_OUTPUT_BUTT) {
        eSync = m_eIntfSync;
        if (eSync == VO_OUTPUT_BUTT)
            return;
    }
    // The HDMI video format is the timing's position in the conversion
    // table; the last of several matches counts.
    SInt32 s32Format = CHDMI::VIDEO_FORMAT_COUNT - 1;
    for (SInt32 i = 0; i < CHDMI::VIDEO_FORMAT_COUNT - 1; ++i) {
        if (CHDMI::s_VoIntfConvertMatrix[i] == static_cast<SInt32>(eSync))
            s32Format = i;
    }
    m_objHDMI.m_VideoFmt = s32Format;
    m_objHDMI.m_ColorMode = 0;
    RestartOutput(VO_INTF_HDMI, eSync);
}

void CDecoder::HandleReoutputChange(UInt32 i_u32Bits)
{
    if ((i_u32Bits & EVENT_HDMI_REOUTPUT) && m_eOutputType == OUTPUT_HDMI) {
        InitOSDObject();
        CMutexGuard objGuard(&m_objSI9334Mutex);
        DeleteSI9334();
        NewSI9334();
        m_pSI9334->Start();
        // The sink needs time to follow a new mode; CEC commands wait too.
        const UInt32 u32Delay = DecimalSetting(g_szModeSwitchTime);
        if (u32Delay >= 1 && u32Delay <= MAX_MODE_SWITCH_S) {
            LOG_DEBUG("wait <%u> s for the sink to follow the mode switch.", u32Delay);
            SleepMs(u32Delay * 1000);
        }
    }
    if ((i_u32Bits & EVENT_DVI_REOUTPUT) && m_eOutputType == OUTPUT_DVI) {
        const T_Forced stForced(g_szDVIForceOutputFmt);
        VO_INTF_SYNC_E eSync = stForced.eSync;
        LOG_DEBUG("got the DVI force output format <0x%X>(<%s>).", eSync, stForced.strName.c_str());
        if (eSync == VO_OUTPUT_BUTT && m_objHDMI.IsStarted())
            m_objHDMI.HandleEvent(HI_HDMI_EVENT_HOTPLUG);
        else
            DVICallback(HI_HDMI_EVENT_HOTPLUG, VO_OUTPUT_1080P60, this);
    }
    if ((i_u32Bits & EVENT_VGA_REOUTPUT) && m_eOutputType == OUTPUT_VGA && m_pVGA != nullptr) {
        CMutexGuard objGuard(&m_pVGA->m_objMutex);
        m_pVGA->m_bAttached = FALSE;
    }
    if ((i_u32Bits & EVENT_YPBPR_REOUTPUT) && m_eOutputType == OUTPUT_YPBPR) {
        VO_INTF_SYNC_E eSync = T_Forced(g_szYPbPrForceOutputFmt).eSync;
        if (eSync >= VO_OUTPUT_720P50 && eSync <= VO_OUTPUT_1080P60)
            RestartOutput(VO_INTF_YPBPR, eSync);
    }
    if ((i_u32Bits & EVENT_CVBS_REOUTPUT) && m_eOutputType == OUTPUT_CVBS) {
        VO_INTF_SYNC_E eSync = T_Forced(g_szCVBSForceOutputFmt).eSync;
        if (eSync == VO_OUTPUT_PAL || eSync == VO_OUTPUT_NTSC)
            RestartOutput(VO_INTF_CVBS, eSync);
    }
    WriteForceOutputKeys();
}

void CDecoder::SendCECCommand(SInt32 i_s32Command)
{
    CMutexGuard objGuard(&m_objSI9334Mutex);
    if (i_s32Command == 0)
        SI9334_CecOneTouchPlay();
    else if (i_s32Command == 1)
        SI9334_CecStandby();
}

} // namespace ipdecoder
