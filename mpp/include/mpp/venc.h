// Video encoder wrapper: one encoder group with the one channel registered
// to it (group and channel numbers are equal). The owner writes the coding
// and rate-control settings, binds a processing-group channel to the group,
// starts it, and a read task then waits on GetFd and fetches frames with
// GetStream / ReleaseStream. Reconfiguring is Stop, new settings, Start.
#ifndef MPP_VENC_H
#define MPP_VENC_H

#include "baselib/ostypes.h"
#include "mpp/mpp_glofun.h"

#include "mpi_venc.h"

class CVENC
{
public:
    // Group and channel must be equal: anything else is a fatal error.
    CVENC(VENC_GRP i_VencGrp, VENC_CHN i_VencChn);

    void SetCBR(UInt32 i_u32RcMode, UInt32 i_u32BitRate);
    // Note the order: minimum QP before maximum QP.
    void SetVBR(UInt32 i_u32RcMode, UInt32 i_u32MaxBitRate, UInt32 i_u32MinQp, UInt32 i_u32MaxQp);
    void SetFixQp(UInt32 i_u32RcMode, UInt32 i_u32IQp, UInt32 i_u32PQp);
    void SetEncAttr(VIDEO_NORM_E i_eNorm, MPP_PIC_SIZE_E i_ePicSize, UInt32 i_u32Profile, UInt32 i_u32Gop,
                    UInt32 i_u32SrcFrmRate, UInt32 i_u32DstFrmRate, UInt32 i_u32StatTime);

    // Group, channel, registration, reception, each only after the previous
    // one succeeded; nothing is undone on failure (Stop tears down a partial
    // start).
    Bool Start();
    // Every tear-down step whatever the others gave; a unit that does not
    // exist counts as torn down.
    Bool Stop();

    Bool CreateGrp(VENC_GRP i_VencGrp);
    Bool CreateChn(VENC_CHN i_VencChn);
    Bool RegisterChn(VENC_GRP i_VencGrp, VENC_CHN i_VencChn);
    Bool StartRecvPic(VENC_CHN i_VencChn);
    Bool StopRecvPic(VENC_CHN i_VencChn);
    Bool UnRegisterChn(VENC_CHN i_VencChn);
    Bool DestroyChn(VENC_CHN i_VencChn);
    Bool DestroyGrp(VENC_GRP i_VencGrp);

    // The channel attributes from the members; a rate-control mode of the
    // other payload (or none) is a fatal programming error.
    void GetH264VENCChnAttr(VENC_CHN_ATTR_S* o_pstAttr);
    void GetMJPGVENCChnAttr(VENC_CHN_ATTR_S* o_pstAttr);

    // The descriptor that is readable while a coded frame waits.
    SInt32 GetFd();
    // One coded frame: the pack array is allocated here and belongs to the
    // stream until ReleaseStream, which always frees it.
    Bool GetStream(VENC_STREAM_S* io_pstStream);
    Bool ReleaseStream(VENC_STREAM_S* io_pstStream);

    // Places encoder groups and channels 0 to 5 in the memory zones by the
    // number's parity.
    static Bool SetMemConfig();

    VENC_GRP m_VencGrp;
    VENC_CHN m_VencChn;
    VIDEO_NORM_E m_Norm;
    MPP_PIC_SIZE_E m_PicSize;
    UInt32 m_Profile;
    UInt32 m_Gop;
    UInt32 m_SrcFrmRate;
    UInt32 m_DstFrmRate;
    UInt32 m_BitRate;
    UInt32 m_StatTime;
    UInt32 m_RcMode;
    UInt32 m_MaxBitRate;
    UInt32 m_MaxQp;
    UInt32 m_MinQp;
    UInt32 m_IQp;
    UInt32 m_PQp;
    Bool m_bStarted;
};

#endif
