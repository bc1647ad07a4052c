#include "hdmicmd.h"

#include "boardfile.h"
#include "hdmisink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const char* const g_pszHdmiUsage = "       simctl hdmi plug DEV EDIDFILE | unplug DEV | show\n";

namespace {
bool CheckDev(const char* i_pszDev)
{
    if (strcmp(i_pszDev, "0") == 0)
        return true;
    fprintf(stderr, "simctl: no HDMI output <%s> (the board has output 0)\n", i_pszDev);
    return false;
}

int Show(CBoardFile& io_objBoard)
{
    CHdmiSink::T_State stSink = CHdmiSink::Read(io_objBoard);
    if (stSink.bPlugged)
        printf("hdmi 0: plugged, EDID %zu bytes from %s, %llu changes\n", stSink.vecEdid.size(),
               stSink.strSource.c_str(), (unsigned long long)stSink.u64Changes);
    else
        printf("hdmi 0: unplugged, %llu changes\n", (unsigned long long)stSink.u64Changes);
    const char* const apszBus[3][2] = {
        {"soc", "SoC CEC commands"}, {"dev", "/dev/cec requests"}, {"si9334", "SI9334 CEC frames"}};
    for (const auto& bus : apszBus) {
        UInt64 u64Count = 0;
        std::string strLast;
        CHdmiSink::LastCec(io_objBoard, bus[0], &u64Count, &strLast);
        printf("%s: %llu%s%s\n", bus[1], (unsigned long long)u64Count, u64Count ? ", last " : "", strLast.c_str());
    }
    return 0;
}
} // namespace

bool ReadEdidFile(const char* i_pszPath, std::vector<UInt8>* o_pvecEdid)
{
    FILE* pFile = fopen(i_pszPath, "rb");
    if (pFile == nullptr) {
        fprintf(stderr, "simctl: cannot open <%s>: %s\n", i_pszPath, strerror(errno));
        return false;
    }
    o_pvecEdid->resize(CHdmiSink::EDID_MAX + 1);
    size_t u32Read = fread(o_pvecEdid->data(), 1, o_pvecEdid->size(), pFile);
    bool bError = ferror(pFile) != 0;
    fclose(pFile);
    if (bError || u32Read > size_t(CHdmiSink::EDID_MAX)) {
        fprintf(stderr, "simctl: <%s> is %s\n", i_pszPath,
                bError ? "unreadable" : "longer than an EDID (512 bytes at most)");
        return false;
    }
    o_pvecEdid->resize(u32Read);
    return true;
}

int HdmiCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    std::string strCmd = i_argc > 0 ? i_argv[0] : "";
    if (strCmd == "show" && i_argc == 1)
        return Show(io_objBoard);
    if (strCmd == "unplug" && i_argc == 2) {
        if (!CheckDev(i_argv[1]))
            return 1;
        if (!CHdmiSink::Unplug(io_objBoard))
            fprintf(stderr, "simctl: no sink was plugged\n");
        return 0;
    }
    if (strCmd == "plug" && i_argc == 3) {
        std::vector<UInt8> vecEdid;
        if (!CheckDev(i_argv[1]) || !ReadEdidFile(i_argv[2], &vecEdid))
            return 1;
        const char* pszName = strrchr(i_argv[2], '/');
        if (!CHdmiSink::Plug(io_objBoard, vecEdid, pszName ? pszName + 1 : i_argv[2])) {
            fprintf(stderr, "simctl: the board refused the sink\n");
            return 1;
        }
        return 0;
    }
    fprintf(stderr, "usage:\n%s", g_pszHdmiUsage);
    return 2;
}
