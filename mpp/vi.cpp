/*
 * Brings up one video input channel together with the capture device behind it, and takes both
 * down again. Start sets and enables the device first and then the channel, and Stop goes the
 * other way round. The device number is half the channel number, so two neighbouring channels
 * share a device. SetMemConfig needs no object: it works from the board layout in g_stViParam,
 * which must hold the right values before the call.
 */
#include "mpp/vi.h"

#include <cstring>

#include "baselib/logger.h"

#include "mpi_sys.h"
#include "mpi_vi.h"

T_ViParam g_stViParam = {2, 2, 2, 4};

namespace {
// Channel k × step and its partner 16 channels up share one capture port.
const SInt32 VI_PARTNER_CHN_OFFSET = 16;
const SInt32 DEFAULT_INTF_MODE = 5;
const SInt32 DEFAULT_SCAN_MODE = 2;
const SInt32 DEFAULT_CAP_SEL = 2;
const SInt32 TWO_LANE_INTF_MODE = 3; // luma and chroma on separate lanes
// The sync window of every port: the active area of a 1080-line picture.
const UInt32 SYNC_ACTIVE_WIDTH = 1920;
const UInt32 SYNC_ACTIVE_HEIGHT = 1080;
} // namespace

CVI::CVI() : CVI(-1) {}

CVI::CVI(SInt32 i_s32ViChn)
    : m_ViChn(i_s32ViChn), m_IntfMode(DEFAULT_INTF_MODE), m_ScanMode(DEFAULT_SCAN_MODE),
      m_Norm(static_cast<VIDEO_NORM_E>(3)), m_PicSize(MPP_PIC_BUTT), m_CapSel(DEFAULT_CAP_SEL)
{
}

Bool CVI::Start()
{
    // Whole-number division: channels 4 and 5 both belong to device 2. Stop must use the same rule
    // to reach the same device.
    if (!StartVIDev(m_ViChn / 2, m_IntfMode, m_ScanMode)) {
        LOG_ERROR("StartVIDev err chn:%d,imode:%d,smode:%d", m_ViChn, m_IntfMode, m_ScanMode);
        return FALSE;
    }
    if (!StartVIChn(m_ViChn)) {
        LOG_ERROR("StartVIChn err chn:%d,imode:%d,smode:%d", m_ViChn, m_IntfMode, m_ScanMode);
        return FALSE;
    }
    return TRUE;
}

Bool CVI::Stop()
{
    // The channel is disabled before the device that feeds it, and the device is disabled even if
    // the channel step fails.
    Bool bChn = StopVIChn(m_ViChn);
    Bool bDev = StopVIDev(m_ViChn / 2);
    return bChn && bDev;
}

