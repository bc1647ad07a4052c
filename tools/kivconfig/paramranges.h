// Choice lists and ranges shared by the model tables (exported as Range).
#ifndef TOOLS_KIVCONFIG_PARAMRANGES_H
#define TOOLS_KIVCONFIG_PARAMRANGES_H

// Uses the words of BOOL_TEXT_ENABLE, so an exported boolean is one of the choices.
inline constexpr const char kRangeEnable[] = "Enable|Disable";
inline constexpr const char kRangeTransport[] = "RAW|TS";
inline constexpr const char kRangeProfile[] = "HP|MP|BP";
inline constexpr const char kRangeRcMode[] = "CBR|VBR|FixQP";
inline constexpr const char kRangePictureSize[] = "cif|qcif|480P";
inline constexpr const char kRangeSource[] = "HDMI|VGA";
inline constexpr const char kRangeOutputMethod[] = "HDMI|DVI-D|VGA|YPbPr|CVBS";
// Timings are listed in the shown form; the value holds "640x480@60Hz" as "640X480_60".
inline constexpr const char kRangeTimingAll[] =
    "AUTO|1080P@60Hz|1080P@50Hz|1080P@30Hz|1080P@25Hz|1080P@24Hz|720P@60Hz|720P@50Hz|576P@50Hz|480P@60Hz|"
    "640x480@60Hz|800x600@60Hz|1024x768@60Hz|1280x720@60Hz|1280x768@60Hz|1280x800@60Hz|1280x1024@60Hz|"
    "1366x768@60Hz|1440x900@60Hz|1600x1200@60Hz|1680x1050@60Hz|1920x1080@60Hz|1920x1200@60Hz";
// The full list without 576P@50Hz, 1280x768@60Hz and 1280x800@60Hz.
inline constexpr const char kRangeTimingHdmi[] =
    "AUTO|1080P@60Hz|1080P@50Hz|1080P@30Hz|1080P@25Hz|1080P@24Hz|720P@60Hz|720P@50Hz|480P@60Hz|640x480@60Hz|"
    "800x600@60Hz|1024x768@60Hz|1280x720@60Hz|1280x1024@60Hz|1366x768@60Hz|1440x900@60Hz|1600x1200@60Hz|"
    "1680x1050@60Hz|1920x1080@60Hz|1920x1200@60Hz";
// AUTO and the entries of the full list that are written as width x height.
inline constexpr const char kRangeTimingVga[] =
    "AUTO|640x480@60Hz|800x600@60Hz|1024x768@60Hz|1280x720@60Hz|1280x768@60Hz|1280x800@60Hz|1280x1024@60Hz|"
    "1366x768@60Hz|1440x900@60Hz|1600x1200@60Hz|1680x1050@60Hz|1920x1080@60Hz|1920x1200@60Hz";
// Has no AUTO, so a row using it needs a real timing as default, such as "1080P@60Hz". The 1080I
// entries are not in the full list.
inline constexpr const char kRangeTimingYpbpr[] = "1080P@60Hz|1080P@50Hz|1080I@60Hz|1080I@50Hz";
// No AUTO here either; the default must be NTSC or PAL.
inline constexpr const char kRangeTimingCvbs[] = "NTSC|PAL";

#endif
