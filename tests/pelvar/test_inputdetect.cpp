// The input detectors against the board's ADV7844 models in an appliance
// host: scenarios put on the board's inputs, the status file in the host's
// own "/var/tmpfs", the bus journal and the shared write logs. Every case
// runs under both builds of the encoder-recorder; where the HDCP build
// differs (its HDCP flag, the status file's "vi_select", the HDMI audio
// rates) the tables say so.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/xmlinfofile.h"

#include "7844hdmiinputdetect.h"
#include "7844vgainputdetect.h"
#include "adv7844testutil.h"
#include "boardfile.h"
#include "encrecbuild.h"
#include "i2cwritelog.h"
#include "inputdetect.h"
#include "logcapture.h"
#include "registerspace.h"

namespace {
typedef CAdv7844Model M;

// Reads the saved file afresh on each call, so a result reflects what is on disk at that moment. A
// file that does not load and a key that is absent both give "<missing>", which cannot be confused
// with real values such as "no" or "none".
std::string Status(const char* i_pszKey)
{
    CXmlInfoFile objFile(DEVICE_INFO_FILE);
    char szValue[64] = "";
    // The two calls signal success in opposite ways: Load returns 0, GetParam returns nonzero. The
    // order matters, because GetParam is asked only once the load has succeeded.
    if (objFile.Load() != 0 || !objFile.GetParam(DEVICE_INFO_SECTION, i_pszKey, szValue, sizeof(szValue)))
        return "<missing>";
    return szValue;
}

// Which file is there and when it was written: a save replaces the file.
std::string FileStamp()
{
    struct stat st;
    // With no file the stamp is empty, which differs from the stamp of a file that exists.
    if (stat(DEVICE_INFO_FILE, &st) != 0)
        return "";
    std::ifstream objIn(DEVICE_INFO_FILE);
    std::stringstream objText;
    objText << objIn.rdbuf();
    // The text alone would miss a save that writes the same values again. Inode and modification
    // time reveal it, and the test without audio depends on that: its second poll saves unchanged
    // values and must still give a new stamp.
    return std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "\n" + objText.str();
}

// gtest appends this to the test name and accepts only letters, digits and underscores there. The
// names must also differ between the parameters of one instantiation.
std::string BuildName(const ::testing::TestParamInfo<E_ENCREC_BUILD>& i_stInfo)
{
    return i_stInfo.param == E_ENCREC_BUILD_HDCP ? "Hdcp" : "Record";
}

// The build profile selected for one test, the record build again after it.
class CBuildSelection
{
public:
    explicit CBuildSelection(E_ENCREC_BUILD i_eBuild) { SelectEncRecBuild(i_eBuild); }
    // Goes back to the record build whatever was selected before, so nested selections would not
    // restore the outer one.
    ~CBuildSelection() { SelectEncRecBuild(E_ENCREC_BUILD_RECORD); }
};

// Needs no bus or chip model, since the conversion is a static function of its arguments. The
// build selection is the only state it depends on.
class ConvertTiming : public ::testing::TestWithParam<E_ENCREC_BUILD>
{
protected:
    // gtest creates a new fixture object for each test, so the build is selected before the body
    // runs and put back when the fixture is destroyed, also after a failed assertion.
    CBuildSelection m_objBuild{GetParam()};
};

// The parameter comes in through WithParamInterface because the bus fixture already supplies the
// gtest base class. TestWithParam would add a second one.
class InputDetect : public CAdv7844BusTest, public ::testing::WithParamInterface<E_ENCREC_BUILD>
{
protected:
    void SetUp() override
    {
        CAdv7844BusTest::SetUp();
        // A file left by an earlier test could otherwise satisfy a Status check. The result is
        // ignored because having no file to remove is fine.
        unlink(DEVICE_INFO_FILE);
    }
    bool Hdcp() const { return GetParam() == E_ENCREC_BUILD_HDCP; }
    // The status file's name of an HDMI port: the HDCP build calls every
    // port "hdmi".
    std::string PortName(const char* i_pszRecordName) const { return Hdcp() ? "hdmi" : i_pszRecordName; }

