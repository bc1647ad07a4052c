/*
 * Builds the settings table shared by the encoder models that have an input matrix.
 * BuildMatrixTable adds the matrix columns first, then the rows for signal switching, input HDCP,
 * output timing, pre-out audio and sink power. The T_MatrixModel passed in decides the columns,
 * which HDCP rows appear and which events the standby time-out carries; the other rows are the
 * same for every caller. A row ties a title path to a key, a type, an accepted range, a default
 * and its events.
 */
#include "txparam.h"

#include "kivglobals.h"
#include "paramranges.h"

namespace {

const char* const kVideo = "Video";
// Fills the middle level of a three-part title path for "Video" settings that belong to no group,
// such as "Auto signal switch".
const char* const kNoName = "_NO_NAME_";
// Serves both as the group title above the per-input rows and as the title of the single setting,
// so a change here renames both.
const char* const kHdcp = "Input HDCP support";

// The per-input HDCP settings in input order.
const T_ParamDef kHdcpInputs[] = {
    {{kVideo, kHdcp, "HDMI1"},
     "hdcp_enable_hdmi1",
     E_ATTR_BOOL,
     "select",
     kRangeEnable,
     "true",
     EVENT_ADJUST_INPUT_HDCP},
    {{kVideo, kHdcp, "HDMI2"},
     "hdcp_enable_hdmi2",
     E_ATTR_BOOL,
     "select",
     kRangeEnable,
     "true",
     EVENT_ADJUST_INPUT_HDCP},
    {{kVideo, kHdcp, "HDMI3"},
     "hdcp_enable_hdmi3",
     E_ATTR_BOOL,
     "select",
     kRangeEnable,
     "true",
     EVENT_ADJUST_INPUT_HDCP},
    {{kVideo, kHdcp, "HDMI4"},
     "hdcp_enable_hdmi4",
     E_ATTR_BOOL,
     "select",
     kRangeEnable,
     "true",
     EVENT_ADJUST_INPUT_HDCP},
    {{kVideo, kHdcp, "HDMI5"},
     "hdcp_enable_hdmi5",
     E_ATTR_BOOL,
     "select",
     kRangeEnable,
     "true",
     EVENT_ADJUST_INPUT_HDCP},
    {{kVideo, kHdcp, "HDMI6"},
     "hdcp_enable_hdmi6",
     E_ATTR_BOOL,
     "select",
     kRangeEnable,
     "true",
     EVENT_ADJUST_INPUT_HDCP},
    {{kVideo, kHdcp, "DisplayPort"},
     "hdcp_enable_dp",
     E_ATTR_BOOL,
     "select",
     kRangeEnable,
     "true",
     EVENT_ADJUST_INPUT_HDCP},
    {{kVideo, kHdcp, "HDBT"}, "hdcp_enable_hdbt", E_ATTR_BOOL, "select", kRangeEnable, "true", EVENT_ADJUST_INPUT_HDCP},
};

const char* const kSink = "Sink Power Management";

// These rows carry EVENT_RESELECT for every model. The time-out under the same title takes its
// events from the model, which is why it is added on its own in BuildMatrixTable.
const T_ParamDef kSinkControl[] = {
    {{kSink, "RS232 parameter"},
     "rs232_param",
     E_ATTR_STRING,
     "text",
     "",
     "115200-8n1",
     EVENT_RESELECT,
     nullptr,
     nullptr,
     "example: 115200-8n1"},
    {{kSink, "RS232 standby command"}, "rs232_standby_cmd", E_ATTR_STRING, "text", "", "", EVENT_RESELECT},
    {{kSink, "RS232 wakeup command"}, "rs232_poweron_cmd", E_ATTR_STRING, "text", "", "", EVENT_RESELECT},
    {{kSink, "RS232 hex string enable"},
     "rs232_hex_cmd_enable",
     E_ATTR_BOOL,
     "select",
     kRangeEnable,
     "false",
     EVENT_RESELECT},
};

} // namespace

const T_ParamDef CTXParam::s_stHdmiOutputTiming = {{"Output Timing", "Output timing"},
                                                   "hdmi_fource_output_format",
                                                   E_ATTR_STRING,
                                                   "select",
                                                   kRangeTimingAll,
                                                   "AUTO",
                                                   EVENT_REOUTPUT_HDMI,
                                                   "output-fmt"};

// The size 2 is repeated in the class declaration and in the AddParams call, so a further row
// needs all three changed. The level's limits also stand in its title as well as in its range.
const T_ParamDef CTXParam::s_astPreOut[2] = {
    {{"Audio", "Pre-out", "Mute"},
     "line_out_1_mute",
     E_ATTR_BOOL,
     "select",
     kRangeEnable,
     "false",
     EVENT_ADJUST_AUDIO,
     "Mute"},
    {{"Audio", "Pre-out", "Level adjust (-100 -- +12dB)"},
     "line_out_1_volume",
     E_ATTR_INT,
     "range",
     "[-100,12]",
     "0",
     EVENT_ADJUST_AUDIO,
     "Volume (dB)",
     "dB"},
};

void CTXParam::BuildMatrixTable(const T_MatrixModel& i_stModel)
{
    AddMatrix("Matrix", i_stModel.vecColumns);

    AddParam({{kVideo, kNoName, "Auto signal switch"},
              "plug_detect_enable",
              E_ATTR_BOOL,
              "select",
              kRangeEnable,
              "true",
              EVENT_PLUG_DETECT,
              "plug-detect"});
    if (i_stModel.bSingleHdcp)
        AddParam(
            {{kVideo, kNoName, kHdcp}, "hdcp_enable", E_ATTR_BOOL, "select", kRangeEnable, "true", EVENT_RESELECT});
    // Takes the first u32HdcpInputs rows of kHdcpInputs, so the count must not exceed its 8 rows
    // and a model can only have a leading run of them: 6 gives HDMI1 to HDMI6, 7 adds DisplayPort,
    // 8 adds HDBT. A board version equal to the minimum already gets them.
    if (i_stModel.u32HdcpInputs > 0 && g_s32BrdVer >= i_stModel.s32HdcpMinBrdVer)
        AddParams(kHdcpInputs, i_stModel.u32HdcpInputs);

    AddParam(s_stHdmiOutputTiming);
    AddParams(s_astPreOut, 2);

    // The range includes 0 because that value turns the time-out off.
    AddParam({{kSink, "Timeout (0-3600 seconds (1 hour), set at \u20180\u2019 to deactivate)"},
              "standby_timeout_s",
              E_ATTR_UINT,
              "text",
              "[0,3600]",
              "120",
              i_stModel.u32StandbyEvents});
    AddParams(kSinkControl, sizeof kSinkControl / sizeof kSinkControl[0]);
}
