/*
 * Runs one hardware encoder, made of a group and a channel with the same number, that delivers
 * H.264 or MJPEG. SetEncAttr and one of SetCBR, SetVBR or SetFixQp only store settings in members;
 * Start reads them when it builds the channel attributes, so they must be set before it. Once
 * started, GetStream fetches encoded packets into an array it allocates, and ReleaseStream hands
 * them back and frees the array. Stop takes the parts down in the reverse order of Start.
 */
#include "mpp/venc.h"

#include <cstdlib>
#include <cstring>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"

#include "mpi_sys.h"

namespace {
const VIDEO_NORM_E DEFAULT_NORM = static_cast<VIDEO_NORM_E>(3);
const UInt32 DEFAULT_PROFILE = 2;
const UInt32 DEFAULT_GOP = 60;
const UInt32 DEFAULT_FRAME_RATE = 60;
const UInt32 DEFAULT_BIT_RATE = 10000;
const UInt32 DEFAULT_STAT_TIME = 1;
const UInt32 DEFAULT_MAX_BIT_RATE = 20000;
const UInt32 DEFAULT_MAX_QP = 40;
const UInt32 DEFAULT_MIN_QP = 10;
const UInt32 DEFAULT_I_QP = 20;
const UInt32 DEFAULT_P_QP = 23;
// The tear-down steps accept "does not exist": stopping an encoder that
// was never (or only partly) started succeeds.
const HI_S32 VENC_UNEXIST = static_cast<HI_S32>(0xA0078005);
const SInt32 MEM_CONFIG_UNITS = 6;

// The stream buffer: two bytes a pixel, in whole 64-byte lines.
UInt32 StreamBufSize(const SIZE_S& i_stSize)
{
    // Adding 63 before the whole-number division rounds up. A 100 x 50 picture needs 10000 bytes;
    // 10063 / 64 is 157, which gives 10048. A 1920 x 1080 picture needs 4147200 bytes, already a
    // multiple of 64, and stays as it is.
    return (i_stSize.u32Width * i_stSize.u32Height * 2 + 63) / 64 * 64;
}

// Used by the four tear-down steps only; the steps of Start accept nothing but HI_SUCCESS.
bool TearDownOk(HI_S32 i_s32Ret)
{
    return i_s32Ret == HI_SUCCESS || i_s32Ret == VENC_UNEXIST;
}
// The picture part of an H.264 or MJPEG channel's attributes, alike for
// both: full-size frame pictures of the main stream.
template <typename T_Attr> void SetPictureAttr(const SIZE_S& i_stSize, T_Attr* o_pstAttr)
{
    // The template relies on both attribute records naming these fields alike. Settings for H.264
    // alone, such as the profile, are left to GetH264VENCChnAttr. The largest size and the picture
    // size are given the same value.
    o_pstAttr->u32MaxPicWidth = i_stSize.u32Width;
    o_pstAttr->u32MaxPicHeight = i_stSize.u32Height;
    o_pstAttr->u32BufSize = StreamBufSize(i_stSize);
    o_pstAttr->bByFrame = HI_TRUE;
    o_pstAttr->bMainStream = HI_TRUE;
    o_pstAttr->u32Priority = 0;
    o_pstAttr->bVIField = HI_FALSE;
    o_pstAttr->u32PicWidth = i_stSize.u32Width;
    o_pstAttr->u32PicHeight = i_stSize.u32Height;
}
} // namespace

