// The detectors' measurement passes against the ADV7441 chip model: one
// scenario table per input, each row a source put on the board input, one
// Detect, and what the record, the status file, the log, the bus and the
// register log's clock show of it.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "inputdetectortestutil.h"

namespace {
using namespace inputdetectortest;

// "-": the step did not write the key.
const char* const UNWRITTEN = "-";

struct T_Step {
    const char* pszScenario; // put on the input before Detect; null leaves it
    bool bChanged;           // what GetInfo returns afterwards
    const char* pszInfo;     // the record GetInfo copies (Text)
    const char* pszVi;
    const char* pszViTiming;
    const char* pszAi;
    std::vector<std::string> vecChangeLog; // "something changed" lines of the step, without the source place
    std::vector<std::pair<std::string, size_t>> vecBus; // bus journal pieces and how often the step made them
    UInt32 u32MinMs = 0;                                // the pass took at least this long
    const unsigned char* pSetUp = nullptr;              // a set-up table the step writes ...
    bool bSetUpWritten = true;                          // ... or must not write
    std::pair<std::string, size_t> stStderr = {};       // a text on standard error and how often
};

class InputDetect : public InputDetector
{
protected:
    std::vector<std::string> ChangeLog()
    {
        std::vector<std::string> vec;
        for (const CLogCapture::Line& l : m_pLog->Lines()) {
            if (l.s32Priority == LOG_PRIO_INFO && Contains(l.strText, "something changed"))
                vec.push_back(l.strText.substr(0, l.strText.find(" --[")));
        }
        return vec;
    }

    void Run(CInputDetector& io_objDetector, const char* i_pszInput, const std::vector<T_Step>& i_vecSteps)
    {
        for (size_t i = 0; i < i_vecSteps.size(); ++i) {
            const T_Step& s = i_vecSteps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + (s.pszScenario ? s.pszScenario : "(unchanged)"));
            if (s.pszScenario)
                Signal(i_pszInput, s.pszScenario);
            for (const char* pszKey : {"vi", "vi_timing", "ai"})
                SetStatus(pszKey, UNWRITTEN);
            m_objBus.Journal().Clear();
            m_pLog->Clear();

            UInt64 u64Start = Mark();
            Bool bDetected = FALSE;
            std::string strErr = Stderr([&] { bDetected = io_objDetector.Detect(); });
            UInt64 u64End = Mark();
            EXPECT_TRUE(bDetected);
            EXPECT_GE(u64End - u64Start, UInt64(s.u32MinMs) * 1000u);

            C7441Info stInfo;
            EXPECT_EQ(io_objDetector.GetInfo(&stInfo), Bool(s.bChanged));
            EXPECT_EQ(Text(stInfo), s.pszInfo);
            // A change is handed over once.
            EXPECT_FALSE(io_objDetector.GetInfo(&stInfo));
            EXPECT_EQ(stInfo.bVideoChanged + stInfo.bAudioChanged, 0);
            EXPECT_EQ(Status("vi"), s.pszVi);
            EXPECT_EQ(Status("vi_timing"), s.pszViTiming);
            EXPECT_EQ(Status("ai"), s.pszAi);
            EXPECT_EQ(ChangeLog(), s.vecChangeLog);
            for (const auto& b : s.vecBus)
                EXPECT_EQ(CountEntries(b.first), b.second) << b.first;
            if (s.pSetUp) {
                EXPECT_EQ(HasRun(Writes(), TableJournal(s.pSetUp)), s.bSetUpWritten);
            }
            if (!s.stStderr.first.empty()) {
                EXPECT_EQ(Count(strErr, s.stStderr.first), s.stStderr.second) << strErr;
            }
        }
    }
};

// Journal pieces: reads of the HDMI map's status word, audio rate and the
// STDI / composite status of the main map; writes of the audio set-up's
// last row and of HDMI register 0x5A.
const char* const HDMI_STATUS_READ = "0x35 W 04 |";
const char* const AUDIO_RATE_READ = "0x35 W 92 |";
const char* const AUDIO_SETUP_WRITE = "0x35 W 10 3f";
const char* const REG5A_WRITE = "0x35 W 5a 01";
const char* const STDI_READ = "0x21 W b1 |";
const char* const CVBS_READ = "0x21 W 10 |";

