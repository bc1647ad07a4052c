// The ADV7441 driver's standard detection and per-standard set-up against
// the chip model, the scenarios set on the board's inputs.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adv7441testutil.h"

namespace {
using namespace adv7441test;

// Each test puts a scenario on a board input with Signal, brings the chip up for that input with
// Select, then measures with Detect or calls a driver setter and compares the code, the printed
// text and the bus writes. Most checks are table-driven, with one loop that repeats these steps
// for each row. The order matters: the driver's measuring and setting calls read the chip's
// current mode first, so Select has to come before them, and journals are cleared and read
// failures armed only after it.
class Adv7441Std : public Adv7441
{
protected:
    // The chip set up for one input kind, as the detectors do.
    void Select(const char* i_pszInput)
    {
        // The copy into a std::string makes the comparisons below compare text; == on the raw
        // pointers would compare addresses. A name that matches no branch sets up nothing and
        // raises no failure, so a misspelt input leaves the chip in its earlier mode.
        std::string strInput = i_pszInput;
        // An ASSERT in this function only returns from this function. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that a failed set-up also ends the test. "dvi" and "hdmi1"
        // share one set-up; the two differ only in which driver function is called afterwards.
        if (strInput == "hdmi1" || strInput == "dvi")
            ASSERT_GE(adv7441_video_hmdi_init(m_s32Fd, 0), 0);
        else if (strInput == "hdmi2")
            ASSERT_GE(adv7441_video_hmdi_init(m_s32Fd, 1), 0);
        else if (strInput == "vga")
            ASSERT_GE(adv7441_vga_init(m_s32Fd, 0), 0);
        else if (strInput == "ypbpr")
            ASSERT_GE(adv7441_ypbpr_init(m_s32Fd, 0), 0);
        else if (strInput == "cvbs") {
            // Composite is the one input reset here before its init call, and the reset must
            // succeed before the init is tried.
            ASSERT_GE(adv7441_reset(m_s32Fd, 0), 0);
            ASSERT_GE(adv7441_cvbs_init(m_s32Fd, 0), 0);
        }
    }
    // The measurement of the input's kind: its result, the code (starting
    // from i_s32Start) and what it printed.
    struct T_Detected {
        // Kept apart from the code because the two are independent: some measurements succeed
        // without storing a code, or succeed with the code -1.
        int s32Ret;
        // Holds the starting value until the driver stores something, which is how a test sees
        // that the caller's variable was left alone.
        int s32Std;
        std::string strErr;
    };
    // The default 0x4242 is a marker that no table row in these tests expects as a detected code.
    // Finding it afterwards means that the driver wrote nothing. Tests of a caller that starts
    // from -1 pass that value instead.
    T_Detected Detect(const std::string& i_strKind, int i_s32Start = 0x4242)
    {
        // The lambda fills this struct by reference while Stderr collects the text, so the result,
        // the code and the output all belong to the same single call. A kind not named in the
        // branches is measured as HDMI.
        T_Detected st = {0, i_s32Start, ""};
        st.strErr = Stderr([&] {
            if (i_strKind == "vga")
                st.s32Ret = adv7441_vga_std_get(m_s32Fd, 0, &st.s32Std);
            else if (i_strKind == "ypbpr")
                st.s32Ret = Adv7441YPbPrStdGet(m_s32Fd, 0, &st.s32Std);
            else if (i_strKind == "cvbs")
                st.s32Ret = adv7441_cvbs_std_get(m_s32Fd, 0, &st.s32Std);
            else if (i_strKind == "dvi")
                st.s32Ret = Adv7441DviStdGet(m_s32Fd, 0, &st.s32Std);
            else
                st.s32Ret = adv7441_hdmi_std_get(m_s32Fd, 0, &st.s32Std);
        });
        return st;
    }
    // The input a kind of measurement reads.
    static const char* InputOf(const std::string& i_strKind)
    {
        // For kinds other than dvi and hdmi the returned pointer points into the argument. Where a
        // caller passes a char pointer, the argument is a temporary string that lives to the end
        // of the full expression, so use the result inside the same call and do not store it.
        return i_strKind == "dvi" || i_strKind == "hdmi" ? "hdmi1" : i_strKind.c_str();
    }
};

// The detection edge cases, one scenario a row.
TEST_F(Adv7441Std, DetectionEdgeCases)
{
    // One row gives the signal, the kind of measurement and all three outcomes. The result and the
    // code are separate fields because a missing table row is reported differently by each kind.
    struct T_Case {
        const char* pszWhat;
        const char* pszKind; // vga, ypbpr, cvbs, dvi, hdmi
        const char* pszScenario;
        int s32Std; // 0x4242: the caller's code left alone
        bool bOk;
        const char* pszErr;
    };
    // The vga rows differ in few numbers: 49648 Hz over 828 lines is 59.96 Hz and gives 0x1006,
    // while over 823 lines it is 60.33 Hz and gives 0x1007. When nothing matches, vga returns
    // success and leaves the code alone, hdmi returns success with -1, and ypbpr returns an error
    // with -1. The 2080x1111 totals give 0x1500 through hdmi but 0x704 through dvi.
    const T_Case aCases[] = {
        {"640x480 both negative", "vga", "hfreq=31469 lines=525 vfreq=59.94 pol=0,0", 0x1000, true, ""},
        {"640x480 both positive", "vga", "hfreq=31469 lines=525 vfreq=59.94 pol=1,1", 0x1000, true, ""},
        {"828 lines: the first row", "vga", "hfreq=49648 lines=828 vfreq=60 pol=0,1", 0x1006, true, ""},
        {"823 lines: the reduced row", "vga", "hfreq=49648 lines=823 vfreq=60 pol=0,1", 0x1007, true, ""},
        {"62 Hz: no row", "vga", "hfreq=31469 lines=525 vfreq=62 pol=0,0", 0x4242, true,
         "In adv7441_vga_std_get, call adv7441_vga_match failure, ret = [-1]\n"},
        {"no vga signal", "vga", "none", 0, true, ""},
        {"vga not measurable", "vga", "640x480p60 unlocked", 0x4242, false,
         "SSPD_DVALID check failure, rb5.data = 0x[0]\n"},
        {"1080p60 2080 total", "hdmi", "1920x1080p60 total=2080x1111", 0x1500, true, ""},
        {"1080p60 2200 total", "hdmi", "1920x1080p60", 0x704, true, ""},
        {"1080p30 2080 total", "hdmi", "1920x1080p30 total=2080x1125", 0x704, true, ""},
        {"dvi ignores totals", "dvi", "1920x1080p60 total=2080x1111", 0x704, true, ""},
        {"dvi 1080p60", "dvi", "1920x1080p60 total=2300x1125", 0x704, true, ""},
        {"hdmi, totals off the row", "hdmi", "1920x1080p60 total=2300x1125", 0x704, true, ""},
        {"1080i50: fields 1125 and 1124", "hdmi", "1920x1080i50", 0x600, true, ""},
        {"hdmi no signal", "hdmi", "none", -1, true, "get HDMI Std failure!\n"},
        {"hdmi, no row", "hdmi", "1000x700p60", -1, true, "get HDMI Std failure!\n"},
        {"cvbs pal", "cvbs", "pal", 0x400, true, ""},
        {"cvbs ntsc", "cvbs", "ntsc", 0x200, true, ""},
        {"ypbpr no row", "ypbpr", "1024x768p60", -1, false, "YPbPr Match the Std failure!\n"},
        {"ypbpr vsync off its range", "ypbpr", "720x480p60 vsync=3", 0x110, true, ""},
        {"ypbpr no signal", "ypbpr", "none", 0x4242, true, ""},
    };
    // The scenario goes on the input before the chip is set up for it, and the measurement comes
    // last. The trace names the row in the message of a failed check.
    for (const T_Case& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        // Starts each row with an empty board description, so that a scenario from an earlier row
        // cannot stay on another input.
        CBoardFile::Instance().Clear();
        ASSERT_NO_FATAL_FAILURE(Signal(InputOf(c.pszKind), c.pszScenario));
        ASSERT_NO_FATAL_FAILURE(Select(InputOf(c.pszKind)));
        T_Detected st = Detect(c.pszKind);
        // Only the sign of the result is compared, since the driver reports failure as a negative
        // value. The number itself is printed if the check fails.
        EXPECT_EQ(st.s32Ret >= 0, c.bOk) << st.s32Ret;
        EXPECT_EQ(st.s32Std, c.s32Std) << std::hex << st.s32Std;
        EXPECT_EQ(st.strErr, c.pszErr);
    }
    // The composite result's bits 6-4 as raw values: 0 and 1 are 480i.
    CBoardFile::Instance().Clear();
    // The value is shifted into bits 6-4 while bits 7 and 0 stay set: 1 gives 0x91 and must read
    // as 0x200, 2 gives 0xA1 and must read as 0x400. No Select comes in between, so these calls
    // run on the set-up left by the last table row, a ypbpr one.
    for (unsigned u32Result = 0; u32Result < 8; ++u32Result) {
        m_objChip.Set(M::MAP_MAIN, 0x10, uint8_t(u32Result << 4 | 0x81));
        T_Detected st = Detect("cvbs");
        EXPECT_EQ(st.s32Std, u32Result <= 1 ? 0x200 : 0x400) << u32Result;
    }
    // Interlaced totals: fields of 1125 and 1124 half-lines make 1124 lines.
    // With 4068 pixels a line and TMDS 110 the field rate is 51.03 Hz for
    // 1124 lines (above the 1080i50 row: its second code 0x601) and 50.99 Hz
    // for 1125 (the row's own code 0x600).
    const struct {
        // Low byte of the second field's total. With the high byte 0x04, 0x64 makes 0x464 = 1124
        // and 0x65 makes 0x465 = 1125. The other field stays at 1125, so the halved sums are 2249
        // / 2 = 1124, rounded down, and 2250 / 2 = 1125.
        uint8_t u8Field1Low;
        int s32Std;
    } astTotals[] = {{0x64, 0x601}, {0x65, 0x600}};
    // The registers are written straight into the model because the presets do not offer these
    // totals. 0x0f and 0xe4 make 0xfe4 = 4068 pixels a line, and 110 is the TMDS reading.
    for (const auto& t : astTotals) {
        // Mode 5 is the one the driver reports after the HDMI set-up. The chip was last set up for
        // ypbpr, and outside the HDMI modes the dvi measurement would return without a code.
        m_objChip.Set(M::MAP_MAIN, 0x05, 0x05);
        const uint8_t au8Regs[][2] = {{0x07, 0x07}, {0x08, 0x80},          {0x09, 0x02}, {0x0a, 0x1c}, {0x0b, 0x12},
                                      {0x0c, 0x1c}, {0x1e, 0x0f},          {0x1f, 0xe4}, {0x26, 0x04}, {0x27, 0x65},
                                      {0x28, 0x04}, {0x29, t.u8Field1Low}, {0x06, 110}};
        for (const auto& r : au8Regs)
            m_objChip.Set(M::MAP_HDMI, r[0], r[1]);
        T_Detected st = Detect("dvi");
        EXPECT_EQ(st.s32Std, t.s32Std) << std::hex << st.s32Std;
    }
}

// Every row of the four tables from the model's presets: detected as its
// row's code and named.
TEST_F(Adv7441Std, EveryPresetIsDetected)
{
    // The name is looked up from the detected code and not from the expected one, so a row checks
    // detection and naming together.
    struct T_Preset {
        const char* pszKind;
        const char* pszScenario;
        int s32Std;
        const char* pszName;
    };
    // Two resolutions appear twice with a changed property, because resolution and rate alone do
    // not decide the row: 1280x720p60 at 44635 Hz with polarity 0,1 is 0x1004 instead of 0x1003,
    // and 1920x1080p60 with polarity 0,1 is 0x1011 instead of 0x1010.
    const T_Preset aPresets[] = {
        {"vga", "640x480p60", 0x1000, "VGA_640_480_60"},
        {"vga", "800x600p60", 0x1001, "VGA_800_600_60"},
        {"vga", "1024x768p60", 0x1002, "VGA_1024_768_60"},
        {"vga", "1280x720p60 hfreq=44635 pol=0,1", 0x1004, "VGA_1280_720_QT_60"},
        {"vga", "1280x720p60", 0x1003, "VGA_1280_720_60"},
        {"vga", "1280x768p60", 0x1005, "VGA_1280_768_60"},
        {"vga", "1280x800p60", 0x1006, "VGA_1280_800_60"},
        {"vga", "1280x800p60 lines=823", 0x1007, "VGA_1280_800_60_RED_VT"},
        {"vga", "1280x1024p60", 0x1008, "VGA_1280_1024_60"},
        {"vga", "1360x768p60", 0x1009, "VGA_1360_768_60"},
        {"vga", "1366x768p60", 0x100B, "VGA_1366_768_60"},
        {"vga", "1680x1050p60", 0x100F, "VGA_1680_1050_60"},
        {"vga", "1400x1050p60", 0x100C, "VGA_1400_1050_60"},
        {"vga", "1440x900p60", 0x100D, "VGA_1440_900_60"},
        {"vga", "1600x1200p60", 0x100E, "VGA_1600_1200_60"},
        {"vga", "1920x1080p60", 0x1010, "VGA_1920_1080_60"},
        {"vga", "1920x1080p60 pol=0,1", 0x1011, "VGA_1920_1080_DELL_60"},
        {"vga", "1920x1200p60", 0x1012, "VGA_1920_1200_60"},
        {"ypbpr", "720x480i60", 0x100, "YPBPR_720_480I60"},
        {"ypbpr", "720x480p60", 0x110, "YPBPR_720_480P60"},
        {"ypbpr", "720x576i50", 0x130, "YPBPR_720_576I50"},
        {"ypbpr", "720x576p50", 0x140, "YPBPR_720_576P50"},
        {"ypbpr", "1280x720p50", 0x170, "YPBPR_1280_720P50"},
        {"ypbpr", "1280x720p60", 0x180, "YPBPR_1280_720P60"},
        {"ypbpr", "1920x1080i50", 0x190, "YPBPR_1920_1080I50"},
        {"ypbpr", "1920x1080i60", 0x1A0, "YPBPR_1920_1080I60"},
        {"ypbpr", "1920x1080p50", 0x1B0, "YPBPR_1920_1080P50"},
        {"ypbpr", "1920x1080p60", 0x1C0, "YPBPR_1920_1080P60"},
    };
    // The HDMI and DVI rows, with both tables' codes. The 8-bit TMDS step
    // puts the 480i and 576i field rates outside their rows (13 x
    // 1,060,605.875 Hz over 858 x 525 or 864 x 625, doubled, is 61.2 or
    // 51.1 Hz): they are found through the rows' second codes, which are the
    // same. DVI ignores the totals, so its 1920x1200 reduced-blanking row
    // (after the normal one) is never reached: both give 0x801.
    struct T_Digital {
        // One scenario is measured both ways, which keeps the two code sets side by side.
        const char* pszScenario;
        // The two code sets overlap but do not agree: 0x1000 is 1280x768 for dvi and 1366x768 for
        // hdmi. A code therefore has to go to the name function and setter of the same kind that
        // measured it.
        int s32Dvi, s32Hdmi;
        const char* pszDvi;
        const char* pszHdmi;
    };
    // The last three rows show where totals decide. 1080p60 with 2080x1111 is 0x704 for dvi and
    // 0x1500 for hdmi. 1920x1200p60 with 2592x1245 is 0x801 for both, and with the preset's own
    // totals only hdmi changes, to 0x800.
    const T_Digital aDigital[] = {
        {"640x480p60", 0x900, 0x900, "DVI_640_480_60", "640_480_60"},
        {"720x480i60", 0x200, 0x200, "DVI_480i_60", "480i_60"},
        {"720x480p60", 0x100, 0x100, "DVI_480P_60", "480P_60"},
        {"720x576i50", 0x400, 0x400, "DVI_576i_50", "576i_50"},
        {"720x576p50", 0x300, 0x300, "DVI_576P_50", "576P_50"},
        {"800x600p60", 0xA00, 0xA00, "DVI_800_600_60", "800_600_60"},
        {"1024x768p60", 0xC00, 0xB00, "DVI_1024_768_60", "1024_768_60"},
        {"1280x720p30", 0x500, 0x500, "DVI_720P_30", "720P_30"},
        {"1280x720p50", 0x501, 0x501, "DVI_720P_50", "720P_50"},
        {"1280x720p60", 0x502, 0x502, "DVI_720P_60", "720P_60"},
        {"1280x768p60", 0x1000, 0xC00, "", "1280_768_60"},
        {"1280x800p60", 0x1100, 0xD00, "DVI_1280_800_60", "1280_800_60"},
        {"1280x1024p60", 0x1200, 0xE00, "DVI_1280_1024_60", "1280_1024_60"},
        {"1360x768p60", 0x1300, 0xF00, "DVI_1360_768_60", "1360_768_60"},
        {"1366x768p60", 0x1400, 0x1000, "", "1366_768_60"},
        {"1400x1050p60", 0xE00, 0x1100, "DVI_1400_1050_60", "1400_1050_60"},
        {"1440x900p60", 0xD00, 0x1200, "DVI_1440_900_60", "1440_900_60"},
        {"1600x1200p60", 0x1700, 0x1300, "DVI_1600_1200_60", "1600_1200_60"},
        {"1680x1050p60", 0x1500, 0x1400, "DVI_1680_1050_60", "1680_1050_60"},
        {"1920x1080i50", 0x600, 0x600, "DVI_1080I_50", "1080I_50"},
        {"1920x1080i60", 0x601, 0x601, "DVI_1080I_60", "1080I_60"},
        {"1920x1080p24", 0x700, 0x700, "DVI_1080P_24", "1080P_24"},
        {"1920x1080p25", 0x701, 0x701, "DVI_1080P_25", "1080P_25"},
        {"1920x1080p30", 0x702, 0x702, "DVI_1080P_30", "1080P_30"},
        {"1920x1080p50", 0x703, 0x703, "DVI_1080P_50", "1080P_50"},
        {"1920x1080p60", 0x704, 0x704, "DVI_1080P_60", "1080P_60"},
        {"1920x1080p60 total=2080x1111", 0x704, 0x1500, "DVI_1080P_60", "1920_1080_QT_60"},
        {"1920x1200p60 total=2592x1245", 0x801, 0x801, "DVI_1920_1200", "1920_1200_60"},
        {"1920x1200p60", 0x801, 0x800, "DVI_1920_1200", "1920_1200_60_RED"},
    };
    // In this table the kind is also the input's name, so it goes to Signal and Select directly,
    // without InputOf.
    for (const T_Preset& p : aPresets) {
        SCOPED_TRACE(p.pszScenario);
        CBoardFile::Instance().Clear();
        ASSERT_NO_FATAL_FAILURE(Signal(p.pszKind, p.pszScenario));
        ASSERT_NO_FATAL_FAILURE(Select(p.pszKind));
        T_Detected st = Detect(p.pszKind);
        EXPECT_GE(st.s32Ret, 0) << st.strErr;
        EXPECT_EQ(st.s32Std, p.s32Std) << std::hex << st.s32Std;
        // The kind is turned into a std::string so that == compares text and not pointers. The
        // code then goes to the name function of its own kind.
        EXPECT_STREQ(std::string(p.pszKind) == "vga" ? adv7441_vga_string(st.s32Std) : adv7441_ypbpr_string(st.s32Std),
                     p.pszName);
    }
    // Both measurements run on one set-up, dvi first. The second therefore also shows that
    // measuring does not disturb the chip's HDMI mode or the signal.
    for (const T_Digital& d : aDigital) {
        SCOPED_TRACE(d.pszScenario);
        CBoardFile::Instance().Clear();
        ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", d.pszScenario));
        ASSERT_NO_FATAL_FAILURE(Select("hdmi1"));
        T_Detected stDvi = Detect("dvi"), stHdmi = Detect("hdmi");
        EXPECT_EQ(stDvi.s32Std, d.s32Dvi) << std::hex << stDvi.s32Std;
        EXPECT_EQ(stHdmi.s32Std, d.s32Hdmi) << std::hex << stHdmi.s32Std;
        EXPECT_STREQ(adv7441_dvi_string(stDvi.s32Std), d.pszDvi);
        EXPECT_STREQ(adv7441_hdmi_string(stHdmi.s32Std), d.pszHdmi);
    }
}

// Covers codes that a caller can hold although no preset yields them: no signal, the -1 of a
// failed match, gaps in the numbering and values past the end. The fallback text differs by kind,
// even in case: "unknown" for hdmi and "UNKNOWN" for dvi.
TEST_F(Adv7441Std, NamesOfOtherCodes)
{
    EXPECT_STREQ(adv7441_vga_string(0), "VGA_NO_SIGNAL");
    // 0x100A is a gap inside the vga range, between 0x1009 and 0x100B, and 0x1013 is one past
    // 0x1012, the highest code the presets give.
    EXPECT_STREQ(adv7441_vga_string(0x100A), "VGA_UNSUPPORTED");
    EXPECT_STREQ(adv7441_vga_string(0x1013), "VGA_UNSUPPORTED");
    EXPECT_STREQ(adv7441_ypbpr_string(0), "YPBPR_NO_SIGNAL");
    EXPECT_STREQ(adv7441_ypbpr_string(-1), "YPBPR_UNSUPPORT");
    EXPECT_STREQ(adv7441_hdmi_string(-1), "unknown");
    EXPECT_STREQ(adv7441_hdmi_string(0x1800), "unknown");
    EXPECT_STREQ(adv7441_hdmi_string(0x200), "480i_60");
    EXPECT_STREQ(adv7441_hdmi_string(0x400), "576i_50");
    EXPECT_STREQ(adv7441_dvi_string(-1), "UNKNOWN");
    // 0xB00 names 1024x768 for hdmi but nothing for dvi, which uses 0xC00 for that resolution.
    EXPECT_STREQ(adv7441_dvi_string(0xB00), "UNKNOWN");
    // A dvi code that has a name although the 2080x1111 signal is detected as 0x704, since dvi
    // ignores the totals.
    EXPECT_STREQ(adv7441_dvi_string(0x1800), "DVI_1920_1080_QT_60");
    EXPECT_STREQ(adv7441_dvi_string(0x400), "DVI_576i_50");
}

TEST_F(Adv7441Std, ModeChecksAndReadFailures)
{
    // A VGA measurement in HDMI mode, a YPbPr one in graphics mode, CVBS in HDMI mode.
    ASSERT_GE(adv7441_video_hmdi_init(m_s32Fd, 0), 0);
    // The number in brackets is the mode found in the chip: 5 after the HDMI set-up, and 2 after
    // the vga set-up further down.
    T_Detected st = Detect("vga");
    EXPECT_EQ(st.s32Ret, -1);
    EXPECT_EQ(st.strErr, "get 7441 vga resource type error [5]!\n");
    // A refused measurement must leave the caller's code as it was, so the marker is still there.
    EXPECT_EQ(st.s32Std, 0x4242);
    st = Detect("cvbs");
    EXPECT_EQ(st.s32Ret, -1);
    EXPECT_EQ(st.strErr, "get 7441 resource type error 5!\n");
    // Moves the chip to graphics mode for the ypbpr, hdmi and dvi measurements that follow, all of
    // which are wrong for it.
    ASSERT_GE(adv7441_vga_init(m_s32Fd, 0), 0);
    st = Detect("ypbpr");
    EXPECT_EQ(st.s32Ret, -1);
    EXPECT_EQ(st.strErr, "get 7441 YPbPr resource type error [2]!\n");
    // An HDMI measurement outside the HDMI modes leaves the caller's -1.
    st = Detect("hdmi", -1);
    // Unlike the other kinds, hdmi reports success here and prints nothing. The result cannot show
    // that no measurement took place; the caller has to look at the code, and that only works if
    // the code started at a value such as -1.
    EXPECT_GE(st.s32Ret, 0);
    EXPECT_EQ(st.s32Std, -1);
    EXPECT_EQ(st.strErr, "");
    st = Detect("dvi", -1);
    EXPECT_EQ(st.s32Std, -1);

    // A failed read ends the measurement with its result and its text; the
    // n-th transfer to the map fails.
    struct T_Failure {
        // The kind picks the measurement, and through InputOf also the input that carries the
        // signal.
        const char* pszKind;
        const char* pszScenario;
        const char* pszAddr; // 7-bit, as the failure injection keys it
        // Counts transfers to this one address from 1, so it depends on the order of the driver's
        // reads. A read added to or removed from the driver shifts the numbers of the rows after
        // it.
        uint32_t u32Nth;
        const char* pszText;
    };
    // "0x21" is the 7-bit form of 0x42, the main map, and "0x35" that of 0x6a, the HDMI map.
    // Several reads share a text, for example reads 4, 9 and 10 of the 1080i60 rows, so the number
    // tells them apart. The TMDS read is the 13th in the interlaced dvi row but the 10th in the
    // progressive hdmi row, and its failure prints two lines, one from the read and one from its
    // caller.
    const T_Failure aFailures[] = {
        {"vga", "640x480p60", "0x21", 1, "adv7441_vga_std_get err !\n"},
        {"vga", "640x480p60", "0x21", 2, "RB_STANDARD_IDENTIFICATION_1 err !\n"},
        {"vga", "640x480p60", "0x21", 3, "RB_STANDARD_IDENTIFICATION_2 err !\n"},
        {"vga", "640x480p60", "0x21", 5, "RB_STANDARD_IDENTIFICATION_4 err !\n"},
        {"vga", "640x480p60", "0x21", 6, "RB_STANDARD_IDENTIFICATION_4 err !\n"},
        {"vga", "640x480p60", "0x21", 7, "RB_FCHH err !\n"},
        {"vga", "640x480p60", "0x21", 8, "RB_FCHL err !\n"},
        {"ypbpr", "720x480i60", "0x21", 1, "adv7441_vga_std_get err !\n"},
        {"ypbpr", "720x480i60", "0x21", 4, "RB_STANDARD_IDENTIFICATION_3 err !\n"},
        {"ypbpr", "720x480i60", "0x21", 6, "RB_FCHH err !\n"},
        {"cvbs", "pal", "0x21", 1, "adv7441_cvbs_std_get err !\n"},
        {"cvbs", "pal", "0x21", 2, "read 7441 status err \n"},
        {"hdmi", "1920x1080i60", "0x21", 1, "read primary mode failed\n"},
        {"hdmi", "1920x1080i60", "0x35", 1, "read width1 failed\n"},
        {"hdmi", "1920x1080i60", "0x35", 2, "read width2 failed\n"},
        {"hdmi", "1920x1080i60", "0x35", 3, "read height1 failed!\n"},
        {"hdmi", "1920x1080i60", "0x35", 4, "read height2 failed!\n"},
        {"hdmi", "1920x1080i60", "0x35", 5, "read htotal1 failed!\n"},
        {"hdmi", "1920x1080i60", "0x35", 6, "read htotal2 failed!\n"},
        {"hdmi", "1920x1080i60", "0x35", 7, "read vtotal1 failed!\n"},
        {"hdmi", "1920x1080i60", "0x35", 8, "read vtotal2 failed!\n"},
        {"hdmi", "1920x1080i60", "0x35", 9, "read height2 failed!\n"},
        {"hdmi", "1920x1080i60", "0x35", 10, "read height2 failed!\n"},
        {"hdmi", "1920x1080i60", "0x35", 11, "read vtotal2 failed!\n"},
        {"dvi", "1920x1080i60", "0x35", 12, "read vtotal2 failed!\n"},
        {"dvi", "1920x1080i60", "0x35", 13, "read tmdsfreq failed\nread vfreq failed!\n"},
        {"hdmi", "1920x1080p60", "0x35", 10, "read tmdsfreq failed\nread vfreq failed!\n"},
    };
    for (const T_Failure& f : aFailures) {
        SCOPED_TRACE(testing::Message() << f.pszKind << " " << f.pszAddr << " " << f.u32Nth);
        CBoardFile::Instance().Clear();
        ASSERT_NO_FATAL_FAILURE(Signal(InputOf(f.pszKind), f.pszScenario));
        ASSERT_NO_FATAL_FAILURE(Select(InputOf(f.pszKind)));
        // The failure is armed only after Select, so that n counts the measurement's transfers and
        // not those of the set-up.
        m_objBus.Faults().Clear();
        m_objBus.Faults().FailNth("RDWR", EREMOTEIO, f.u32Nth, f.pszAddr);
        st = Detect(f.pszKind);
        EXPECT_LT(st.s32Ret, 0);
        // The marker must survive, so a failure part of the way through never hands the caller a
        // half-finished code.
        EXPECT_EQ(st.s32Std, 0x4242);
        // The whole output is compared, and it holds exactly one bus error. Only the n-th transfer
        // fails, so a repeated read would have succeeded: a read is given up after one attempt,
        // while table writes are tried seven times.
        EXPECT_EQ(st.strErr, "ioctl i2c read error: " + std::string(strerror(EREMOTEIO)) + "\n" + f.pszText);
    }
    m_objBus.Faults().Clear();
    // The last row left the chip in HDMI mode, so asking for vga is refused. This shows that the
    // common entry point passes on the -1 of a mode mismatch, with no bus failure involved.
    EXPECT_EQ(adv7441_std_get(m_s32Fd, 0, ADV7441_INPUT_VGA, &st.s32Std), -1);
}

// The setters against the rows the per-standard tables list.
TEST_F(Adv7441Std, SettersWriteTheirTables)
{
    // Each item is the 8-bit device address, the register and the value. The list is compared as a
    // sequence, so the order of the rows counts as well as their content. The 1360x768 list below,
    // for example, has the same kinds of rows but writes f4 before bf.
    const std::string strVga640 =
        "42:03=0c 42:05=02 42:06=07 42:1d=40 42:3a=01 42:8b=40 42:8c=00 42:8d=00 42:67=07 42:68=f1 42:69=10 "
        "42:6a=08 42:6b=c3 42:73=d8 42:74=06 42:75=01 42:76=80 42:81=d0 42:87=e3 42:88=20 42:8a=90 42:8f=03 "
        "42:90=8d 42:91=10 42:a2=08 42:a3=83 42:a4=1c 42:a5=20 42:a6=b0 42:a7=1b 42:ab=20 42:ac=d0 42:bf=16 "
        "42:c0=23 42:c1=78 42:c2=d4 42:f4=15";
    const std::string strVga1360 =
        "42:03=0c 42:05=02 42:06=07 42:1d=40 42:3a=01 42:8b=4f 42:8c=fc 42:8d=fc 42:67=07 42:68=f1 42:69=10 "
        "42:6a=08 42:6b=c3 42:73=d8 42:74=06 42:75=01 42:76=80 42:81=d0 42:87=e7 42:88=00 42:8a=d0 42:8f=02 "
        "42:90=58 42:91=10 42:a2=17 42:a3=06 42:a4=c4 42:a5=31 42:a6=80 42:a7=18 42:ab=31 42:ac=b0 42:f4=15 "
        "42:bf=16 42:c0=23 42:c1=78 42:c2=d4";
    const std::string strVga1080 =
        "42:03=0c 42:05=02 42:06=07 42:1d=40 42:3a=01 42:8b=4f 42:8c=fa 42:8d=fa 42:67=07 42:68=f1 42:69=10 "
        "42:6a=08 42:6b=c3 42:73=d8 42:74=06 42:75=01 42:76=80 42:81=d0 42:87=e8 42:88=98 42:8a=f0 42:8f=01 "
        "42:90=a8 42:a2=0c 42:a3=08 42:a4=44 42:a5=46 42:a6=10 42:a7=29 42:ab=46 42:ac=50 42:91=10 42:bf=16 "
        "42:c0=23 42:c1=78 42:c2=d4 42:f4=3c";
    // The only one of the four lists with a row for register 85.
    const std::string strVga1280x768 =
        "42:03=0c 42:05=02 42:06=07 42:1d=40 42:3a=01 42:8b=4f 42:8c=fc 42:8d=fc 42:67=17 42:68=f1 42:69=00 "
        "42:6a=19 42:6b=c3 42:73=d5 42:74=77 42:75=5d 42:76=d7 42:81=d0 42:85=0b 42:87=e6 42:88=80 42:8a=d0 "
        "42:8f=02 42:90=57 42:91=10 42:a2=13 42:a3=c6 42:a4=40 42:a5=31 42:a6=c0 42:a7=1b 42:ab=31 42:ac=e0 "
        "42:bf=16 42:c0=23 42:c1=78 42:c2=d4 42:f4=15";
    struct T_Case {
        const char* pszWhat;
        const char* pszInput;
        // Takes the file descriptor as an argument, so the table's lambdas capture nothing and one
        // signature covers setters with different names.
        std::function<int(int)> fnSet;
        std::string strRows;
    };
    // For 1080p the dvi list equals the hdmi one plus 42:47=0a and 6a:01=88. The last three rows
    // pin down what an unlisted code does: the setter returns success and writes nothing, even for
    // 0x1500, which hdmi detection does return. The result alone does not show that a table was
    // written.
    const T_Case aCases[] = {
        {"dvi 1080p60", "dvi", [](int fd) { return Adv7441DviStdSet(fd, 0, 0x704); },
         "42:03=0c 42:05=05 42:06=0b 42:1d=40 42:3c=a8 42:47=0a 42:6a=32 42:6b=d3 42:f4=15 6a:01=88"},
        {"hdmi 1080p60", "hdmi1", [](int fd) { return adv7441_hdmi_std_set(fd, 0, 0x703); },
         "42:03=0c 42:05=05 42:06=0b 42:1d=40 42:3c=a8 42:6a=32 42:6b=d3 42:f4=15"},
        {"dvi 480p", "dvi", [](int fd) { return Adv7441DviStdSet(fd, 0, 0x100); },
         "42:03=0c 42:05=05 42:06=04 42:1d=40 42:3c=a8 42:47=0a 42:6a=32 42:6b=d3 42:f4=15 6a:5a=01 6a:01=88"},
        {"dvi 480i: the 480p table", "dvi", [](int fd) { return Adv7441DviStdSet(fd, 0, 0x200); },
         "42:03=0c 42:05=05 42:06=04 42:1d=40 42:3c=a8 42:47=0a 42:6a=32 42:6b=d3 42:f4=15 6a:5a=01 6a:01=88"},
        {"dvi 720p60", "dvi", [](int fd) { return Adv7441DviStdSet(fd, 0, 0x502); },
         "42:03=0c 42:05=05 42:06=0a 42:1d=40 42:3c=a8 42:47=0a 42:6b=d3 42:f4=15 6a:01=88"},
        {"hdmi 640x480", "hdmi1", [](int fd) { return adv7441_mode_set(fd, 0, ADV7441_INPUT_HDMI, 0x900); },
         "42:03=0c 42:05=06 42:06=08 42:1d=40 42:3c=a8 42:6a=32 42:6b=d3 42:f4=15 6a:5a=01"},
        {"dvi 1200p60 (no 06 row)", "dvi", [](int fd) { return Adv7441DviStdSet(fd, 0, 0x800); },
         "42:03=0c 42:05=06 42:1d=40 42:3c=a8 42:47=0a 42:6a=32 42:6b=d3 42:f4=15 6a:01=88"},
        {"hdmi 1200p60", "hdmi1", [](int fd) { return adv7441_hdmi_std_set(fd, 0, 0x801); },
         "42:03=0c 42:05=06 42:1d=40 42:3c=a8 42:6a=32 42:6b=d3 42:f4=15"},
        {"ypbpr 576i50", "ypbpr", [](int fd) { return Adv7441YPbPrStdSet(fd, 0, 0x130); },
         "42:03=0c 42:05=00 42:06=2b 42:1d=40 42:3a=01 42:8e=11 42:67=07 42:68=f1 42:69=10 42:6a=08 42:6b=c3"},
        {"vga 640x480", "vga", [](int fd) { return adv7441_vga_mode_set(fd, 0, 0x1000); }, strVga640},
        {"vga 1360x768", "vga", [](int fd) { return adv7441_vga_mode_set(fd, 0, 0x1009); }, strVga1360},
        {"vga 1920x1080", "vga", [](int fd) { return adv7441_vga_mode_set(fd, 0, 0x1010); }, strVga1080},
        {"vga 1280x768 (with 85)", "vga", [](int fd) { return adv7441_vga_mode_set(fd, 0, 0x1005); }, strVga1280x768},
        {"vga 0x100a: nothing", "vga", [](int fd) { return adv7441_vga_mode_set(fd, 0, 0x100A); }, ""},
        {"dvi 0x1800: nothing", "dvi", [](int fd) { return Adv7441DviStdSet(fd, 0, 0x1800); }, ""},
        {"hdmi 0x1500: nothing", "hdmi1", [](int fd) { return adv7441_hdmi_std_set(fd, 0, 0x1500); }, ""},
    };
    // Select runs for each row because a setter refuses a chip that is in another mode.
    for (const T_Case& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        ASSERT_NO_FATAL_FAILURE(Select(c.pszInput));
        // Drops the writes of the set-up, so that the comparison sees only the setter's own.
        m_objBus.Journal().Clear();
        EXPECT_GE(c.fnSet(m_s32Fd), 0);
        EXPECT_EQ(Writes(), Journal(c.strRows));
    }
    // The HDMI and DVI 1200p60 codes reach the tables by name too.
    ASSERT_NO_FATAL_FAILURE(Select("hdmi1"));
    // Compared with the driver's own table instead of a written-out list. Together with hdmi 0x801
    // and dvi 0x800 above, both 1920x1200 codes of each kind are covered.
    m_objBus.Journal().Clear();
    ASSERT_GE(adv7441_hdmi_std_set(m_s32Fd, 0, 0x800), 0);
    EXPECT_EQ(Writes(), TableJournal(adv7441_regs_info_hdmi_1200p60));
    m_objBus.Journal().Clear();
    ASSERT_GE(Adv7441DviStdSet(m_s32Fd, 0, 0x801), 0);
    EXPECT_EQ(Writes(), TableJournal(aAdv7441RegsDvi1200p60));
    // The chip is still in HDMI mode, which the vga setter refuses. The -1 is not explained by the
    // unlisted code: 0x100A above is just as unlisted and returns success.
    EXPECT_EQ(adv7441_mode_set(m_s32Fd, 0, ADV7441_INPUT_VGA, 0x704), -1);
}

TEST_F(Adv7441Std, SetterChecksAndFailures)
{
    // Wrong primary modes: the text and no table.
    struct T_Wrong {
        // Names the input whose mode the chip is really in; the setter in the same row belongs to
        // a different one.
        const char* pszInput;
        std::function<int(int)> fnSet;
        const char* pszText;
    };
    // The texts are compared whole, so the line ends matter: the ypbpr text ends with a newline
    // and the other three do not.
    const T_Wrong aWrong[] = {
        {"vga", [](int fd) { return Adv7441YPbPrStdSet(fd, 0, 0x130); }, "adv7441 current mode isn't YPbPr!\n"},
        {"vga", [](int fd) { return adv7441_hdmi_std_set(fd, 0, 0x704); }, "adv7441 current mode isn't hdmi!"},
        {"ypbpr", [](int fd) { return Adv7441DviStdSet(fd, 0, 0x704); }, "adv7441 current mode isn't hdmi!"},
        {"hdmi1", [](int fd) { return adv7441_vga_mode_set(fd, 0, 0x1000); }, "adv7441 current mode isn't vga!"},
    };
    for (const T_Wrong& w : aWrong) {
        SCOPED_TRACE(w.pszText);
        ASSERT_NO_FATAL_FAILURE(Select(w.pszInput));
        m_objBus.Journal().Clear();
        int s32Ret = 0;
        // Stderr returns the text, so the setter's result is brought out through the captured
        // variable and checked afterwards.
        EXPECT_EQ(Stderr([&] { s32Ret = w.fnSet(m_s32Fd); }), w.pszText);
        EXPECT_LT(s32Ret, 0);
        // The mode is checked before the first row goes out, so a refused call leaves the
        // registers as they were.
        EXPECT_TRUE(Writes().empty());
    }

    // A table write failing on its third row: the setter's text, rows one
    // and two written. Transfers to the main map: the mode read, two rows,
    // then seven attempts of the third.
    const std::string strErrno = strerror(EREMOTEIO);
    // Two text fields are needed because some setters report a failed table on stderr and others
    // on stdout. Each row fills one of them.
    struct T_Failing {
        const char* pszInput;
        std::function<int(int)> fnSet;
        const unsigned char* pTable;
        const char* pszStderr;
        const char* pszStdout;
    };
    // A table added here must start with two rows for the main map and have register 06 as its
    // third. Both the counting of transfers and the expected "offset=0x6" depend on it.
    const T_Failing aFailing[] = {
        {"hdmi1", [](int fd) { return adv7441_hdmi_std_set(fd, 0, 0x704); }, adv7441_regs_info_hdmi_1080p60,
         "adv7441 set 1080P_60 failed!\n", ""},
        {"dvi", [](int fd) { return Adv7441DviStdSet(fd, 0, 0x1300); }, aAdv7441RegsDvi1360X768X60, "",
         "adv7441 set 1360*768 failed, ret = [-1]\n"},
        {"ypbpr", [](int fd) { return Adv7441YPbPrStdSet(fd, 0, 0x1C0); }, aAdv7441YPbPr1920X1080P60,
         "set YPbPr 1920X1080P60 failed!\n", ""},
        {"vga", [](int fd) { return adv7441_vga_mode_set(fd, 0, 0x100D); }, adv7441_vga_1440x900, "",
         "set vga 1400*900 failed!\n"},
        {"vga", [](int fd) { return adv7441_vga_mode_set(fd, 0, 0x1007); }, adv7441_vga_1280x800_red_vt, "",
         "set vga 1280*800 red v total failed, ret = [-1]"},
    };
    for (const T_Failing& f : aFailing) {
        // One operand has to be a std::string for + to join the texts. One of the two is empty, so
        // the trace shows the text the row expects.
        SCOPED_TRACE(f.pszStderr + std::string(f.pszStdout));
        ASSERT_NO_FATAL_FAILURE(Select(f.pszInput));
        m_objBus.Journal().Clear();
        // Transfer 1 is the mode read and 2 and 3 are the first two rows, so 4 to 10 are the seven
        // attempts at the third row. With one of them left out, that attempt would succeed and the
        // setter would carry on.
        for (uint32_t n = 4; n <= 10; ++n)
            m_objBus.Faults().FailNth("RDWR", EREMOTEIO, n, "0x21");
        int s32Ret = 0;
        // The two streams are captured separately, stdout around the stderr capture, so the test
        // can tell which of them carried the text.
        testing::internal::CaptureStdout();
        std::string strErr = Stderr([&] { s32Ret = f.fnSet(m_s32Fd); });
        std::string strOut = testing::internal::GetCapturedStdout();
        // Removes failures that were not used up, which would otherwise hit the set-up of the next
        // row.
        m_objBus.Faults().Clear();
        EXPECT_LT(s32Ret, 0);
        EXPECT_TRUE(Contains(strErr, "adv7441 write byte failed addr=0x42 offset=0x6:" + strErrno)) << strErr;
        EXPECT_TRUE(Contains(strErr, f.pszStderr)) << strErr;
        // An exact comparison, so the rows that report on stderr must also print nothing on
        // stdout.
        EXPECT_EQ(strOut, f.pszStdout);
        std::vector<std::string> vecRows = TableJournal(f.pTable);
        std::vector<std::string> vecWrites = Writes();
        // Two good rows and seven failed attempts make 9: the journal records a write even when it
        // fails. This must hold before the first two entries are compared below.
        ASSERT_EQ(vecWrites.size(), 9u);
        EXPECT_EQ(vecWrites[0], vecRows[0]);
        EXPECT_EQ(vecWrites[1], vecRows[1]);
    }
    // A failed mode read.
    m_objBus.Faults().FailAlways("RDWR", EREMOTEIO, "0x21");
    // With the main map failing at every transfer, the mode read fails before the mode can be
    // compared, so the setter reports the read and not a wrong mode. The failure stays armed for
    // the hdmi setter below.
    std::string strErr = Stderr([&] { EXPECT_LT(Adv7441YPbPrStdSet(m_s32Fd, 0, 0x130), 0); });
    EXPECT_TRUE(Contains(strErr, "adv7441 read mode failed:[" + strErrno + "]\n")) << strErr;
    strErr = Stderr([&] { EXPECT_LT(adv7441_hdmi_std_set(m_s32Fd, 0, 0x704), 0); });
    EXPECT_TRUE(Contains(strErr, "adv7441 read mode failed!" + strErrno)) << strErr;
}

TEST_F(Adv7441Std, ShowPrintsTheBringUp)
{
    // Every part pairs a signal with its matching set-up and then lets adv7441_show do the rest.
    // It measures the standard, prints the code with its name and, as the register checks show,
    // leaves the chip set up for that standard.
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "1920x1080p60"));
    ASSERT_NO_FATAL_FAILURE(Select("hdmi1"));
    testing::internal::CaptureStdout();
    adv7441_show(m_s32Fd, 0, ADV7441_INPUT_HDMI);
    // For hdmi the whole report goes to stdout and includes the audio lines, so any change to the
    // wording or the order shows up here.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\n\r\nbegin-----------------------------\n"
                                                      "std = 0x[704] , adv7441_hdmi_mode [1080P_60]\n"
                                                      ">> Audio sampling rate is 48000\n"
                                                      "audio channel is [2]\n"
                                                      "audio sample bit is [16]\n"
                                                      "end-----------------------------\n");
    EXPECT_EQ(m_objChip.Get(M::MAP_MAIN, 0x06), 0x0b); // set up for 1080p

    ASSERT_NO_FATAL_FAILURE(Signal("vga", "1280x1024p60"));
    ASSERT_NO_FATAL_FAILURE(Select("vga"));
    testing::internal::CaptureStdout();
    // For vga the line with the standard goes to stderr. Stdout is captured as well, but its text
    // is thrown away unchecked.
    std::string strErr = Stderr([&] { adv7441_show(m_s32Fd, 0, ADV7441_INPUT_VGA); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(strErr, "std = 0x[1008], adv7441_vga_string [VGA_1280_1024_60]\n");
    EXPECT_EQ(m_objChip.Get(M::MAP_MAIN, 0x88), 0x98); // the 1280x1024 PLL

    ASSERT_NO_FATAL_FAILURE(Signal("ypbpr", "1280x720p50"));
    ASSERT_NO_FATAL_FAILURE(Select("ypbpr"));
    testing::internal::CaptureStdout();
    strErr = Stderr([&] { adv7441_show(m_s32Fd, 0, ADV7441_INPUT_YPBPR); });
    testing::internal::GetCapturedStdout();
    // The ypbpr line prints the code in decimal: 368 is 0x170, the code of 1280x720p50.
    EXPECT_EQ(strErr, "std = [368], adv7441_ypbpr_string [YPBPR_1280_720P50]\n");

    ASSERT_NO_FATAL_FAILURE(Signal("cvbs", "pal"));
    ASSERT_NO_FATAL_FAILURE(Select("cvbs"));
    testing::internal::CaptureStdout();
    adv7441_show(m_s32Fd, 0, ADV7441_INPUT_CVBS);
    // Only the end of the composite report is checked, so text printed before it may change
    // freely.
    EXPECT_TRUE(Contains(testing::internal::GetCapturedStdout(), "\ncvbs 576i50 mode!\nend---"));

    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "1920x1080i60"));
    // This is the same set-up as for "hdmi1"; the input kind passed to adv7441_show is what
    // selects the dvi measurement and the DVI_ names. The printed label still says
    // adv7441_hdmi_mode.
    ASSERT_NO_FATAL_FAILURE(Select("dvi"));
    testing::internal::CaptureStdout();
    adv7441_show(m_s32Fd, 0, ADV7441_INPUT_DVI);
    EXPECT_TRUE(Contains(testing::internal::GetCapturedStdout(), "std = 0x[601] , adv7441_hdmi_mode [DVI_1080I_60]\n"));
}
} // namespace

// The driver's argument checks are not compiled out of the release build.
TEST(Adv7441StdDeathTest, NullResultAborts)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The call has to run in a child process because it ends the process. In the "threadsafe"
    // style, which must be chosen before this line, the child starts the test program afresh
    // instead of continuing from a fork. The pattern is matched against the child's stderr, and
    // ".*" allows for whatever directory is printed before the file name.
    EXPECT_DEATH(adv7441_vga_match(nullptr), "fatal check failed: get_vgastd, file .*adv7441_std.cpp");
}
