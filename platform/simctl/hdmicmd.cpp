/*
 * Plugs, unplugs and shows the sinks on the two HDMI outputs, and supplies the number parser and
 * EDID reader that other commands can share. A plug resolves the sink number, loads the file,
 * parses the bounce count and only then takes the board lock and changes state. Sink 0 goes
 * through CHdmiSink and sink 1 through CDdcEdidModel, with the bounce count held by CSi9334Model.
 * Bad numbers and malformed commands return 2; an unknown sink, an unusable file or a refused plug
 * returns 1.
 */
#include "hdmicmd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boardfile.h"
#include "ddcedidmodel.h"
#include "hdmisink.h"
#include "si9334model.h"

const char* const g_pszHdmiUsage = "       simctl hdmi plug DEV EDIDFILE [--bounce N] | unplug DEV | show\n";

namespace {
// The sink's name, nullptr (with a message) for a number the board lacks.
const char* SinkOf(const char* i_pszDev)
{
    // The text is compared as it stands, so "00" or "0x1" is not taken for a sink number.
    if (strcmp(i_pszDev, "0") == 0)
        return CHdmiSink::SinkName(0);
    if (strcmp(i_pszDev, "1") == 0)
        return CHdmiSink::SinkName(1);
    fprintf(stderr, "simctl: no HDMI sink <%s> (the board has 0, the SoC's output, and 1, the SI9334's)\n", i_pszDev);
    return nullptr;
}

int Show(CBoardFile& io_objBoard)
{
    for (UInt32 u32Sink = 0; u32Sink < CHdmiSink::HDMI_SINKS; ++u32Sink) {
        CHdmiSink::T_State stSink = CHdmiSink::Read(io_objBoard, CHdmiSink::SinkName(u32Sink));
        if (stSink.bPlugged)
            printf("hdmi %u: plugged, EDID %zu bytes from %s, %llu changes\n", u32Sink, stSink.vecEdid.size(),
                   stSink.strSource.c_str(), (unsigned long long)stSink.u64Changes);
        else
            printf("hdmi %u: unplugged, %llu changes\n", u32Sink, (unsigned long long)stSink.u64Changes);
    }
    // The first column is the key handed to LastCec, the second the label printed for it.
    const char* const apszBus[3][2] = {
        {"soc", "SoC CEC commands"}, {"dev", "/dev/cec requests"}, {"si9334", "SI9334 CEC frames"}};
    for (const auto& bus : apszBus) {
        UInt64 u64Count = 0;
        std::string strLast;
        CHdmiSink::LastCec(io_objBoard, bus[0], &u64Count, &strLast);
        // The ", last " part is left out while the count is 0.
        printf("%s: %llu%s%s\n", bus[1], (unsigned long long)u64Count, u64Count ? ", last " : "", strLast.c_str());
    }
    return 0;
}
} // namespace

bool ParseCount(const char* i_pszText, UInt32 i_u32Max, UInt32* o_pu32Value)
{
    char* pEnd = nullptr;
    errno = 0;
    unsigned long long u64Value = strtoull(i_pszText, &pEnd, 0);
    // The pEnd test against the start catches a word without digits, and *pEnd catches text after
    // the number. errno was cleared before the call, so a nonzero value here comes from the
    // conversion, such as ERANGE on overflow.
    if (i_pszText[0] == '-' || pEnd == i_pszText || *pEnd != '\0' || errno != 0 || u64Value > i_u32Max) {
        fprintf(stderr, "simctl: bad number <%s> (at most 0x%X)\n", i_pszText, i_u32Max);
        return false;
    }
    *o_pu32Value = UInt32(u64Value);
    return true;
}

