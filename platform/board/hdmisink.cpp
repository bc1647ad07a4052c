/*
 * Keeps the state of display sinks in the board file, as one text input and one EDID region per
 * sink name. Plug() and Unplug() rewrite the text with a change count one higher, and Read() and
 * Changes() parse it back. CEC requests are kept in the same way, as a count and the last text for
 * each bus. Nothing is cached in the process, so the updates take the board lock around their read
 * and write.
 */
#include "hdmisink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boardfile.h"

namespace {
// Board input "<sink> sink": "plugged <changes> <length> <source>" or
// "unplugged <changes>"; the bytes live in the region "<sink> edid".
std::string SinkInput(const char* i_pszSink)
{
    return std::string(i_pszSink) + " sink";
}
std::string EdidRegion(const char* i_pszSink)
{
    return std::string(i_pszSink) + " edid";
}
const size_t SOURCE_MAX = 120; // keeps the input within the board's value size

std::string CecInput(const std::string& i_strBus)
{
    return "cec " + i_strBus;
}

// Parses the sink input; an absent one is an unplugged sink that never changed.
void ParseSink(const std::string& i_strValue, CHdmiSink::T_State* o_pState, UInt32* o_pu32Length)
{
    char szWord[16] = "";
    unsigned long long u64Changes = 0;
    unsigned u32Length = 0;
    int s32Used = 0;
    *o_pu32Length = 0;
    // %n is not counted in the result, so 2 means that both the word and the count were read. The
    // width 15 leaves room for the terminator in szWord.
    if (sscanf(i_strValue.c_str(), "%15s %llu%n", szWord, &u64Changes, &s32Used) < 2)
        return;
    o_pState->u64Changes = u64Changes;
    o_pState->bPlugged = strcmp(szWord, "plugged") == 0;
    if (!o_pState->bPlugged)
        return;
    int s32More = 0;
    // In "plugged 3 256 tv.bin" the first scan stops at offset 9 and this one takes 5 more, so the
    // source starts at 14. Cutting by offset keeps blanks inside the source name.
    if (sscanf(i_strValue.c_str() + s32Used, " %u %n", &u32Length, &s32More) >= 1) {
        *o_pu32Length = u32Length > UInt32(CHdmiSink::EDID_MAX) ? UInt32(CHdmiSink::EDID_MAX) : u32Length;
        o_pState->strSource = i_strValue.substr(size_t(s32Used + s32More));
    }
}
} // namespace

const char* CHdmiSink::SinkName(UInt32 i_u32Number)
{
    // The order is the sink numbering, so an entry's index must stay the same.
    static const char* const apszSinks[HDMI_SINKS] = {HDMI_SINK, SI9334_SINK};
    return i_u32Number < UInt32(HDMI_SINKS) ? apszSinks[i_u32Number] : nullptr;
}

bool CHdmiSink::Plug(CBoardFile& io_objBoard, const std::vector<UInt8>& i_vecEdid, const std::string& i_strSource,
                     const char* i_pszSink)
{
    if (i_vecEdid.size() > EDID_MAX)
        return false;
    CBoardLockGuard objGuard(io_objBoard);
    UInt8* pu8Edid = io_objBoard.Region(EdidRegion(i_pszSink), EDID_MAX);
    if (pu8Edid == nullptr)
        return false;
    // Read before the new text is stored, to carry the change count on. Read() takes the board
    // lock again while it is held here, so the guard has to nest.
    T_State stOld = Read(io_objBoard, i_pszSink);
    // Clears the whole region first, so a shorter EDID leaves no bytes of the previous one behind
    // it.
    memset(pu8Edid, 0, EDID_MAX);
    if (!i_vecEdid.empty())
        memcpy(pu8Edid, i_vecEdid.data(), i_vecEdid.size());
    std::string strSource = i_strSource.substr(0, SOURCE_MAX);
    // The length is stored because the region is always EDID_MAX bytes long. An empty EDID gives
    // length 0, still plugged.
    return io_objBoard.SetInput(SinkInput(i_pszSink), "plugged " + std::to_string(stOld.u64Changes + 1) + " " +
                                                          std::to_string(i_vecEdid.size()) + " " + strSource);
}

bool CHdmiSink::Unplug(CBoardFile& io_objBoard, const char* i_pszSink)
{
    CBoardLockGuard objGuard(io_objBoard);
    T_State stOld = Read(io_objBoard, i_pszSink);
    if (!stOld.bPlugged)
        return false;
    // The EDID bytes stay in the region; Read() leaves them out because the sink is no longer
    // plugged.
    return io_objBoard.SetInput(SinkInput(i_pszSink), "unplugged " + std::to_string(stOld.u64Changes + 1));
}

CHdmiSink::T_State CHdmiSink::Read(CBoardFile& io_objBoard, const char* i_pszSink)
{
    CBoardLockGuard objGuard(io_objBoard);
    T_State stState;
    std::string strValue;
    UInt32 u32Length = 0;
    if (io_objBoard.GetInput(SinkInput(i_pszSink), strValue))
        ParseSink(strValue, &stState, &u32Length);
    UInt32 u32Size = 0;
    const UInt8* pu8Edid = io_objBoard.FindRegion(EdidRegion(i_pszSink), &u32Size);
    // A length beyond the region's size gives an empty EDID instead of reading past its end.
    if (stState.bPlugged && pu8Edid != nullptr && u32Length <= u32Size)
        stState.vecEdid.assign(pu8Edid, pu8Edid + u32Length);
    return stState;
}

UInt64 CHdmiSink::Changes(CBoardFile& io_objBoard, bool* o_pbPlugged, const char* i_pszSink)
{
    T_State stState;
    std::string strValue;
    UInt32 u32Length = 0;
    // One input holds both answers, so a frequent poll neither looks up nor copies the EDID.
    if (io_objBoard.GetInput(SinkInput(i_pszSink), strValue))
        ParseSink(strValue, &stState, &u32Length);
    if (o_pbPlugged != nullptr)
        *o_pbPlugged = stState.bPlugged;
    return stState.u64Changes;
}

void CHdmiSink::NoteCec(CBoardFile& io_objBoard, const std::string& i_strBus, const std::string& i_strRequest)
{
    // Held from reading the count to storing it, so that two processes noting a request at once do
    // not lose one.
    CBoardLockGuard objGuard(io_objBoard);
    UInt64 u64Count = 0;
    std::string strLast;
    LastCec(io_objBoard, i_strBus, &u64Count, &strLast);
    io_objBoard.SetInput(CecInput(i_strBus), std::to_string(u64Count + 1) + " " + i_strRequest.substr(0, 120));
}

bool CHdmiSink::LastCec(CBoardFile& io_objBoard, const std::string& i_strBus, UInt64* o_pu64Count,
                        std::string* o_pstrLast)
{
    std::string strValue;
    *o_pu64Count = 0;
    o_pstrLast->clear();
    if (!io_objBoard.GetInput(CecInput(i_strBus), strValue))
        return false;
    // The number ends at the first non-digit, so "4 standby" gives 4 and, after one blank is
    // skipped, "standby".
    char* pEnd = nullptr;
    *o_pu64Count = strtoull(strValue.c_str(), &pEnd, 10);
    if (*pEnd == ' ')
        ++pEnd;
    *o_pstrLast = pEnd;
    return true;
}