    // As a member, the selection takes effect after the base class constructors but before SetUp,
    // and it lasts until after TearDown.
    CBuildSelection m_objBuild{GetParam()};
    // Counts journal entries by their leading text, so the prefix sets how strict the count is:
    // "0x20 W 01 " matches a write of any value to that register, "0x20 W 01 85" only that value.
    // Counting does not use the entries up, so one poll can be counted in several ways. Clear the
    // journal first to limit the count to one step.
    size_t CountWrites(const std::string& i_strPrefix)
    {
        std::vector<std::string> vecWrites = Writes();
        // An entry shorter than the prefix simply compares unequal, so no length check is needed.
        return std::count_if(vecWrites.begin(), vecWrites.end(),
                             [&](const std::string& e) { return e.compare(0, i_strPrefix.size(), i_strPrefix) == 0; });
    }
    // The structure starts zeroed, so a field GetInputInfo leaves alone reads as 0. The return
    // value, whether something changed, is dropped unless the caller passes a pointer for it.
    T_InputInfo Info(CInputDetect& io_objDetect, Bool* o_pbChanged = nullptr)
    {
        T_InputInfo stInfo = {};
        Bool bChanged = io_objDetect.GetInputInfo(&stInfo);
        if (o_pbChanged)
            *o_pbChanged = bChanged;
        return stInfo;
    }
};

TEST_P(ConvertTiming, EveryCodeOfBothKindsAndTheOthers)
{
    // Kind 1 holds the HDMI codes and kind 2 the VGA codes. An unrecognised code gives size 33,
    // scan 2, frame rate 0 and invalid video, with norm 3 for kind 1 but norm 1 for kind 2. Audio
    // is judged separately: {1, -1, 48, 16} still yields 48000 and valid audio. The VGA rows
    // 0x1009 and 0x1011 are gaps between known codes, and 0x1014 lies just past the last one.
    const struct {
        SInt32 s32Kind, s32Code;
        // Inputs: the rate code is in kHz and the width in bits. A rate that is not accepted
        // becomes 48001 with invalid audio, and a width of 8 or 24 becomes code 3. Kind 2 gives
        // 48001 and code 3 even for 48 and 16.
        UInt32 u32RateCode, u32Bits;
        UInt32 u32Size, u32Norm, u32Scan, u32Fps, u32Rate, u32BitCode;
        UInt8 u8VideoValid, u8AudioValid;
    } aCases[] = {
        {1, 0x100, 48, 16, 8, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x200, 48, 16, 8, 1, 0, 60, 48000, 1, 1, 1},
        {1, 0x300, 48, 16, 3, 0, 1, 50, 48000, 1, 1, 1},
        {1, 0x400, 48, 16, 3, 0, 0, 50, 48000, 1, 1, 1},
        {1, 0x500, 48, 16, 28, 1, 1, 30, 48000, 1, 1, 1},
        {1, 0x501, 48, 16, 28, 1, 1, 50, 48000, 1, 1, 1},
        {1, 0x502, 48, 16, 28, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x600, 48, 16, 29, 1, 0, 50, 48000, 1, 1, 1},
        {1, 0x601, 48, 16, 29, 1, 0, 60, 48000, 1, 1, 1},
        {1, 0x700, 48, 16, 29, 1, 1, 24, 48000, 1, 1, 1},
        {1, 0x701, 48, 16, 29, 1, 1, 25, 48000, 1, 1, 1},
        {1, 0x702, 48, 16, 29, 1, 1, 30, 48000, 1, 1, 1},
        {1, 0x703, 48, 16, 29, 1, 1, 50, 48000, 1, 1, 1},
        {1, 0x704, 48, 16, 29, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x800, 48, 16, 31, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x801, 48, 16, 31, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1000, 48, 16, 11, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1100, 48, 16, 12, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1200, 48, 16, 13, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1300, 48, 16, 22, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1400, 48, 16, 30, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1500, 48, 16, 15, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1600, 48, 16, 32, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1700, 48, 16, 23, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1800, 48, 16, 23, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1900, 48, 16, 16, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1A00, 48, 16, 24, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1B00, 48, 16, 17, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1C00, 48, 16, 25, 1, 1, 60, 48000, 1, 1, 1},
        {1, 0x1D00, 48, 16, 33, 3, 2, 0, 48000, 1, 0, 1},
        {1, -1, 48, 16, 33, 3, 2, 0, 48000, 1, 0, 1},
        // Audio and bit width follow their own arguments (the rates that
        // differ between the builds: HdmiAudioRatesPerBuild).
        {1, 0x704, 0, 24, 29, 1, 1, 60, 48001, 3, 1, 0},
        {1, 0x704, 193, 8, 29, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x1000, 48, 16, 11, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x1001, 48, 16, 12, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x1002, 48, 16, 13, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x1003, 48, 16, 28, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x1004, 48, 16, 28, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x1005, 48, 16, 22, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x1006, 48, 16, 30, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x1007, 48, 16, 15, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x1008, 48, 16, 32, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x100A, 48, 16, 23, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x100B, 48, 16, 16, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x100C, 48, 16, 24, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x100D, 48, 16, 17, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x100E, 48, 16, 25, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x100F, 48, 16, 29, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x1010, 48, 16, 29, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x1012, 48, 16, 31, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0x1013, 48, 16, 31, 1, 1, 60, 48001, 3, 1, 0},
        {2, 0, 48, 16, 33, 1, 2, 0, 48001, 3, 0, 0},
        {2, 0x1009, 48, 16, 33, 1, 2, 0, 48001, 3, 0, 0},
        {2, 0x1011, 48, 16, 33, 1, 2, 0, 48001, 3, 0, 0},
        {2, 0x1014, 48, 16, 33, 1, 2, 0, 48001, 3, 0, 0},
        {0, 0x704, 48, 16, 33, 3, 2, 0, 48001, 3, 0, 0},
        {3, 0x100, 48, 16, 33, 3, 2, 0, 48001, 3, 0, 0},
    };
    for (const auto& c : aCases) {
        T_InputInfo stInfo;
        // The fill pattern exposes fields the conversion fails to set, since a skipped 32-bit
        // field would read 0xABABABAB. It also lets the last two checks show that the change flags
        // were left untouched.
        memset(&stInfo, 0xAB, sizeof(stInfo));
        CInputDetect::ConvertTiming(c.s32Kind, c.s32Code, 12345, c.u32RateCode, c.u32Bits, &stInfo);
        std::string strCase = std::to_string(c.s32Kind) + "/" + std::to_string(c.s32Code);
        EXPECT_EQ(stInfo.u32PicSize, c.u32Size) << strCase;
        EXPECT_EQ(stInfo.u32VideoNorm, c.u32Norm) << strCase;
        EXPECT_EQ(stInfo.u32Scan, c.u32Scan) << strCase;
        EXPECT_EQ(stInfo.u32FrameRate, c.u32Fps) << strCase;
        EXPECT_EQ(stInfo.u32AudioRate, c.u32Rate) << strCase;
        EXPECT_EQ(stInfo.u32BitWidth, c.u32BitCode) << strCase;
        EXPECT_EQ(stInfo.u8VideoValid, c.u8VideoValid) << strCase;
        EXPECT_EQ(stInfo.u8AudioValid, c.u8AudioValid) << strCase;
        // The change flags are not the conversion's.
        EXPECT_EQ(stInfo.u8VideoChanged, 0xAB) << strCase;
        EXPECT_EQ(stInfo.u8AudioChanged, 0xAB) << strCase;
    }
}

// HDMI audio: the record build takes 48 kHz only, the HDCP build also 44.1
// and 32 kHz; VGA never has audio.
TEST_P(ConvertTiming, HdmiAudioRatesPerBuild)
{
    // The row {1, 44, 48001, 44100, 0, 1} reads: an HDMI rate code of 44 gives 48001 and invalid
    // audio in the record build, but 44100 and valid audio in the HDCP build. Codes 0, 88 and 96
    // are refused by both, and the VGA rows expect the same from both.
    const struct {
        SInt32 s32Kind;
        UInt32 u32RateCode;
        UInt32 u32RecordRate, u32HdcpRate;
        UInt8 u8RecordValid, u8HdcpValid;
    } aCases[] = {
        {1, 48, 48000, 48000, 1, 1}, {1, 44, 48001, 44100, 0, 1}, {1, 32, 48001, 32000, 0, 1},
        {1, 0, 48001, 48001, 0, 0},  {1, 96, 48001, 48001, 0, 0}, {1, 88, 48001, 48001, 0, 0},
        {2, 44, 48001, 48001, 0, 0}, {2, 32, 48001, 48001, 0, 0},
    };
    const bool bHdcp = GetParam() == E_ENCREC_BUILD_HDCP;
    for (const auto& c : aCases) {
        SCOPED_TRACE(std::to_string(c.s32Kind) + "/" + std::to_string(c.u32RateCode));
        T_InputInfo stInfo;
        memset(&stInfo, 0xAB, sizeof(stInfo));
        // Each kind gets a timing code it recognises, 0x704 for HDMI and 0x1002 for VGA. Video is
        // therefore valid in every row, which shows that a refused audio rate does not affect it.
        CInputDetect::ConvertTiming(c.s32Kind, c.s32Kind == 1 ? 0x704 : 0x1002, 0, c.u32RateCode, 16, &stInfo);
        EXPECT_EQ(stInfo.u32AudioRate, bHdcp ? c.u32HdcpRate : c.u32RecordRate);
        EXPECT_EQ(stInfo.u8AudioValid, bHdcp ? c.u8HdcpValid : c.u8RecordValid);
        EXPECT_EQ(stInfo.u8VideoValid, 1);
    }
}

TEST_P(InputDetect, FirstHdmiPollReportsTheSignalAndAnUnchangedOneWritesNothing)
{
    Signal("hdmi1", "1920x1080p60 audio=48000");
    // The constructor takes a port number counted from 0, so 0 is the input "hdmi1", 2 is "hdmi3"
    // and 4 is "hdmi5".
    C7844HDMIInputDetect objDetect(0);
    ASSERT_TRUE(objDetect.Initialize(FALSE));
    // Capturing starts after the set-up, so the counts below cover the polls alone.
    CLogCapture objLog;
    EXPECT_EQ(objDetect.Detect(), 1);
    Bool bChanged = FALSE;
    T_InputInfo stInfo = Info(objDetect, &bChanged);
    EXPECT_TRUE(bChanged);
    EXPECT_EQ(stInfo.u8VideoChanged, 1);
    EXPECT_EQ(stInfo.u8AudioChanged, 1);
    EXPECT_EQ(stInfo.u32PicSize, 29u);
    EXPECT_EQ(stInfo.u32VideoNorm, 1u);
    EXPECT_EQ(stInfo.u32Scan, 1u);
    EXPECT_EQ(stInfo.u32FrameRate, 60u);
    EXPECT_EQ(stInfo.u32AudioRate, 48000u);
    EXPECT_EQ(stInfo.u8AudioValid, 1);
    EXPECT_EQ(stInfo.u8VideoValid, 1);
    // The detector keeps the rate as a kHz code, 48, while the converted info above holds 48000.
    EXPECT_EQ(objDetect.m_u32AudioRateCode, 48u);
    EXPECT_EQ(Status("vi"), "yes");
    EXPECT_EQ(Status("vi_timing"), "1080P_60");
    EXPECT_EQ(Status("ai"), "yes");
    EXPECT_EQ(Status("vi_select"), PortName("hdmi1"));
    // 0xffffffff is the standard -1 printed as unsigned. It is the detector's value before it has
    // found a signal, which is why the first poll logs a change.
    EXPECT_EQ(objLog.Count(600, "something changed, std from 0xffffffff -> 0x704, unknown -> 1080P_60 --["), 1u);
    EXPECT_EQ(objLog.Count(600, "something changed, sample rate 0 -> 48. --["), 1u);
    // The capture registers of 1080p60.
    EXPECT_EQ(m_objChip1.Get(M::MAP_IO, 0x01), 0x85);
    EXPECT_EQ(m_objChip1.Get(M::MAP_IO, 0x00), 0x1E);

    // Taken between the two polls, so that any save by the second one shows up as a different
    // stamp.
    std::string strStamp = FileStamp();
    m_objBus.Journal().Clear();
    EXPECT_EQ(objDetect.Detect(), 1);
    // Only the blank check writes (HDMI map at 7-bit 0x34, register 0x4C).
    std::vector<std::string> vecWrites = Writes();
    // Without this check the loop below would pass on an empty list.
    EXPECT_FALSE(vecWrites.empty());
    for (const std::string& e : vecWrites)
        EXPECT_EQ(e.compare(0, 10, "0x34 W 4c "), 0) << e;
    // Shows that the second poll really did read the chip, so the missing writes mean an unchanged
    // signal and not a skipped poll.
    EXPECT_FALSE(m_objBus.Journal().EntriesStartingWith("0x34 W 07 | 0x34 R 1").empty());
    EXPECT_EQ(FileStamp(), strStamp);
    EXPECT_FALSE(objDetect.GetInputInfo(&stInfo));
}

TEST_P(InputDetect, HdmiScenariosOnOnePoll)
{
    // The rate code and the "ai" key describe the source and are the same in both builds; only the
    // converted rate and its validity differ. For "1280x720p60 audio=44100" the code is 44 and
    // "ai" is "yes" in both, yet the record build converts it to 48001 with invalid audio and the
    // HDCP build to 44100 with valid audio.
    const struct {
        const char* pszScenario;
        SInt32 s32Std;
        UInt32 u32RateCode;
        const char *pszVi, *pszTiming, *pszAi;
        UInt32 u32Size, u32Scan, u32Fps, u32Rate, u32HdcpRate;
        UInt8 u8VideoValid, u8AudioValid, u8HdcpAudioValid;
        Bool bHdcp;
        const char* pszCaptureWrite; // the capture table's IO 0x01 write, or none
    } aCases[] = {
        {"1920x1080p60 total=2080x1111", 0x704, 48, "yes", "1080P_60", "yes", 29, 1, 60, 48000, 48000, 1, 1, 1, FALSE,
         "0x20 W 01 85"},
        {"1280x720p60 audio=44100", 0x502, 44, "yes", "720P_60", "yes", 28, 1, 60, 48001, 44100, 1, 0, 1, FALSE,
         "0x20 W 01 85"},
        {"1280x720p60 audio=32000", 0x502, 32, "yes", "720P_60", "yes", 28, 1, 60, 48001, 32000, 1, 0, 1, FALSE,
         "0x20 W 01 85"},
        {"1920x1080i60 hdcp", 0x601, 48, "yes", "1080I_60", "yes", 29, 0, 60, 48000, 48000, 1, 1, 1, TRUE,
         "0x20 W 01 a5"},
        // Measured, reported and converted; it has no capture table.
        {"1920x1200p60", 0x800, 48, "yes", "1200P_60_RED", "yes", 31, 1, 60, 48000, 48000, 1, 1, 1, FALSE, nullptr},
        // The source is seen (clock) but never locks: nothing changes.
        {"1920x1080p60 unlocked", -1, 0, "no", "none", "no", 33, 2, 0, 48001, 48001, 0, 0, 0, FALSE, nullptr},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszScenario);
        // Each row must start clean. The previous row's signal and status file are removed, and a
        // new detector begins with standard -1, which the unlocked row expects to find unchanged
        // after its poll.
        CBoardFile::Instance().Clear();
        unlink(DEVICE_INFO_FILE);
        Signal("hdmi1", c.pszScenario);
        C7844HDMIInputDetect objDetect(0);
        ASSERT_TRUE(objDetect.Initialize(FALSE));
        // Cleared after Initialize because the set-up can write IO 0x01 too, as the reset test's
        // "0x20 W 01 86" shows. Such a write would spoil the count of capture writes below.
        m_objBus.Journal().Clear();
        objDetect.Detect();
        EXPECT_EQ(objDetect.m_s32Std, c.s32Std);
        EXPECT_EQ(objDetect.m_u32AudioRateCode, c.u32RateCode);
        EXPECT_EQ(Status("vi"), c.pszVi);
        EXPECT_EQ(Status("vi_timing"), c.pszTiming);
        EXPECT_EQ(Status("ai"), c.pszAi);
        T_InputInfo stInfo = Info(objDetect);
        EXPECT_EQ(stInfo.u32PicSize, c.u32Size);
        EXPECT_EQ(stInfo.u32Scan, c.u32Scan);
        EXPECT_EQ(stInfo.u32FrameRate, c.u32Fps);
        EXPECT_EQ(stInfo.u32AudioRate, Hdcp() ? c.u32HdcpRate : c.u32Rate);
        EXPECT_EQ(stInfo.u8VideoValid, c.u8VideoValid);
        EXPECT_EQ(stInfo.u8AudioValid, Hdcp() ? c.u8HdcpAudioValid : c.u8AudioValid);
        EXPECT_EQ(objDetect.GetHDCPStatus(), c.bHdcp);
        // True for the unlocked row as well: a clock alone does not mean that a timing was found.
        EXPECT_TRUE(objDetect.IsClockPresent());
        // The first count allows a single write to the register whatever its value, and the second
        // requires that write to be the expected one. Together they rule out an extra write with
        // another value.
        EXPECT_EQ(CountWrites("0x20 W 01 "), c.pszCaptureWrite ? 1u : 0u);
        if (c.pszCaptureWrite) {
            EXPECT_EQ(CountWrites(c.pszCaptureWrite), 1u);
        }
    }
    // Nothing on the input: no clock.
    CBoardFile::Instance().Clear();
    C7844HDMIInputDetect objDetect(1);
    ASSERT_TRUE(objDetect.Initialize(FALSE));
    EXPECT_FALSE(objDetect.IsClockPresent());
    EXPECT_FALSE(objDetect.GetHDCPStatus());
}

