/*
 * Describes one model's settings as a table that BuildParamTree hands to AddParams. Row order
 * matters: a title gets its sibling index when it first appears, and export files identify
 * settings by IDs made of those indices. A new row therefore belongs after the existing rows of
 * its group, and a new group after the existing groups.
 */
#include "oskerinparam.h"

#include "kivglobals.h"
#include "paramranges.h"

namespace {

// The first row gets ID "P000"; the DVI timing is the second setting in the third group of
// "Output" and gets "P021".
const T_ParamDef kOskerinTable[] = {
    {{"Output", "DIP", "Hardware DIP enable"}, "hw_dip_enable", E_ATTR_BOOL, "select", kRangeEnable, "true", 0},
    {{"Output", "Output Method", "Output method"},
     "output_dip_value",
     E_ATTR_STRING,
     "select",
     kRangeOutputMethod,
     "HDMI",
     0},
    {{"Output", "Output Timing", "HDMI output timing"},
     "hdmi_fource_output_format",
     E_ATTR_STRING,
     "select",
     kRangeTimingHdmi,
     "AUTO",
     EVENT_REOUTPUT_HDMI},
    {{"Output", "Output Timing", "DVI output timing"},
     "dvi_fource_output_format",
     E_ATTR_STRING,
     "select",
     kRangeTimingAll,
     "AUTO",
     EVENT_REOUTPUT_DVI},
    {{"Output", "Output Timing", "VGA output timing"},
     "vga_fource_output_format",
     E_ATTR_STRING,
     "select",
     kRangeTimingVga,
     "AUTO",
     EVENT_REOUTPUT_VGA},
    {{"Output", "Output Timing", "YPbPr output timing"},
     "ypbpr_fource_output_format",
     E_ATTR_STRING,
     "select",
     kRangeTimingYpbpr,
     "1080P@60Hz",
     EVENT_REOUTPUT_YPBPR},
    {{"Output", "Output Timing", "CVBS output timing"},
     "cvbs_fource_output_format",
     E_ATTR_STRING,
     "select",
     kRangeTimingCvbs,
     "NTSC",
     EVENT_REOUTPUT_CVBS},
    {{"Audio", "Line out", "Mute"},
     "line_out_1_mute",
     E_ATTR_BOOL,
     "select",
     kRangeEnable,
     "false",
     EVENT_ADJUST_AUDIO,
     "Mute"},
};

} // namespace

void COskerinParam::BuildParamTree()
{
    AddParams(kOskerinTable, sizeof kOskerinTable / sizeof kOskerinTable[0]);
}
