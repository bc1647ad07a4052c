/*
 * Pictures go into libx264 and come out as separate coded units. Open translates the channel's
 * configuration into encoder parameters and has to succeed before Encode can do anything. Encode
 * then lends the picture's planes to the encoder without copying them and copies the resulting
 * units out. The encoder handle, the picture size it was opened for and a running frame number are
 * kept between calls.
 */
#include "x264coder.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <x264.h>
}

namespace {
const char* const PROFILE_NAMES[] = {"baseline", "main", "high"};
}

CX264Coder::~CX264Coder()
{
    if (m_pEncoder != nullptr)
        x264_encoder_close(m_pEncoder);
}

bool CX264Coder::Open(const T_VencConfig& i_stConfig)
{
    x264_param_t stParam;
    // The zerolatency tuning turns lookahead off, so a picture's units come back from the same
    // call that took the picture in.
    if (x264_param_default_preset(&stParam, "ultrafast", "zerolatency") < 0)
        return false;
    stParam.i_threads = 1;
    stParam.i_log_level = X264_LOG_NONE;
    stParam.i_width = static_cast<int>(i_stConfig.u32Width);
    stParam.i_height = static_cast<int>(i_stConfig.u32Height);
    stParam.i_csp = X264_CSP_NV21;
    stParam.i_fps_num = i_stConfig.u32DstRate;
    stParam.i_fps_den = 1;
    stParam.i_keyint_max = static_cast<int>(i_stConfig.u32Gop);
    stParam.i_keyint_min = static_cast<int>(i_stConfig.u32Gop);
    stParam.i_scenecut_threshold = 0;
    stParam.b_open_gop = 0;
    stParam.i_bframe = 0;
    stParam.b_repeat_headers = 1;
    stParam.b_annexb = 1;
    stParam.b_aud = 0;
    switch (i_stConfig.enRcMode) {
    case VENC_RC_MODE_H264FIXQP:
        stParam.rc.i_rc_method = X264_RC_CQP;
        stParam.rc.i_qp_constant = static_cast<int>(i_stConfig.u32PQp);
        break;
    case VENC_RC_MODE_H264VBR:
    case VENC_RC_MODE_H264VBRv2:
        stParam.rc.i_rc_method = X264_RC_ABR;
        stParam.rc.i_bitrate = static_cast<int>(i_stConfig.u32BitRate);
        stParam.rc.i_vbv_max_bitrate = static_cast<int>(i_stConfig.u32BitRate);
        // Rates are in kbit/s and the buffer in kbit, so equal numbers give a buffer of one
        // second: 2048 kbit at 2048 kbit/s.
        stParam.rc.i_vbv_buffer_size = static_cast<int>(i_stConfig.u32BitRate);
        // Limits that are reversed or above 51, the top of the 8-bit H.264 scale, are ignored and
        // x264 keeps its own.
        if (i_stConfig.u32MinQp <= i_stConfig.u32MaxQp && i_stConfig.u32MaxQp <= 51) {
            stParam.rc.i_qp_min = static_cast<int>(i_stConfig.u32MinQp);
            stParam.rc.i_qp_max = static_cast<int>(i_stConfig.u32MaxQp);
        }
        break;
    default: // constant bit rate
        stParam.rc.i_rc_method = X264_RC_ABR;
        stParam.rc.i_bitrate = static_cast<int>(i_stConfig.u32BitRate);
        stParam.rc.i_vbv_max_bitrate = static_cast<int>(i_stConfig.u32BitRate);
        stParam.rc.i_vbv_buffer_size = static_cast<int>(i_stConfig.u32BitRate);
        break;
    }
    if (stParam.rc.i_rc_method == X264_RC_ABR && stParam.rc.i_bitrate <= 0)
        return false;
    // The profile is applied last because it restricts the parameters set so far. Profile numbers
    // above 2 are taken as high.
    if (x264_param_apply_profile(&stParam, PROFILE_NAMES[i_stConfig.u32Profile > 2 ? 2 : i_stConfig.u32Profile]) < 0)
        return false;
    m_pEncoder = x264_encoder_open(&stParam);
    m_u32Width = i_stConfig.u32Width;
    m_u32Height = i_stConfig.u32Height;
    return m_pEncoder != nullptr;
}

bool CX264Coder::Encode(const CVideoPicture& i_objPicture, bool i_bIdr, std::vector<T_CodedUnit>* o_pvecUnits)
{
    o_pvecUnits->clear();
    // The encoder reads as many rows and columns as it was opened for, so a smaller picture would
    // be read past its end.
    if (m_pEncoder == nullptr || i_objPicture.Width() != m_u32Width || i_objPicture.Height() != m_u32Height)
        return false;
    x264_picture_t stIn;
    x264_picture_init(&stIn);
    stIn.img.i_csp = X264_CSP_NV21;
    stIn.img.i_plane = 2;
    stIn.img.i_stride[0] = static_cast<int>(i_objPicture.Stride());
    stIn.img.i_stride[1] = static_cast<int>(i_objPicture.Stride());
    // x264 only reads the planes.
    stIn.img.plane[0] = const_cast<uint8_t*>(i_objPicture.Luma());
    stIn.img.plane[1] = const_cast<uint8_t*>(i_objPicture.Chroma());
    // Time is counted in frames here; the picture's own time stamp does not enter the encoder.
    stIn.i_pts = m_s64Frame++;
    stIn.i_type = i_bIdr ? X264_TYPE_IDR : X264_TYPE_AUTO;
    x264_picture_t stOut;
    x264_nal_t* pNals = nullptr;
    int s32Nals = 0;
    if (x264_encoder_encode(m_pEncoder, &pNals, &s32Nals, &stIn, &stOut) < 0)
        return false;
    for (int i = 0; i < s32Nals; ++i) {
        // x264 announces itself in a user-data SEI on its first frame; the
        // stream carries no such thing.
        if (pNals[i].i_type == NAL_SEI)
            continue;
        T_CodedUnit stUnit;
        stUnit.u32Type = static_cast<HI_U32>(pNals[i].i_type);
        // The payload belongs to the encoder and lasts only until its next call, so it is copied,
        // start code included.
        stUnit.vecData.assign(pNals[i].p_payload, pNals[i].p_payload + pNals[i].i_payload);
        o_pvecUnits->push_back(std::move(stUnit));
    }
    return true;
}
