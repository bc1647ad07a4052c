/*
 * Connects the media units so that pictures pass from input or decoder through processing to
 * display or encoder, and cuts those links again. Each function turns the numbers stored in the
 * wrapper objects into a source and a destination address and hands the pair to the system layer.
 * A refusal is fatal except in the direct input-to-encoder link and in the undoing of encoder
 * links, which only log it. No link is remembered here, so an unbind has to name its ends itself.
 */
#include "mpp/mpp_bind.h"

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "mpp/vdec.h"
#include "mpp/venc.h"
#include "mpp/vi.h"
#include "mpp/vo.h"
#include "mpp/vpss.h"

#include "mpi_sys.h"

namespace {
// What the two numbers mean depends on the module: a processing group goes in as the device with
// its channel beside it, while an input or decoder has device 0 and its own number as the channel.
MPP_CHN_S Unit(MOD_ID_E i_eMod, HI_S32 i_s32Dev, HI_S32 i_s32Chn)
{
    MPP_CHN_S stChn = {i_eMod, i_s32Dev, i_s32Chn};
    return stChn;
}

// The asserting kinds: a refusal stops the process with the expression.
void MustBind(MPP_CHN_S stSrcChn, MPP_CHN_S stDestChn)
{
    // Taking the ends by value gives the platform call something to point at, although callers
    // pass temporaries from Unit.
    KIV_ASSERT(0 == HI_MPI_SYS_Bind(&stSrcChn, &stDestChn));
}

void MustUnBind(MPP_CHN_S stSrcChn, MPP_CHN_S stDestChn)
{
    KIV_ASSERT(0 == HI_MPI_SYS_UnBind(&stSrcChn, &stDestChn));
}

void BindOneVenc(CVPSS* i_pVpss, CVENC* i_pVenc, VPSS_CHN i_VpssChn)
{
    // A null encoder is skipped, so the two-encoder BindVPSS2VENC also serves with one: with
    // i_pFirst null only channel 1 is bound.
    if (i_pVenc == nullptr)
        return;
    MustBind(Unit(HI_ID_VPSS, i_pVpss->m_VpssGrp, i_VpssChn),
             Unit(HI_ID_GROUP, i_pVenc->m_VencGrp, i_pVenc->m_VencChn));
    LOG_DEBUG("bind vpss <%d:%d> to venc <%d:%d> ok.", i_pVpss->m_VpssGrp, i_VpssChn, i_pVenc->m_VencGrp,
              i_pVenc->m_VencChn);
}

void UnBindVpssVo(CVPSS* i_pVpss, CVO* i_pVo, VPSS_CHN i_VpssChn)
{
    MustUnBind(Unit(HI_ID_VPSS, i_pVpss->m_VpssGrp, i_VpssChn), Unit(HI_ID_VOU, i_pVo->m_VoDev, i_pVo->m_VoChn));
    LOG_DEBUG("unbind vpss <%d:%d> to vo <%d:%d> ok.", i_pVpss->m_VpssGrp, i_VpssChn, i_pVo->m_VoDev, i_pVo->m_VoChn);
}
} // namespace

void BindVI2VPSS(CVI* i_pVi, CVPSS* i_pVpss)
{
    // As a destination, a processing group is addressed at channel 0 whatever its m_VpssChn is;
    // that number selects an output.
    MustBind(Unit(HI_ID_VIU, 0, i_pVi->m_ViChn), Unit(HI_ID_VPSS, i_pVpss->m_VpssGrp, 0));
    LOG_DEBUG("bind vi channel <%d> to vpss group <%d> ok.", i_pVi->m_ViChn, i_pVpss->m_VpssGrp);
}

void BindVDEC2VPSS(CVDEC* i_pVdec, CVPSS* i_pVpss)
{
    MustBind(Unit(HI_ID_VDEC, 0, i_pVdec->m_VdecChn), Unit(HI_ID_VPSS, i_pVpss->m_VpssGrp, 0));
    LOG_DEBUG("bind vdec channel <%d> to vpss group <%d> ok.", i_pVdec->m_VdecChn, i_pVpss->m_VpssGrp);
}

