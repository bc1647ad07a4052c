/*
 * Runs one hardware decoder channel for H.264 through the HI_MPI_VDEC calls. Start creates the
 * channel, sets its protocol limits and starts reception, and only then raises m_bStarted, which
 * SendStream and Reset test before they touch the platform. Stop lowers the flag and undoes the
 * steps in reverse order. Failed platform calls are logged and reported as FALSE. SetMemConfig
 * does not look at the object's own channel: it places a fixed range of channel numbers in the
 * memory zones.
 */
#include "mpp/vdec.h"

#include <cstring>

#include "baselib/logger.h"

#include "mpi_sys.h"

namespace {
const UInt32 STREAM_PRIORITY = 1;
const UInt32 REFERENCE_FRAMES = 1;
// Frames held for display in preview mode.
const HI_S32 PREVIEW_DISPLAY_FRAMES = 6;
// Syntax limits: slices per picture, sequence and picture parameter sets.
const HI_S32 MAX_SLICES = 100;
const HI_S32 MAX_SPS = 21;
const HI_S32 MAX_PPS = 22;
const SInt32 MEM_CONFIG_CHANNELS = 32;
} // namespace

CVDEC::CVDEC(VDEC_CHN i_VdecChn) : m_VdecChn(i_VdecChn), m_PicSize(MPP_PIC_BUTT), m_bStarted(FALSE) {}

Bool CVDEC::Start(Bool i_bPreview, Bool i_bFrameMode)
{
    if (!CreateChn(m_VdecChn, i_bPreview, i_bFrameMode))
        return FALSE;
    if (!StartRecvStream(m_VdecChn))
        return FALSE;
    m_bStarted = TRUE;
    return TRUE;
}

Bool CVDEC::Stop()
{
    // The flag falls first, so SendStream and Reset refuse work from here on, whether or not the
    // two steps below succeed.
    m_bStarted = FALSE;
    Bool bStop = StopRecvStream(m_VdecChn);
    // Runs even after a failed stop; joining the two calls directly with && would skip this one
    // and leave the channel in place.
    Bool bDestroy = DestroyChn(m_VdecChn);
    return bStop && bDestroy;
}

// No step ends the method early. Each failure clears bOk and the next call still runs, so one
// attempt can log several codes, and the result is TRUE only if all four platform calls succeeded.
Bool CVDEC::CreateChn(VDEC_CHN i_VdecChn, Bool i_bPreview, Bool i_bFrameMode)
{
    SIZE_S stSize = {0, 0};
    GetPicSize(static_cast<VIDEO_NORM_E>(0), m_PicSize, &stSize);
    VDEC_CHN_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    stAttr.enType = PT_H264;
    // Two bytes for each pixel: a 1920 x 1080 picture gives 4147200 bytes.
    stAttr.u32BufSize = stSize.u32Width * stSize.u32Height * 2;
    stAttr.u32Priority = STREAM_PRIORITY;
    stAttr.u32PicWidth = stSize.u32Width;
    stAttr.u32PicHeight = stSize.u32Height;
    stAttr.stVdecVideoAttr.u32RefFrameNum = REFERENCE_FRAMES;
    stAttr.stVdecVideoAttr.enMode = i_bFrameMode ? VIDEO_MODE_FRAME : VIDEO_MODE_STREAM;
    stAttr.stVdecVideoAttr.s32SupportBFrame = 1;

    Bool bOk = TRUE;
    HI_S32 s32Ret = HI_MPI_VDEC_CreateChn(i_VdecChn, &stAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("create vdec channel <%d> failed <0x%x>.", i_VdecChn, static_cast<UInt32>(s32Ret));
        bOk = FALSE;
    }
    s32Ret = HI_MPI_VDEC_SetChnPrevMode(i_VdecChn, i_bPreview ? VIDEO_DISPLAY_MODE_PREVIEW : VIDEO_DISPLAY_MODE_NORMAL);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("HI_MPI_VDEC_SetChnPrevMode <%d> failed <0x%x>.", i_VdecChn, static_cast<UInt32>(s32Ret));
        bOk = FALSE;
    }
    VDEC_CHN_PARAM_S stParam;
    memset(&stParam, 0, sizeof(stParam));
    // The set call below passes the whole record, so the current values are read first and only
    // s32DisplayFrameNum is changed.
    s32Ret = HI_MPI_VDEC_GetChnParam(i_VdecChn, &stParam);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("HI_MPI_VDEC_GetChnParam <%d> failed <0x%x>.", i_VdecChn, static_cast<UInt32>(s32Ret));
        bOk = FALSE;
    }
    stParam.s32DisplayFrameNum = i_bPreview ? PREVIEW_DISPLAY_FRAMES : 0;
    s32Ret = HI_MPI_VDEC_SetChnParam(i_VdecChn, &stParam);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("HI_MPI_VDEC_SetChnParam <%d> failed <0x%x>.", i_VdecChn, static_cast<UInt32>(s32Ret));
        bOk = FALSE;
    }
    if (bOk)
        LOG_INFO("create vdec channel <%d> ok.", i_VdecChn);
    return bOk;
}

