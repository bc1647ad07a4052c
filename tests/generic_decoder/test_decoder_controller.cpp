// The generic decoder controller's computations from the settings: the
// no-source tile of a video wall on a started processing group of the media
// stand-in, and the switch queued from a reconnect text.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "baselib/paramtable.h"

#include "decoder/switchoptlist.h"

#include "decoder.h"
#include "nosourcecrop.h"
#include "videotestutil.h"

using decoderapp::CDecoder;

namespace {

struct CropCase {
    const char* pszName;
    const char* pszCrop;
    const char* pszMon;
    bool bEnabled;
    RECT_S stRect;      // when enabled
    const char* pszLog; // the refusal logged, or null
};

// Bezel "100:140:100:100": 20 units each side horizontally, none
// vertically; three columns of 640 give e = 1920·20 / ((100·3 + 2·2·20)·16)
// = 6, so 96 pixels off each inner edge. Bezel "100:100:50:90" on two rows
// (544 + 528, the spare 16-pixel row to the first): e = 1080·20 /
// ((50·2 + 2·1·20)·16) = 9, 144 pixels.
const CropCase CROP_CASES[] = {
    {"AllZeroDisables", "0:0:0:0", "0:0:0:0", false, {}, nullptr},
    {"EmptyTextDisables", "", "", false, {}, nullptr},
    {"RightOfTwoColumns", "0:1:0:1", "0:0:0:0", true, {960, 0, 960, 1072}, nullptr},
    {"FirstOfThreeColumns", "0:2:0:0", "0:0:0:0", true, {0, 0, 640, 1072}, nullptr},
    {"MissingNumbersAreZero", "0:1", "", true, {0, 0, 960, 1072}, nullptr},
    {"SpareRowToTheFirstRow", "1:0:0:0", "0:0:0:0", true, {0, 0, 1920, 544}, nullptr},
    {"RowBelowTheWall", "1:0:2:0", "0:0:0:0", false, {}, "no source crop param <1:0:1:0:2> ."},
    {"ColumnRightOfTheWall", "0:1:0:2", "0:0:0:0", false, {}, "no source crop param <1:1:0:2:0> ."},
    {"NegativeValue", "0:-1:0:0", "0:0:0:0", false, {}, "no source crop param <1:-1:0:0:0> ."},
    {"BezelFirstColumn", "0:2:0:0", "100:140:100:100", true, {0, 0, 544, 1072}, nullptr},
    {"BezelMiddleColumn", "0:2:0:1", "100:140:100:100", true, {736, 0, 448, 1072}, nullptr},
    {"BezelLastColumn", "0:2:0:2", "100:140:100:100", true, {1376, 0, 544, 1072}, nullptr},
    {"BezelFirstRow", "1:0:0:0", "100:100:50:90", true, {0, 0, 1920, 400}, nullptr},
    {"BezelLastRow", "1:0:1:0", "100:100:50:90", true, {0, 688, 1920, 384}, nullptr},
    // Visible wider than outer, or a zero: no compensation.
    {"BezelOffWhenVisibleExceedsOuter", "0:2:0:1", "140:100:100:100", true, {640, 0, 640, 1072}, nullptr},
    {"BezelOffWithAZero", "0:2:0:1", "0:140:100:100", true, {640, 0, 640, 1072}, nullptr},
    // Refused by the rectangle: a bezel wider than the tile (e = 29, the
    // middle tile 640 − 928), and a tile of no whole 16-pixel column.
    {"BezelWiderThanTheTile", "0:2:0:1", "1:100:1:1", false, {}, "no source crop param <1:2:0:1:0> ."},
    {"ZeroWidthTile", "0:200:0:150", "0:0:0:0", false, {}, "no source crop param <1:200:0:150:0> ."},
    {"HugeNumbersClamped",
     "0:99999999999:0:99999999999",
     "0:0:0:0",
     false,
     {},
     "no source crop param <1:2147483647:0:2147483647:0> ."},
};

class DecoderCropTest : public VideoTest, public testing::WithParamInterface<CropCase>
{
};

TEST_P(DecoderCropTest, CropsTheNoSourcePictureToTheTile)
{
    const CropCase& c = GetParam();
    CDecoder objDecoder;
    ASSERT_TRUE(objDecoder.GetVPSS().Start(TRUE));
    // A crop left from before must go whatever the new setting is.
    RECT_S stOld = {16, 16, 320, 240};
    ASSERT_TRUE(objDecoder.GetVPSS().EnableCrop(&stOld));
    snprintf(g_szCropParam[0], sizeof(g_szCropParam[0]), "%s", c.pszCrop);
    snprintf(g_szMonParam[0], sizeof(g_szMonParam[0]), "%s", c.pszMon);

    objDecoder.ApplyNoSourceCrop();

    EXPECT_EQ(static_cast<bool>(objDecoder.GetVPSS().m_bCropEnabled), c.bEnabled);
    if (c.bEnabled) {
        RECT_S stGot = {};
        ASSERT_TRUE(objDecoder.GetVPSS().GetCropRect(&stGot));
        EXPECT_EQ(stGot.s32X, c.stRect.s32X);
        EXPECT_EQ(stGot.s32Y, c.stRect.s32Y);
        EXPECT_EQ(stGot.u32Width, c.stRect.u32Width);
        EXPECT_EQ(stGot.u32Height, c.stRect.u32Height);
    }
    EXPECT_EQ(Log().Count(600, "no source crop param"), c.pszLog != nullptr ? 1u : 0u);
    if (c.pszLog != nullptr) {
        EXPECT_EQ(Log().Count(600, c.pszLog), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DecoderCropTest, testing::ValuesIn(CROP_CASES),
                         [](const testing::TestParamInfo<CropCase>& i_info) { return i_info.param.pszName; });

// A lost stream applies the no-source crop on its writer's thread while the
// controller reloads the settings: each application reads whole values, so
// every tile is one of the two the settings held, never a mix of both.
class DecoderReloadTest : public VideoTest
{
};

TEST_F(DecoderReloadTest, NoSourceCropAgainstAReloadOnTwoThreads)
{
    CDecoder objDecoder;
    ASSERT_TRUE(objDecoder.GetVPSS().Start(TRUE));
    snprintf(g_szMonParam[0], sizeof(g_szMonParam[0]), "%s", "0:0:0:0");
    // Right column of two, bottom row of two; a mix of the two texts is a
    // tile outside the wall (refused) or another tile.
    const char* const apszCrop[2] = {"0:1:0:1", "1:0:1:0"};
    const RECT_S astTile[2] = {{960, 0, 960, 1072}, {0, 544, 1920, 528}};
    snprintf(g_szCropParam[0], sizeof(g_szCropParam[0]), "%s", apszCrop[0]);
    std::atomic<bool> bStop(false);
    std::thread objReloader([&] {
        for (UInt32 n = 0; !bStop.load(); ++n) {
            CParamTableLock objLock; // as the loaders write
            snprintf(g_szCropParam[0], sizeof(g_szCropParam[0]), "%s", apszCrop[n % 2]);
        }
    });
    int s32Other = 0;
    for (int i = 0; i < 3000; ++i) {
        objDecoder.ApplyNoSourceCrop();
        RECT_S stGot = {};
        if (!objDecoder.GetVPSS().m_bCropEnabled || !objDecoder.GetVPSS().GetCropRect(&stGot)) {
            ++s32Other;
            continue;
        }
        bool bKnown = false;
        for (const RECT_S& stTile : astTile)
            bKnown = bKnown || (stGot.s32X == stTile.s32X && stGot.s32Y == stTile.s32Y &&
                                stGot.u32Width == stTile.u32Width && stGot.u32Height == stTile.u32Height);
        if (!bKnown)
            ++s32Other;
    }
    bStop = true;
    objReloader.join();
    EXPECT_EQ(s32Other, 0) << "crops that neither setting gives";
    EXPECT_EQ(Log().Count(600, "no source crop param"), 0u);
}

std::list<T_SwitchOpt> TakeSwitches()
{
    CMutexGuard objGuard(&g_objSwitchOptMutex);
    std::list<T_SwitchOpt> lst;
    lst.swap(g_objSwitchOptList);
    return lst;
}

struct SwitchCase {
    const char* pszText;
    bool bQueued;
    UInt32 u32Seq;
    const char* pszKept; // the text after the call
};

const SwitchCase SWITCH_CASES[] = {
    {"e_reconnect:tx:42", true, 42, ""},
    {"xxe_reconnect:02000a000005:7", true, 7, ""},
    {"e_reconnect:tx:9:extra", true, 9, ""},
    {"e_reconnect::tx::5", true, 5, ""},
    {"e_reconnect:tx", false, 0, "e_reconnect:tx"},
    {"e_reconnect:", false, 0, "e_reconnect:"},
    {"e_reconnect", false, 0, ""},
    {"", false, 0, ""},
};

TEST(DecoderSwitchTest, QueuesTheSequenceOfAThreeWordText)
{
    TakeSwitches();
    CDecoder objDecoder;
    for (const SwitchCase& c : SWITCH_CASES) {
        SCOPED_TRACE(c.pszText);
        objDecoder.SetReconnectText(c.pszText);
        const SInt64 s64Before = GetMonotonicMs();
        objDecoder.QueuePendingSwitch();
        const SInt64 s64After = GetMonotonicMs();
        EXPECT_EQ(objDecoder.GetReconnectText(), c.pszKept);
        const std::list<T_SwitchOpt> lst = TakeSwitches();
        ASSERT_EQ(lst.size(), c.bQueued ? 1u : 0u);
        if (c.bQueued) {
            EXPECT_EQ(lst.front().bSwitchOpt, 1);
            EXPECT_EQ(lst.front().bReqSent, 0);
            EXPECT_EQ(lst.front().u32SwitchSeq, c.u32Seq);
            EXPECT_GE(static_cast<SInt64>(lst.front().u64QueueTimeMs), s64Before);
            EXPECT_LE(static_cast<SInt64>(lst.front().u64QueueTimeMs), s64After);
        }
    }
    // A text longer than the copy reads only its first 511 characters: the
    // sequence past them is not seen, and the text is kept.
    objDecoder.SetReconnectText("a:" + std::string(600, 'b') + ":3");
    objDecoder.QueuePendingSwitch();
    EXPECT_TRUE(TakeSwitches().empty());
    EXPECT_FALSE(objDecoder.GetReconnectText().empty());
}

} // namespace
