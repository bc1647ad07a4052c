// The board's receivers feeding the media stand-in: once the board's inputs
// carry signals, capture devices 0 and 2 carry the picture of the port the
// first and second receiver have selected and locked (named after it), and
// audio inputs 0 and 1 hear that port's tone while it carries audio. An
// explicit "vi.<dev>.timing" or "ai.<dev>.source" still wins; a board
// without signals behaves as before.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <poll.h>

#include "adv7441model.h"
#include "adv7844model.h"
#include "boardfile.h"
#include "mediaai.h"
#include "mediaplatform.h"
#include "mediastandintestutil.h"
#include "mediavi.h"
#include "mpi_ai.h"
#include "registerspace.h"
#include "signalinputs.h"
#include "waitfor.h"

namespace {
typedef CAdv7844Model M;
const uint8_t SELECT[4] = {0xF0, 0xF5, 0xFA, 0xFF}; // HDMI 0x00 for positions 0-3

class ReceiverFeed : public testing::Test
{
protected:
    std::string m_strKind = CBoardFile::Instance().Kind();
    void SetUp() override
    {
        CBoardFile::Instance().Clear();
        CMediaPlatform::Instance().Reset();
        ASSERT_NO_FATAL_FAILURE(StartMediaSystem(16));
    }
    void TearDown() override
    {
        CBoardFile::Instance().SetKind(m_strKind);
        M::Instance(1).OnRegWrite(M::RESET_LINE_REG, 1);
        CMediaPlatform::Instance().Reset();
        CBoardFile::Instance().Clear();
    }
    static void Signal(const char* i_pszInput, const std::string& i_strScenario)
    {
        std::string strError;
        ASSERT_TRUE(
            CSignalInputs::Set(CBoardFile::Instance(), *CSignalInputs::Find(i_pszInput), i_strScenario, strError))
            << strError;
    }
    // What a capture device carries now: "WxH@R NAME" or "none NAME".
    static std::string Port(VI_DEV i_s32Dev)
    {
        HI_U32 u32W = 0, u32H = 0, u32Rate = 0;
        bool bSignal = CMediaVi::PortTiming(i_s32Dev, &u32W, &u32H, &u32Rate);
        std::string strTiming =
            bSignal ? std::to_string(u32W) + "x" + std::to_string(u32H) + "@" + std::to_string(u32Rate) : "none";
        return strTiming + " " + CMediaVi::PortName(i_s32Dev);
    }
};

struct T_VideoCase {
    const char* pszWhat;
    const char* pszInput; // given a scenario (nullptr: the board has none)
    const char* pszScenario;
    int s32Chip;      // receiver whose selection is set (0: none)
    uint8_t u8Select; // HDMI 0x00
    uint8_t u8Mode;   // IO 0x01
    const char* pszDev0;
    const char* pszDev2;
};

const T_VideoCase kVideoCases[] = {
    {"no signals: as before", nullptr, nullptr, 0, 0, 0, "1920x1080@60 input 0", "1920x1080@60 input 2"},
    {"hdmi1 selected", "hdmi1", "1280x720p50", 1, SELECT[0], 0, "1280x720@50 HDMI1", "none input 2"},
    {"hdmi1 interlaced", "hdmi1", "1920x1080i50", 1, SELECT[0], 0, "1920x1080@50 HDMI1", "none input 2"},
    {"another port selected", "hdmi1", "1280x720p50", 1, SELECT[1], 0, "none HDMI2", "none input 2"},
    {"unlocked", "hdmi3", "1280x720p60 unlocked", 1, SELECT[2], 0, "none HDMI3", "none input 2"},
    {"signal removed", "hdmi4", "none", 1, SELECT[3], 0, "none HDMI4", "none input 2"},
    {"nothing selected", "hdmi1", "1280x720p50", 1, 0x00, 0, "none input 0", "none input 2"},
    {"vga mode", "vga", "1024x768p60", 1, SELECT[0], 0x02, "1024x768@60 VGA", "none input 2"},
    {"vga unlocked", "vga", "1024x768p60 unlocked", 1, SELECT[0], 0x02, "none VGA", "none input 2"},
    {"hdmi5 on the second", "hdmi5", "1920x1080p60", 2, SELECT[0], 0, "none input 0", "1920x1080@60 HDMI5"},
    {"dp", "dp", "3840x2160p30", 2, SELECT[2], 0, "none input 0", "3840x2160@30 DP"},
    {"hdbt", "hdbt", "720x576p25", 2, SELECT[3], 0, "none input 0", "720x576@25 HDBT"},
};

TEST_F(ReceiverFeed, CaptureDevicesCarryTheSelectedLockedPort)
{
    for (const T_VideoCase& c : kVideoCases) {
        SCOPED_TRACE(c.pszWhat);
        CBoardFile::Instance().Clear();
        if (c.pszInput != nullptr) {
            ASSERT_NO_FATAL_FAILURE(Signal(c.pszInput, c.pszScenario));
        }
        if (c.s32Chip != 0) {
            M::Instance(uint32_t(c.s32Chip)).Set(M::MAP_HDMI, 0x00, c.u8Select);
            M::Instance(uint32_t(c.s32Chip)).Set(M::MAP_IO, 0x01, c.u8Mode);
        }
        EXPECT_EQ(Port(0), c.pszDev0);
        EXPECT_EQ(Port(2), c.pszDev2);
        EXPECT_EQ(Port(1), "1920x1080@60 input 1"); // no receiver behind it
    }
}

TEST_F(ReceiverFeed, ResetAndExplicitTimingsWin)
{
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "1280x720p60"));
    M& objChip = M::Instance(1);
    objChip.Set(M::MAP_HDMI, 0x00, SELECT[0]);
    EXPECT_EQ(Port(0), "1280x720@60 HDMI1");
    // The reset line held: the chip passes nothing on (and comes back in its
    // power-on state, nothing selected).
    objChip.OnRegWrite(M::RESET_LINE_REG, 0);
    EXPECT_EQ(Port(0), "none input 0");
    objChip.OnRegWrite(M::RESET_LINE_REG, 1);
    objChip.Set(M::MAP_HDMI, 0x00, SELECT[0]);
    EXPECT_EQ(Port(0), "1280x720@60 HDMI1");

    ASSERT_TRUE(CBoardFile::Instance().SetInput("vi.0.timing", "640x480@30"));
    EXPECT_EQ(Port(0), "640x480@30 HDMI1");
    ASSERT_TRUE(CBoardFile::Instance().SetInput("vi.0.name", "camera"));
    EXPECT_EQ(Port(0), "640x480@30 camera");
    ASSERT_TRUE(CBoardFile::Instance().SetInput("vi.0.timing", "none"));
    EXPECT_EQ(Port(0), "none camera");
}

