// Playback of recordings by the controller thread, in one appliance host
// (MAC 02:00:00:12:34:56, so the record folder is "/mnt/020000123456_REC/")
// with a FAT stick of the stand-in mounted by the USB detector. Once per
// program the controller records the HDMI input's test picture with the TS
// recorder; the recording (a second of it) is then put on the stick as numbers 5 to 9. The
// tests play them on the controller's thread and read what happened from
// the log, the media state, the parameter file and the output's picture.
#include <cstdio>

#include <sys/mount.h>
#include <sys/stat.h>

#include "encoder/tsrecordsink.h"
#include "recorder/usbdetect.h"

#include "encodertestutil.h"
#include "localcontrol.h"
#include "localcontrolactions.h"
#include "logcapture.h"
#include "pngfile.h"
#include "recordbuild.h"
#include "sticktestutil.h"
#include "testselect.h"
#include "tsrecord.h"

namespace {
const std::string REC_FOLDER = "/mnt/020000123456_REC/";
// Bounds for a loaded machine, where decoding 1080p runs far behind.
const int PLAY_WAIT_MS = 60000;

CUsbDetect* g_pDetect = nullptr;
CLogCapture* g_pDetectLog = nullptr;

UInt32 CodedFrames()
{
    std::string strLine = StateLine(MediaState(), "video encoders", "channel 0:");
    size_t n = strLine.find(" coded");
    if (n == std::string::npos)
        return 0;
    size_t b = strLine.rfind(' ', n - 1);
    return static_cast<UInt32>(std::stoul(strLine.substr(b + 1, n - b - 1)));
}

// A count from the decoder's state line ("N chunks in").
UInt32 DecoderCount(const std::string& i_strWhat)
{
    std::string strLine = StateLine(MediaState(), "video decoders", "channel 0:");
    size_t n = strLine.find(" " + i_strWhat);
    if (n == std::string::npos)
        return 0;
    size_t b = strLine.rfind(' ', n - 1);
    return static_cast<UInt32>(std::stoul(strLine.substr(b + 1, n - b - 1)));
}

// The unit's line says "receiving" (not "not receiving").
bool Receiving(const std::string& i_strSection)
{
    std::string strLine = StateLine(MediaState(), i_strSection, "channel 0:");
    return strLine.find("receiving") != std::string::npos && strLine.find("not receiving") == std::string::npos;
}

bool CopyFile(const std::string& i_strFrom, const std::string& i_strTo)
{
    return RunShell("cp '" + i_strFrom + "' '" + i_strTo + "'") == 0;
}

// A copy of one recording outside the disk.
std::string SpareRecording()
{
    return UsbImages().Dir() + "/spare.mpg";
}

// The recording on the stick, made once: the controller encodes HDMI1 with
// the TS transport while the TS recorder takes the sender's copy.
class CPlaybackEnvironment : public CEncoderEnvironment
{
public:
    void SetUp() override
    {
        CEncoderEnvironment::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        std::string strImage = UsbImages().Make("play", "160M fat32:150M");
        ASSERT_FALSE(strImage.empty());
        g_pDetectLog = new CLogCapture;
        g_pDetect = new CUsbDetect;
        ASSERT_NO_FATAL_FAILURE(StartWithStick(*g_pDetect, *g_pDetectLog, strImage));

        ASSERT_NO_FATAL_FAILURE(SetParams({{"transport_type", "ts"}}));
        ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi1", "1920x1080p60 audio=48000"));
        ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
        g_objTsRecord.Start();
        CTSRecordSink::Install(&g_objTsRecord);
        {
            CEncoder7844 objEnc(0);
            objEnc.Start();
            ASSERT_TRUE(
                WaitFor([] { return DeviceInfo("venc_big").find("224.18.52.86") != std::string::npos; }, PLAY_WAIT_MS));
            g_eWorkMode = WORK_MODE_RECORD;
            ASSERT_TRUE(g_objTsRecord.StartRecord());
            objEnc.RequestFrame();
            const UInt32 u32From = CodedFrames();
            // A second of the input; a loaded machine encodes it slowly.
            ASSERT_TRUE(WaitFor([&] { return CodedFrames() >= u32From + 60; }, 2 * PLAY_WAIT_MS));
            g_objTsRecord.StopRecord();
            g_eWorkMode = WORK_MODE_IDLE;
            objEnc.StopAndJoin();
        }
        CTSRecordSink::Install(nullptr);
        CHDMI::DeInit();
        CHdmiSink::Unplug(CBoardFile::Instance());

        const std::string strFirst = REC_FOLDER + "001_1920x1080.mpg";
        struct stat stInfo;
        ASSERT_EQ(stat(strFirst.c_str(), &stInfo), 0);
        ASSERT_GT(stInfo.st_size, 60 * 188);
        for (int i = 5; i <= 9; ++i)
            ASSERT_TRUE(CopyFile(strFirst, REC_FOLDER + "00" + std::to_string(i) + "_1920x1080.mpg"));
        ASSERT_TRUE(CopyFile(strFirst, SpareRecording()));
        ASSERT_EQ(unlink(strFirst.c_str()), 0);
    }
};

// The record build (its recorder tee) before the environment records.
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CPlaybackEnvironment);

