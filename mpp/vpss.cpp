/*
 * Drives one video processing group of the HiSilicon MPP library and its channels. Start creates
 * the group, writes the stored settings to it, starts it and then enables the channels; Stop goes
 * the opposite way and destroys the group. SetParam, and SetChnMode without applying, only record
 * values that the next Start picks up. The crop methods talk to a live group and keep a record of
 * its rectangle under one lock shared by all objects. SetUserPic feeds a still picture from a file
 * into the group, while SetMemConfig handles the whole range of groups and belongs to no single
 * object.
 */
#include "mpp/vpss.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "baselib/logger.h"
#include "mpp/userpic.h"

#include "mpi_sys.h"
#include "mpi_vb.h"

namespace {
// Enhancement strengths of the groups that switch enhancement on.
const UInt32 IE_STRENGTH = 48;
const UInt32 SF_STRENGTH = 48;
// Goes to both kinds of chip, unlike the two strengths above, which StartGrp leaves out on the
// Hi3520D.
const UInt32 TF_STRENGTH = 24;
// The Hi3520D's groups take a de-interlacing strength instead of the
// enhancement and spatial filters.
const UInt32 HI3520D_DIE_STRENGTH = 80;
// The crop of a group and its record (m_bCropEnabled, m_stCropRect) change
// on the stream threads of every window that shares the group, each when
// its picture size changes, and on the thread that stops the group.
std::mutex s_objCropLock;
} // namespace

// Touches no hardware. The frame count starts at 1, so the first user picture gets time reference
// 2.
CVPSS::CVPSS(VPSS_GRP i_VpssGrp, VPSS_CHN i_VpssChn, MPP_PIC_SIZE_E i_PicSize, SInt32 i_s32IeOff)
    : m_VpssGrp(i_VpssGrp), m_VpssChn(i_VpssChn), m_PicSize(i_PicSize), m_bStarted(FALSE), m_bCropEnabled(FALSE),
      m_s32IeOff(i_s32IeOff), m_u32FrameCount(1)
{
    memset(&m_stChnMode, 0, sizeof(m_stChnMode));
    // With bEnable at 0, StartGrp leaves the crop configuration of a new group alone.
    memset(&m_stGrpCrop, 0, sizeof(m_stGrpCrop));
    memset(&m_stCropRect, 0, sizeof(m_stCropRect));
}

// Changes the members only. Call it while the group is stopped: Stop uses the numbers held at that
// moment, so a change between Start and Stop would make it stop another group than the one that
// was started.
void CVPSS::SetParam(VPSS_GRP i_VpssGrp, VPSS_CHN i_VpssChn, MPP_PIC_SIZE_E i_PicSize, SInt32 i_s32IeOff)
{
    m_VpssGrp = i_VpssGrp;
    m_VpssChn = i_VpssChn;
    m_PicSize = i_PicSize;
    m_s32IeOff = i_s32IeOff;
}