// Positive-going zero crossings per second of the newest frames of an
// audio input, or 0 for silence: waits until i_fnWanted holds for a frame.
class AudioProbe
{
public:
    explicit AudioProbe(AUDIO_DEV i_s32Dev) : m_s32Dev(i_s32Dev)
    {
        AIO_ATTR_S stAttr{};
        stAttr.enSamplerate = AUDIO_SAMPLE_RATE_48000;
        stAttr.enBitwidth = AUDIO_BIT_WIDTH_16;
        stAttr.enSoundmode = AUDIO_SOUND_MODE_STEREO;
        stAttr.u32FrmNum = 30;
        stAttr.u32PtNumPerFrm = 1920; // 40 ms: 20 cycles of 500 Hz
        stAttr.u32ChnCnt = 2;
        EXPECT_EQ(HI_MPI_AI_SetPubAttr(m_s32Dev, &stAttr), HI_SUCCESS);
        EXPECT_EQ(HI_MPI_AI_Enable(m_s32Dev), HI_SUCCESS);
        EXPECT_EQ(HI_MPI_AI_EnableChn(m_s32Dev, 0), HI_SUCCESS);
        AI_CHN_PARAM_S stParam = {1};
        EXPECT_EQ(HI_MPI_AI_SetChnParam(m_s32Dev, 0, &stParam), HI_SUCCESS);
    }
    // The tone of the next frame in Hz (rounded to tens), 0 for silence,
    // -1 when no frame came.
    int Tone()
    {
        struct pollfd stPoll = {HI_MPI_AI_GetFd(m_s32Dev, 0), POLLIN, 0};
        AUDIO_FRAME_S stFrame;
        if (poll(&stPoll, 1, 5000) != 1 || HI_MPI_AI_GetFrame(m_s32Dev, 0, &stFrame, nullptr, HI_FALSE) != HI_SUCCESS)
            return -1;
        const HI_S16* ps16 = static_cast<const HI_S16*>(stFrame.pVirAddr[0]);
        HI_U32 u32Points = stFrame.u32Len / 2;
        // Periods between the first and last positive-going zero crossing.
        int s32First = -1, s32Last = -1, s32Periods = -1, s32Peak = 0;
        for (HI_U32 i = 1; i < u32Points; ++i) {
            s32Peak = std::max(s32Peak, std::abs(int(ps16[i])));
            if (ps16[i - 1] < 0 && ps16[i] >= 0) {
                if (s32First < 0)
                    s32First = int(i);
                s32Last = int(i);
                ++s32Periods;
            }
        }
        HI_MPI_AI_ReleaseFrame(m_s32Dev, 0, &stFrame, nullptr);
        if (s32Peak == 0)
            return 0;
        if (s32Periods < 1)
            return -1;
        double f64Hz = s32Periods * 48000.0 / (s32Last - s32First);
        return int((f64Hz + 5) / 10) * 10;
    }
    bool WaitTone(int i_s32Hz)
    {
        return WaitFor([&] { return Tone() == i_s32Hz; });
    }

private:
    AUDIO_DEV m_s32Dev;
};