CVENC::CVENC(VENC_GRP i_VencGrp, VENC_CHN i_VencChn)
    : m_VencGrp(i_VencGrp), m_VencChn(i_VencChn), m_Norm(DEFAULT_NORM), m_PicSize(MPP_PIC_BUTT),
      m_Profile(DEFAULT_PROFILE), m_Gop(DEFAULT_GOP), m_SrcFrmRate(DEFAULT_FRAME_RATE),
      m_DstFrmRate(DEFAULT_FRAME_RATE), m_BitRate(DEFAULT_BIT_RATE), m_StatTime(DEFAULT_STAT_TIME),
      m_RcMode(VENC_RC_MODE_H264CBR), m_MaxBitRate(DEFAULT_MAX_BIT_RATE), m_MaxQp(DEFAULT_MAX_QP),
      m_MinQp(DEFAULT_MIN_QP), m_IQp(DEFAULT_I_QP), m_PQp(DEFAULT_P_QP), m_bStarted(FALSE)
{
    // The caller must pass equal numbers. SetMemConfig counts on the same pairing when it puts
    // group n and channel n in one zone.
    KIV_ASSERT(m_VencGrp == m_VencChn);
}

// The mode value, not the choice of setter, decides which members are read later, so i_u32RcMode
// must be one of the constant bit rate modes for m_BitRate to count. The limits and QPs of the
// other modes keep their values.
void CVENC::SetCBR(UInt32 i_u32RcMode, UInt32 i_u32BitRate)
{
    m_RcMode = i_u32RcMode;
    m_BitRate = i_u32BitRate;
}

// Takes the lower QP before the upper one, while the platform records filled from these members
// hold the upper one first.
void CVENC::SetVBR(UInt32 i_u32RcMode, UInt32 i_u32MaxBitRate, UInt32 i_u32MinQp, UInt32 i_u32MaxQp)
{
    m_RcMode = i_u32RcMode;
    m_MaxBitRate = i_u32MaxBitRate;
    m_MinQp = i_u32MinQp;
    m_MaxQp = i_u32MaxQp;
}

// An MJPEG channel uses only i_u32IQp; i_u32PQp matters for H.264.
void CVENC::SetFixQp(UInt32 i_u32RcMode, UInt32 i_u32IQp, UInt32 i_u32PQp)
{
    m_RcMode = i_u32RcMode;
    m_IQp = i_u32IQp;
    m_PQp = i_u32PQp;
}

// Touches no hardware: a running channel keeps its old attributes, and the new values count from
// the next Start.
void CVENC::SetEncAttr(VIDEO_NORM_E i_eNorm, MPP_PIC_SIZE_E i_ePicSize, UInt32 i_u32Profile, UInt32 i_u32Gop,
                       UInt32 i_u32SrcFrmRate, UInt32 i_u32DstFrmRate, UInt32 i_u32StatTime)
{
    m_Norm = i_eNorm;
    m_PicSize = i_ePicSize;
    m_Profile = i_u32Profile;
    m_Gop = i_u32Gop;
    m_SrcFrmRate = i_u32SrcFrmRate;
    m_DstFrmRate = i_u32DstFrmRate;
    m_StatTime = i_u32StatTime;
}

// The && chain fixes the order and stops at the first failure: a channel is registered only once
// it and its group exist, and receives pictures only once registered. Parts made before a failure
// stay in place; Stop can remove them, since it accepts missing ones.
Bool CVENC::Start()
{
    Bool bOk =
        CreateGrp(m_VencGrp) && CreateChn(m_VencChn) && RegisterChn(m_VencGrp, m_VencChn) && StartRecvPic(m_VencChn);
    if (bOk)
        m_bStarted = TRUE;
    return bOk;
}

// Each result goes into its own variable so that all four steps run even when an earlier one
// fails. The channel has to leave the group before either is destroyed.
Bool CVENC::Stop()
{
    Bool bRecv = StopRecvPic(m_VencChn);
    Bool bUnregister = UnRegisterChn(m_VencChn);
    Bool bChn = DestroyChn(m_VencChn);
    Bool bGrp = DestroyGrp(m_VencGrp);
    m_bStarted = FALSE;
    return bRecv && bUnregister && bChn && bGrp;
}