void BindVDEC2VO(CVDEC* i_pVdec, CVO* i_pVo)
{
    MustBind(Unit(HI_ID_VDEC, 0, i_pVdec->m_VdecChn), Unit(HI_ID_VOU, i_pVo->m_VoDev, i_pVo->m_VoChn));
    LOG_DEBUG("bind vdec channel <%d> to vo device <%d> channel <%d> ok.", i_pVdec->m_VdecChn, i_pVo->m_VoDev,
              i_pVo->m_VoChn);
}

void BindVPSS2VO(CVPSS* i_pVpss, CVO* i_pVo, VPSS_CHN i_VpssChn)
{
    // A negative channel stands for the group's own one: with m_VpssChn 2, -1 binds channel 2 and
    // 0 binds channel 0. UnBindVPSSFromVO resolves it the same way, so both calls take the same
    // argument.
    VPSS_CHN s32Chn = i_VpssChn < 0 ? i_pVpss->m_VpssChn : i_VpssChn;
    MustBind(Unit(HI_ID_VPSS, i_pVpss->m_VpssGrp, s32Chn), Unit(HI_ID_VOU, i_pVo->m_VoDev, i_pVo->m_VoChn));
    LOG_DEBUG("bind vpss <%d:%d> to vo <%d:%d> ok.", i_pVpss->m_VpssGrp, s32Chn, i_pVo->m_VoDev, i_pVo->m_VoChn);
}

void BindVO2VPSS(CVO* i_pVo, CVPSS* i_pVpss)
{
    // The source is the display device with channel 0; m_VoChn plays no part here or in
    // UnBindVOFromVPSS.
    MustBind(Unit(HI_ID_VOU, i_pVo->m_VoDev, 0), Unit(HI_ID_VPSS, i_pVpss->m_VpssGrp, 0));
    LOG_INFO("bind vo dev <%d> to vpss group <%d> ok.", i_pVo->m_VoDev, i_pVpss->m_VpssGrp);
}

void BindVPSS2VENC(CVPSS* i_pVpss, CVENC* i_pVenc, VPSS_CHN i_VpssChn)
{
    BindOneVenc(i_pVpss, i_pVenc, i_VpssChn);
}

void BindVPSS2VENC(CVPSS* i_pVpss, CVENC* i_pFirst, CVENC* i_pSecond)
{
    BindOneVenc(i_pVpss, i_pFirst, 0);
    BindOneVenc(i_pVpss, i_pSecond, 1);
}

void BindVI2VENC(CVI* i_pVi, CVENC* i_pVenc)
{
    MPP_CHN_S stSrcChn = Unit(HI_ID_VIU, 0, i_pVi->m_ViChn);
    MPP_CHN_S stDestChn = Unit(HI_ID_VENC, i_pVenc->m_VencGrp, 0);
    // The result is only logged, so the caller cannot learn of a refusal.
    HI_S32 s32Ret = HI_MPI_SYS_Bind(&stSrcChn, &stDestChn);
    LOG_DEBUG("bind vi channel <%d> to venc group <%d> result <0x%x>.", i_pVi->m_ViChn, i_pVenc->m_VencGrp,
              static_cast<HI_U32>(s32Ret));
}

void UnBindVIFromVPSS(CVI* i_pVi, CVPSS* i_pVpss)
{
    MustUnBind(Unit(HI_ID_VIU, 0, i_pVi->m_ViChn), Unit(HI_ID_VPSS, i_pVpss->m_VpssGrp, 0));
    LOG_DEBUG("unbind vi channel <%d> from vpss group <%d> ok.", i_pVi->m_ViChn, i_pVpss->m_VpssGrp);
}

void UnBindVDECFromVpss(CVDEC* i_pVdec, CVPSS* i_pVpss)
{
    MustUnBind(Unit(HI_ID_VDEC, 0, i_pVdec->m_VdecChn), Unit(HI_ID_VPSS, i_pVpss->m_VpssGrp, 0));
    LOG_DEBUG("unbind vdec channel <%d> to vpss group <%d> ok.", i_pVdec->m_VdecChn, i_pVpss->m_VpssGrp);
}

