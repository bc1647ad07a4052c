// The input detectors against the board's ADV7844 models in an appliance
// host: scenarios put on the board's inputs, the status file in the host's
// own "/var/tmpfs", the bus journal and the shared write logs.
#include "adv7844testutil.h"
#include "boardfile.h"
#include "7844hdmiinputdetect.h"
#include "i2cwritelog.h"
#include "inputdetect.h"
#include "logcapture.h"
#include "registerspace.h"
#include "7844vgainputdetect.h"
#include "xmlinfofile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
typedef CAdv7844Model M;

std::string Status(const char* i_pszKey)
{
    CXmlInfoFile objFile(KIV_DEVICE_INFO_FILE);
    char szValue[64] = "";
    if (objFile.Load() != 0 || !objFile.GetParam(KIV_DEVICE_INFO_SECTION, i_pszKey, szValue, sizeof(szValue)))
        return "<missing>";
    return szValue;
}

// Which file is there and when it was written: a save replaces the file.
std::string FileStamp()
{
    struct stat st;
    if (stat(KIV_DEVICE_INFO_FILE, &st) != 0)
        return "";
    std::ifstream objIn(KIV_DEVICE_INFO_FILE);
    std::stringstream objText;
    objText << objIn.rdbuf();
    return std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "\n" + objText.str();
}

class InputDetect : public CAdv7844BusTest
{
protected:
    void SetUp() override
    {
        CAdv7844BusTest::SetUp();
        unlink(KIV_DEVICE_INFO_FILE);
    }
    size_t CountWrites(const std::string& i_strPrefix)
    {
        std::vector<std::string> vecWrites = Writes();
        return std::count_if(vecWrites.begin(), vecWrites.end(),
                             [&](const std::string& e) { return e.compare(0, i_strPrefix.size(), i_strPrefix) == 0; });
    }
    T_InputInfo Info(CInputDetect& io_objDetect, Bool* o_pbChanged = nullptr)
    {
        T_InputInfo stInfo = {};
        Bool bChanged = io_objDetect.GetInputInfo(&stInfo);
        if (o_pbChanged)
            *o_pbChanged = bChanged;
        return stInfo;
    }
};

