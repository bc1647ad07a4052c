// The media set-up of both chips (the Hi3531 of most programs, the lite
// encoder's Hi3520D) on boards of each kind: the buffer pools, the capture
// device record and the processing-group tuning, read word by word from the
// stand-in's state dump.
#include <sstream>

#include "mpp/vi.h"
#include "mpp/vpss.h"

#include "boardfile.h"
#include "mpi_sys.h"
#include "mpi_vb.h"
#include "mpi_vpss.h"
#include "videotestutil.h"

namespace {
// Journal of a complete set-up in call order: old state is torn down first, then the pools are
// configured before VB init. Two of the four pools lie in ddr1, the zone that the encoderlite
// board lacks.
const char* const HI3531_INIT =
    "SYS exit, VB exit, VB config [3502080×32 default, 784×32 default, 3502080×32 ddr1, 784×32 ddr1], "
    "VB init, SYS config align 64, SYS init";
const char* const HI3520D_INIT =
    "SYS exit, VB exit, VB config [3502080×32 default], VB init, SYS config align 64, SYS init";

// Chip and board kind of one case; both go back to the defaults afterwards.
class ChipVariant : public VideoTest
{
protected:
    // ASSERT_TRUE returns from this helper only, so after a failure the calling test still runs
    // on, with the failure recorded.
    void Select(MPP_CHIP_E i_eChip, const char* i_pszKind)
    {
        CMPP::SelectChip(i_eChip);
        ASSERT_TRUE(CBoardFile::Instance().SetKind(i_pszKind));
    }
    void TearDown() override
    {
        // Chip and board kind outlive the fixture object, so without this reset the next test
        // would inherit them.
        CMPP::SelectChip(MPP_CHIP_HI3531);
        CBoardFile::Instance().SetKind("");
        VideoTest::TearDown();
    }
    // The words of the dump line "    <i_strRecord> ..." that follows the
    // line starting with "  <i_strUnit>:".
    static std::vector<UInt32> DumpWords(const std::string& i_strUnit, const std::string& i_strRecord)
    {
        // Finds the unit's line first and then the first matching record after it. A missing unit
        // or record gives an empty vector, which fails the caller's comparison instead of
        // crashing.
        std::string strDump = Media().DumpState();
        size_t uPos = strDump.find("  " + i_strUnit + ":");
        if (uPos == std::string::npos)
            return {};
        uPos = strDump.find("\n    " + i_strRecord + " ", uPos);
        if (uPos == std::string::npos)
            return {};
        // uPos is at the newline before the record. The 6 covers that newline, four spaces of
        // indent and the space after the name, so for "attr" the words start 10 characters further
        // on. The search for the end begins at uPos + 1 to pass that first newline.
        std::istringstream objLine(strDump.substr(uPos + 6 + i_strRecord.size(),
                                                  strDump.find('\n', uPos + 1) - uPos - 6 - i_strRecord.size()));
        std::vector<UInt32> vecWords;
        std::string strWord;
        // The dump is hexadecimal, so a field of -1 arrives as 0xFFFFFFFF.
        while (objLine >> strWord)
            vecWords.push_back(static_cast<UInt32>(std::stoul(strWord, nullptr, 16)));
        return vecWords;
    }
};
} // namespace

// The Hi3520D set-up is the same on the three board kinds tried, while the Hi3531 set-up depends
// on the board having ddr1.
TEST_F(ChipVariant, InitMppByChipAndBoard)
{
    const struct {
        MPP_CHIP_E eChip;
        const char* pszKind;
        bool bOk;
        const char* pszJournal; // up to the failed step
    } astCases[] = {
        {MPP_CHIP_HI3520D, "encoderlite", true, HI3520D_INIT},
        {MPP_CHIP_HI3520D, "", true, HI3520D_INIT},
        {MPP_CHIP_HI3520D, "encrec", true, HI3520D_INIT},
        {MPP_CHIP_HI3531, "", true, HI3531_INIT},
        {MPP_CHIP_HI3531, "decoder", true, HI3531_INIT},
        // The Hi3520D board has no second memory zone for the Hi3531's pools.
        {MPP_CHIP_HI3531, "encoderlite", false,
         "SYS exit, VB exit, VB config [3502080×32 default, 784×32 default, 3502080×32 ddr1, 784×32 ddr1] -> "},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(std::string(stCase.eChip == MPP_CHIP_HI3520D ? "Hi3520D" : "Hi3531") + " on <" + stCase.pszKind +
                     ">");
        // Journal and log must start empty for each case, because the whole journal is compared
        // and the log lines are counted.
        Media().Reset();
        Log().Clear();
        Select(stCase.eChip, stCase.pszKind);
        EXPECT_EQ(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2), stCase.bOk ? TRUE : FALSE);
        if (stCase.bOk) {
            EXPECT_EQ(Media().JournalText(), stCase.pszJournal);
            EXPECT_EQ(Log().Count(600, "initialize mpp ok."), 1u);
            EXPECT_EQ(Log().Count(300, ""), 0u);
        } else {
            // The journal ends at the refused VB config: InitMPP must return without trying VB
            // init or the SYS calls.
            EXPECT_EQ(Media().JournalText(), stCase.pszJournal + Hex(HI_ERR_VB_ILLEGAL_PARAM));
            EXPECT_EQ(Log().Count(300, "set video buffer config failed <" + Hex(HI_ERR_VB_ILLEGAL_PARAM) + ">."), 1u);
            EXPECT_EQ(Log().Count(300, ""), 1u);
        }
    }
}