void UnBindVDECFromVO(CVDEC* i_pVdec, CVO* i_pVo)
{
    MustUnBind(Unit(HI_ID_VDEC, 0, i_pVdec->m_VdecChn), Unit(HI_ID_VOU, i_pVo->m_VoDev, i_pVo->m_VoChn));
    LOG_DEBUG("unbind vdec channel <%d> to from device <%d> channel <%d> ok.", i_pVdec->m_VdecChn, i_pVo->m_VoDev,
              i_pVo->m_VoChn);
}

void UnBindVPSSFromVO(CVPSS* i_pVpss, CVO* i_pVo, VPSS_CHN i_VpssChn)
{
    UnBindVpssVo(i_pVpss, i_pVo, i_VpssChn < 0 ? i_pVpss->m_VpssChn : i_VpssChn);
}

void UnBindVoFromVpss(CVPSS* i_pVpss, CVO* i_pVo, VPSS_CHN i_VpssChn)
{
    // The channel is passed on as given, so a caller that bound with a negative channel must give
    // the resolved number here.
    UnBindVpssVo(i_pVpss, i_pVo, i_VpssChn);
}

void UnBindVoFromVpss1(CVPSS* i_pVpss, CVO* i_pVo, VPSS_CHN i_VpssChn)
{
    UnBindVpssVo(i_pVpss, i_pVo, i_VpssChn);
}

void UnBindVOFromVPSS(CVO* i_pVo, CVPSS* i_pVpss)
{
    MustUnBind(Unit(HI_ID_VOU, i_pVo->m_VoDev, 0), Unit(HI_ID_VPSS, i_pVpss->m_VpssGrp, 0));
    LOG_INFO("unbind vo dev <%d> to vpss group <%d> ok.", i_pVo->m_VoDev, i_pVpss->m_VpssGrp);
}

void UnBindVENCFromVpss(CVPSS* i_pVpss, CVENC* i_pVenc)
{
    // The 0 selects the group's own channel in the overload below.
    UnBindVENCFromVpss(i_pVpss, i_pVenc, 0);
}

void UnBindVENCFromVpss(CVPSS* i_pVpss, CVENC* i_pVenc, VPSS_CHN i_VpssChn)
{
    // Here 0, not a negative number, stands for the group's own channel: with m_VpssChn 2, 0
    // unbinds channel 2 and 1 unbinds channel 1.
    MPP_CHN_S stSrcChn = Unit(HI_ID_VPSS, i_pVpss->m_VpssGrp, i_VpssChn == 0 ? i_pVpss->m_VpssChn : i_VpssChn);
    MPP_CHN_S stDestChn = Unit(HI_ID_GROUP, i_pVenc->m_VencGrp, 0);
    HI_S32 s32Ret = HI_MPI_SYS_UnBind(&stSrcChn, &stDestChn);
    if (s32Ret != HI_SUCCESS)
        LOG_ERROR("UnBindVENCFromVpss failed with %#x!\n", static_cast<HI_U32>(s32Ret));
}

void UnBindVIFromVENC(CVI* i_pVi, CVENC* i_pVenc)
{
    MPP_CHN_S stSrcChn = Unit(HI_ID_VIU, 0, i_pVi->m_ViChn);
    MPP_CHN_S stDestChn = Unit(HI_ID_VENC, i_pVenc->m_VencGrp, 0);
    // A refusal leaves only a debug message, and the caller goes on.
    HI_S32 s32Ret = HI_MPI_SYS_UnBind(&stSrcChn, &stDestChn);
    if (s32Ret != HI_SUCCESS)
        LOG_DEBUG("unbind vi channel <%d> from venc group <%d> failed <0x%x>.", i_pVi->m_ViChn, i_pVenc->m_VencGrp,
                  static_cast<HI_U32>(s32Ret));
    else
        LOG_DEBUG("unbind vi channel <%d> from venc group <%d> ok.", i_pVi->m_ViChn, i_pVenc->m_VencGrp);
}