TEST_P(InputDetect, HdmiWithoutAudioSetsTheAudioUpFiveTimesAndRewritesOnEveryPoll)
{
    Signal("hdmi2", "1280x720p50 audio=none");
    C7844HDMIInputDetect objDetect(1);
    ASSERT_TRUE(objDetect.Initialize(FALSE));
    // The second pass is the important one: the signal is the same as before, yet the audio
    // set-up, the capture table and the status file are all written again, because no audio rate
    // has been found.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        m_objBus.Journal().Clear();
        std::string strStamp = FileStamp();
        objDetect.Detect();
        EXPECT_EQ(CountWrites("0x34 W 10 3f"), 5u);
        EXPECT_EQ(CountWrites("0x20 W 01 95"), 1u); // 720p50's capture table again
        EXPECT_NE(FileStamp(), strStamp);
        EXPECT_EQ(objDetect.m_u32AudioRateCode, 0u);
        EXPECT_EQ(Status("ai"), "no");
        EXPECT_EQ(Status("vi_timing"), "720P_50");
        T_InputInfo stInfo = Info(objDetect);
        EXPECT_EQ(stInfo.u8AudioValid, 0);
        // The rate code starts at 0 and stays 0, so the rewriting is not reported as an audio
        // change.
        EXPECT_EQ(stInfo.u8AudioChanged, 0);
    }
}

