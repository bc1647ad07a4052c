// Output timings: sizes, rates and names, and the lookups between them.
#include <string>

#include <gtest/gtest.h>

#include "mpp/vo.h"

#include "logcapture.h"

// Checks that the CVO lookups agree with each other: every value below VO_OUTPUT_BUTT goes to its
// name and back, and to its size and rate and back. The name has to lead to the same value again,
// while size and rate may lead to an earlier one. Fixed cases then cover unknown input and what a
// failed GetVOWH leaves behind.
TEST(VoTiming, EveryRowRoundTrips)
{
    for (int i = 0; i < VO_OUTPUT_BUTT; ++i) {
        VO_INTF_SYNC_E enSync = static_cast<VO_INTF_SYNC_E>(i);
        EXPECT_EQ(CVO::GetIntfSyncByName(CVO::GetIntfSyncName(enSync)), enSync) << i;
        UInt32 u32W, u32H, u32F;
        ASSERT_TRUE(CVO::GetVOWH(enSync, &u32W, &u32H, &u32F));
        // Rows that share size and rate resolve to the first of them.
        VO_INTF_SYNC_E enFirst = CVO::GetIntfSyncByWHF(u32W, u32H, u32F);
        EXPECT_LE(enFirst, enSync) << i;
        EXPECT_STREQ(CVO::GetIntfSyncName(enSync), CVO::s_u32VOIntfDescTable[i]);
    }
}

TEST(VoTiming, Lookups)
{
    struct {
        const char* pszName;
        int s32Sync;
    } astNames[] = {{"1920x1080_60", 10}, {"1280X720_60", 6},  {"pal", 0},        {"NO_SUPPORT", 24},
                    {"1080p_25", 3},      {"1280X768_60", 23}, {"2560X1600", 24}, {"", 24}};
    for (const auto& stCase : astNames)
        EXPECT_EQ(CVO::GetIntfSyncByName(stCase.pszName), stCase.s32Sync) << stCase.pszName;
    // A null name counts as unknown instead of being compared.
    EXPECT_EQ(CVO::GetIntfSyncByName(nullptr), VO_OUTPUT_BUTT);

    EXPECT_EQ(CVO::GetIntfSyncByWHF(1920, 1080, 25), VO_OUTPUT_1080P25);
    EXPECT_EQ(CVO::GetIntfSyncByWHF(1920, 1080, 30), VO_OUTPUT_1080P30);
    EXPECT_EQ(CVO::GetIntfSyncByWHF(0, 0, 0), VO_OUTPUT_BUTT);
    // This size belongs to the user entry, so the lookup gives VO_OUTPUT_USER and not the
    // not-found value.
    EXPECT_EQ(CVO::GetIntfSyncByWHF(1280, 768, 60), VO_OUTPUT_USER);
    EXPECT_EQ(CVO::GetIntfSyncByWHF(1680, 1050, 50), VO_OUTPUT_BUTT);

    EXPECT_STREQ(CVO::GetIntfSyncName(VO_OUTPUT_BUTT), "NO_SUPPORT");
    // A negative value has to be caught as well, or it would index ahead of the table.
    EXPECT_STREQ(CVO::GetIntfSyncName(static_cast<VO_INTF_SYNC_E>(-1)), "NO_SUPPORT");
    EXPECT_STREQ(CVO::GetIntfSyncName(VO_OUTPUT_1080I50), "1080I_50");

    UInt32 u32W = 1, u32H = 1, u32F = 1;
    ASSERT_TRUE(CVO::GetVOWH(VO_OUTPUT_1920x1200_60, &u32W, &u32H, &u32F));
    // Packs both sizes into one number: 1920 * 10000 + 1200 = 19201200.
    EXPECT_EQ(u32W * 10000 + u32H, 19201200u);
    EXPECT_EQ(u32F, 60u);
    ASSERT_TRUE(CVO::GetVOWH(VO_OUTPUT_1080I50, &u32W, &u32H, &u32F));
    EXPECT_EQ(u32F, 25u); // interlaced rows carry the frame rate
    CLogCapture objLog;
    EXPECT_FALSE(CVO::GetVOWH(VO_OUTPUT_BUTT, &u32W, &u32H, &u32F));
    // The three still held the 1080I50 values, so a sum of 0 shows that a failed call clears them.
    EXPECT_EQ(u32W + u32H + u32F, 0u);
    EXPECT_EQ(objLog.Count(300, "GetVOWH <24> err"), 1u);
}
