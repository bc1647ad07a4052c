/*
 * Builds the XML device-information replies, mostly from constant row tables that pair an XML
 * label with the place its value comes from. For a model with one fixed table, HandleMsg just
 * passes the table to HandleXmlTable. Tornix and Gristam load the status file themselves, because
 * its content decides which labels the reply has: one picks between two tables by the source type,
 * the other makes a label per stream. The request's bytes are not used by any of these handlers.
 */
#include "xmldeviceinforeqs.h"

#include <cstdio>

#include "baselib/xmlinfofile.h"

#include "infosources.h"

namespace {
// Text for the last column of rows that give a word there and not an empty string. INFO_FIXED rows
// have no key and carry only this text.
const char* U = "unknown";

// Used when "src_type" is "local". A row holds the XML label, the kind of source, the status-file
// key and a text. Label and key are independent: "ENCBig" is looked up as "venc_big". Monitor rows
// have a null key, since the kind alone tells which monitor is meant.
const T_InfoRow s_astTornixLocalRows[] = {
    {"SrcType", INFO_STATUS, "src_type", ""},
    {"VISelect", INFO_STATUS, "vi_select", U},
    {"VI", INFO_STATUS, "vi", U},
    {"VITiming", INFO_STATUS, "vi_timing", U},
    {"AIInfo", INFO_STATUS, "ai_info", U},
    {"ENCBig", INFO_STATUS, "venc_big", U},
    {"ENCSmall", INFO_STATUS, "venc_small", U},
    {"HDMIEDID", INFO_MONITOR, nullptr, ""},
    {"VGAEDID", INFO_MONITOR_VGA, nullptr, ""},
    {"ForceOutput", INFO_STATUS, "force_output", U},
};

// Used for every "src_type" other than "local". It leaves out the input and encoder rows and has
// the remote ID and the first stream entry in their place.
const T_InfoRow s_astTornixRemoteRows[] = {
    {"SrcType", INFO_STATUS, "src_type", ""},        {"RemoteID", INFO_STATUS, "remote_id", ""},
    {"StreamInfo", INFO_STATUS, "stream_info_0", U}, {"HDMIEDID", INFO_MONITOR, nullptr, ""},
    {"VGAEDID", INFO_MONITOR_VGA, nullptr, ""},
};

// Three monitor outputs, each with its own EDID row, and four force-output keys, as CVBS has a
// force setting but no EDID row. Hosts named "Valtesh" get this table too.
const T_InfoRow s_astOskerinRows[] = {
    {"StreamInfo", INFO_STATUS, "stream_info_0", U},
    {"OutputType", INFO_STATUS, "output_type", U},
    {"SinkEDID_HDMI", INFO_MONITOR, nullptr, ""},
    {"SinkEDID_DVI", INFO_MONITOR_DVI, nullptr, ""},
    {"SinkEDID_VGA", INFO_MONITOR_VGA, nullptr, ""},
    {"HDMIForceOutput", INFO_STATUS, "force_output_hdmi", U},
    {"VGAForceOutput", INFO_STATUS, "force_output_vga", U},
    {"DVIForceOutput", INFO_STATUS, "force_output_dvi", U},
    {"CVBSForceOutput", INFO_STATUS, "force_output_cvbs", U},
};

// HDMI is the only monitor here, and its force setting has the key "force_output_hdmi", where the
// Ebrin table uses plain "force_output".
const T_InfoRow s_astPelvarRows[] = {
    {"VISelect", INFO_STATUS, "vi_select", U}, {"VI", INFO_STATUS, "vi", U},
    {"VITiming", INFO_STATUS, "vi_timing", U}, {"AIInfo", INFO_STATUS, "ai_info", U},
    {"ENCBig", INFO_STATUS, "venc_big", U},    {"ENCSmall", INFO_STATUS, "venc_small", U},
    {"HDMIEDID", INFO_MONITOR, nullptr, ""},   {"HDMIForceOutput", INFO_STATUS, "force_output_hdmi", U},
};

// Differs from the Pelvar rows by the added VGA monitor and by one force setting without an output
// name, in both label and key.
const T_InfoRow s_astEbrinRows[] = {
    {"VISelect", INFO_STATUS, "vi_select", U},       {"VI", INFO_STATUS, "vi", U},
    {"VITiming", INFO_STATUS, "vi_timing", U},       {"AIInfo", INFO_STATUS, "ai_info", U},
    {"ENCBig", INFO_STATUS, "venc_big", U},          {"ENCSmall", INFO_STATUS, "venc_small", U},
    {"HDMIEDID", INFO_MONITOR, nullptr, ""},         {"VGAEDID", INFO_MONITOR_VGA, nullptr, ""},
    {"ForceOutput", INFO_STATUS, "force_output", U},
};

// "AI" and "MasterLoop" have no source on this model.
const T_InfoRow s_astEbrinalRows[] = {
    {"VISelect", INFO_STATUS, "vi_select", U},
    {"AISelect", INFO_STATUS, "ai_select", U},
    {"VI", INFO_STATUS, "vi", U},
    {"AI", INFO_FIXED, nullptr, U},
    {"VITiming", INFO_STATUS, "vi_timing", U},
    {"AIInfo", INFO_STATUS, "ai_info", U},
    {"ENCBig", INFO_STATUS, "venc_big", U},
    {"ENCSmall", INFO_STATUS, "venc_small", U},
    {"HDMIEDID", INFO_MONITOR, nullptr, ""},
    {"VGAEDID", INFO_MONITOR_VGA, nullptr, ""},
    {"MasterLoop", INFO_FIXED, nullptr, U},
    {"ForceOutput", INFO_STATUS, "force_output", U},
};

// Corvel and Corvan report the same; they read no monitor file.
const T_InfoRow s_astCorvelRows[] = {
    {"VISelect", INFO_STATUS, "vi_select", ""},
    {"AISelect", INFO_STATUS, "ai_select", ""},
    {"VI", INFO_STATUS, "vi", U},
    {"AI", INFO_STATUS, "ai", U},
    {"VITiming", INFO_STATUS, "vi_timing", U},
    {"AIInfo", INFO_STATUS, "ai_info", ""},
    {"ENCBig", INFO_STATUS, "venc_big", U},
    {"ENCSmall", INFO_STATUS, "venc_small", U},
};

// The label "ForceOutput" is filled from "force_output_hdmi" here, unlike in the Ebrin and Tornix
// tables, where the same label goes with "force_output".
const T_InfoRow s_astValdrenRows[] = {
    {"StreamInfo", INFO_STATUS, "stream_info_0", U},
    {"SinkEDID", INFO_MONITOR, nullptr, ""},
    {"ForceOutput", INFO_STATUS, "force_output_hdmi", U},
};

// Takes the length from the array's type, so the count follows when a row is added:
// s_astValdrenRows gives 3. A pointer does not compile here, which is why Tornix calls it on each
// table by name and not on pRows.
template <size_t N> UInt32 Count(const T_InfoRow (&)[N])
{
    return UInt32(N);
}
} // namespace