bool ReadEdidFile(const char* i_pszPath, std::vector<UInt8>* o_pvecEdid)
{
    FILE* pFile = fopen(i_pszPath, "rb");
    if (pFile == nullptr) {
        fprintf(stderr, "simctl: cannot open <%s>: %s\n", i_pszPath, strerror(errno));
        return false;
    }
    // Asking for one byte beyond the limit is what exposes a file that is too long: with a limit
    // of 512, a 600-byte file reads as 513 and is refused, while one of exactly 512 passes.
    o_pvecEdid->resize(CHdmiSink::EDID_MAX + 1);
    size_t u32Read = fread(o_pvecEdid->data(), 1, o_pvecEdid->size(), pFile);
    // The error flag has to be taken before fclose, after which the stream may no longer be used.
    bool bError = ferror(pFile) != 0;
    fclose(pFile);
    if (bError || u32Read > size_t(CHdmiSink::EDID_MAX)) {
        fprintf(stderr, "simctl: <%s> is %s\n", i_pszPath,
                bError ? "unreadable" : "longer than an EDID (512 bytes at most)");
        return false;
    }
    // Shrinks the buffer to the bytes read. An empty file gives an empty vector and true; judging
    // the length is left to the caller.
    o_pvecEdid->resize(u32Read);
    return true;
}

int HdmiCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    std::string strCmd = i_argc > 0 ? i_argv[0] : "";
    if (strCmd == "show" && i_argc == 1)
        return Show(io_objBoard);
    if (strCmd == "unplug" && i_argc == 2) {
        const char* pszSink = SinkOf(i_argv[1]);
        if (pszSink == nullptr)
            return 1;
        if (!CHdmiSink::Unplug(io_objBoard, pszSink))
            fprintf(stderr, "simctl: no sink was plugged\n");
        return 0;
    }
    // The option is accepted only as the fourth word and only with its count, hence three or five
    // words and never four.
    if (strCmd == "plug" && (i_argc == 3 || (i_argc == 5 && strcmp(i_argv[3], "--bounce") == 0))) {
        const char* pszSink = SinkOf(i_argv[1]);
        std::vector<UInt8> vecEdid;
        if (pszSink == nullptr || !ReadEdidFile(i_argv[2], &vecEdid))
            return 1;
        const char* pszName = strrchr(i_argv[2], '/');
        const char* pszSource = pszName ? pszName + 1 : i_argv[2];
        bool bSi9334 = strcmp(pszSink, CSi9334Model::SINK) == 0;
        UInt32 u32Bounce = 0;
        if (i_argc == 5) {
            // Only the transmitter's status register shows a bouncing hot-plug line.
            if (!bSi9334) {
                fprintf(stderr, "simctl: --bounce is for sink 1\n");
                return 2;
            }
            if (!ParseCount(i_argv[4], 0xFFFFFFFF, &u32Bounce))
                return 2;
        }
        // The bounces belong to this plug: nobody sees the plug before them.
        CSi9334Model* pChip = bSi9334 ? &CSi9334Model::Instance() : nullptr;
        // The guard lives until this branch returns, so setting the count, plugging and the undo
        // after a refusal form one locked stretch. A plug of sink 1 without --bounce also passes
        // here and sets the count to 0, replacing an earlier one.
        CBoardLockGuard objGuard(io_objBoard);
        if (pChip)
            pChip->SetBounce(u32Bounce);
        // Sink 1 is read over the transmitter's DDC: a 128- or 256-byte memory.
        bool bPlugged = bSi9334 ? CDdcEdidModel::Plug(io_objBoard, pszSink, vecEdid, pszSource)
                                : CHdmiSink::Plug(io_objBoard, vecEdid, pszSource, pszSink);
        if (!bPlugged) {
            // A refused plug must not leave its bounces behind for a later one.
            if (pChip)
                pChip->SetBounce(0);
            fprintf(stderr, "simctl: the board refused the sink%s\n",
                    bSi9334 ? " (its EDID must be 128 or 256 bytes)" : "");
            return 1;
        }
        return 0;
    }
    fprintf(stderr, "usage:\n%s", g_pszHdmiUsage);
    return 2;
}