// Creates, configures and starts the group, in that order, because parameters can only be read and
// written on a group that exists. It enables no channel; Start does that afterwards with StartChn.
Bool CVPSS::StartGrp(VPSS_GRP i_VpssGrp)
{
    SIZE_S stSize = {0, 0};
    // The size is resolved for PAL and becomes the largest picture the group accepts.
    GetPicSize(VIDEO_ENCODING_MODE_PAL, m_PicSize, &stSize);

    VPSS_GRP_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    stAttr.u32MaxW = stSize.u32Width;
    stAttr.u32MaxH = stSize.u32Height;
    stAttr.enPixFmt = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    stAttr.bDrEn = HI_FALSE;
    stAttr.bDbEn = HI_FALSE;
    // The member is an off switch: 0 turns enhancement on, any other value turns it off and also
    // skips the strengths further down.
    stAttr.bIeEn = m_s32IeOff == 0 ? HI_TRUE : HI_FALSE;
    stAttr.bNrEn = HI_FALSE;
    stAttr.bHistEn = HI_TRUE;
    // The Hi3520D kit's groups take die mode 1.
    stAttr.enDieMode = Chip() == MPP_CHIP_HI3520D ? VPSS_DIE_MODE_NODIE : VPSS_DIE_MODE_AUTO;
    HI_S32 s32Ret = HI_MPI_VPSS_CreateGrp(i_VpssGrp, &stAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("create vpss group <%d> failed <0x%x>.", i_VpssGrp, static_cast<UInt32>(s32Ret));
        return FALSE;
    }

    VPSS_GRP_PARAM_S stParam;
    memset(&stParam, 0, sizeof(stParam));
    // The current parameters are read first and only some fields replaced, so whatever is not set
    // here keeps the value the driver reported.
    s32Ret = HI_MPI_VPSS_GetGrpParam(i_VpssGrp, &stParam);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("get vpss group <%d> parameter failed <0x%x>.", i_VpssGrp, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    if (m_s32IeOff == 0 && Chip() == MPP_CHIP_HI3520D) {
        stParam.u32DieStrength = HI3520D_DIE_STRENGTH;
        stParam.u32TfStrength = TF_STRENGTH;
    } else if (m_s32IeOff == 0) {
        stParam.u32IeStrength = IE_STRENGTH;
        stParam.u32SfStrength = SF_STRENGTH;
        stParam.u32TfStrength = TF_STRENGTH;
    }
    stParam.u32DeMotionBlurring = 0;
    s32Ret = HI_MPI_VPSS_SetGrpParam(i_VpssGrp, &stParam);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set vpss group <%d> parameter failed <0x%x>.", i_VpssGrp, static_cast<UInt32>(s32Ret));
        return FALSE;
    }

    // A channel mode or crop that cannot be set is remembered here and does not stop the start:
    // the group still runs, and the caller gets FALSE at the end.
    Bool bResult = TRUE;
    if (ChnModeSet()) {
        VPSS_CHN_MODE_S stMode;
        memset(&stMode, 0, sizeof(stMode));
        s32Ret = HI_MPI_VPSS_GetChnMode(i_VpssGrp, m_VpssChn, &stMode);
        if (s32Ret != HI_SUCCESS) {
            LOG_ERROR("get vpss grp <%d> chn <%d> mode parameter failed <0x%x>.", i_VpssGrp, m_VpssChn,
                      static_cast<UInt32>(s32Ret));
            bResult = FALSE;
        }
        stMode.enChnMode = m_stChnMode.enChnMode;
        stMode.u32Width = m_stChnMode.u32Width;
        stMode.u32Height = m_stChnMode.u32Height;
        stMode.enPixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
        s32Ret = HI_MPI_VPSS_SetChnMode(i_VpssGrp, m_VpssChn, &stMode);
        if (s32Ret != HI_SUCCESS) {
            LOG_ERROR("set vpss chn mode <%d> parameter failed <0x%x>.", i_VpssGrp, static_cast<UInt32>(s32Ret));
            bResult = FALSE;
        }
    }

    // This crop is the one stored for start-up. It is separate from m_stCropRect and
    // m_bCropEnabled, which record what EnableCrop and DisableCrop did later.
    if (m_stGrpCrop.bEnable == 1) {
        VPSS_CROP_INFO_S stCrop;
        memset(&stCrop, 0, sizeof(stCrop));
        s32Ret = HI_MPI_VPSS_GetCropCfg(i_VpssGrp, &stCrop);
        if (s32Ret != HI_SUCCESS) {
            LOG_ERROR("get vpss cropcfg <%d> parameter failed <0x%x>.", i_VpssGrp, static_cast<UInt32>(s32Ret));
            return FALSE;
        }
        stCrop.bEnable = HI_TRUE;
        stCrop.enCropCoordinate = m_stGrpCrop.enCropCoordinate;
        stCrop.stCropRect = m_stGrpCrop.stCropRect;
        s32Ret = HI_MPI_VPSS_SetCropCfg(i_VpssGrp, &stCrop);
        if (s32Ret != HI_SUCCESS) {
            LOG_ERROR("set vpss cropcfg <%d> parameter failed <0x%x>.", i_VpssGrp, static_cast<UInt32>(s32Ret));
            bResult = FALSE;
        }
    }

    s32Ret = HI_MPI_VPSS_StartGrp(i_VpssGrp);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("start vpss group <%d> failed <0x%x>.", i_VpssGrp, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_INFO("start vpss group <%d> ok.", i_VpssGrp);
    return bResult;
}

// Destroys the group even when stopping it failed, so one error does not keep the second step from
// being tried. Either failure makes the result FALSE.
Bool CVPSS::StopGrp(VPSS_GRP i_VpssGrp)
{
    Bool bResult = TRUE;
    HI_S32 s32Ret = HI_MPI_VPSS_StopGrp(i_VpssGrp);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("stop vpss group <%d> failed <0x%x>.", i_VpssGrp, static_cast<UInt32>(s32Ret));
        bResult = FALSE;
    }
    s32Ret = HI_MPI_VPSS_DestroyGrp(i_VpssGrp);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("destroy vpss group <%d> failed <0x%x>.", i_VpssGrp, static_cast<UInt32>(s32Ret));
        bResult = FALSE;
    }
    LOG_INFO("stop vpss group <%d> ok.", i_VpssGrp);
    return bResult;
}