TEST_F(InputDetect, Hdmi)
{
    CHDMIInputDetector objHdmi(0, FALSE);
    ASSERT_TRUE(objHdmi.Initialize(false));
    Run(objHdmi, "hdmi1",
        {
            {"1920x1080p60",
             true,
             "{29, 1, 1, 48000, 1, changed 1 1, valid 1 1, 60}",
             "yes",
             "1080P_60",
             "yes",
             {"something changed, std from 0xffffffff -> 0x704, unknown -> 1080P_60",
              "something changed, sample rate 0 -> 48000."},
             {{AUDIO_RATE_READ, 2}, {REG5A_WRITE, 0}},
             0,
             adv7441_regs_info_hdmi_1080p60},
            // Nothing new: the pass ends after the audio readings.
            {nullptr,
             false,
             "{29, 1, 1, 48000, 1, changed 0 0, valid 1 1, 60}",
             UNWRITTEN,
             UNWRITTEN,
             UNWRITTEN,
             {},
             {{AUDIO_RATE_READ, 2}},
             0,
             adv7441_regs_info_hdmi_1080p60,
             false},
            // Only the audio changes.
            {"1920x1080p60 audio=44100",
             true,
             "{29, 1, 1, 44100, 1, changed 0 1, valid 1 1, 60}",
             "yes",
             "1080P_60",
             "yes",
             {"something changed, sample rate 48000 -> 44100."},
             {{REG5A_WRITE, 0}}},
            // A new standard with 44.1 kHz: register 0x5A once, then two more readings.
            {"1280x720p60 audio=44100",
             true,
             "{28, 1, 1, 44100, 1, changed 1 0, valid 1 1, 60}",
             "yes",
             "720P_60",
             "yes",
             {"something changed, std from 0x704 -> 0x502, 1080P_60 -> 720P_60"},
             {{AUDIO_RATE_READ, 4}, {REG5A_WRITE, 1}},
             0,
             adv7441_regs_info_hdmi_720p60},
            // No audio: the audio set-up is written again before each of the three readings.
            {"1920x1080p60 audio=none",
             true,
             "{29, 1, 1, 48001, 1, changed 1 1, valid 1 0, 60}",
             "yes",
             "1080P_60",
             "no",
             {"something changed, std from 0x502 -> 0x704, 720P_60 -> 1080P_60",
              "something changed, sample rate 44100 -> 0."},
             {{AUDIO_SETUP_WRITE, 3}, {AUDIO_RATE_READ, 0}},
             300},
            // Still none: no flag, yet the pass counts as a change and publishes.
            {nullptr,
             false,
             "{29, 1, 1, 48001, 1, changed 0 0, valid 1 0, 60}",
             "yes",
             "1080P_60",
             "no",
             {},
             {{AUDIO_SETUP_WRITE, 3}},
             300,
             adv7441_regs_info_hdmi_1080p60},
            // 1280x768 has a set-up but no capture size.
            {"1280x768p60",
             true,
             "{33, 3, 2, 48000, 1, changed 1 1, valid 0 1, 0}",
             "yes",
             "1280_768_60",
             "yes",
             {"something changed, std from 0x704 -> 0xc00, 1080P_60 -> 1280_768_60",
              "something changed, sample rate 0 -> 48000."},
             {},
             0,
             aAdv7441RegsHDMI1280X768X60},
            // 1920x1200 with reduced blanking gets the set-up, at normal
            // blanking the chip keeps what it has.
            {"1920x1200p60",
             true,
             "{31, 1, 1, 48000, 1, changed 1 0, valid 1 1, 60}",
             "yes",
             "1920_1200_60_RED",
             "yes",
             {"something changed, std from 0xc00 -> 0x800, 1280_768_60 -> 1920_1200_60_RED"},
             {},
             0,
             adv7441_regs_info_hdmi_1200p60},
            {"1920x1200p60 total=2592x1245",
             true,
             "{31, 1, 1, 48000, 1, changed 1 0, valid 1 1, 60}",
             "yes",
             "1920_1200_60",
             "yes",
             {"something changed, std from 0x800 -> 0x801, 1920_1200_60_RED -> 1920_1200_60"},
             {},
             0,
             adv7441_regs_info_hdmi_1200p60,
             false},
            // The source goes: three attempts, no audio readings.
            {"none",
             true,
             "{33, 3, 2, 48001, 1, changed 1 1, valid 0 0, 0}",
             "no",
             "unknown",
             "no",
             {"something changed, std from 0x801 -> 0xffffffff, 1920_1200_60 -> unknown",
              "something changed, sample rate 48000 -> 0."},
             {{HDMI_STATUS_READ, 3}, {AUDIO_RATE_READ, 0}}},
            {nullptr,
             false,
             "{33, 3, 2, 48001, 1, changed 0 0, valid 0 0, 0}",
             UNWRITTEN,
             UNWRITTEN,
             UNWRITTEN,
             {},
             {{HDMI_STATUS_READ, 3}}},
        });
}

