// CDecoder: the controller thread. It sets up the media devices and the
// output, serves the event word in a fixed order every 10 ms until it is
// asked to stop, and tears everything down again. All media work of the IP
// decoder happens here; other threads only set event bits.
//
// Order of one pass: restart, re-output, reconnect, video-wall change,
// on-screen display, output monitors. A restart or an output rebuild asks
// for a reconnect, which the next pass serves.
#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "mpp/mpp_bind.h"

#include "common/frameratectrl.h"

#include "decoder.h"

namespace ipdecoder {

namespace {
const UInt32 POLL_MS = 10;
const UInt32 PHYSICAL_VO_DEV = 1;
} // namespace

void CDecoder::Entry()
{
    if (!StartWork()) {
        LOG_ERROR("start decoder <%d> failed.", m_u32DecoderIdx);
    } else {
        while (!IsStopRequested()) {
            const UInt32 u32Bits = FetchEvents();
            if (u32Bits == 0) {
                SleepMs(POLL_MS);
                continue;
            }
            // Settings changed by the management side take effect with the
            // batch that announces them; a file that does not parse changes
            // none of them.
            (void)ReloadAllParams();
            ServeEvents(u32Bits);
        }
    }
    StopWork();
    LOG_DEBUG("decoder <%d> run over.", m_u32DecoderIdx);
}

// One batch in the fixed order; each step is logged so that a field log
// shows what a pass did.
void CDecoder::ServeEvents(UInt32 i_u32Bits)
{
    if (i_u32Bits & EVENT_RESTART) {
        LOG_DEBUG("decoder <%d> serves restart.", m_u32DecoderIdx);
        Restart();
    }
    if (i_u32Bits & EVENT_REOUTPUT_MASK) {
        LOG_DEBUG("decoder <%d> serves re-output <0x%x>.", m_u32DecoderIdx, i_u32Bits & EVENT_REOUTPUT_MASK);
        HandleReoutputChange(i_u32Bits);
    }
    if (i_u32Bits & EVENT_RECONNECT) {
        LOG_DEBUG("decoder <%d> serves reconnect.", m_u32DecoderIdx);
        ReconnectStreams();
    }
    if (i_u32Bits & EVENT_VW_CHANGE) {
        LOG_DEBUG("decoder <%d> serves video-wall change.", m_u32DecoderIdx);
        HandleVideoWallChange();
    }
    if (i_u32Bits & EVENT_OSD_MASK) {
        LOG_DEBUG("decoder <%d> serves osd <0x%x>.", m_u32DecoderIdx, i_u32Bits & EVENT_OSD_MASK);
        HandleOSDEvents(i_u32Bits & EVENT_OSD_MASK);
    }
    if (i_u32Bits & EVENT_OUTPUT_MASK) {
        LOG_DEBUG("decoder <%d> serves outputs <0x%x>.", m_u32DecoderIdx, i_u32Bits & EVENT_OUTPUT_MASK);
        HandleOutputEvents(i_u32Bits);
    }
}

Bool CDecoder::StartWork()
{
    // The chains are made under the pipeline lock, which the event thread's
    // listing takes.
    CMutexGuard objChains(&m_objPipelineMutex);
    CVPSS::SetMemConfig();
    CVDEC::SetMemConfig();
    CVO::SetMemConfig(VIRTUAL_VO_DEV, "ddr1");
    CVO::SetMemConfig(PHYSICAL_VO_DEV, nullptr);

    CreateWindowChains();
    CIntfSync2FrmRate::LoadFrmRateTable(INTF_SYNC_CONF_FILE);

    m_objHDMI.m_SampleRate = 48000;
    m_objHDMI.m_BitDepth = 16;
    m_objVDEC.m_PicSize = MPP_PIC_1920x1200;
    m_objAO.m_BitWidth = 1;

    Bool bStarted;
    if (LowDelay()) {
        LOG_INFO("decoder <%d> run in lowdelaymode.", m_u32DecoderIdx);
        bStarted = m_objVDEC.Start(TRUE, TRUE);
    } else {
        bStarted = m_objVDEC.Start(FALSE, FALSE);
    }
    if (!bStarted)
        return FALSE;
    if (!m_objVPSS.Start(TRUE))
        return FALSE;
    return SetupOutput();
}

Bool CDecoder::StopWork()
{
    // Nothing of the chains is freed while the event thread lists them.
    CMutexGuard objChains(&m_objPipelineMutex);
    CloseOSD();
    if (m_pVGA != nullptr)
        m_pVGA->RequestStop(); // joined at the end, after its poll has seen it
    DeletePipelines();
    // The re-encode takes its pictures from the main group stopped below:
    // it ends first, its sender's thread with it.
    StopReencode();
    StopWindowChains();
    if (m_pVirtualVO != nullptr && m_pVirtualVO[0] != nullptr)
        UnbindIfBound(HI_ID_VOU, m_pVirtualVO[0]->m_VoDev, 0, HI_ID_VPSS, m_objVPSS.m_VpssGrp, 0);
    FreeWindowChains();
    {
        CMutexGuard objGuard(&m_objSI9334Mutex);
        DeleteSI9334();
    }
    // Any of these links may be missing after a partial set-up.
    UnbindIfBound(HI_ID_VDEC, 0, m_objVDEC.m_VdecChn, HI_ID_VPSS, m_objVPSS.m_VpssGrp, 0);
    UnbindIfBound(HI_ID_VPSS, m_objVPSS.m_VpssGrp, 2, HI_ID_VOU, m_objVO.m_VoDev, m_objVO.m_VoChn);
    UnbindIfBound(HI_ID_VDEC, 0, m_objVDEC.m_VdecChn, HI_ID_VOU, m_objVO.m_VoDev, m_objVO.m_VoChn);
    // Unconditional: a start that failed half-way leaves its unit behind.
    m_objVDEC.Stop();
    m_objVPSS.Stop();
    if (m_objHDMI.IsStarted())
        m_objHDMI.Stop();
    if (m_objAO.m_bStarted)
        m_objAO.Stop();
    if (m_objVO.m_bStarted)
        m_objVO.Stop();
    CHDMI::DeInit();
    m_bPngShown = FALSE;
    CVO::StopDev(VIRTUAL_VO_DEV);
    CVO::StopDev(m_objVO.m_VoDev);
    if (m_pVGA != nullptr) {
        m_pVGA->StopAndJoin();
        delete m_pVGA;
        m_pVGA = nullptr;
    }
    return TRUE;
}

void CDecoder::Restart()
{
    StopWork();
    StartWork();
    NotifyReconnect();
}

} // namespace ipdecoder