Bool CVENC::CreateGrp(VENC_GRP i_VencGrp)
{
    HI_S32 s32Ret = HI_MPI_VENC_CreateGroup(i_VencGrp);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("create venc group <%d> failed <0x%x>.", i_VencGrp, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("start venc group <%d> ok.", i_VencGrp);
    return TRUE;
}

Bool CVENC::CreateChn(VENC_CHN i_VencChn)
{
    VENC_CHN_ATTR_S stAttr;
    // The range test relies on the MJPEG modes standing next to each other in the enum. Every
    // other value goes to the H.264 method, whose switch asserts on modes it does not know.
    if (m_RcMode >= VENC_RC_MODE_MJPEGCBR && m_RcMode <= VENC_RC_MODE_MJPEGFIXQP)
        GetMJPGVENCChnAttr(&stAttr);
    else
        GetH264VENCChnAttr(&stAttr);
    HI_S32 s32Ret = HI_MPI_VENC_CreateChn(i_VencChn, &stAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("create venc channel <%d> failed <0x%x>.", i_VencChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("start venc channel <%d> ok.", i_VencChn);
    return TRUE;
}

Bool CVENC::RegisterChn(VENC_GRP i_VencGrp, VENC_CHN i_VencChn)
{
    HI_S32 s32Ret = HI_MPI_VENC_RegisterChn(i_VencGrp, i_VencChn);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("register venc channel <%d> to vnenc group <%d> failed <0x%x>.", i_VencChn, i_VencGrp,
                  static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("register venc channel <%d> to vnenc group <%d> ok.", i_VencChn, i_VencGrp);
    return TRUE;
}

Bool CVENC::StartRecvPic(VENC_CHN i_VencChn)
{
    HI_S32 s32Ret = HI_MPI_VENC_StartRecvPic(i_VencChn);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("start receive picture venc channel <%d> failed <0x%x>.", i_VencChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("start receive picture venc channel <%d> ok.", i_VencChn);
    return TRUE;
}

Bool CVENC::StopRecvPic(VENC_CHN i_VencChn)
{
    HI_S32 s32Ret = HI_MPI_VENC_StopRecvPic(i_VencChn);
    if (!TearDownOk(s32Ret)) {
        LOG_ERROR("stop receive picture venc channel <%d> failed <0x%x>.", i_VencChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("stop receive picture venc channel <%d> ok.", i_VencChn);
    return TRUE;
}

Bool CVENC::UnRegisterChn(VENC_CHN i_VencChn)
{
    HI_S32 s32Ret = HI_MPI_VENC_UnRegisterChn(i_VencChn);
    if (!TearDownOk(s32Ret)) {
        LOG_ERROR("unregister venc channel <%d> failed <0x%x>.", i_VencChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("unregister venc channel <%d> ok.", i_VencChn);
    return TRUE;
}

Bool CVENC::DestroyChn(VENC_CHN i_VencChn)
{
    HI_S32 s32Ret = HI_MPI_VENC_DestroyChn(i_VencChn);
    if (!TearDownOk(s32Ret)) {
        LOG_ERROR("destroy venc channel <%d> failed <0x%x>.", i_VencChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("stop venc channel <%d> ok.", i_VencChn);
    return TRUE;
}

Bool CVENC::DestroyGrp(VENC_GRP i_VencGrp)
{
    HI_S32 s32Ret = HI_MPI_VENC_DestroyGroup(i_VencGrp);
    if (!TearDownOk(s32Ret)) {
        LOG_ERROR("destroy venc group <%d> failed <0x%x>.", i_VencGrp, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("stop venc group <%d> ok.", i_VencGrp);
    return TRUE;
}

// Clears the record first, so fields not set here are 0. Only the rate control part that belongs
// to m_RcMode is filled, and enRcMode tells the platform which one to read.
void CVENC::GetH264VENCChnAttr(VENC_CHN_ATTR_S* o_pstAttr)
{
    memset(o_pstAttr, 0, sizeof(*o_pstAttr));
    SIZE_S stSize = {0, 0};
    GetPicSize(m_Norm, m_PicSize, &stSize);
    o_pstAttr->stVeAttr.enType = PT_H264;
    VENC_ATTR_H264_S& stH264 = o_pstAttr->stVeAttr.stAttrH264e;
    SetPictureAttr(stSize, &stH264);
    stH264.u32Profile = m_Profile;
    stH264.bField = HI_FALSE;

    VENC_RC_ATTR_S& stRc = o_pstAttr->stRcAttr;
    stRc.enRcMode = static_cast<VENC_RC_MODE_E>(m_RcMode);
    switch (m_RcMode) {
    case VENC_RC_MODE_H264CBR:
    case VENC_RC_MODE_H264CBRv2:
        // The values are matched to the fields by position, and being plain numbers a swapped pair
        // could still compile. The constructor's defaults give {60, 1, 60, 60, 10000, 0}.
        stRc.stAttrH264Cbr = VENC_ATTR_H264_CBR_S{m_Gop, m_StatTime, m_SrcFrmRate, m_DstFrmRate, m_BitRate, 0};
        break;
    case VENC_RC_MODE_H264VBR:
    case VENC_RC_MODE_H264VBRv2:
        // The upper QP comes before the lower one here: the defaults give {60, 1, 60, 60, 20000,
        // 40, 10}.
        stRc.stAttrH264Vbr =
            VENC_ATTR_H264_VBR_S{m_Gop, m_StatTime, m_SrcFrmRate, m_DstFrmRate, m_MaxBitRate, m_MaxQp, m_MinQp};
        LOG_DEBUG("VBR maxbitrate:%d,maxqp:%d,minqp:%d", m_MaxBitRate, m_MaxQp, m_MinQp);
        break;
    case VENC_RC_MODE_H264FIXQP:
        // With fixed QPs there is no rate to steer, so neither a bit rate nor the statistics time
        // is passed.
        stRc.stAttrH264FixQp = VENC_ATTR_H264_FIXQP_S{m_Gop, m_SrcFrmRate, m_DstFrmRate, m_IQp, m_PQp};
        LOG_DEBUG("FIXQP: iqp:%d, pqp:%d", m_IQp, m_PQp);
        break;
    default: KIV_ASSERT(false);
    }
}

// Differs from the H.264 method in having no GOP, profile or field setting: each MJPEG picture is
// coded by itself, without reference to others.
void CVENC::GetMJPGVENCChnAttr(VENC_CHN_ATTR_S* o_pstAttr)
{
    memset(o_pstAttr, 0, sizeof(*o_pstAttr));
    SIZE_S stSize = {0, 0};
    GetPicSize(m_Norm, m_PicSize, &stSize);
    o_pstAttr->stVeAttr.enType = PT_MJPEG;
    VENC_ATTR_MJPEG_S& stMjpeg = o_pstAttr->stVeAttr.stAttrMjpeg;
    SetPictureAttr(stSize, &stMjpeg);

    VENC_RC_ATTR_S& stRc = o_pstAttr->stRcAttr;
    stRc.enRcMode = static_cast<VENC_RC_MODE_E>(m_RcMode);
    switch (m_RcMode) {
    case VENC_RC_MODE_MJPEGCBR:
        stRc.stAttrMjpegeCbr = VENC_ATTR_MJPEG_CBR_S{m_StatTime, m_SrcFrmRate, m_DstFrmRate, m_BitRate, 0};
        break;
    case VENC_RC_MODE_MJPEGVBR:
        stRc.stAttrMjpegeVbr =
            VENC_ATTR_MJPEG_VBR_S{m_StatTime, m_SrcFrmRate, m_DstFrmRate, m_MaxBitRate, m_MaxQp, m_MinQp};
        LOG_DEBUG("VBR maxbitrate:%d,maxqp:%d,minqp:%d", m_MaxBitRate, m_MaxQp, m_MinQp);
        break;
    case VENC_RC_MODE_MJPEGFIXQP:
        // One QP is enough, since MJPEG has no P pictures; m_PQp is not passed on.
        stRc.stAttrMjpegeFixQp = VENC_ATTR_MJPEG_FIXQP_S{m_SrcFrmRate, m_DstFrmRate, m_IQp};
        LOG_DEBUG("FIXQP: iqp:%d, pqp:%d", m_IQp, m_PQp);
        break;
    default: KIV_ASSERT(false);
    }
}

// Gives the channel's descriptor, on which a caller can wait with select until encoded data is
// ready for GetStream.
SInt32 CVENC::GetFd()
{
    return HI_MPI_VENC_GetFd(m_VencChn);
}

// Asks how many packets are waiting, allocates one descriptor for each and has the platform fill
// them. On success the caller owns the array until it passes the same record to ReleaseStream.
// After FALSE there is nothing to release.
Bool CVENC::GetStream(VENC_STREAM_S* io_pstStream)
{
    VENC_CHN_STAT_S stStat;
    memset(&stStat, 0, sizeof(stStat));
    HI_S32 s32Ret = HI_MPI_VENC_Query(m_VencChn, &stStat);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("query venc channel <%d> failed <0x%x>.", m_VencChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    io_pstStream->pstPack = static_cast<VENC_PACK_S*>(malloc(sizeof(VENC_PACK_S) * stStat.u32CurPacks));
    if (io_pstStream->pstPack == nullptr) {
        LOG_ERROR("malloc stream packet failed!");
        return FALSE;
    }
    // Tells the platform how many entries the array has; it must match the count used for the
    // allocation.
    io_pstStream->u32PackCount = stStat.u32CurPacks;
    s32Ret = HI_MPI_VENC_GetStream(m_VencChn, io_pstStream, HI_TRUE);
    if (s32Ret != HI_SUCCESS) {
        // The caller will not release a stream it never got, so the array is freed here and the
        // pointer cleared.
        free(io_pstStream->pstPack);
        io_pstStream->pstPack = nullptr;
        LOG_ERROR("get h264 stream from venc channel <%d> failed <0x%x>.", m_VencChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    return TRUE;
}

// Returns TRUE even when the platform call fails: that failure is only logged, and the array is
// freed either way.
Bool CVENC::ReleaseStream(VENC_STREAM_S* io_pstStream)
{
    // Must come before the free, because the record handed to the platform points to the packet
    // array.
    HI_S32 s32Ret = HI_MPI_VENC_ReleaseStream(m_VencChn, io_pstStream);
    if (s32Ret != HI_SUCCESS)
        LOG_ERROR("release h264 stream to venc channel <%d> failed <0x%x>.", m_VencChn, static_cast<UInt32>(s32Ret));
    if (io_pstStream->pstPack != nullptr)
        free(io_pstStream->pstPack);
    // With the pointer cleared, a second release of the same record does not free the array twice.
    io_pstStream->pstPack = nullptr;
    return TRUE;
}

Bool CVENC::SetMemConfig()
{
    for (SInt32 n = 0; n < MEM_CONFIG_UNITS; ++n) {
        // The fields are module, device and channel. A group is named by its device field and an
        // encoder channel by its channel field, so n stands in different places.
        MPP_CHN_S stGrp = {HI_ID_GROUP, n, 0};
        MPP_CHN_S stChn = {HI_ID_VENC, 0, n};
        HI_S32 s32Ret = HI_MPI_SYS_SetMemConf(&stGrp, GetMemZoneByParity(n));
        // The channel is set only if its group was; s32Ret then holds the code of whichever call
        // came last, and one check serves both.
        if (s32Ret == HI_SUCCESS)
            s32Ret = HI_MPI_SYS_SetMemConf(&stChn, GetMemZoneByParity(n));
        if (s32Ret != HI_SUCCESS) {
            LOG_ERROR("set venc <%d> memory config failed <0x%x>.", n, static_cast<UInt32>(s32Ret));
            return FALSE;
        }
    }
    return TRUE;
}