TEST_P(InputDetect, AFailingLockReadIsNoLock)
{
    Signal("hdmi1", "1920x1080p60");
    C7844HDMIInputDetect objDetect(0);
    ASSERT_TRUE(objDetect.Initialize(FALSE));
    // Records whether the detector got as far as reading the standard from IO 0x01. The IO map is
    // at 0x20 and stays readable while 0x34 fails, so a read of it would be noticed. The observer
    // is installed after Initialize to leave the set-up's own reads out.
    bool bStandardRead = false;
    m_objChip1.SetReadObserver([&](M::E_Map i_eMap, uint8_t i_u8Reg) {
        if (i_eMap == M::MAP_IO && i_u8Reg == 0x01)
            bStandardRead = true;
    });
    // Every transfer of the HDMI map fails, so the lock register cannot be read.
    m_objBus.Faults().FailAlways("RDWR", EIO, "0x34");
    objDetect.Detect();
    m_objBus.Faults().Clear();
    EXPECT_FALSE(bStandardRead);
    EXPECT_EQ(objDetect.m_s32Std, -1);
    EXPECT_EQ(Status("vi"), "no");
    EXPECT_EQ(Info(objDetect).u8VideoValid, 0);
    // Once the reads go through, the same detector finds the signal.
    objDetect.Detect();
    // The same observer now sees the read, which also proves that its silence during the failing
    // poll meant something.
    EXPECT_TRUE(bStandardRead);
    EXPECT_EQ(objDetect.m_s32Std, 0x704);
}

