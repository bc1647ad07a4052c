// The key daemon's key table and its reset-button timing.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyhandler.h"
#include "resetwatch.h"

namespace {
// Shared by Record(), which appends, and Handle(), which empties it before each run.
std::vector<std::string> g_vecRun;

// Handed to HandleKeyCodes() as the command runner: it only notes the command and reports 0.
int Record(const char* i_pszCommand)
{
    g_vecRun.push_back(i_pszCommand);
    return 0;
}

// Lays the codes out as consecutive 32-bit words in host byte order, followed by i_u32ExtraBytes
// bytes of 0x31 that form no whole code. Returns the commands of this call alone.
std::vector<std::string> Handle(const std::vector<UInt32>& i_vecCodes, UInt32 i_u32ExtraBytes = 0)
{
    std::vector<UInt8> vecBytes(i_vecCodes.size() * 4 + i_u32ExtraBytes, 0x31);
    memcpy(vecBytes.data(), i_vecCodes.data(), i_vecCodes.size() * 4);
    g_vecRun.clear();
    HandleKeyCodes(vecBytes.data(), UInt32(vecBytes.size()), Record);
    return g_vecRun;
}

std::string Select(const char* i_pszName)
{
    return std::string("/usr/local/bin/kivset vi ") + i_pszName;
}

TEST(Buttond, KnownCodesSelectInputsInOrder)
{
    // Eight codes give seven commands, since 65 selects nothing: 21 and 66 give HDMI, 22, 45 and
    // 64 VGA, 46 HDMI4 and 47 HDMI3.
    EXPECT_EQ(Handle({21, 66, 65, 22, 45, 64, 46, 47}),
              (std::vector<std::string>{Select("HDMI"), Select("HDMI"), Select("VGA"), Select("VGA"), Select("VGA"),
                                        Select("HDMI4"), Select("HDMI3")}));
    // Ten bytes: two codes, the last two bytes are no code.
    EXPECT_EQ(Handle({48, 49}, 2), (std::vector<std::string>{Select("HDMI2"), Select("HDMI1")}));
    // The whole word has to match: 21u << 8 has 21 in its second byte only and selects nothing.
    EXPECT_TRUE(Handle({0, 65, 0xFFFFFFFF, 21u << 8}, 3).empty());
}

// A sequence of polls (time, button word) and the poll that makes the
// reset due, -1 for none.
TEST(Buttond, ResetNeedsMoreThanFiveSecondsHeld)
{
    const UInt32 UP = RESET_BUTTON_RELEASED, DOWN = 0;
    struct T_Poll {
        SInt64 s64Ms;
        UInt32 u32Word;
        Bool bReadOk;
    };
    // The hold is measured from the last poll that found the button released, not from the first
    // one that found it pressed, or from the very first poll if there was no release. In the
    // second case that is time 0: 5000 is not enough and 5001 is, although the press was first
    // seen at 100. In the last case the failed read at 4000 restarts the count, so 8000 makes 4000
    // ms and 9001 makes 5001.
    struct {
        const char* pszWhat;
        std::vector<T_Poll> vecPolls;
        int s32DueAt;
    } aCases[] = {
        {"held from the first poll for 5001 ms", {{1000, DOWN, true}, {4000, DOWN, true}, {6001, DOWN, true}}, 2},
        {"exactly 5000 ms is not enough",
         {{0, UP, true}, {100, DOWN, true}, {5000, DOWN, true}, {5001, DOWN, true}},
         3},
        {"4900 ms and released: none; pressed again the count starts anew",
         {{0, UP, true},
          {100, DOWN, true},
          {4900, DOWN, true},
          {5000, UP, true},
          {5100, DOWN, true},
          {9900, DOWN, true},
          {10001, DOWN, true}},
         6},
        {"any word but 128 is a press", {{0, UP, true}, {100, 0x80000000, true}, {5101, 0xFF, true}}, 2},
        {"a failed read counts as released",
         {{0, UP, true}, {100, DOWN, true}, {4000, DOWN, false}, {8000, DOWN, true}, {9001, DOWN, true}},
         4},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        // The watch carries its count from poll to poll, so each case needs a new one.
        CResetWatch objWatch;
        int s32DueAt = -1;
        // Stops at the first due poll, so s32DueAt is the index of that poll and later ones are
        // not fed in.
        for (size_t i = 0; i < c.vecPolls.size() && s32DueAt < 0; ++i) {
            if (objWatch.Poll(c.vecPolls[i].s64Ms, c.vecPolls[i].bReadOk, c.vecPolls[i].u32Word))
                s32DueAt = int(i);
        }
        EXPECT_EQ(s32DueAt, c.s32DueAt);
    }
}
} // namespace
