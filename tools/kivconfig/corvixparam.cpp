/*
 * Extends the common encoder table with the rows this model needs, in a fixed order after the
 * CEncParam rows. CreateModel picks this class for "Corvix" hosts and also for "Merodan" hosts.
 */
#include "corvixparam.h"

#include "kivglobals.h"
#include "paramranges.h"

namespace {

// The stream paths are spelled out because encparam.cpp undefines its path macros after its table.
// They must match that spelling exactly to name the same stream groups.
const T_ParamDef kDestAndHdcp[] = {
    {{"Video", "Encoder", "H264 Big Stream", "_NO_NAME_", "Dest IP address"},
     "hd_stream_ip",
     E_ATTR_STRING,
     "text",
     "",
     "",
     EVENT_RESELECT},
    {{"Video", "Encoder", "H264 Big Stream", "_NO_NAME_", "Dest port"},
     "hd_stream_port",
     E_ATTR_UINT,
     "text",
     "[1, 65535]",
     "",
     EVENT_RESELECT},
    {{"Video", "Encoder", "H264 Small Stream", "_NO_NAME_", "Dest IP address"},
     "pre_stream_ip",
     E_ATTR_STRING,
     "text",
     "",
     "",
     EVENT_RESELECT},
    {{"Video", "Encoder", "H264 Small Stream", "_NO_NAME_", "Dest port"},
     "pre_stream_port",
     E_ATTR_UINT,
     "text",
     "[1, 65535]",
     "",
     EVENT_RESELECT},
    {{"Video", "_NO_NAME_", "Input HDCP support"},
     "hdcp_enable",
     E_ATTR_BOOL,
     "select",
     kRangeEnable,
     "true",
     EVENT_RESELECT},
};

const T_ParamDef kSourceSelect = {
    {"Source", "Source select"}, "source_select", E_ATTR_STRING, "select", kRangeSource, "HDMI", EVENT_RESELECT};

} // namespace

void CCorvixParam::BuildParamTree()
{
    CEncParam::BuildParamTree();
    AddParams(kDestAndHdcp, sizeof kDestAndHdcp / sizeof kDestAndHdcp[0]);
    // The 2 is a literal, unlike the computed count above, so a row added to s_astPreOut is not
    // picked up by itself.
    AddParams(s_astPreOut, 2);
    AddParam(kSourceSelect);
    AddParam(s_stHdmiOutputTiming);
}