TEST_P(InputDetect, ASignalThatGoesAwayAndFailingReadsAreLoggedWithTheirPriorities)
{
    Signal("hdmi3", "1920x1080p50");
    C7844HDMIInputDetect objDetect(2);
    ASSERT_TRUE(objDetect.Initialize(FALSE));
    // This poll and the Info call set the starting point, standard 0x703 and rate 48, which the
    // log lines below name as the old values.
    objDetect.Detect();
    Info(objDetect);
    CLogCapture objLog;

    // The audio goes away between the change check and the info read: the
    // info read fails, the next tries find the audio PLL unlocked.
    Signal("hdmi3", "1920x1080p50 audio=44100");
    int s32Checks = 0;
    m_objChip1.SetReadObserver([&](M::E_Map i_eMap, uint8_t i_u8Reg) {
        // The counter moves only on reads of IO 0x66, because && stops at the first mismatch. The
        // first such read switches the source to no audio in the middle of the poll. The log then
        // shows 48 -> 0, not 48 -> 44: the 44.1 kHz rate was never taken over.
        if (i_eMap == M::MAP_IO && i_u8Reg == 0x66 && ++s32Checks == 1)
            Signal("hdmi3", "1920x1080p50 audio=none");
    });
    objDetect.Detect();
    m_objChip1.SetReadObserver(nullptr);
    EXPECT_EQ(objLog.Count(700, "adv7844_hdmi_audio_samplerate_get failed! --["), 1u);
    EXPECT_EQ(objLog.Count(600, "something changed, sample rate 48 -> 0. --["), 1u);
    EXPECT_EQ(Status("ai"), "no");

    // The source goes away while the receiver is out of HDMI mode: the
    // capture registers cannot be set.
    Signal("hdmi3", "none");
    // Set directly in the model, not over the bus, to put the receiver into the state in which
    // setting the capture registers fails.
    m_objChip1.Set(M::MAP_IO, 0x01, 0x82);
    objDetect.Detect();
    EXPECT_EQ(objLog.Count(600, "something changed, std from 0x703 -> 0xffffffff, 1080P_50 -> unknown --["), 1u);
    EXPECT_EQ(objLog.Count(300, "set adv7844 hdmi capture failed --["), 1u);
    EXPECT_EQ(Status("vi"), "no");
    // A signal that was lost reads "unknown", whereas "none" is what Initialize writes before any
    // signal has been found.
    EXPECT_EQ(Status("vi_timing"), "unknown");
    T_InputInfo stInfo = Info(objDetect);
    EXPECT_EQ(stInfo.u8VideoChanged, 1);
    EXPECT_EQ(stInfo.u8VideoValid, 0);
    EXPECT_EQ(stInfo.u32PicSize, 33u);

    // Status reads that fail are "no".
    Signal("hdmi3", "1920x1080p50 hdcp");
    m_objBus.Faults().FailAlways("RDWR", EIO, "0x34");
    EXPECT_FALSE(objDetect.GetHDCPStatus());
    m_objBus.Faults().FailAlways("RDWR", EIO, "0x20");
    EXPECT_FALSE(objDetect.IsClockPresent());
    m_objBus.Faults().Clear();
    EXPECT_EQ(objLog.Count(300, "get adv7441 hdmi HDCP status failed. --["), 1u);
    EXPECT_EQ(objLog.Count(300, "Failed to detect HDMI tmds clock, port <2>, error <-1>. --["), 1u);
    EXPECT_TRUE(objDetect.GetHDCPStatus());
    EXPECT_TRUE(objDetect.IsClockPresent());

    // A receiver whose HDMI map does not answer cannot be set up.
    m_objBus.Faults().FailAlways("RDWR", EIO, "0x34");
    EXPECT_FALSE(objDetect.Initialize(FALSE));
    m_objBus.Faults().Clear();
    EXPECT_EQ(objLog.Count(300, "initialize adv7844 video failed --["), 1u);
    EXPECT_EQ(Status("vi_select"), PortName("hdmi3"));
}