Bool CVI::StartVIDev(SInt32 i_s32ViDev, SInt32 i_s32IntfMode, SInt32 i_s32ScanMode)
{
    VI_DEV_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    stAttr.enIntfMode = static_cast<VI_INTF_MODE_E>(i_s32IntfMode);
    stAttr.enWorkMode = VI_WORK_MODE_1Multiplex;
    // Port 0 of each group of four takes the upper byte lanes, the others the lower ones.
    bool bFirstPort = (i_s32ViDev % 4) == 0;
    // The mask picks the eight data lines that carry the first component. Devices 0 and 4 get the
    // top byte, 0xFF000000; devices 1, 2 and 3 get 0x0000FF00.
    stAttr.au32CompMask[0] = bFirstPort ? 0xFF000000 : 0x0000FF00;
    // Only the two-lane mode needs a second mask, the byte just below the first: 0x00FF0000 for
    // device 0, 0x000000FF for device 1. In other modes it stays 0 from the memset.
    if (i_s32IntfMode == TWO_LANE_INTF_MODE)
        stAttr.au32CompMask[1] = bFirstPort ? 0x00FF0000 : 0x000000FF;
    stAttr.enScanMode = static_cast<VI_SCAN_MODE_E>(i_s32ScanMode);
    // The memset left zeros, which would read as channel 0, so each entry is set to -1.
    for (SInt32& s32AdChn : stAttr.s32AdChnId)
        s32AdChn = -1;
    stAttr.enDataSeq = VI_INPUT_DATA_UVUV;
    stAttr.stSynCfg.s32Vsync = 1;
    stAttr.stSynCfg.stTimingBlank.u32HsyncAct = SYNC_ACTIVE_WIDTH;
    stAttr.stSynCfg.stTimingBlank.u32VsyncVact = SYNC_ACTIVE_HEIGHT;
    // The Hi3520D kit's port option is on; the Hi3531's record leaves it 0.
    stAttr.u32ChipPortOpt = Chip() == MPP_CHIP_HI3520D ? 1 : 0;

    // The attributes go in before the device is enabled; a failure here leaves it disabled.
    HI_S32 s32Ret = HI_MPI_VI_SetDevAttr(i_s32ViDev, &stAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set vi device <%u> attributes failed <0x%x>.", static_cast<UInt32>(i_s32ViDev),
                  static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    s32Ret = HI_MPI_VI_EnableDev(i_s32ViDev);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("enable vi device <%u> failed <0x%x>.", static_cast<UInt32>(i_s32ViDev), static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_INFO("initialize vi device <%d> and enable it ok.", i_s32ViDev);
    return TRUE;
}

Bool CVI::StartVIChn(SInt32 i_s32ViChn)
{
    SIZE_S stSize;
    // An unknown size ends the method before any platform call, so stSize is read only when it has
    // been filled.
    if (!GetPicSize(m_Norm, m_PicSize, &stSize)) {
        LOG_ERROR("detected a unknown picture size (enum)<0x%x>.", static_cast<UInt32>(m_PicSize));
        return FALSE;
    }
    VI_CHN_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    stAttr.stCapRect.s32X = 0;
    stAttr.stCapRect.s32Y = 0;
    stAttr.stCapRect.u32Width = stSize.u32Width;
    stAttr.stCapRect.u32Height = stSize.u32Height;
    // The target size equals the captured rectangle, so the picture is neither cropped nor scaled
    // here.
    stAttr.stDestSize = stSize;
    stAttr.enCapSel = static_cast<VI_CAPSEL_E>(m_CapSel);
    stAttr.enPixFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    stAttr.bMirror = HI_FALSE;
    stAttr.bFlip = HI_FALSE;
    stAttr.bChromaResample = HI_FALSE;
    // With -1 for both rates the channel drops no frames and passes them on at the input rate.
    stAttr.s32SrcFrameRate = -1;
    stAttr.s32FrameRate = -1;
    HI_S32 s32Ret = HI_MPI_VI_SetChnAttr(i_s32ViChn, &stAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set vi channel <%d> attributes failed <0x%x>.", i_s32ViChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    s32Ret = HI_MPI_VI_EnableChn(i_s32ViChn);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("enable vi channel <%d> failed <0x%x>.", i_s32ViChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("start vi channel <%d> and enable it ok.", i_s32ViChn);
    return TRUE;
}

Bool CVI::StopVIChn(SInt32 i_s32ViChn)
{
    HI_S32 s32Ret = HI_MPI_VI_DisableChn(i_s32ViChn);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("disable vi channel <%d> failed <0x%x>.", i_s32ViChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("stop vi channel <%d> ok.", i_s32ViChn);
    return TRUE;
}

Bool CVI::StopVIDev(SInt32 i_s32ViDev)
{
    HI_S32 s32Ret = HI_MPI_VI_DisableDev(i_s32ViDev);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("disable vi device <%d> failed <0x%x>.", i_s32ViDev, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_INFO("deinitialize vi device <%d> ok.", i_s32ViDev);
    return TRUE;
}

Bool CVI::SetMemConfig()
{
    // With the values set above, two pairs and a step of 4, the channels are 0 and 16, then 4 and
    // 20.
    for (SInt32 k = 0; k < g_stViParam.s32ViChnPairCnt; ++k) {
        SInt32 s32Chn = k * g_stViParam.s32ViChnInterval;
        const SInt32 as32Chn[2] = {s32Chn, s32Chn + VI_PARTNER_CHN_OFFSET};
        for (SInt32 s32ViChn : as32Chn) {
            MPP_CHN_S stChn = {HI_ID_VIU, 0, s32ViChn};
            // The parity is that of the pair number k, not of the channel. Channels 0, 16, 4 and
            // 20 are all even and would end up in one zone; by k, the first pair goes to one zone
            // and the second to the other.
            HI_S32 s32Ret = HI_MPI_SYS_SetMemConf(&stChn, GetMemZoneByParity(k));
            if (s32Ret != HI_SUCCESS) {
                LOG_ERROR("set vi <%d> memory config failed <0x%x>.", s32ViChn, static_cast<UInt32>(s32Ret));
                return FALSE;
            }
        }
    }
    return TRUE;
}