// Does the steps by hand and not through HandleXmlTable, because the table is known only once the
// status file has been loaded and "src_type" read from it.
bool KIVMSG_GetTornixDeviceInfoReq::HandleMsg(char* i_pMsg, unsigned int i_u32Len)
{
    (void)i_pMsg;
    (void)i_u32Len;
    ReadBaseValues(true);
    CXmlInfoFile objFile(g_stInfoPaths.pszStatusFile);
    objFile.Load();
    std::string strSrcType;
    ReadStatusKey(objFile, "src_type", strSrcType);
    // The match is exact and case-sensitive: "Local" would select the remote rows.
    const bool bLocal = strSrcType == "local";
    const T_InfoRow* pRows = bLocal ? s_astTornixLocalRows : s_astTornixRemoteRows;
    // Must be chosen by the same flag as pRows: the local table has 10 rows, the remote one 5, and
    // a mixed pair would run past the end or drop rows.
    const UInt32 u32Count = bLocal ? Count(s_astTornixLocalRows) : Count(s_astTornixRemoteRows);
    BuildXmlRspFromRows(objFile, pRows, u32Count, false);
    return true;
}

// The models whose reply is a fixed row table differ only in the table and
// in whether the status file is saved back.
#define KIVMSG_DEFINE_TABLE_REQ(name, rows, save)             \
    bool name::HandleMsg(char* i_pMsg, unsigned int i_u32Len) \
    {                                                         \
        (void)i_pMsg;                                         \
        (void)i_u32Len;                                       \
        HandleXmlTable(rows, Count(rows), save);              \
        return true;                                          \
    }

// The last argument tells whether the status file is saved back. Only Corvel and Corvan pass true,
// and these two also share one table.
KIVMSG_DEFINE_TABLE_REQ(KIVMSG_GetOskerinDeviceInfoReq, s_astOskerinRows, false)
KIVMSG_DEFINE_TABLE_REQ(KIVMSG_GetPelvarDeviceInfoReq, s_astPelvarRows, false)
KIVMSG_DEFINE_TABLE_REQ(KIVMSG_GetEbrinDeviceInfoReq, s_astEbrinRows, false)
KIVMSG_DEFINE_TABLE_REQ(KIVMSG_GetEbrinalDeviceInfoReq, s_astEbrinalRows, false)
KIVMSG_DEFINE_TABLE_REQ(KIVMSG_GetCorvelDeviceInfoReq, s_astCorvelRows, true)
KIVMSG_DEFINE_TABLE_REQ(KIVMSG_GetCorvanDeviceInfoReq, s_astCorvelRows, true)
KIVMSG_DEFINE_TABLE_REQ(KIVMSG_GetValdrenDeviceInfoReq, s_astValdrenRows, false)

#undef KIVMSG_DEFINE_TABLE_REQ

bool KIVMSG_GetGristamDeviceInfoReq::HandleMsg(char* i_pMsg, unsigned int i_u32Len)
{
    (void)i_pMsg;
    (void)i_u32Len;
    // No row table fits this model, as the number of labels changes with the number of streams.
    // Labels and values are collected in two parallel vectors, where equal indexes belong
    // together.
    ReadBaseValues(true);
    CXmlInfoFile objFile(g_stInfoPaths.pszStatusFile);
    objFile.Load();
    std::vector<std::string> vecValues;
    // Has to come before the label loop, which makes one label for each value found here.
    ReadStreamList(objFile, vecValues);
    std::vector<std::string> vecLabels;
    for (size_t i = 0; i < vecValues.size(); ++i) {
        char szLabel[32];
        // The buffer is just large enough: 11 characters of prefix, at most 20 digits of a 64-bit
        // number and the terminator make 32.
        snprintf(szLabel, sizeof(szLabel), "StreamInfo_%zu", i + 1);
        vecLabels.push_back(szLabel);
    }
    std::string strSinkEdid;
    ReadMonitorInfo(strSinkEdid, g_stInfoPaths.pszMonitorHdmi);
    // Label and value are appended together to keep the vectors the same length. With two streams
    // the labels are StreamInfo_1, StreamInfo_2, SinkEDID; with none, SinkEDID stands alone.
    vecLabels.push_back("SinkEDID");
    vecValues.push_back(strSinkEdid);
    BuildXmlRsp(vecLabels, vecValues);
    return true;
}