TEST_P(InputDetect, InitializeWithResetPulsesTheLineAndSetsUpReceiver2)
{
    CBoardFile& objBoard = CBoardFile::Instance();
    // The register space is shared by the whole process, so earlier reset writes would disturb the
    // count of two.
    CRegisterSpace::Instance().ClearWrites();
    // Port 4 is the first one on receiver 2; ports 0 to 3 belong to receiver 1.
    C7844HDMIInputDetect objDetect(4);
    ASSERT_TRUE(objDetect.Initialize(TRUE));

    std::vector<CRegisterSpace::T_Write> vecReset;
    for (const CRegisterSpace::T_Write& w : CRegisterSpace::Instance().Writes()) {
        if (w.u32Addr == M::RESET_LINE_REG)
            vecReset.push_back(w);
    }
    // An ASSERT, because the lines below index both elements. The line goes to 0 and then to 1, at
    // least 100000 microseconds (100 ms) later.
    ASSERT_EQ(vecReset.size(), 2u);
    EXPECT_EQ(vecReset[0].u32Value, 0u);
    EXPECT_EQ(vecReset[1].u32Value, 1u);
    EXPECT_GE(vecReset[1].u64TimeUs - vecReset[0].u64TimeUs, 100000u);

    // Receiver 2's writes in order: reset, the chip's map addresses, the
    // HDMI set-up with its port select, audio, and the finish.
    std::vector<std::string> vecSeen;
    for (const CI2cWriteLog::T_Entry& e : CI2cWriteLog::Entries(objBoard, 0)) {
        // Keeps the entries behind multiplexer port 1 and cuts each down to the chip's part.
        // "0x70:1 " is 7 characters long, so the text after it starts at the chip address, as in
        // "0x20 W ff 80".
        if (e.strPath == "0x70:1")
            vecSeen.push_back(CI2cWriteLog::Format(e).substr(CI2cWriteLog::Format(e).find("0x70:1 ") + 7));
    }
    const std::vector<std::string> vecExpected = {"0x20 W ff 80", "0x20 W f1 90", "0x20 W fe 48", "0x34 W 00 f0",
                                                  "0x20 W 01 86", "0x34 W 00 f0", "0x34 W 10 3f", "0x34 W 5a 01"};
    auto it = vecSeen.begin();
    // Looks for the expected writes as a subsequence, so other writes may come between them.
    // Stepping past each match makes the repeated "0x34 W 00 f0" need two separate writes. The
    // ASSERT must come before the step, since the end iterator cannot be advanced.
    for (const std::string& strWrite : vecExpected) {
        it = std::find(it, vecSeen.end(), strWrite);
        ASSERT_NE(it, vecSeen.end()) << strWrite << " in order";
        ++it;
    }
    EXPECT_EQ(m_objChip2.Get(M::MAP_HDMI, 0x5A), 0x01);
    EXPECT_EQ(m_objChip2.Get(M::MAP_HDMI, 0x10), 0x3F);
    // Receiver 1 keeps 0x00 here while receiver 2 was given 0x90, so the set-up went to the right
    // chip.
    EXPECT_EQ(m_objChip1.Get(M::MAP_IO, 0xF1), 0x00);

    const std::map<std::string, std::string> mapKeys = {{"vi_select", PortName("hdmi5")},
                                                        {"ai_select", "hdmi"},
                                                        {"vi", "no"},
                                                        {"ai", "no"},
                                                        {"vi_timing", "none"},
                                                        {"ai_info", "none"}};
    for (const auto& kv : mapKeys)
        EXPECT_EQ(Status(kv.first.c_str()), kv.second) << kv.first;
}

