// Video processing group wrapper: one group of the processing unit
// (scaling, cropping, enhancement) and its output channels. The owner sets
// the channel mode (SetChnMode) and the start-up crop (m_stGrpCrop)
// before Start.
#ifndef MPP_VPSS_H
#define MPP_VPSS_H

#include <cstdio>

#include "mpp/mpp.h"

#include "mpi_vpss.h"

class CVPSS : public CMPP
{
public:
    enum { VPSS_GROUP_COUNT = 32, VPSS_CHANNEL_COUNT = 5 };

    // i_s32IeOff 0 switches image enhancement on with the preset
    // strengths; any other value leaves the platform's defaults.
    CVPSS(VPSS_GRP i_VpssGrp, VPSS_CHN i_VpssChn, MPP_PIC_SIZE_E i_PicSize, SInt32 i_s32IeOff);
    void SetParam(VPSS_GRP i_VpssGrp, VPSS_CHN i_VpssChn, MPP_PIC_SIZE_E i_PicSize, SInt32 i_s32IeOff);

    // The group, then the own channel (channel mode set, or not all) or
    // channels 0 to 4. A failed start is not undone.
    Bool Start(Bool i_bAll);
    // The own channel (channel mode set) or channels 0 to 4, every one
    // even after a failure, then the group.
    Bool Stop();
    Bool StartGrp(VPSS_GRP i_VpssGrp);
    Bool StopGrp(VPSS_GRP i_VpssGrp);
    Bool StartChn(VPSS_GRP i_VpssGrp, VPSS_CHN i_VpssChn);
    Bool StopChn(VPSS_GRP i_VpssGrp, VPSS_CHN i_VpssChn);

    // Stores the own channel's mode; with i_bApply also writes it to the
    // running group.
    void SetChnMode(VPSS_CHN_MODE_S i_stChnMode, Bool i_bApply);

    // Crop of the running group in pixels. The rectangle and the flag
    // follow the last request, also when the platform refused it. Any
    // thread: one lock orders the crop requests of all groups.
    Bool EnableCrop(const RECT_S* i_pstRect);
    Bool DisableCrop();
    Bool GetCropRect(RECT_S* o_pstRect);

    // Sends a planar YUV 4:2:0 picture file to the group as a user frame.
    void SetUserPic(const char* i_pszYuvFile, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride);
    // Loads one picture from an open file and sends it; 0 when sent.
    SInt32 SendUserFrame(FILE* i_pFile, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride,
                         VIDEO_FRAME_INFO_S* io_pstFrame);

    // Places groups 0 to 31 in the memory zones by the group's parity.
    static Bool SetMemConfig();

    VPSS_GRP m_VpssGrp;
    VPSS_CHN m_VpssChn;
    MPP_PIC_SIZE_E m_PicSize;
    VPSS_CHN_MODE_S m_stChnMode;
    VPSS_CROP_INFO_S m_stGrpCrop;
    Bool m_bStarted;
    Bool m_bCropEnabled;
    RECT_S m_stCropRect;
    SInt32 m_s32IeOff;
    UInt32 m_u32FrameCount;

private:
    bool ChnModeSet() const { return m_stChnMode.enChnMode != 0; }
};

#endif
