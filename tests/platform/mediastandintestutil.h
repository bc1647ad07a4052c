// Helpers of the media stand-in's tests.
#ifndef TESTS_PLATFORM_MEDIASTANDINTESTUTIL_H
#define TESTS_PLATFORM_MEDIASTANDINTESTUTIL_H

#include <cstring>

#include <gtest/gtest.h>

#include "mpi_sys.h"
#include "mpi_vb.h"
#include "mpi_vdec.h"
#include "mpi_venc.h"
#include "mpi_vi.h"

// Buffer pools (pool 0 with i_u32BlkCnt blocks of i_u32BlkSize bytes when
// i_u32BlkCnt > 0) and the system started, as a program does before it
// creates any unit. Call under ASSERT_NO_FATAL_FAILURE.
inline void StartMediaSystem(HI_U32 i_u32MaxPools, HI_U32 i_u32BlkSize = 0, HI_U32 i_u32BlkCnt = 0)
{
    VB_CONF_S stVb;
    memset(&stVb, 0, sizeof(stVb));
    stVb.u32MaxPoolCnt = i_u32MaxPools;
    stVb.astCommPool[0].u32BlkSize = i_u32BlkSize;
    stVb.astCommPool[0].u32BlkCnt = i_u32BlkCnt;
    MPP_SYS_CONF_S stSys = {64};
    ASSERT_EQ(HI_MPI_VB_SetConf(&stVb), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_SetConf(&stSys), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_Init(), HI_SUCCESS);
}

// Capture device i_s32Dev (one BT.1120 lane) enabled and channel i_s32Chn
// set up to capture i_stRect of the port scaled to i_stDest, not yet
// enabled. Call under ASSERT_NO_FATAL_FAILURE.
inline void SetUpCapture(VI_DEV i_s32Dev, VI_CHN i_s32Chn, const RECT_S& i_stRect, const SIZE_S& i_stDest)
{
    VI_DEV_ATTR_S stDev;
    memset(&stDev, 0, sizeof(stDev));
    stDev.enIntfMode = VI_MODE_BT1120_HIGHSPEED;
    stDev.au32CompMask[0] = 0x0000FF00;
    ASSERT_EQ(HI_MPI_VI_SetDevAttr(i_s32Dev, &stDev), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VI_EnableDev(i_s32Dev), HI_SUCCESS);
    VI_CHN_ATTR_S stChn;
    memset(&stChn, 0, sizeof(stChn));
    stChn.stCapRect = i_stRect;
    stChn.stDestSize = i_stDest;
    stChn.enPixFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    ASSERT_EQ(HI_MPI_VI_SetChnAttr(i_s32Chn, &stChn), HI_SUCCESS);
}

// An H.264 encoder channel of 1920 x 1080 at 60 frames per second with
// variable bit rate (at most 20000 kbps, QP 0-40, GOP 60, profile 2).
inline VENC_CHN_ATTR_S VbrAttr()
{
    VENC_CHN_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    stAttr.stVeAttr.enType = PT_H264;
    VENC_ATTR_H264_S& stH264 = stAttr.stVeAttr.stAttrH264e;
    stH264.u32MaxPicWidth = stH264.u32PicWidth = 1920;
    stH264.u32MaxPicHeight = stH264.u32PicHeight = 1080;
    stH264.u32BufSize = 1920 * 1080 * 2;
    stH264.u32Profile = 2;
    stAttr.stRcAttr.enRcMode = VENC_RC_MODE_H264VBRv2;
    VENC_ATTR_H264_VBR_S& stVbr = stAttr.stRcAttr.stAttrH264Vbr;
    stVbr.u32Gop = 60;
    stVbr.u32StatTime = 1;
    stVbr.u32ViFrmRate = 60;
    stVbr.fr32TargetFrmRate = 60;
    stVbr.u32MaxBitRate = 20000;
    stVbr.u32MinQp = 0;
    stVbr.u32MaxQp = 40;
    return stAttr;
}

// An H.264 decoder channel for pictures up to i_u32Width x i_u32Height in
// frame mode, with a buffer of 100000 bytes.
inline VDEC_CHN_ATTR_S DecoderAttr(HI_U32 i_u32Width, HI_U32 i_u32Height)
{
    VDEC_CHN_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    stAttr.enType = PT_H264;
    stAttr.u32BufSize = 100000;
    stAttr.u32PicWidth = i_u32Width;
    stAttr.u32PicHeight = i_u32Height;
    stAttr.stVdecVideoAttr.enMode = VIDEO_MODE_FRAME;
    return stAttr;
}

#endif