// A plain disk over the stick while it lives, for folders of other files
// (the stick's own file system cannot rename folders).
class COtherDisk
{
public:
    COtherDisk() { m_bOk = mount("tmpfs", "/mnt", "tmpfs", 0, "size=64m,mode=0755") == 0; }
    ~COtherDisk()
    {
        if (m_bOk)
            umount2("/mnt", MNT_DETACH);
    }
    bool Ok() const { return m_bOk; }

private:
    bool m_bOk = false;
};

class Playback : public CEncoderTest
{
protected:
    void SetUp() override
    {
        CEncoderTest::SetUp();
        g_ePlaybackStatus = PLAYBACK_STATUS_PLAY;
        // The control words act on this test's controller, the recorder and
        // the stick's detector.
        m_pActions = new CProgramControlActions(m_pEnc, nullptr, &g_objTsRecord, g_pDetect);
        SetControlActions(m_pActions);
    }
    void TearDown() override
    {
        CEncoderTest::TearDown();
        SetControlActions(nullptr);
        delete m_pActions;
        m_pActions = nullptr;
        g_ePlaybackStatus = PLAYBACK_STATUS_PLAY;
        g_eWorkMode = WORK_MODE_IDLE;
    }

    // A mode or play-control command as the local event port hands it over;
    // returns the reply.
    static std::string Command(const std::string& i_strText)
    {
        char szReply[256] = {0};
        EventCallbackFeedback(i_strText.c_str(), szReply, sizeof(szReply));
        return szReply;
    }

    // Base names of the files opened for playback, in order.
    std::vector<std::string> Opened() const
    {
        std::vector<std::string> vec;
        for (const CLogCapture::Line& stLine : m_objLog.Lines()) {
            const std::string& s = stLine.strText;
            size_t b = s.find("open file <");
            size_t e = s.find("> to replay succ");
            if (b == std::string::npos || e == std::string::npos)
                continue;
            std::string strPath = s.substr(b + 11, e - b - 11);
            vec.push_back(strPath.substr(strPath.rfind('/') + 1));
        }
        return vec;
    }
    bool WaitForOpened(size_t i_nCount)
    {
        return WaitFor([&] { return Opened().size() >= i_nCount; }, PLAY_WAIT_MS * int(i_nCount));
    }
    // The last lines of the log, for a failure's message.
    std::string LogTail() const
    {
        std::vector<CLogCapture::Line> vec = m_objLog.Lines();
        std::string str;
        for (size_t i = vec.size() > 40 ? vec.size() - 40 : 0; i < vec.size(); ++i)
            str += vec[i].strText + "\n";
        return str;
    }
    std::string LastOpened() const
    {
        std::vector<std::string> vec = Opened();
        return vec.empty() ? "" : vec.back();
    }
    CLogCapture m_objLog;
    CProgramControlActions* m_pActions = nullptr;
};

