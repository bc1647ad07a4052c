/*
 * Supplies the settings shared by the IP encoder models as one constant table, which
 * BuildParamTree passes on in a single call. Each row ties a place in the tree to a parameter-file
 * key, with its value type, input kind, range, default and change events. On an import the event
 * bits gather in g_eEvents, and main sends their texts only once the parameter file has been
 * saved. CCorvixParam and CCorvelParam build this table first and then add their own rows.
 */
#include "encparam.h"

#include "kivglobals.h"
#include "paramranges.h"

namespace {

// Each of these macros expands to three path elements, not to one string, so {BIG, "CBR", "Average
// bitrate (kbps)"} is a path of five elements. They are undefined after the table because macros
// ignore the namespace around them.
#define BIG "Video", "Encoder", "H264 Big Stream"
#define SMALL "Video", "Encoder", "H264 Small Stream"
#define MJPEG "Video", "Encoder", "MJPEG Stream"

// The H.264 rows raise EVENT_RESELECT and the MJPEG rows EVENT_MJPEG_SET; the MJPEG "Output" row
// raises both, 0x2 | 0x1000 = 0x1002, which main announces as "e_reselect" and then "e_mjpeg_set".
// The big and small streams hold the same eleven settings under different keys, so a change to one
// raises the question of its twin. H.264 quantization parameters run from 0 to 51, where a lower
// value means finer quality; the MJPEG factors use a scale of their own, 1 to 99, so limits cannot
// be copied between them.
const T_ParamDef kEncTable[] = {
    {{"Video", "Encoder", "_NO_NAME_", "Transport type"}, "transport_type", E_ATTR_STRING, "select", kRangeTransport,
     "RAW", EVENT_RESELECT, "h264-trans-type"},

    {{BIG, "_NO_NAME_", "Output"}, "venc_big_stream_enable", E_ATTR_BOOL, "select", kRangeEnable, "true",
     EVENT_RESELECT, "enc-enable"},
    {{BIG, "_NO_NAME_", "Profile"}, "venc_h264_profile", E_ATTR_STRING, "select", kRangeProfile, "HP", EVENT_RESELECT,
     "h264-profile"},
    {{BIG, "_NO_NAME_", "Group of pictures"}, "venc_gop", E_ATTR_UINT, "text", "[1,65535]", "60", EVENT_RESELECT,
     "h264-gop"},
    {{BIG, "_NO_NAME_", "Frames per second"}, "venc_target_framerate", E_ATTR_UINT, "text", "[1,60]", "60",
     EVENT_RESELECT, "h264-fps"},
    {{BIG, "_NO_NAME_", "Rate control mode"}, "rc_mode", E_ATTR_STRING, "select", kRangeRcMode, "VBR", EVENT_RESELECT,
     "h264-rc-mode"},
    {{BIG, "CBR", "Average bitrate (kbps)"}, "venc_hd_cbr_bitrate_kbps", E_ATTR_UINT, "text", "[2,40960]", "10000",
     EVENT_RESELECT, "avg-bitrate", "kbps"},
    {{BIG, "VBR", "Max bitrate (kbps)"}, "vbr_max_bit_rate", E_ATTR_UINT, "text", "[2,40960]", "10000", EVENT_RESELECT,
     "max-bitrate", "kbps"},
    {{BIG, "VBR", "Max quantization parameter"}, "vbr_max_qp", E_ATTR_UINT, "text", "[0,51]", "51", EVENT_RESELECT,
     "max-qp"},
    {{BIG, "VBR", "Min quantization parameter"}, "vbr_min_qp", E_ATTR_UINT, "text", "[0,51]", "0", EVENT_RESELECT,
     "min-qp"},
    {{BIG, "Fix QP", "I frame quantization parameter"}, "fixqp_iqp", E_ATTR_UINT, "text", "[0,51]", "25",
     EVENT_RESELECT, "i-qp"},
    {{BIG, "Fix QP", "P Frame quantization parameter"}, "fixqp_pqp", E_ATTR_UINT, "text", "[0,51]", "25",
     EVENT_RESELECT, "p-qp"},

    {{SMALL, "_NO_NAME_", "Output"}, "venc_small_stream_enable", E_ATTR_BOOL, "select", kRangeEnable, "true",
     EVENT_RESELECT, "pre-enc-enable"},
    {{SMALL, "_NO_NAME_", "profile"}, "preview_venc_h264_profile", E_ATTR_STRING, "select", kRangeProfile, "HP",
     EVENT_RESELECT, "pre-h264-profile"},
    {{SMALL, "_NO_NAME_", "Group of pictures"}, "preview_venc_gop", E_ATTR_UINT, "text", "[1,65535]", "60",
     EVENT_RESELECT, "pre-h264-gop"},
    {{SMALL, "_NO_NAME_", "Frames per second"}, "preview_venc_target_framerate", E_ATTR_UINT, "text", "[1,60]", "60",
     EVENT_RESELECT, "pre-h264-fps"},
    {{SMALL, "_NO_NAME_", "Rate control mode"}, "preview_rc_mode", E_ATTR_STRING, "select", kRangeRcMode, "VBR",
     EVENT_RESELECT, "pre-h264-rc-mode"},
    {{SMALL, "CBR", "Average bitrate (kbps)"}, "venc_sd_cbr_bitrate_kbps", E_ATTR_UINT, "text", "[2,40960]", "2000",
     EVENT_RESELECT, "pre-avg-bitrate", "kbps"},
    {{SMALL, "VBR", "Max bitrate (kbps)"}, "preview_vbr_max_bit_rate", E_ATTR_UINT, "text", "[2,40960]", "2000",
     EVENT_RESELECT, "pre-max-bitrate", "kbps"},
    {{SMALL, "VBR", "Max quantization parameter"}, "preview_vbr_max_qp", E_ATTR_UINT, "text", "[0,51]", "51",
     EVENT_RESELECT, "pre-max-qp"},
    {{SMALL, "VBR", "Min quantization parameter"}, "preview_vbr_min_qp", E_ATTR_UINT, "text", "[0,51]", "0",
     EVENT_RESELECT, "pre-min-qp"},
    {{SMALL, "Fix QP", "I frame quantization parameter"}, "preview_fixqp_iqp", E_ATTR_UINT, "text", "[0,51]", "25",
     EVENT_RESELECT, "pre-i-qp"},
    {{SMALL, "Fix QP", "P frame quantization parameter"}, "preview_fixqp_pqp", E_ATTR_UINT, "text", "[0,51]", "25",
     EVENT_RESELECT, "pre-p-qp"},

    {{MJPEG, "_NO_NAME_", "Output"}, "venc_mjpeg_stream_enable", E_ATTR_BOOL, "select", kRangeEnable, "true",
     EVENT_RESELECT | EVENT_MJPEG_SET},
    {{MJPEG, "_NO_NAME_", "Rate control mode"}, "mjpeg_rc_mode", E_ATTR_STRING, "select", kRangeRcMode, "CBR",
     EVENT_MJPEG_SET},
    {{MJPEG, "_NO_NAME_", "Frames per second"}, "mjpeg_fps", E_ATTR_UINT, "text", "[1,60]", "30", EVENT_MJPEG_SET},
    {{MJPEG, "_NO_NAME_", "Picture size"}, "mjpeg_picture_size", E_ATTR_STRING, "select", kRangePictureSize, "qcif",
     EVENT_MJPEG_SET},
    {{MJPEG, "CBR", "Average bitrate (kbps)"}, "venc_mjpeg_cbr_bitrate_kbps", E_ATTR_UINT, "text", "[2,40960]", "128",
     EVENT_MJPEG_SET},
    {{MJPEG, "VBR", "Max bitrate (kbps)"}, "mjpeg_vbr_max_bit_rate", E_ATTR_UINT, "text", "[2,40960]", "128",
     EVENT_MJPEG_SET},
    {{MJPEG, "VBR", "Max quantization parameter"}, "mjpeg_vbr_max_qfactor", E_ATTR_UINT, "text", "[1,99]", "99",
     EVENT_MJPEG_SET},
    {{MJPEG, "VBR", "Min quantization parameter"}, "mjpeg_vbr_min_qfactor", E_ATTR_UINT, "text", "[1,99]", "1",
     EVENT_MJPEG_SET},
    {{MJPEG, "Fix QP", "Quantization parameter"}, "mjpeg_fixqp_qfactor", E_ATTR_UINT, "text", "[1,99]", "99",
     EVENT_MJPEG_SET},

    {{"Audio", "Pure Audio Stream", "Output"}, "pure_audio_stream_enable", E_ATTR_BOOL, "select", kRangeEnable, "true",
     EVENT_RESELECT},
};

#undef BIG
#undef SMALL
#undef MJPEG

} // namespace

void CEncParam::BuildParamTree()
{
    // The count comes from the array itself, 33 rows as it stands, so a new row needs no second
    // change.
    AddParams(kEncTable, sizeof kEncTable / sizeof kEncTable[0]);
}