TEST_F(InputDetect, Dvid)
{
    CDVIDInputDetector objDvi(0, FALSE);
    ASSERT_TRUE(objDvi.Initialize(false));
    Run(objDvi, "hdmi1",
        {
            // No code in three attempts: no change from the start.
            {"none",
             false,
             "{33, 3, 2, 48001, 1, changed 0 0, valid 0 0, 0}",
             UNWRITTEN,
             UNWRITTEN,
             UNWRITTEN,
             {},
             {{HDMI_STATUS_READ, 3}}},
            {"1280x1024p60",
             true,
             "{15, 1, 1, 48001, 3, changed 1 0, valid 1 0, 60}",
             "yes",
             "DVI_1280_1024_60",
             "no",
             {"something changed, std from 0xffffffff -> 0x1200, UNKNOWN -> DVI_1280_1024_60"},
             {{HDMI_STATUS_READ, 1}, {AUDIO_RATE_READ, 0}},
             0,
             aAdv7441RegsDvi1280X1024X60},
            {nullptr,
             false,
             "{15, 1, 1, 48001, 3, changed 0 0, valid 1 0, 60}",
             UNWRITTEN,
             UNWRITTEN,
             UNWRITTEN,
             {},
             {},
             0,
             aAdv7441RegsDvi1280X1024X60,
             false},
            {"1920x1080p60",
             true,
             "{29, 1, 1, 48001, 3, changed 1 0, valid 1 0, 60}",
             "yes",
             "DVI_1080P_60",
             "no",
             {"something changed, std from 0x1200 -> 0x704, DVI_1280_1024_60 -> DVI_1080P_60"},
             {},
             0,
             aAdv7441RegsDvi1080p60},
            {"none",
             true,
             "{33, 1, 2, 48001, 3, changed 1 0, valid 0 0, 0}",
             "no",
             "UNKNOWN",
             "no",
             {"something changed, std from 0x704 -> 0xffffffff, DVI_1080P_60 -> UNKNOWN"},
             {{HDMI_STATUS_READ, 3}}},
        });
}

TEST_F(InputDetect, Vga)
{
    CVGAInputDetector objVga(0);
    ASSERT_TRUE(objVga.Initialize(false));
    Run(objVga, "vga",
        {
            // No signal: three reads 100 ms apart and one more pause; the
            // first pass reports the change from "nothing seen yet".
            {"none",
             true,
             "{33, 1, 2, 48001, 3, changed 1 0, valid 0 0, 0}",
             "no",
             "VGA_NO_SIGNAL",
             UNWRITTEN,
             {"something changed, std from 0xffffffff -> 0x0, VGA_UNSUPPORTED -> VGA_NO_SIGNAL"},
             {{STDI_READ, 3}},
             300},
            {"640x480p60",
             true,
             "{11, 1, 1, 48001, 3, changed 1 0, valid 1 0, 60}",
             "yes",
             "VGA_640_480_60",
             UNWRITTEN,
             {"something changed, std from 0x0 -> 0x1000, VGA_NO_SIGNAL -> VGA_640_480_60"},
             {{STDI_READ, 1}},
             0,
             adv7441_vga_640x480},
            {nullptr,
             false,
             "{11, 1, 1, 48001, 3, changed 0 0, valid 1 0, 60}",
             UNWRITTEN,
             UNWRITTEN,
             UNWRITTEN,
             {},
             {{STDI_READ, 1}},
             0,
             adv7441_vga_640x480,
             false},
            {"1920x1080p60",
             true,
             "{29, 1, 1, 48001, 3, changed 1 0, valid 1 0, 60}",
             "yes",
             "VGA_1920_1080_60",
             UNWRITTEN,
             {"something changed, std from 0x1000 -> 0x1010, VGA_640_480_60 -> VGA_1920_1080_60"},
             {},
             0,
             adv7441_vga_1920x1080},
            // A measurement that is not valid is a failed read, tried again.
            {"1920x1080p60 unlocked",
             true,
             "{33, 1, 2, 48001, 3, changed 1 0, valid 0 0, 0}",
             "no",
             "VGA_NO_SIGNAL",
             UNWRITTEN,
             {"something changed, std from 0x1010 -> 0x0, VGA_1920_1080_60 -> VGA_NO_SIGNAL"},
             {{STDI_READ, 3}},
             300,
             nullptr,
             true,
             {"adv7441_vga_std_get failed!\n", 3}},
            // A timing of no row reads as no signal.
            {"hfreq=50000 lines=700 vfreq=71",
             false,
             "{33, 1, 2, 48001, 3, changed 0 0, valid 0 0, 0}",
             UNWRITTEN,
             UNWRITTEN,
             UNWRITTEN,
             {},
             {{STDI_READ, 3}},
             300},
        });
}