TEST_F(ReceiverFeed, AudioInputsHearTheSelectedPortsTone)
{
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "1920x1080p60 audio=48000"));
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi2", "1920x1080p60 audio=none"));
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi3", "1920x1080p60 audio=44100"));
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi6", "1280x720p50"));
    M::Instance(1).Set(M::MAP_HDMI, 0x00, SELECT[0]);
    M::Instance(2).Set(M::MAP_HDMI, 0x00, SELECT[1]);
    AudioProbe objFirst(0), objSecond(1), objAnalogue(2);
    EXPECT_TRUE(objFirst.WaitTone(500));   // port 0
    EXPECT_TRUE(objSecond.WaitTone(1000)); // port 5
    EXPECT_TRUE(objAnalogue.WaitTone(0));  // nothing by default
    // Followed while running: another port, one without audio, none.
    M::Instance(1).Set(M::MAP_HDMI, 0x00, SELECT[2]);
    EXPECT_TRUE(objFirst.WaitTone(700));
    M::Instance(1).Set(M::MAP_HDMI, 0x00, SELECT[1]);
    EXPECT_TRUE(objFirst.WaitTone(0));
    M::Instance(1).Set(M::MAP_HDMI, 0x00, SELECT[2]);
    EXPECT_TRUE(objFirst.WaitTone(700));
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi3", "1920x1080p60 unlocked"));
    EXPECT_TRUE(objFirst.WaitTone(0));
    std::string strDump = CMediaPlatform::Instance().DumpState();
    EXPECT_NE(strDump.find("hears silence (receiver)"), std::string::npos) << strDump;
}

TEST_F(ReceiverFeed, ExplicitAudioSourcesWin)
{
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "1920x1080p60"));
    M::Instance(1).Set(M::MAP_HDMI, 0x00, SELECT[0]);
    ASSERT_TRUE(CBoardFile::Instance().SetInput("ai.0.source", "tone:300"));
    ASSERT_TRUE(CBoardFile::Instance().SetInput("ai.2.source", "tone:1500"));
    AudioProbe objFirst(0), objAnalogue(2);
    EXPECT_TRUE(objFirst.WaitTone(300));
    EXPECT_TRUE(objAnalogue.WaitTone(1500));
}
// The lite encoder's board: its ADV7441 feeds capture device 0 and audio
// device 0; the audio-source line (GPIO1 bit 0) switches the audio device
// between the selected HDMI port and the board's line input.
TEST_F(ReceiverFeed, LiteEncoderAudioFollowsTheSourceLine)
{
    typedef CAdv7441Model L;
    ASSERT_TRUE(CBoardFile::Instance().SetKind(L::BOARD_KIND));
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "1920x1080p60 audio=48000"));
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi2", "1280x720p60 audio=44100"));
    L& objChip = L::Instance();
    objChip.Set(L::MAP_MAIN, 0x05, 0x05);
    objChip.Set(L::MAP_HDMI, 0x00, 0x00);
    EXPECT_EQ(Port(0), "1920x1080@60 HDMI1");
    EXPECT_EQ(Port(2), "1920x1080@60 input 2"); // no receiver behind it on this board
    AudioProbe objAudio(0);
    EXPECT_TRUE(objAudio.WaitTone(500));
    objChip.Set(L::MAP_HDMI, 0x00, 0x01);
    EXPECT_TRUE(objAudio.WaitTone(600));
    // The line input: silence until the board gives it a sound.
    CRegisterSpace& objSpace = CRegisterSpace::Instance();
    ASSERT_EQ(objSpace.Write(L::AUDIO_LINE_REG, 1), 0);
    EXPECT_TRUE(objAudio.WaitTone(0));
    ASSERT_TRUE(CBoardFile::Instance().SetInput("ai.0.source", "tone:800"));
    EXPECT_TRUE(objAudio.WaitTone(800));
    ASSERT_EQ(objSpace.Write(L::AUDIO_LINE_REG, 0), 0);
    EXPECT_TRUE(objAudio.WaitTone(600));
    // A port without audio, and an analogue input: silence.
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi2", "1280x720p60 audio=none"));
    EXPECT_TRUE(objAudio.WaitTone(0));
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi2", "1280x720p60"));
    EXPECT_TRUE(objAudio.WaitTone(600));
    ASSERT_NO_FATAL_FAILURE(Signal("vga", "1024x768p60"));
    objChip.Set(L::MAP_MAIN, 0x05, 0x02);
    EXPECT_TRUE(objAudio.WaitTone(0));
    EXPECT_EQ(Port(0), "1024x768@60 VGA");
}
} // namespace