TEST_P(InputDetect, WithoutTheBusInitializeFailsAndStillWritesTheStatusKeys)
{
    // Moving the device node away makes the open fail. Results are stored and checked only after
    // the node is back, so that a failed expectation does not depend on the missing bus.
    ASSERT_EQ(rename("/dev/i2c-0", "/dev/i2c-0.away"), 0);
    CLogCapture objLog;
    C7844VGAInputDetect objVga(0);
    Bool bVga = objVga.Initialize(TRUE);
    // Read at once, because the HDMI detector's Initialize writes the same key next.
    std::string strVgaSelect = Status("vi_select");
    C7844HDMIInputDetect objDetect(7);
    Bool bHdmi = objDetect.Initialize(TRUE);
    // Detect returns 1 even without a bus, so its result says nothing about whether a signal was
    // found.
    EXPECT_EQ(objDetect.Detect(), 1);
    ASSERT_EQ(rename("/dev/i2c-0.away", "/dev/i2c-0"), 0);
    EXPECT_FALSE(bVga);
    EXPECT_FALSE(bHdmi);
    EXPECT_EQ(strVgaSelect, "vga");
    // One message from each Initialize; the Detect call in between adds none.
    EXPECT_EQ(objLog.Count(300, "open /dev/i2c-0 failed: No such file or directory --["), 2u);
    EXPECT_TRUE(CRegisterSpace::Instance().Writes().empty()) << "no reset without the bus";
    const std::map<std::string, std::string> mapKeys = {
        {"vi_select", PortName("hdbt")}, {"ai_select", "hdmi"}, {"vi", "no"}, {"ai", "no"},
        {"vi_timing", "none"},           {"ai_info", "none"}};
    for (const auto& kv : mapKeys)
        EXPECT_EQ(Status(kv.first.c_str()), kv.second) << kv.first;
}

TEST_P(InputDetect, VgaFirstPollWithoutSignalThenAModeWrittenOnce)
{
    C7844VGAInputDetect objDetect(0);
    objDetect.m_bIsVGA = TRUE;
    ASSERT_TRUE(objDetect.Initialize(FALSE));
    EXPECT_EQ(Status("ai_select"), "none");
    m_objBus.Journal().Clear();
    objDetect.Detect();
    Bool bChanged = FALSE;
    T_InputInfo stInfo = Info(objDetect, &bChanged);
    // The first poll counts as a change even though there is no signal, so a caller learns the
    // initial state.
    EXPECT_TRUE(bChanged);
    EXPECT_EQ(stInfo.u8VideoValid, 0);
    EXPECT_EQ(stInfo.u32PicSize, 33u);
    EXPECT_EQ(Status("vi_timing"), "VGA_NO_SIGNAL");
    EXPECT_EQ(Status("vi"), "no");
    EXPECT_TRUE(Writes().empty());

    Signal("vga", "1024x768p60");
    objDetect.Detect();
    EXPECT_EQ(objDetect.m_s32Std, 0x1002);
    stInfo = Info(objDetect, &bChanged);
    EXPECT_TRUE(bChanged);
    EXPECT_EQ(stInfo.u32PicSize, 13u);
    EXPECT_EQ(stInfo.u8VideoValid, 1);
    EXPECT_EQ(stInfo.u32AudioRate, 48001u);
    EXPECT_EQ(Status("vi"), "yes");
    EXPECT_EQ(Status("vi_timing"), "VGA_1024_768_60");
    // The journal was last cleared before the first poll, which wrote nothing, so all 24 writes
    // come from setting up this mode.
    EXPECT_EQ(Writes().size(), 24u);
    EXPECT_EQ(m_objChip1.Get(M::MAP_CP, 0xAC), 0x60);

    m_objBus.Journal().Clear();
    std::string strStamp = FileStamp();
    objDetect.Detect();
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(FileStamp(), strStamp);
    EXPECT_FALSE(objDetect.GetInputInfo(&stInfo));
    // Both are FALSE although a VGA signal is present.
    EXPECT_FALSE(objDetect.GetHDCPStatus());
    EXPECT_FALSE(objDetect.IsClockPresent());
}

