// Start of the media system and the memory-zone placement of input
// channels and processing groups, checked against the media stand-in's
// journal.
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "mpp/mpp.h"
#include "mpp/vi.h"
#include "mpp/vpss.h"

#include "logcapture.h"
#include "mediaplatform.h"
#include "mpi_sys.h"

// Input and processing wrappers are destroyed through the base.
static_assert(std::has_virtual_destructor<CMPP>::value && std::is_base_of<CMPP, CVI>::value &&
                  std::is_base_of<CMPP, CVPSS>::value,
              "media wrappers share the polymorphic base");

namespace {
// What a start at 1920x1200 with count 2 must leave in the journal, in order. The old system goes
// down before the pools are configured, and both are set up before the system starts. The block
// size is the picture with each side rounded up to 64, times 1.5: 1920 × 1216 × 1.5 = 3502080.
// Each pool gets 16 blocks per count, so 2 gives 32, and both zones get the same pair of pools.
const char* const INIT_JOURNAL =
    "SYS exit, VB exit, VB config [3502080×32 default, 784×32 default, 3502080×32 ddr1, 784×32 ddr1], "
    "VB init, SYS config align 64, SYS init";

class MediaTest : public testing::Test
{
protected:
    void SetUp() override { CMediaPlatform::Instance().Reset(); }
    void TearDown() override { CMediaPlatform::Instance().Reset(); }
    CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    std::vector<std::string> Journal() { return Media().Journal().Entries(); }
    // Formats a code the way the log and the journal print it, in lower-case hex. Error codes have
    // the top bit set and are negative as HI_S32, so the cast gives %x the unsigned value it
    // expects.
    std::string Hex(HI_S32 i_s32Code)
    {
        // The longest result is "0x" with eight digits and the terminator, 11 bytes.
        char szText[16];
        snprintf(szText, sizeof(szText), "0x%x", static_cast<unsigned>(i_s32Code));
        return szText;
    }
};
} // namespace

TEST_F(MediaTest, InitMppSetsUpBothZonesAndTheSystem)
{
    CLogCapture objLog;
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2));
    EXPECT_EQ(Media().JournalText(), INIT_JOURNAL);
    EXPECT_EQ(objLog.Count(600, "initialize mpp ok."), 1u);
    EXPECT_EQ(objLog.Count(300, ""), 0u);
    // The pools exist but no block memory is taken until pictures need it.
    std::string strDump = Media().DumpState();
    EXPECT_NE(strDump.find("media system: initialised, align 64"), std::string::npos) << strDump;
    EXPECT_NE(strDump.find("32 × 3502080 bytes, zone ddr1"), std::string::npos) << strDump;
    EXPECT_NE(strDump.find("0 bytes allocated"), std::string::npos) << strDump;
}

TEST_F(MediaTest, InitMppAgainRestartsTheRunningSystem)
{
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2));
    // Clears the record but not the system, so the comparison below sees the second call alone,
    // made while the first start is still in force.
    Media().Journal().Clear();
    CLogCapture objLog;
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_D1, 3));
    // D1 is 720 × 576; the width rounds up to 768 and 576 is already a multiple of 64, giving 768
    // × 576 × 1.5 = 663552. A count of 3 gives 48 blocks. The new size replaces the old one in
    // both zones.
    EXPECT_EQ(Media().JournalText(), "SYS exit, VB exit, VB config [663552×48 default, 784×48 default, "
                                     "663552×48 ddr1, 784×48 ddr1], VB init, SYS config align 64, SYS init");
    EXPECT_EQ(objLog.Count(600, "initialize mpp ok."), 1u);
}

TEST_F(MediaTest, InitMppWithCountZeroConfiguresEmptyPools)
{
    // Zero is a valid count: the four pools are still described with their block sizes, only with
    // no blocks, and the remaining steps run as usual.
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 0));
    EXPECT_EQ(Media().JournalText(), "SYS exit, VB exit, VB config [3502080×0 default, 784×0 default, "
                                     "3502080×0 ddr1, 784×0 ddr1], VB init, SYS config align 64, SYS init");
}

TEST_F(MediaTest, InitMppIgnoresFailedShutDowns)
{
    // Both exit calls fail here and the start still has to succeed, so their results must not
    // decide the outcome. The four later steps do decide it, as the next test shows.
    Media().Faults().FailAlways("HI_MPI_SYS_Exit", HI_ERR_SYS_NOT_PERM);
    Media().Faults().FailAlways("HI_MPI_VB_Exit", HI_ERR_VB_NOT_PERM);
    EXPECT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2));
}