TEST_F(InputDetect, YPbPr)
{
    CYPbPrInputDetector objYPbPr(0);
    ASSERT_TRUE(objYPbPr.Initialize(false));
    Run(objYPbPr, "ypbpr",
        {
            {"1920x1080p50",
             true,
             "{29, 1, 1, 48001, 3, changed 1 0, valid 1 0, 50}",
             "yes",
             "YPBPR_1920_1080P50",
             UNWRITTEN,
             {"something changed, std from 0xffffffff -> 0x1b0, YPBPR_UNSUPPORT -> YPBPR_1920_1080P50"},
             {{STDI_READ, 1}},
             0,
             aAdv7441YPbPr1920X1080P50},
            {"720x576i50",
             true,
             "{3, 1, 0, 48001, 3, changed 1 0, valid 1 0, 50}",
             "yes",
             "YPBPR_720_576I50",
             UNWRITTEN,
             {"something changed, std from 0x1b0 -> 0x130, YPBPR_1920_1080P50 -> YPBPR_720_576I50"},
             {},
             0,
             aAdv7441YPbPr720X576I50},
            // A timing of no row: -1 at once, not tried again.
            {"hfreq=50000 lines=700 vfreq=71",
             true,
             "{33, 1, 2, 48001, 3, changed 1 0, valid 0 0, 0}",
             "no",
             "YPBPR_UNSUPPORT",
             UNWRITTEN,
             {"something changed, std from 0x130 -> 0xffffffff, YPBPR_720_576I50 -> YPBPR_UNSUPPORT"},
             {{STDI_READ, 1}},
             0,
             nullptr,
             true,
             {"Adv7441YPbPrStdGet failed!\n", 1}},
            {"none",
             true,
             "{33, 1, 2, 48001, 3, changed 1 0, valid 0 0, 0}",
             "no",
             "YPBPR_NO_SIGNAL",
             UNWRITTEN,
             {"something changed, std from 0xffffffff -> 0x0, YPBPR_UNSUPPORT -> YPBPR_NO_SIGNAL"},
             {{STDI_READ, 3}},
             300},
        });
}

TEST_F(InputDetect, Cvbs)
{
    CCVBSInputDetector objCvbs(0);
    ASSERT_TRUE(objCvbs.Initialize(false));
    Run(objCvbs, "cvbs",
        {
            {"ntsc",
             true,
             "{8, 1, 0, 48001, 3, changed 1 0, valid 1 0, 60}",
             "yes",
             "480i_60",
             UNWRITTEN,
             {"something changed, std from 0xffffffff -> 0x200, unknown -> 480i_60"},
             {{CVBS_READ, 1}}},
            {"pal",
             true,
             "{3, 0, 0, 48001, 3, changed 1 0, valid 1 0, 50}",
             "yes",
             "576i_50",
             UNWRITTEN,
             {"something changed, std from 0x200 -> 0x400, 480i_60 -> 576i_50"},
             {{CVBS_READ, 1}}},
            {nullptr,
             false,
             "{3, 0, 0, 48001, 3, changed 0 0, valid 1 0, 50}",
             UNWRITTEN,
             UNWRITTEN,
             UNWRITTEN,
             {},
             {{CVBS_READ, 1}}},
        });
}
} // namespace
