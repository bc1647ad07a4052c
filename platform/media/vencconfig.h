// What an encoder channel codes, read from its attribute record once when
// the channel is created: payload, picture size, GOP, rates and rate
// control, stream-buffer size.
#ifndef PLATFORM_MEDIA_VENCCONFIG_H
#define PLATFORM_MEDIA_VENCCONFIG_H

#include <vector>

#include "mpi_venc.h"

struct T_VencConfig {
    PAYLOAD_TYPE_E enType = PT_H264;
    VENC_RC_MODE_E enRcMode = VENC_RC_MODE_H264CBR;
    HI_U32 u32Width = 0;
    HI_U32 u32Height = 0;
    HI_U32 u32BufSize = 0;
    HI_U32 u32Profile = 0;
    HI_U32 u32Gop = 1;      // H.264 only
    HI_U32 u32SrcRate = 30; // pictures per second coming in
    HI_U32 u32DstRate = 30; // frames per second coded
    HI_U32 u32BitRate = 0;  // kbit/s: the constant rate, or the variable rate's maximum
    HI_U32 u32MinQp = 0;    // H.264 QP, or JPEG quality factor
    HI_U32 u32MaxQp = 0;
    HI_U32 u32IQp = 0;
    HI_U32 u32PQp = 0;
};

// 0, or HI_ERR_VENC_NULL_PTR / HI_ERR_VENC_ILLEGAL_PARAM for a record the
// encoder cannot code (mode of the other payload, no size, a picture larger
// than its maximum, no buffer, rates 0 or a target above the input rate).
HI_S32 VencConfigFromAttr(const VENC_CHN_ATTR_S* i_pstAttr, T_VencConfig* o_pstConfig);

// One coded unit: an H.264 NAL unit with its start code, or a JPEG picture.
struct T_CodedUnit {
    HI_U32 u32Type; // H264E_NALU_TYPE_E or JPEGE_PACK_TYPE_E
    std::vector<HI_U8> vecData;
};

#endif