// The attributes are all zero and are set before the channel is enabled. The group must have been
// created by StartGrp.
Bool CVPSS::StartChn(VPSS_GRP i_VpssGrp, VPSS_CHN i_VpssChn)
{
    VPSS_CHN_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    HI_S32 s32Ret = HI_MPI_VPSS_SetChnAttr(i_VpssGrp, i_VpssChn, &stAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set vpss channel <%d:%d> attributes failed <0x%x>.", i_VpssGrp, i_VpssChn,
                  static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    s32Ret = HI_MPI_VPSS_EnableChn(i_VpssGrp, i_VpssChn);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("enable vpss channel <%d:%d> failed <0x%x>.", i_VpssGrp, i_VpssChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("start vpss channel <%d:%d> ok.", i_VpssGrp, i_VpssChn);
    return TRUE;
}

Bool CVPSS::StopChn(VPSS_GRP i_VpssGrp, VPSS_CHN i_VpssChn)
{
    Bool bResult = TRUE;
    HI_S32 s32Ret = HI_MPI_VPSS_DisableChn(i_VpssGrp, i_VpssChn);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("disable vpss channel <%d:%d> failed <0x%x>.", i_VpssGrp, i_VpssChn, static_cast<UInt32>(s32Ret));
        bResult = FALSE;
    }
    LOG_DEBUG("stop vpss channel <%d:%d> ok.", i_VpssGrp, i_VpssChn);
    return bResult;
}

// Enables only m_VpssChn when a channel mode is set or i_bAll is FALSE, otherwise channels 0 to
// VPSS_CHANNEL_COUNT - 1.
Bool CVPSS::Start(Bool i_bAll)
{
    if (!StartGrp(m_VpssGrp))
        return FALSE;
    if (ChnModeSet() || !i_bAll) {
        Bool bResult = StartChn(m_VpssGrp, m_VpssChn);
        if (bResult)
            m_bStarted = TRUE;
        return bResult;
    }
    for (VPSS_CHN s32Chn = 0; s32Chn < VPSS_CHANNEL_COUNT; ++s32Chn) {
        if (!StartChn(m_VpssGrp, s32Chn))
            return FALSE;
        // Set after each channel, not after the loop: if channel 0 starts and channel 1 fails, the
        // result is FALSE but m_bStarted is TRUE, so code that checks it before calling Stop still
        // cleans up.
        m_bStarted = TRUE;
    }
    return TRUE;
}

// Disables the channels before their group goes. The choice of channels depends on the channel
// mode alone, so after Start(FALSE) without a mode every channel is disabled, not just the one
// started. Errors do not cut the sequence short.
Bool CVPSS::Stop()
{
    Bool bChannels = TRUE;
    if (ChnModeSet()) {
        bChannels = StopChn(m_VpssGrp, m_VpssChn);
    } else {
        for (VPSS_CHN s32Chn = 0; s32Chn < VPSS_CHANNEL_COUNT; ++s32Chn) {
            if (!StopChn(m_VpssGrp, s32Chn))
                bChannels = FALSE;
        }
    }
    Bool bGroup = StopGrp(m_VpssGrp);
    // The lock is taken only now, for the record; the driver calls above run without it.
    std::lock_guard<std::mutex> objGuard(s_objCropLock);
    m_bCropEnabled = FALSE;
    m_bStarted = FALSE;
    return bGroup ? bChannels : FALSE;
}

// The mode is stored in either case. With i_bApply FALSE nothing reaches the driver until StartGrp
// writes it at the next start; with TRUE the group must already exist. Failures are only logged.
void CVPSS::SetChnMode(VPSS_CHN_MODE_S i_stChnMode, Bool i_bApply)
{
    m_stChnMode = i_stChnMode;
    if (!i_bApply)
        return;
    VPSS_CHN_MODE_S stMode;
    memset(&stMode, 0, sizeof(stMode));
    HI_S32 s32Ret = HI_MPI_VPSS_GetChnMode(m_VpssGrp, m_VpssChn, &stMode);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("get vpss grp <%d> chn <%d> mode parameter failed <0x%x>.", m_VpssGrp, m_VpssChn,
                  static_cast<UInt32>(s32Ret));
        return;
    }
    // Mode and size come from the caller, but the pixel format is fixed here whatever i_stChnMode
    // holds. Other fields keep the values just read.
    stMode.enChnMode = m_stChnMode.enChnMode;
    stMode.u32Width = m_stChnMode.u32Width;
    stMode.u32Height = m_stChnMode.u32Height;
    stMode.enPixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    s32Ret = HI_MPI_VPSS_SetChnMode(m_VpssGrp, m_VpssChn, &stMode);
    if (s32Ret != HI_SUCCESS)
        LOG_ERROR("set vpss chn mode grp<%d> chn<%d> parameter failed <0x%x>.", m_VpssGrp, m_VpssChn,
                  static_cast<UInt32>(s32Ret));
}

