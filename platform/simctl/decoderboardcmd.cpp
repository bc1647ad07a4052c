/*
 * Carries out two command families, one for a VGA monitor and one for the EP91A1K chip. Each entry
 * function matches the sub-command together with its exact word count, so a known word with
 * missing or extra arguments falls through to the usage text and status 2. Nothing is kept in this
 * code: state is read from and written to the board file through the static calls of CDdcEdidModel
 * and CEp91a1kModel. A plug passes the EDID through ReadEdidFile, then a size check, then the
 * model.
 */
#include "decoderboardcmd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boardfile.h"
#include "ddcedidmodel.h"
#include "ep91a1kmodel.h"
#include "hdmicmd.h"

const char* const g_pszDecoderBoardUsage = "       simctl vga plug EDIDFILE | unplug | show\n"
                                           "       simctl ep91a1k show | present | absent | fail-writes N\n";

namespace {
int Usage()
{
    fprintf(stderr, "usage:\n%s", g_pszDecoderBoardUsage);
    return 2;
}

// Names just the two defined register values; the rest become "unknown value", and the caller
// prints the raw byte beside the text.
const char* HdcpText(UInt8 i_u8Value)
{
    if (i_u8Value == CEp91a1kModel::HDCP_ENABLED)
        return "enabled";
    return i_u8Value == CEp91a1kModel::HDCP_DISABLED ? "disabled" : "unknown value";
}

const char* MuteText(UInt8 i_u8Value)
{
    if (i_u8Value == CEp91a1kModel::MUTED)
        return "muted";
    return i_u8Value == CEp91a1kModel::NOT_MUTED ? "not muted" : "unknown value";
}
} // namespace

int VgaCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    const char* pszSink = CDdcEdidModel::VGA_SINK;
    // An empty string stands in for a missing sub-command; it matches no branch and ends in the
    // usage text.
    std::string strCmd = i_argc > 0 ? i_argv[0] : "";
    if (strCmd == "show" && i_argc == 1) {
        CHdmiSink::T_State stState = CDdcEdidModel::State(io_objBoard, pszSink);
        if (stState.bPlugged)
            printf("vga: plugged, EDID %zu bytes from %s, %llu changes\n", stState.vecEdid.size(),
                   stState.strSource.c_str(), (unsigned long long)stState.u64Changes);
        else
            printf("vga: unplugged, %llu changes\n", (unsigned long long)stState.u64Changes);
        return 0;
    }
    if (strCmd == "unplug" && i_argc == 1) {
        // Unplugging with nothing plugged gives a note but still returns 0, so the command can be
        // repeated.
        if (!CDdcEdidModel::Unplug(io_objBoard, pszSink))
            fprintf(stderr, "simctl: no monitor was plugged\n");
        return 0;
    }
    if (strCmd == "plug" && i_argc == 2) {
        std::vector<UInt8> vecEdid;
        if (!ReadEdidFile(i_argv[1], &vecEdid))
            return 1;
        // ReadEdidFile accepts other lengths up to its own limit, so the narrower rule is applied
        // here, before the board is touched.
        if (vecEdid.size() != 128 && vecEdid.size() != 256) {
            fprintf(stderr, "simctl: <%s> holds %zu bytes; a monitor's EDID is 128 or 256\n", i_argv[1],
                    vecEdid.size());
            return 1;
        }
        // Keeps the part after the last slash as the source name: "edids/a.bin" becomes "a.bin",
        // and a bare "a.bin" stays whole.
        const char* pszName = strrchr(i_argv[1], '/');
        if (!CDdcEdidModel::Plug(io_objBoard, pszSink, vecEdid, pszName ? pszName + 1 : i_argv[1])) {
            fprintf(stderr, "simctl: the board refused the monitor\n");
            return 1;
        }
        return 0;
    }
    return Usage();
}

int Ep91a1kCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    std::string strCmd = i_argc > 0 ? i_argv[0] : "";
    if (strCmd == "show" && i_argc == 1) {
        UInt8 u8Hdcp = 0;
        UInt8 u8Mute = 0;
        CEp91a1kModel::Registers(io_objBoard, &u8Hdcp, &u8Mute);
        printf("ep91a1k: %s, %u writes to fail\n", CEp91a1kModel::IsPresent(io_objBoard) ? "present" : "absent",
               CEp91a1kModel::FailWrites(io_objBoard));
        printf("0x00 HDCP 0x%02x (%s)\n", u8Hdcp, HdcpText(u8Hdcp));
        printf("0x01 line-out mute 0x%02x (%s)\n", u8Mute, MuteText(u8Mute));
        return 0;
    }
    if ((strCmd == "present" || strCmd == "absent") && i_argc == 1) {
        CEp91a1kModel::SetPresent(io_objBoard, strCmd == "present");
        return 0;
    }
    if (strCmd == "fail-writes" && i_argc == 2) {
        char* pEnd = nullptr;
        errno = 0;
        unsigned long u32Count = strtoul(i_argv[1], &pEnd, 0);
        // strtoul would wrap "-1" into a large number, so a minus sign is refused first. The upper
        // bound matters where unsigned long has 64 bits: 0x100000000 would otherwise narrow to 0
        // in the UInt32 cast.
        if (i_argv[1][0] == '-' || *pEnd != '\0' || pEnd == i_argv[1] || errno != 0 || u32Count > 0xFFFFFFFFul) {
            fprintf(stderr, "simctl: bad count <%s>\n", i_argv[1]);
            return 2;
        }
        CEp91a1kModel::SetFailWrites(io_objBoard, UInt32(u32Count));
        return 0;
    }
    return Usage();
}