// The HDCP build writes the detector's flag into HDMI 0x02 of its port at
// every initialisation (bit 3 clear: HDCP on), after the audio set-up and
// before the finish; the record build leaves the register alone.
TEST_P(InputDetect, HdcpFlagIsWrittenAtEveryInitialisation)
{
    // The flag works inverted on bit 3 (0x08): FALSE sets it and TRUE clears it. In {5, TRUE,
    // 0x0C, 0x04} the value 0x0C loses 0x08 and leaves 0x04; in {1, FALSE, 0xF7, 0xFF} the one
    // missing bit is added.
    const struct {
        SInt32 s32Port;
        UInt8 u8Flag;
        UInt8 u8Before, u8HdcpAfter;
    } aCases[] = {
        {1, FALSE, 0x00, 0x08}, {1, FALSE, 0xF7, 0xFF}, {1, TRUE, 0xFF, 0xF7},
        {1, TRUE, 0x08, 0x00},  {5, FALSE, 0x00, 0x08}, {5, TRUE, 0x0C, 0x04},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(std::to_string(c.s32Port) + "/" + std::to_string(c.u8Flag) + "/" + std::to_string(c.u8Before));
        CAdv7844Model& objChip = c.s32Port < 4 ? m_objChip1 : m_objChip2;
        C7844HDMIInputDetect objDetect(c.s32Port);
        // Must be set before Initialize, which is what carries the flag into the chip.
        objDetect.m_bHDCPEnable = c.u8Flag;
        // Only that bit changes: the set-up without a reset keeps the rest.
        objChip.Set(M::MAP_HDMI, 0x02, c.u8Before);
        m_objBus.Journal().Clear();
        ASSERT_TRUE(objDetect.Initialize(FALSE));
        EXPECT_EQ(objChip.Get(M::MAP_HDMI, 0x02), Hdcp() ? c.u8HdcpAfter : c.u8Before);
        std::vector<std::string> vecWrites = Writes();
        const auto itFlag = std::find_if(vecWrites.begin(), vecWrites.end(),
                                         [](const std::string& e) { return e.compare(0, 10, "0x34 W 02 ") == 0; });
        const auto itAudio = std::find(vecWrites.begin(), vecWrites.end(), "0x34 W 10 3f");
        const auto itFinish = std::find(vecWrites.begin(), vecWrites.end(), "0x34 W 5a 01");
        ASSERT_NE(itFinish, vecWrites.end());
        // If the audio write were missing, itAudio would equal end() and the first comparison
        // would fail, so it needs no assertion of its own.
        if (Hdcp()) {
            ASSERT_NE(itFlag, vecWrites.end());
            EXPECT_LT(itAudio, itFlag);
            EXPECT_LT(itFlag, itFinish);
        } else {
            EXPECT_EQ(itFlag, vecWrites.end());
        }
    }
}

// A refused read of HDMI 0x02 fails the HDCP build's initialisation before
// the finish; the record build never reads it.
TEST_P(InputDetect, AFailedHdcpFlagReadFailsTheInitialisation)
{
    CLogCapture objLog;
    C7844HDMIInputDetect objDetect(1);
    objDetect.m_bHDCPEnable = FALSE;
    // The fault is limited to one register of one chip. The rest of the set-up succeeds, so a
    // failed Initialize points to this access alone.
    m_objBus.Faults().FailAlways("NAK", EREMOTEIO, "adv7844-1.hdmi:0x02");
    m_objBus.Journal().Clear();
    // gtest allows one stderr capture at a time, and it has to be ended by GetCapturedStderr.
    // Nothing between the two calls may leave the test early.
    testing::internal::CaptureStderr();
    const Bool bInit = objDetect.Initialize(FALSE);
    const std::string strErr = testing::internal::GetCapturedStderr();
    m_objBus.Faults().Clear();
    EXPECT_EQ(bInit, Hdcp() ? FALSE : TRUE);
    EXPECT_EQ(objLog.Count(300, "initialize adv7844 hdcp flag for hdmi failed --["), Hdcp() ? 1u : 0u);
    EXPECT_EQ(strErr.find("read adv7844 hdmi hdcp enable status failed:") != std::string::npos, Hdcp());
    std::vector<std::string> vecWrites = Writes();
    EXPECT_EQ(std::count(vecWrites.begin(), vecWrites.end(), "0x34 W 5a 01"), Hdcp() ? 0 : 1);
    // The register still holds 0: after the failed read, no value was written on a guess.
    EXPECT_EQ(m_objChip1.Get(M::MAP_HDMI, 0x02), 0);
    // The status keys are written either way.
    EXPECT_EQ(Status("vi_select"), PortName("hdmi2"));
    // The next initialisation, with the chip answering, goes through.
    EXPECT_TRUE(objDetect.Initialize(FALSE));
    // The flag is still FALSE, so the HDCP build now sets bit 3 and 0x00 becomes 0x08.
    EXPECT_EQ(m_objChip1.Get(M::MAP_HDMI, 0x02), Hdcp() ? 0x08 : 0);
}

// Every test of the suite runs once per build, under names such as
// "Builds/ConvertTiming.HdmiAudioRatesPerBuild/Hdcp". A new build needs adding to both
// instantiations and its own name in BuildName.
INSTANTIATE_TEST_SUITE_P(Builds, ConvertTiming, ::testing::Values(E_ENCREC_BUILD_RECORD, E_ENCREC_BUILD_HDCP),
                         BuildName);
INSTANTIATE_TEST_SUITE_P(Builds, InputDetect, ::testing::Values(E_ENCREC_BUILD_RECORD, E_ENCREC_BUILD_HDCP), BuildName);
} // namespace