// The rectangle is read at once for the log, so i_pstRect must not be null.
Bool CVPSS::EnableCrop(const RECT_S* i_pstRect)
{
    LOG_INFO("begin EnableCrop <%d-%d,%d,%d,%d>.", m_VpssGrp, i_pstRect->s32X, i_pstRect->s32Y, i_pstRect->u32Width,
             i_pstRect->u32Height);
    std::lock_guard<std::mutex> objGuard(s_objCropLock);
    VPSS_CROP_INFO_S stCrop;
    memset(&stCrop, 0, sizeof(stCrop));
    HI_S32 s32Ret = HI_MPI_VPSS_GetCropCfg(m_VpssGrp, &stCrop);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("get EnableCrop <%d> parameter failed <0x%x>.", m_VpssGrp, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    stCrop.bEnable = HI_TRUE;
    // The rectangle is in absolute coordinates, not in proportions of the picture size.
    stCrop.enCropCoordinate = VPSS_CROP_ABS_COOR;
    stCrop.stCropRect = *i_pstRect;
    s32Ret = HI_MPI_VPSS_SetCropCfg(m_VpssGrp, &stCrop);
    if (s32Ret != HI_SUCCESS)
        LOG_ERROR("set EnableCrop <%d> parameter failed <0x%x>.", m_VpssGrp, static_cast<UInt32>(s32Ret));
    m_stCropRect = *i_pstRect;
    m_bCropEnabled = TRUE;
    return s32Ret == HI_SUCCESS;
}

Bool CVPSS::DisableCrop()
{
    std::lock_guard<std::mutex> objGuard(s_objCropLock);
    VPSS_CROP_INFO_S stCrop;
    memset(&stCrop, 0, sizeof(stCrop));
    // The zeroed structure has bEnable at 0, which is what switches the crop off, so the current
    // configuration need not be read first as in EnableCrop.
    HI_S32 s32Ret = HI_MPI_VPSS_SetCropCfg(m_VpssGrp, &stCrop);
    if (s32Ret != HI_SUCCESS)
        LOG_ERROR("DisableCrop <%d> err.", m_VpssGrp);
    m_bCropEnabled = FALSE;
    memset(&m_stCropRect, 0, sizeof(m_stCropRect));
    return s32Ret == HI_SUCCESS;
}

Bool CVPSS::GetCropRect(RECT_S* o_pstRect)
{
    // The lock keeps a reader from getting a rectangle half written by EnableCrop. A null pointer
    // is accepted and gets nothing, and the result is TRUE either way.
    std::lock_guard<std::mutex> objGuard(s_objCropLock);
    if (o_pstRect != nullptr)
        *o_pstRect = m_stCropRect;
    return TRUE;
}

void CVPSS::SetUserPic(const char* i_pszYuvFile, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride)
{
    // The e flag opens the file close-on-exec, so a child process that runs another program does
    // not inherit it.
    FILE* pFile = fopen(i_pszYuvFile, "rbe");
    if (pFile == nullptr) {
        LOG_ERROR("open file <%s> failed <%s>.", i_pszYuvFile, strerror(errno));
        return;
    }
    VIDEO_FRAME_INFO_S stFrame;
    memset(&stFrame, 0, sizeof(stFrame));
    SInt32 s32Ret = SendUserFrame(pFile, i_u32Width, i_u32Height, i_u32Stride, &stFrame);
    fclose(pFile);
    if (s32Ret == 0)
        LOG_DEBUG("set user pic done, yuvfile:%s\n", i_pszYuvFile);
}

// Loads the picture into a block, sends it to the group and releases the block. Returns 0 on
// success, otherwise the code of the step that failed. The caller keeps ownership of the file and
// closes it.
SInt32 CVPSS::SendUserFrame(FILE* i_pFile, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride,
                            VIDEO_FRAME_INFO_S* io_pstFrame)
{
    T_UserPicBlock stBlock;
    SInt32 s32Ret = LoadUserPicBlock(i_pFile, i_u32Width, i_u32Height, i_u32Stride, io_pstFrame, TRUE, &stBlock);
    if (s32Ret != 0)
        return s32Ret;
    // Gives 2, 4, 6 and so on for successive pictures of this object. A picture that failed to
    // load uses up no number; one that failed to send does.
    io_pstFrame->stVFrame.u32TimeRef = 2 * m_u32FrameCount;
    ++m_u32FrameCount;
    HI_S32 s32Send = HI_MPI_VPSS_UserSendFrame(m_VpssGrp, io_pstFrame);
    if (s32Send != HI_SUCCESS)
        LOG_ERROR("send user frame failed grp<%d> <0x%x>", m_VpssGrp, static_cast<UInt32>(s32Send));
    // Reached whether or not the send succeeded, so that a failed send does not leak the block.
    ReleaseUserPicBlock(&stBlock);
    return s32Send == HI_SUCCESS ? 0 : s32Send;
}

// Stops at the first group that fails; the groups before it keep the zone they were given.
Bool CVPSS::SetMemConfig()
{
    for (SInt32 s32Grp = 0; s32Grp < VPSS_GROUP_COUNT; ++s32Grp) {
        MPP_CHN_S stChn = {HI_ID_VPSS, s32Grp, 0};
        HI_S32 s32Ret = HI_MPI_SYS_SetMemConf(&stChn, GetMemZoneByParity(s32Grp));
        if (s32Ret != HI_SUCCESS) {
            LOG_ERROR("set vpss <%d> memory config failed <0x%x>.", s32Grp, static_cast<UInt32>(s32Ret));
            return FALSE;
        }
    }
    return TRUE;
}