// Reads the protocol record, replaces three limits and writes it back before reception starts, so
// the first stream data already falls under them. A failed step returns at once, without starting
// reception.
Bool CVDEC::StartRecvStream(VDEC_CHN i_VdecChn)
{
    VDEC_PRTCL_PARAM_S stPrtcl;
    memset(&stPrtcl, 0, sizeof(stPrtcl));
    HI_S32 s32Ret = HI_MPI_VDEC_GetPrtclParam(i_VdecChn, &stPrtcl);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("get vdec channel <%d> failed pr control parameter <0x%x>.", i_VdecChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    stPrtcl.s32MaxSliceNum = MAX_SLICES;
    stPrtcl.s32MaxSpsNum = MAX_SPS;
    stPrtcl.s32MaxPpsNum = MAX_PPS;
    s32Ret = HI_MPI_VDEC_SetPrtclParam(i_VdecChn, &stPrtcl);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set vdec channel <%d> pr control parameter failed <0x%x>.", i_VdecChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    s32Ret = HI_MPI_VDEC_StartRecvStream(i_VdecChn);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("start vdec channel <%d> receive stream failed <0x%x>.", i_VdecChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("start vdec channel <%d> receive stream ok.", i_VdecChn);
    return TRUE;
}

Bool CVDEC::StopRecvStream(VDEC_CHN i_VdecChn)
{
    HI_S32 s32Ret = HI_MPI_VDEC_StopRecvStream(i_VdecChn);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("stop vdec channel <%d> receive stream failed <0x%x>.", i_VdecChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("stop vdec channel <%d> receive stream ok.", i_VdecChn);
    return TRUE;
}

Bool CVDEC::DestroyChn(VDEC_CHN i_VdecChn)
{
    HI_S32 s32Ret = HI_MPI_VDEC_DestroyChn(i_VdecChn);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("destroy vdec channel <%d> failed <0x%x>.", i_VdecChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("destroy vdec channel <%d> ok.", i_VdecChn);
    return TRUE;
}

// FALSE means either that the channel is not started, in which case the platform is not called, or
// that the platform refused the data; only the log tells which.
Bool CVDEC::SendStream(VDEC_STREAM_S* i_pstStream)
{
    if (!m_bStarted) {
        LOG_ERROR("SendStream to channel <%d> err, dec channel not start", m_VdecChn);
        return FALSE;
    }
    HI_S32 s32Ret = HI_MPI_VDEC_SendStream(m_VdecChn, i_pstStream, HI_FALSE);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("vdec channel <%d> send stream failed <0x%x>.", m_VdecChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    return TRUE;
}

Bool CVDEC::Reset()
{
    if (!m_bStarted) {
        LOG_ERROR("Reset vdec channel <%d> err, dec channel not start", m_VdecChn);
        return FALSE;
    }
    // The order matters: the channel must stop receiving before it is reset, and takes no data
    // until it is started again. The loop ends at the first failure, so a failed stop is not
    // followed by a reset.
    HI_S32(*const apfnSteps[])
    (VDEC_CHN) = {HI_MPI_VDEC_StopRecvStream, HI_MPI_VDEC_ResetChn, HI_MPI_VDEC_StartRecvStream};
    for (HI_S32 (*pfnStep)(VDEC_CHN) : apfnSteps) {
        HI_S32 s32Ret = pfnStep(m_VdecChn);
        if (s32Ret != HI_SUCCESS) {
            LOG_ERROR("stop vdec channel <%d> stop receive stream failed <0x%x>.", m_VdecChn,
                      static_cast<UInt32>(s32Ret));
            return FALSE;
        }
    }
    return TRUE;
}

Bool CVDEC::SetMemConfig()
{
    // Covers channels 0 to 31 whether or not they are in use. The first failure ends the loop, and
    // the channels before it keep their zones.
    for (SInt32 n = 0; n < MEM_CONFIG_CHANNELS; ++n) {
        MPP_CHN_S stChn = {HI_ID_VDEC, 0, n};
        if (HI_MPI_SYS_SetMemConf(&stChn, GetMemZoneByParity(n)) != HI_SUCCESS) {
            LOG_ERROR("HI_MPI_SYS_SetMemConf ERR !\n");
            return FALSE;
        }
    }
    return TRUE;
}