std::string Rec(int i_s32Seq)
{
    return "00" + std::to_string(i_s32Seq) + "_1920x1080.mpg";
}

// Newest first, then round in number order; the output shows the decoded
// recording with the PLAY line, and the parameter file says "playback".
TEST_F(Playback, PlaysNewestFirstThenRoundOnTheOutput)
{
    ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
    g_eWorkMode = WORK_MODE_PLAYBACK;
    StartController();

    ASSERT_TRUE(WaitForOpened(1)) << LogTail();
    EXPECT_TRUE(m_objLog.Contains("record file seq min <5> max <9>"));
    EXPECT_EQ(ParamValue("work_mode"), "playback");
    ASSERT_TRUE(WaitForState("outputs", "device 1:", "sync 10"));
    ASSERT_TRUE(WaitFor([] { return DecoderCount("pictures out") >= 30; }, PLAY_WAIT_MS)) << MediaState();
    EXPECT_NE(StateLine(MediaState(), "video decoders", "channel 0:").find("receiving"), std::string::npos);
    EXPECT_TRUE(m_objLog.Contains("display rec_play info!"));

    // The recorded bars, with the PLAY line drawn over them at the top right.
    const std::string strPng = "/var/tmpfs/vo1_play.png";
    ASSERT_EQ(RunSimctl(CBoardFile::Instance().Path(), "vo save 1 " + strPng), 0);
    T_RgbPicture stPicture;
    ASSERT_TRUE(ReadPngFile(strPng, &stPicture));
    ASSERT_NO_FATAL_FAILURE(ExpectTestBars(stPicture, 360, 32));
    // The bars are plain columns: in the top right band only the text
    // differs from the same column further down.
    unsigned u32Text = 0;
    for (unsigned y = 0; y < 250; ++y)
        for (unsigned x = 1200; x < 1920; ++x) {
            const unsigned char* p = &stPicture.vecRgb[(y * 1920u + x) * 3u];
            const unsigned char* q = &stPicture.vecRgb[(500u * 1920u + x) * 3u];
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 120)
                ++u32Text;
        }
    EXPECT_GT(u32Text, 100u);

    ASSERT_TRUE(WaitForOpened(7));
    std::vector<std::string> vecOpened = Opened();
    vecOpened.resize(7);
    EXPECT_EQ(vecOpened, (std::vector<std::string>{Rec(9), Rec(5), Rec(6), Rec(7), Rec(8), Rec(9), Rec(5)}));
}

// Previous and next wrap round; paused, nothing reaches the decoder; a
// control while paused resumes and acts; a stop request ends a paused run.
TEST_F(Playback, PlayControlsMoveAndPause)
{
    g_eWorkMode = WORK_MODE_PLAYBACK;
    StartController();
    ASSERT_TRUE(WaitForOpened(1)) << LogTail();
    ASSERT_EQ(LastOpened(), Rec(9));

    EXPECT_EQ(Command("getplaymode"), "play");
    EXPECT_EQ(Command("playcontrol_next"), "ok");
    ASSERT_TRUE(WaitForOpened(2));
    EXPECT_EQ(LastOpened(), Rec(5));
    EXPECT_EQ(Command("playcontrol_prev"), "ok");
    ASSERT_TRUE(WaitForOpened(3));
    EXPECT_EQ(LastOpened(), Rec(9));
    EXPECT_EQ(m_pEnc->GetPlayControl(), 0u);

    EXPECT_EQ(Command("playcontrol_pause"), "ok");
    EXPECT_EQ(Command("getplaymode"), "pause");
    ASSERT_TRUE(WaitFor([&] { return m_objLog.Count("mode <1> replay, pause") >= 1; }, PLAY_WAIT_MS));
    const UInt32 u32Chunks = DecoderCount("chunks in");
    ASSERT_TRUE(WaitFor([&] { return m_objLog.Count("mode <1> replay, pause") >= 3; }, PLAY_WAIT_MS));
    EXPECT_EQ(DecoderCount("chunks in"), u32Chunks);
    EXPECT_EQ(Opened().size(), 3u);

    EXPECT_EQ(Command("playcontrol_next"), "ok");
    ASSERT_TRUE(WaitForOpened(4));
    EXPECT_EQ(LastOpened(), Rec(5));
    EXPECT_EQ(Command("getplaymode"), "play");
    ASSERT_TRUE(WaitFor([&] { return DecoderCount("chunks in") > u32Chunks; }, PLAY_WAIT_MS));

    // Paused again, the thread's stop request still ends the run.
    EXPECT_EQ(Command("playcontrol_tooglepause"), "ok");
    const size_t nPauses = m_objLog.Count("mode <1> replay, pause");
    ASSERT_TRUE(WaitFor([&] { return m_objLog.Count("mode <1> replay, pause") > nPauses; }, PLAY_WAIT_MS));
    m_pEnc->StopAndJoin();
    EXPECT_TRUE(m_objLog.Contains("playback <0> run over."));
    EXPECT_EQ(StateLine(MediaState(), "video decoders", "channel 0:"), "");
}

