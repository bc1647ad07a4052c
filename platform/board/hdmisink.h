// The sink on the board's HDMI output, shared by every process of one
// appliance: whether one is plugged, the EDID it answers with, and a count
// of plug changes that the media platform's HDMI event thread watches to
// raise its hot-plug and no-plug events. simctl ("simctl hdmi") and tests
// plug and unplug it; the CEC requests the board saw are noted here too,
// so "simctl hdmi show" can tell them from another process.
//
// The same record keeps any other display the board has a plug for (the
// IP decoder's VGA monitor, see CDdcEdidModel): every call takes the sink's
// name. HDMI sinks are numbered as "simctl hdmi" names them: sink 0
// ("hdmi0") on the SoC's own HDMI output, sink 1 ("hdmi1") behind the IP
// decoder's SI9334 transmitter.
#ifndef PLATFORM_BOARD_HDMISINK_H
#define PLATFORM_BOARD_HDMISINK_H

#include <string>
#include <vector>

#include "platformtypes.h"

class CBoardFile;

class CHdmiSink
{
public:
    enum { EDID_MAX = 512, HDMI_SINKS = 2 };
    static constexpr const char* HDMI_SINK = "hdmi0";
    static constexpr const char* SI9334_SINK = "hdmi1";

    // The name of HDMI sink i_u32Number; nullptr for a number the board lacks.
    static const char* SinkName(UInt32 i_u32Number);

    struct T_State {
        bool bPlugged = false;
        UInt64 u64Changes = 0; // plugs and unplugs so far
        std::vector<UInt8> vecEdid;
        std::string strSource; // where the EDID came from (a file name)
    };

    // A sink with these EDID bytes (none: a sink that does not answer on
    // DDC). Plugging while plugged replaces the sink. False when the EDID
    // is longer than EDID_MAX or the board file is full.
    static bool Plug(CBoardFile& io_objBoard, const std::vector<UInt8>& i_vecEdid, const std::string& i_strSource,
                     const char* i_pszSink = HDMI_SINK);
    // False when no sink was plugged (nothing changes then).
    static bool Unplug(CBoardFile& io_objBoard, const char* i_pszSink = HDMI_SINK);
    static T_State Read(CBoardFile& io_objBoard, const char* i_pszSink = HDMI_SINK);
    // Only the plug state and change count (the event thread's poll).
    static UInt64 Changes(CBoardFile& io_objBoard, bool* o_pbPlugged, const char* i_pszSink = HDMI_SINK);

    // CEC requests seen: i_strBus "soc" (the SoC's CEC), "dev" (the CEC
    // controller behind "/dev/cec") or "si9334" (frames the IP decoder's
    // transmitter sent); kept as a count and the last request.
    static void NoteCec(CBoardFile& io_objBoard, const std::string& i_strBus, const std::string& i_strRequest);
    static bool LastCec(CBoardFile& io_objBoard, const std::string& i_strBus, UInt64* o_pu64Count,
                        std::string* o_pstrLast);
};

#endif
