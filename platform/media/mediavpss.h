// Processing-group unit of the media stand-in: groups with their
// attributes, filter parameters, crop and channel modes, and channels, with
// the platform's rules (a group is created before anything else, destroyed
// only when stopped; only an enabled channel can be disabled).
//
// A started group takes pictures from the unit bound to {8, group, 0} and
// from user frames, crops them (the group's crop) and gives each enabled
// channel that has a destination its own copy, scaled to the channel's
// fixed size (user channel mode), else to the size its first destination
// wants (an output window), else unscaled; then pushes it from
// {8, group, channel}. User frames are also kept for inspection.
#ifndef PLATFORM_MEDIA_MEDIAVPSS_H
#define PLATFORM_MEDIA_MEDIAVPSS_H

#include <deque>
#include <string>

#include "mediabind.h"
#include "mpi_vpss.h"

class CMediaVpss : public IMediaFrameSink
{
public:
    static CMediaVpss& Instance();

    HI_S32 CreateGrp(VPSS_GRP i_s32Grp, const VPSS_GRP_ATTR_S* i_pstAttr);
    HI_S32 DestroyGrp(VPSS_GRP i_s32Grp);
    HI_S32 StartGrp(VPSS_GRP i_s32Grp);
    HI_S32 StopGrp(VPSS_GRP i_s32Grp);
    HI_S32 GetGrpParam(VPSS_GRP i_s32Grp, VPSS_GRP_PARAM_S* o_pstParam);
    HI_S32 SetGrpParam(VPSS_GRP i_s32Grp, const VPSS_GRP_PARAM_S* i_pstParam);
    HI_S32 GetChnMode(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn, VPSS_CHN_MODE_S* o_pstMode);
    HI_S32 SetChnMode(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn, const VPSS_CHN_MODE_S* i_pstMode);
    HI_S32 GetCropCfg(VPSS_GRP i_s32Grp, VPSS_CROP_INFO_S* o_pstCrop);
    HI_S32 SetCropCfg(VPSS_GRP i_s32Grp, const VPSS_CROP_INFO_S* i_pstCrop);
    HI_S32 SetChnAttr(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn, const VPSS_CHN_ATTR_S* i_pstAttr);
    HI_S32 EnableChn(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn);
    HI_S32 DisableChn(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn);
    HI_S32 UserSendFrame(VPSS_GRP i_s32Grp, const VIDEO_FRAME_INFO_S* i_pstFrame);

    void ReceiveFrame(const MPP_CHN_S& i_stDest, const CVideoPictureRef& i_pPicture) override;

    // Inspection: the user frames a group received (newest last, at most
    // USER_FRAMES_KEPT), and the pictures a group took in and processed.
    enum { USER_FRAMES_KEPT = 16 };
    std::deque<CVideoPictureRef> UserFrames(VPSS_GRP i_s32Grp);
    HI_U32 FramesIn(VPSS_GRP i_s32Grp);

    void Dump(std::string& io_strOut) const;
    void Reset();

private:
    CMediaVpss();
    struct T_Chn {
        bool bEnabled = false;
        VPSS_CHN_MODE_S stMode;
        VPSS_CHN_ATTR_S stAttr;
    };
    struct T_Grp {
        bool bCreated = false;
        bool bStarted = false;
        VPSS_GRP_ATTR_S stAttr;
        VPSS_GRP_PARAM_S stParam;
        VPSS_CROP_INFO_S stCrop;
        T_Chn astChn[VPSS_MAX_CHN_NUM];
        HI_U32 u32FramesIn = 0;
        HI_U32 u32Dropped = 0;
        std::deque<CVideoPictureRef> dqUserFrames;
    };
    // The group, or null with the code in *o_ps32Ret.
    T_Grp* Created(VPSS_GRP i_s32Grp, HI_S32* o_ps32Ret);
    T_Chn* Channel(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn, HI_S32* o_ps32Ret);
    // Runs i_fnWork on the created group / its channel, else returns why not.
    template <typename T_Fn> HI_S32 OnGroup(VPSS_GRP i_s32Grp, T_Fn i_fnWork);
    template <typename T_Fn> HI_S32 OnChannel(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn, T_Fn i_fnWork);
    void Process(VPSS_GRP i_s32Grp, const CVideoPictureRef& i_pPicture);

    T_Grp m_astGrp[VPSS_MAX_GRP_NUM];
};

#endif