// Only numbered ".mpg" files are recordings; a gap or a file that is not one
// is skipped, a long name does no harm.
TEST_F(Playback, OnlyRecordingsArePlayed)
{
    COtherDisk objDisk;
    ASSERT_TRUE(objDisk.Ok());
    ASSERT_EQ(mkdir(REC_FOLDER.c_str(), 0755), 0);
    ASSERT_TRUE(CopyFile(SpareRecording(), REC_FOLDER + "3_1920x1080.mpg"));
    ASSERT_TRUE(CopyFile(SpareRecording(), REC_FOLDER + "4_1920x1080.ts"));
    const std::string strLong = "6_" + std::string(239, 'w') + "x1080.mpg";
    ASSERT_EQ(strLong.size(), 250u);
    ASSERT_TRUE(CopyFile(SpareRecording(), REC_FOLDER + strLong));

    // The lookups on their own, then the loop.
    UInt64 u64Low = 0, u64High = 0;
    char szPath[256];
    EXPECT_TRUE(m_pEnc->GetRecordSeqRange(REC_FOLDER.c_str(), &u64Low, &u64High));
    EXPECT_EQ(u64Low, 3u);
    EXPECT_EQ(u64High, 3u);
    EXPECT_FALSE(m_pEnc->GetRecordSeqRange(REC_FOLDER.c_str(), nullptr, &u64High));
    const struct {
        UInt64 u64Seq;
        SInt32 s32Size;
        bool bFound;
        const char* pszPath;
    } astCases[] = {{3, 256, true, "/mnt/020000123456_REC/3_1920x1080.mpg"},
                    {4, 256, false, ""},
                    {6, 256, false, ""},
                    {3, 20, false, ""}, // the path would not fit
                    {3, 1, false, nullptr}};
    for (const auto& c : astCases) {
        strcpy(szPath, "x");
        EXPECT_EQ(m_pEnc->FindRecordFile(REC_FOLDER.c_str(), c.u64Seq, szPath, c.s32Size), c.bFound) << c.u64Seq;
        if (c.pszPath != nullptr) {
            EXPECT_STREQ(szPath, c.pszPath) << c.u64Seq;
        }
    }
    EXPECT_FALSE(m_pEnc->FindRecordFile(REC_FOLDER.c_str(), 3, nullptr, 256));
    EXPECT_FALSE(m_pEnc->FindRecordFile(nullptr, 3, szPath, 256));

    g_eWorkMode = WORK_MODE_PLAYBACK;
    StartController();
    ASSERT_TRUE(WaitForOpened(2));
    EXPECT_TRUE(m_objLog.Contains("record file seq min <3> max <3>"));
    for (const std::string& strName : Opened())
        EXPECT_EQ(strName, "3_1920x1080.mpg");
}