TEST_F(MediaTest, EachFailedStepStopsWithItsMessage)
{
    // One made-up code serves all four calls, so a match in the log shows that the code the
    // platform returned was passed on unchanged.
    const HI_S32 s32Code = HI_DEF_ERR(HI_ID_SYS, HI_ERR_LEVEL_ERROR, 0x55);
    struct {
        const char* pszCall;
        const char* pszMessage;
        size_t u32Steps; // journal entries up to and including the failed step
    } astCases[] = {
        {"HI_MPI_VB_SetConf", "set video buffer config failed <", 3},
        {"HI_MPI_VB_Init", "initialize video buffer failed <", 4},
        {"HI_MPI_SYS_SetConf", "set system config failed <", 5},
        {"HI_MPI_SYS_Init", "initialize system config failed <", 6},
    };
    for (const auto& stCase : astCases) {
        // Gives each case an empty journal and a stopped system; without it the entries of earlier
        // cases would add to u32Steps.
        Media().Reset();
        Media().Faults().FailNth(stCase.pszCall, s32Code, 1);
        CLogCapture objLog;
        EXPECT_FALSE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2)) << stCase.pszCall;
        EXPECT_EQ(objLog.Count(300, std::string(stCase.pszMessage) + Hex(s32Code) + ">."), 1u) << stCase.pszCall;
        EXPECT_EQ(objLog.Count(300, ""), 1u) << stCase.pszCall;
        EXPECT_FALSE(objLog.Contains("initialize mpp ok.")) << stCase.pszCall;
        std::vector<std::string> vecJournal = Journal();
        // Must be an ASSERT: back() below is undefined on an empty vector. The two exits come
        // first, so a failure in the pool configuration is entry 3 and nothing may follow it.
        ASSERT_EQ(vecJournal.size(), stCase.u32Steps) << stCase.pszCall;
        EXPECT_NE(vecJournal.back().find(" -> " + Hex(s32Code)), std::string::npos) << vecJournal.back();
    }
}

TEST_F(MediaTest, InputChannelsAlternateZonesByPair)
{
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2));
    Media().Journal().Clear();
    ASSERT_TRUE(CVI::SetMemConfig());
    // Each pair covers a channel and the one 16 above it, and both go to the same zone: 0 and 16
    // to default, 4 and 20 to ddr1. The order matters, since the whole list is compared.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"SYS memconf vi 0:0 default", "SYS memconf vi 0:16 default",
                                                   "SYS memconf vi 0:4 ddr1", "SYS memconf vi 0:20 ddr1"}));
    MPP_CHN_S stChn = {HI_ID_VIU, 0, 20};
    // Starts with a text that is no zone name, so the check passes only if the query really wrote
    // the result.
    HI_CHAR szZone[MAX_MMZ_NAME_LEN] = "x";
    ASSERT_EQ(HI_MPI_SYS_GetMemConf(&stChn, szZone), HI_SUCCESS);
    EXPECT_STREQ(szZone, "ddr1");
}

TEST_F(MediaTest, InputChannelFailureStopsAtThatChannel)
{
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2));
    Media().Journal().Clear();
    const HI_S32 s32Code = HI_ERR_SYS_ILLEGAL_PARAM;
    // The last argument limits the fault to the call for channel 4, so channels 0 and 16 still
    // succeed. With the failed call that makes three entries; channel 20 is not tried.
    Media().Faults().FailAlways("HI_MPI_SYS_SetMemConf", s32Code, "vi 0:4");
    CLogCapture objLog;
    EXPECT_FALSE(CVI::SetMemConfig());
    EXPECT_EQ(objLog.Count(300, "set vi <4> memory config failed <" + Hex(s32Code) + ">."), 1u);
    EXPECT_EQ(Journal().size(), 3u);
}

TEST_F(MediaTest, NoInputPairsConfiguresNothing)
{
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2));
    Media().Journal().Clear();
    // The parameters are global and outlive the test. They are put back right after the call,
    // because other tests rely on the configured pairs.
    T_ViParam stSaved = g_stViParam;
    g_stViParam.s32ViChnPairCnt = 0;
    EXPECT_TRUE(CVI::SetMemConfig());
    g_stViParam = stSaved;
    EXPECT_TRUE(Journal().empty());
}

TEST_F(MediaTest, ProcessingGroupsAlternateZones)
{
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2));
    Media().Journal().Clear();
    ASSERT_TRUE(CVPSS::SetMemConfig());
    std::vector<std::string> vecExpected;
    // All 32 groups are expected in ascending order, even ones in default and odd ones in ddr1.
    for (int s32Grp = 0; s32Grp < 32; ++s32Grp)
        vecExpected.push_back("SYS memconf vpss " + std::to_string(s32Grp) + ":0 " + (s32Grp % 2 ? "ddr1" : "default"));
    EXPECT_EQ(Journal(), vecExpected);
}

TEST_F(MediaTest, ProcessingGroupFailureStopsAtThatGroup)
{
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2));
    Media().Journal().Clear();
    const HI_S32 s32Code = HI_ERR_SYS_NOTREADY;
    // Calls are counted from 1 and groups from 0, so the sixth call is group 5. The journal keeps
    // the failed call too, hence six entries.
    Media().Faults().FailNth("HI_MPI_SYS_SetMemConf", s32Code, 6);
    CLogCapture objLog;
    EXPECT_FALSE(CVPSS::SetMemConfig());
    EXPECT_EQ(objLog.Count(300, "set vpss <5> memory config failed <" + Hex(s32Code) + ">."), 1u);
    EXPECT_EQ(Journal().size(), 6u);
}

// InitMPP is left out on purpose: after the fixture's reset no system runs, so the very first
// group is refused with the not-ready code.
TEST_F(MediaTest, ZonesNeedARunningSystem)
{
    CLogCapture objLog;
    EXPECT_FALSE(CVPSS::SetMemConfig());
    EXPECT_EQ(objLog.Count(300, "set vpss <0> memory config failed <" + Hex(HI_ERR_SYS_NOTREADY) + ">."), 1u);
}