TEST_F(ChipVariant, TheHi3520dBoardRefusesPlacementsInTheSecondZone)
{
    Select(MPP_CHIP_HI3520D, "encoderlite");
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2));
    // Drops the set-up calls, so that the comparison below sees the placements alone.
    Media().Journal().Clear();
    EXPECT_FALSE(CVI::SetMemConfig());
    // Channels 0 and 16 go to the default zone and succeed; channel 4 is the first one for ddr1,
    // and its refusal ends the sequence.
    EXPECT_EQ(Media().JournalText(), "SYS memconf vi 0:0 default, SYS memconf vi 0:16 default, "
                                     "SYS memconf vi 0:4 ddr1 -> " +
                                         Hex(HI_ERR_SYS_ILLEGAL_PARAM));
    EXPECT_EQ(Log().Count(300, "set vi <4> memory config failed <" + Hex(HI_ERR_SYS_ILLEGAL_PARAM) + ">."), 1u);
    // The same call is taken on the encoder-recorder's board.
    ASSERT_TRUE(CBoardFile::Instance().SetKind("encrec"));
    EXPECT_TRUE(CVI::SetMemConfig());
}

TEST_F(ChipVariant, CaptureDeviceRecordAndGroupTuning)
{
    // The dump words are unsigned, so fields holding -1 are compared in this form.
    const UInt32 NONE = 0xFFFFFFFF; // -1
    // Words 1-27 of the device record for device 1 in the 16-bit mode.
    const std::vector<UInt32> vecDevWords = {3, 0, 0x0000FF00, 0x000000FF, 2, NONE, NONE, NONE, NONE, 1, 1, 0, 0, 0,
                                             0, 0, 0,          1920,       0, 0,    1080, 0,    0,    0, 0, 0, 0};
    // Word 28 of the device record, word 9 of the group attributes and parameter words 2 to 4 are
    // what differs between the chips.
    const struct {
        MPP_CHIP_E eChip;
        UInt32 u32DevWord28;
        UInt32 u32GrpAttrWord9;
        std::vector<UInt32> vecParamFlag0; // the nine parameter words for flag 0
    } astCases[] = {
        {MPP_CHIP_HI3520D, 1, 1, {8, 80, 32, 32, 24, 8, 8, 0, 0}},
        {MPP_CHIP_HI3531, 0, 0, {8, 16, 48, 48, 24, 8, 8, 0, 0}},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.eChip == MPP_CHIP_HI3520D ? "Hi3520D" : "Hi3531");
        Media().Reset();
        Select(stCase.eChip, "");
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));

        CVI objVi(3);
        objVi.m_IntfMode = 3;
        objVi.m_PicSize = MPP_PIC_HD1080;
        ASSERT_TRUE(objVi.Start());
        std::vector<UInt32> vecDev = vecDevWords;
        // Word 28 is the chip's own, so it is appended to a fresh copy of the 27 common words.
        vecDev.push_back(stCase.u32DevWord28);
        EXPECT_EQ(DumpWords("device 1", "attr"), vecDev);

        // Flag 0: the chip's own tuning.
        CVPSS objTuned(1, 0, MPP_PIC_HD1080, 0);
        ASSERT_TRUE(objTuned.Start(FALSE));
        // Word 6 is 1 with flag 0 and 0 with flag 99 further down; word 9 follows the chip under
        // both flags.
        EXPECT_EQ(DumpWords("group 1", "attr"),
                  (std::vector<UInt32>{1920, 1080, 19, 0, 0, 1, 0, 1, stCase.u32GrpAttrWord9}));
        EXPECT_EQ(DumpWords("group 1", "param"), stCase.vecParamFlag0);

        // Flag 99 keeps what the platform reports for a new group, but word 9.
        VPSS_GRP_ATTR_S stAttr = {1280,     720,      PIXEL_FORMAT_YUV_SEMIPLANAR_420,
                                  HI_FALSE, HI_FALSE, HI_FALSE,
                                  HI_FALSE, HI_FALSE, VPSS_DIE_MODE_AUTO};
        VPSS_GRP_PARAM_S stReported;
        // A scratch group, made directly through the platform, yields the default parameters; it
        // is destroyed again once they are read.
        ASSERT_EQ(HI_MPI_VPSS_CreateGrp(5, &stAttr), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VPSS_GetGrpParam(5, &stReported), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VPSS_DestroyGrp(5), HI_SUCCESS);
        // If the platform reported 0 here anyway, the forced zero in word 9 would prove nothing.
        ASSERT_NE(stReported.u32DeMotionBlurring, 0u) << "the check below could not tell";
        // Reads nine consecutive 32-bit fields starting at u32Contrast, so it relies on their
        // order and on there being no gaps between them.
        std::vector<UInt32> vecExpected(&stReported.u32Contrast, &stReported.u32Contrast + 9);
        vecExpected[8] = 0;
        CVPSS objPlain(2, 0, MPP_PIC_HD720, 99);
        ASSERT_TRUE(objPlain.Start(FALSE));
        EXPECT_EQ(DumpWords("group 2", "attr"),
                  (std::vector<UInt32>{1280, 720, 19, 0, 0, 0, 0, 1, stCase.u32GrpAttrWord9}));
        EXPECT_EQ(DumpWords("group 2", "param"), vecExpected);
        EXPECT_EQ(Log().Count(300, ""), 0u);
    }
}