// Without the folder, then without a recording, the loop retries once a
// second with its log line, and a stop request ends it.
TEST_F(Playback, MissingFolderOrRecordingIsRetried)
{
    COtherDisk objDisk;
    ASSERT_TRUE(objDisk.Ok());
    char szDir[128];
    EXPECT_FALSE(m_pEnc->GetRecordDir(szDir, sizeof(szDir)));
    EXPECT_STREQ(szDir, REC_FOLDER.c_str());
    EXPECT_FALSE(m_pEnc->GetRecordDir(szDir, 1));
    EXPECT_FALSE(m_pEnc->GetRecordDir(nullptr, 128));

    g_eWorkMode = WORK_MODE_PLAYBACK;
    StartController();
    ASSERT_TRUE(WaitFor([&] { return m_objLog.Count(400, "get record dir err") >= 2; }, PLAY_WAIT_MS));
    // A second between tries, not a busy loop.
    EXPECT_LE(m_objLog.Count(400, "get record dir err"), 3u);
    EXPECT_TRUE(m_objLog.Contains("dir </mnt/020000123456_REC/> not exist"));

    ASSERT_EQ(mkdir(REC_FOLDER.c_str(), 0755), 0);
    EXPECT_TRUE(m_pEnc->GetRecordDir(szDir, sizeof(szDir)));
    ASSERT_TRUE(WaitFor([&] { return m_objLog.Count(400, "get record seq err") >= 2; }, PLAY_WAIT_MS));
    EXPECT_LE(m_objLog.Count(400, "get record seq err"), 3u);
    EXPECT_TRUE(m_objLog.Contains("no record file fount id u-disk"));

    m_pEnc->StopAndJoin();
    EXPECT_TRUE(m_objLog.Contains("playback <0> run over."));
    EXPECT_TRUE(Opened().empty());
}

// Idle to playback tears the encode pipeline down for the decoder; back to
// idle the decoder goes and encoding starts again.
TEST_F(Playback, IdleToPlaybackAndBack)
{
    ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi1", "1920x1080p60 audio=48000"));
    ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
    StartController();
    ASSERT_TRUE(WaitForStates({{"video encoders", "channel 0:", "receiving"}, {"video input", "channel 0:", "enabled"}},
                              PLAY_WAIT_MS))
        << MediaState();
    EXPECT_EQ(ParamValue("work_mode"), "encoder");

    EXPECT_EQ(Command("setworkmode_playback"), "ok,workmode is playback");
    ASSERT_TRUE(WaitForOpened(1)) << LogTail();
    EXPECT_TRUE(m_objLog.Contains("encoder <0> run over."));
    EXPECT_FALSE(Receiving("video encoders")) << MediaState();
    EXPECT_EQ(StateLine(MediaState(), "video input", "channel 0:").find("enabled"), std::string::npos);
    EXPECT_EQ(ParamValue("work_mode"), "playback");
    ASSERT_TRUE(WaitFor([] { return DecoderCount("chunks in") > 0; }, PLAY_WAIT_MS));

    const UInt32 u32Passes = m_pEnc->GetPassCount();
    EXPECT_EQ(Command("setworkmode_idle"), "ok,workmode is idle");
    ASSERT_TRUE(WaitFor([&] { return m_objLog.Contains("playback <0> run over."); }, PLAY_WAIT_MS));
    EXPECT_TRUE(m_objLog.Contains("conceal rec_play info!"));
    ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() > u32Passes + 2; }, PLAY_WAIT_MS));
    EXPECT_EQ(StateLine(MediaState(), "video decoders", "channel 0:"), "");
    EXPECT_TRUE(WaitForStates({{"video encoders", "channel 0:", "receiving"}, {"video input", "channel 0:", "enabled"}},
                              PLAY_WAIT_MS))
        << MediaState();
    EXPECT_EQ(ParamValue("work_mode"), "encoder");
}

} // namespace