TEST(ConvertTiming, EveryCodeOfBothKindsAndTheOthers)
{
    const struct {
        SInt32 s32Kind, s32Code;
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
        // Audio and bit width follow their own arguments.
        {1, 0x704, 44, 16, 29, 1, 1, 60, 48001, 1, 1, 0},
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

TEST_F(InputDetect, FirstHdmiPollReportsTheSignalAndAnUnchangedOneWritesNothing)
{
    Signal("hdmi1", "1920x1080p60 audio=48000");
    C7844HDMIInputDetect objDetect(0);
    ASSERT_TRUE(objDetect.Initialize(FALSE));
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
    EXPECT_EQ(objDetect.m_u32AudioRateCode, 48u);
    EXPECT_EQ(Status("vi"), "yes");
    EXPECT_EQ(Status("vi_timing"), "1080P_60");
    EXPECT_EQ(Status("ai"), "yes");
    EXPECT_EQ(Status("vi_select"), "hdmi1");
    EXPECT_EQ(objLog.Count(600, "something changed, std from 0xffffffff -> 0x704, unknown -> 1080P_60 --["), 1u);
    EXPECT_EQ(objLog.Count(600, "something changed, sample rate 0 -> 48. --["), 1u);
    // The capture registers of 1080p60.
    EXPECT_EQ(m_objChip1.Get(M::MAP_IO, 0x01), 0x85);
    EXPECT_EQ(m_objChip1.Get(M::MAP_IO, 0x00), 0x1E);

    std::string strStamp = FileStamp();
    m_objBus.Journal().Clear();
    EXPECT_EQ(objDetect.Detect(), 1);
    // Only the blank check writes (HDMI map at 7-bit 0x34, register 0x4C).
    std::vector<std::string> vecWrites = Writes();
    EXPECT_FALSE(vecWrites.empty());
    for (const std::string& e : vecWrites)
        EXPECT_EQ(e.compare(0, 10, "0x34 W 4c "), 0) << e;
    EXPECT_FALSE(m_objBus.Journal().EntriesStartingWith("0x34 W 07 | 0x34 R 1").empty());
    EXPECT_EQ(FileStamp(), strStamp);
    EXPECT_FALSE(objDetect.GetInputInfo(&stInfo));
}

TEST_F(InputDetect, HdmiScenariosOnOnePoll)
{
    const struct {
        const char* pszScenario;
        SInt32 s32Std;
        UInt32 u32RateCode;
        const char *pszVi, *pszTiming, *pszAi;
        UInt32 u32Size, u32Scan, u32Fps, u32Rate;
        UInt8 u8VideoValid, u8AudioValid;
        Bool bHdcp;
        const char* pszCaptureWrite; // the capture table's IO 0x01 write, or none
    } aCases[] = {
        {"1920x1080p60 total=2080x1111", 0x704, 48, "yes", "1080P_60", "yes", 29, 1, 60, 48000, 1, 1, FALSE,
         "0x20 W 01 85"},
        {"1280x720p60 audio=44100", 0x502, 44, "yes", "720P_60", "yes", 28, 1, 60, 48001, 1, 0, FALSE,
         "0x20 W 01 85"},
        {"1920x1080i60 hdcp", 0x601, 48, "yes", "1080I_60", "yes", 29, 0, 60, 48000, 1, 1, TRUE, "0x20 W 01 a5"},
        // Measured, reported and converted; it has no capture table.
        {"1920x1200p60", 0x800, 48, "yes", "1200P_60_RED", "yes", 31, 1, 60, 48000, 1, 1, FALSE, nullptr},
        // The source is seen (clock) but never locks: nothing changes.
        {"1920x1080p60 unlocked", -1, 0, "no", "none", "no", 33, 2, 0, 48001, 0, 0, FALSE, nullptr},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszScenario);
        CBoardFile::Instance().Clear();
        unlink(KIV_DEVICE_INFO_FILE);
        Signal("hdmi1", c.pszScenario);
        C7844HDMIInputDetect objDetect(0);
        ASSERT_TRUE(objDetect.Initialize(FALSE));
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
        EXPECT_EQ(stInfo.u32AudioRate, c.u32Rate);
        EXPECT_EQ(stInfo.u8VideoValid, c.u8VideoValid);
        EXPECT_EQ(stInfo.u8AudioValid, c.u8AudioValid);
        EXPECT_EQ(objDetect.GetHDCPStatus(), c.bHdcp);
        EXPECT_TRUE(objDetect.IsClockPresent());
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

TEST_F(InputDetect, HdmiWithoutAudioSetsTheAudioUpFiveTimesAndRewritesOnEveryPoll)
{
    Signal("hdmi2", "1280x720p50 audio=none");
    C7844HDMIInputDetect objDetect(1);
    ASSERT_TRUE(objDetect.Initialize(FALSE));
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
        EXPECT_EQ(stInfo.u8AudioChanged, 0);
    }
}

TEST_F(InputDetect, AFailingLockReadIsNoLock)
{
    Signal("hdmi1", "1920x1080p60");
    C7844HDMIInputDetect objDetect(0);
    ASSERT_TRUE(objDetect.Initialize(FALSE));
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
    EXPECT_TRUE(bStandardRead);
    EXPECT_EQ(objDetect.m_s32Std, 0x704);
}

TEST_F(InputDetect, ASignalThatGoesAwayAndFailingReadsAreLoggedWithTheirPriorities)
{
    Signal("hdmi3", "1920x1080p50");
    C7844HDMIInputDetect objDetect(2);
    ASSERT_TRUE(objDetect.Initialize(FALSE));
    objDetect.Detect();
    Info(objDetect);
    CLogCapture objLog;

    // The audio goes away between the change check and the info read: the
    // info read fails, the next tries find the audio PLL unlocked.
    Signal("hdmi3", "1920x1080p50 audio=44100");
    int s32Checks = 0;
    m_objChip1.SetReadObserver([&](M::E_Map i_eMap, uint8_t i_u8Reg) {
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
    m_objChip1.Set(M::MAP_IO, 0x01, 0x82);
    objDetect.Detect();
    EXPECT_EQ(objLog.Count(600, "something changed, std from 0x703 -> 0xffffffff, 1080P_50 -> unknown --["), 1u);
    EXPECT_EQ(objLog.Count(300, "set adv7844 hdmi capture failed --["), 1u);
    EXPECT_EQ(Status("vi"), "no");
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
    EXPECT_EQ(Status("vi_select"), "hdmi3");
}

TEST_F(InputDetect, InitializeWithResetPulsesTheLineAndSetsUpReceiver2)
{
    CBoardFile& objBoard = CBoardFile::Instance();
    CRegisterSpace::Instance().ClearWrites();
    C7844HDMIInputDetect objDetect(4);
    ASSERT_TRUE(objDetect.Initialize(TRUE));

    std::vector<CRegisterSpace::T_Write> vecReset;
    for (const CRegisterSpace::T_Write& w : CRegisterSpace::Instance().Writes()) {
        if (w.u32Addr == M::RESET_LINE_REG)
            vecReset.push_back(w);
    }
    ASSERT_EQ(vecReset.size(), 2u);
    EXPECT_EQ(vecReset[0].u32Value, 0u);
    EXPECT_EQ(vecReset[1].u32Value, 1u);
    EXPECT_GE(vecReset[1].u64TimeUs - vecReset[0].u64TimeUs, 100000u);

    // Receiver 2's writes in order: reset, the chip's map addresses, the
    // HDMI set-up with its port select, audio, and the finish.
    std::vector<std::string> vecSeen;
    for (const CI2cWriteLog::T_Entry& e : CI2cWriteLog::Entries(objBoard, 0)) {
        if (e.strPath == "0x70:1")
            vecSeen.push_back(CI2cWriteLog::Format(e).substr(CI2cWriteLog::Format(e).find("0x70:1 ") + 7));
    }
    const std::vector<std::string> vecExpected = {"0x20 W ff 80", "0x20 W f1 90", "0x20 W fe 48", "0x34 W 00 f0",
                                                  "0x20 W 01 86", "0x34 W 00 f0", "0x34 W 10 3f", "0x34 W 5a 01"};
    auto it = vecSeen.begin();
    for (const std::string& strWrite : vecExpected) {
        it = std::find(it, vecSeen.end(), strWrite);
        ASSERT_NE(it, vecSeen.end()) << strWrite << " in order";
        ++it;
    }
    EXPECT_EQ(m_objChip2.Get(M::MAP_HDMI, 0x5A), 0x01);
    EXPECT_EQ(m_objChip2.Get(M::MAP_HDMI, 0x10), 0x3F);
    EXPECT_EQ(m_objChip1.Get(M::MAP_IO, 0xF1), 0x00);

    const std::map<std::string, std::string> mapKeys = {{"vi_select", "hdmi5"}, {"ai_select", "hdmi"},
                                                        {"vi", "no"},           {"ai", "no"},
                                                        {"vi_timing", "none"},  {"ai_info", "none"}};
    for (const auto& kv : mapKeys)
        EXPECT_EQ(Status(kv.first.c_str()), kv.second) << kv.first;
}

TEST_F(InputDetect, WithoutTheBusInitializeFailsAndStillWritesTheStatusKeys)
{
    ASSERT_EQ(rename("/dev/i2c-0", "/dev/i2c-0.away"), 0);
    CLogCapture objLog;
    C7844VGAInputDetect objVga(0);
    Bool bVga = objVga.Initialize(TRUE);
    std::string strVgaSelect = Status("vi_select");
    C7844HDMIInputDetect objDetect(7);
    Bool bHdmi = objDetect.Initialize(TRUE);
    EXPECT_EQ(objDetect.Detect(), 1);
    ASSERT_EQ(rename("/dev/i2c-0.away", "/dev/i2c-0"), 0);
    EXPECT_FALSE(bVga);
    EXPECT_FALSE(bHdmi);
    EXPECT_EQ(strVgaSelect, "vga");
    EXPECT_EQ(objLog.Count(300, "open /dev/i2c-0 failed: No such file or directory --["), 2u);
    EXPECT_TRUE(CRegisterSpace::Instance().Writes().empty()) << "no reset without the bus";
    const std::map<std::string, std::string> mapKeys = {{"vi_select", "hdbt"}, {"ai_select", "hdmi"},
                                                        {"vi", "no"},          {"ai", "no"},
                                                        {"vi_timing", "none"}, {"ai_info", "none"}};
    for (const auto& kv : mapKeys)
        EXPECT_EQ(Status(kv.first.c_str()), kv.second) << kv.first;
}

TEST_F(InputDetect, VgaFirstPollWithoutSignalThenAModeWrittenOnce)
{
    C7844VGAInputDetect objDetect(0);
    objDetect.m_bIsVGA = TRUE;
    ASSERT_TRUE(objDetect.Initialize(FALSE));
    EXPECT_EQ(Status("ai_select"), "none");
    m_objBus.Journal().Clear();
    objDetect.Detect();
    Bool bChanged = FALSE;
    T_InputInfo stInfo = Info(objDetect, &bChanged);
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
    EXPECT_EQ(Writes().size(), 24u);
    EXPECT_EQ(m_objChip1.Get(M::MAP_CP, 0xAC), 0x60);

    m_objBus.Journal().Clear();
    std::string strStamp = FileStamp();
    objDetect.Detect();
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(FileStamp(), strStamp);
    EXPECT_FALSE(objDetect.GetInputInfo(&stInfo));
    EXPECT_FALSE(objDetect.GetHDCPStatus());
    EXPECT_FALSE(objDetect.IsClockPresent());
}
} // namespace
