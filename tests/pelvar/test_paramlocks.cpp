// The parameter locks of the encoder-recorder against each other, in one
// appliance host: the plug detector persisting a plug change runs on one
// real thread while another thread reloads parameters the way each of the
// program's reload sites does (the parameter file's lock first, or only the
// table's lock). A wrong order at any site is a deadlock, seen here as
// threads that stop advancing.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "encoder/mixcontroller.h"
#include "encoder/mjpegencoder.h"
#include "encoder/multikivcmd.h"
#include "encoder/speframetask.h"

#include "audiocardmixer.h"
#include "controltestutil.h"
#include "mediarecord.h"
#include "recordbuild.h"
#include "standbymonitor.h"

namespace {
// The streaming modules as the encoder-recorder's record build has them.
::testing::Environment* const g_pBuildEnv = ::testing::AddGlobalTestEnvironment(new CRecordBuildEnv);
} // namespace

namespace {
// Rounds each thread must finish; a deadlock of the old order showed within
// the first few.
const UInt32 ROUNDS = 100;
// Without a round finished by either thread for this long, both wait on
// each other.
const int STALL_MS = 20000 * kWaitForScale;

class ParamLocks : public CControlTest
{
public:
    CEncoder7844* Encoder() { return m_pEnc; }
    CMultiKivcmd* SwitchOpt() { return &m_objSwitchOpt; }
    CMjpegEncoder* Mjpeg() { return &m_objMjpeg; }
    // A task: never deleted here, as the scheduler would.
    CMixController* Mix()
    {
        static CMixController* s_pMix = new CMixController("128.0.0.1", 9);
        return s_pMix;
    }
    // The monitor's load runs on its task: one start posted, then waited for.
    void LoadStandby()
    {
        class CProbe : public CStandbyMonitor
        {
        public:
            CProbe() : CStandbyMonitor(nullptr) {}
            SInt64 Run() override
            {
                SInt64 s64Ret = CStandbyMonitor::Run();
                ++m_u32Runs;
                return s64Ret;
            }
            std::atomic<UInt32> m_u32Runs{0};
        };
        static CProbe* s_pMonitor = new CProbe;
        const UInt32 u32Before = s_pMonitor->m_u32Runs.load();
        s_pMonitor->Start();
        ASSERT_TRUE(WaitFor([&] { return s_pMonitor->m_u32Runs.load() > u32Before; }));
    }
    void StartRecorder()
    {
        CMediaWriter* pWriter = new CMediaWriter(1, "/tmp/");
        pWriter->Start();
        pWriter->Stop();
        pWriter->PostEvents(TASK_EVENT_KILL); // its task thread deletes it
    }

protected:
    // Plug changes on one thread against i_fnReload on another, until both
    // finished ROUNDS rounds. A stall is a deadlock: the blocked threads can
    // neither finish nor be joined, so the test reports it and ends the
    // process.
    void RunAgainstPlugChanges(const char* i_pszWhat, const std::function<void()>& i_fnReload)
    {
        std::atomic<UInt32> u32Plugs(0), u32Reloads(0);
        std::atomic<bool> bStop(false);
        std::thread objPlugs([&] {
            for (UInt32 n = 0; !bStop.load(); ++n) {
                m_pPlug->ProcessNewPlug(n % 2);
                ++u32Plugs;
            }
        });
        std::thread objReloads([&] {
            while (!bStop.load()) {
                i_fnReload();
                ++u32Reloads;
            }
        });
        UInt32 u32LastPlugs = 0, u32LastReloads = 0;
        auto tLast = std::chrono::steady_clock::now();
        while (u32Plugs.load() < ROUNDS || u32Reloads.load() < ROUNDS) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const UInt32 u32P = u32Plugs.load(), u32R = u32Reloads.load();
            if (u32P != u32LastPlugs || u32R != u32LastReloads) {
                u32LastPlugs = u32P;
                u32LastReloads = u32R;
                tLast = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - tLast > std::chrono::milliseconds(STALL_MS)) {
                ADD_FAILURE() << i_pszWhat << ": deadlock, no round for " << STALL_MS / 1000 << " s after " << u32P
                              << " plug changes and " << u32R << " reloads";
                fflush(stdout);
                std::_Exit(1);
            }
        }
        bStop = true;
        objPlugs.join();
        objReloads.join();
    }

    CMultiKivcmd m_objSwitchOpt;
    CMjpegEncoder m_objMjpeg{0};
};

// The program's kinds of reload, each run against plug changes.
struct T_Reload {
    const char* pszName; // test name
    const char* pszWhat;
    std::function<void(ParamLocks*)> fnReload;
};

const T_Reload s_aReloads[] = {
    // The parameter file's lock, then the table's.
    {"UpdateConf", "playback's reload of every key", [](ParamLocks* p) { p->Encoder()->UpdateConf(); }},
    {"Reselect", "e_reselect: front end, reselect, selection by hand",
     [](ParamLocks*) { EventCallbackFeedback("e_reselect", nullptr, 0); }},
    {"ReoutputHdmi", "e_reoutput_hdmi: one key, then a comparison under the table's lock",
     [](ParamLocks*) { EventCallbackFeedback("e_reoutput_hdmi", nullptr, 0); }},
    {"AdjustInputHdcp", "e_adjust_input_hdcp",
     [](ParamLocks*) { EventCallbackFeedback("e_adjust_input_hdcp", nullptr, 0); }},
    {"PlugDetectEvent", "e_plug_detect", [](ParamLocks*) { EventCallbackFeedback("e_plug_detect", nullptr, 0); }},
    {"SwitchOpt", "switchopt: every key", [](ParamLocks* p) { p->SwitchOpt()->HandleMessage("switchopt tx:7:0"); }},
    {"AdjustAudio", "e_adjust_audio: the line-out keys",
     [](ParamLocks*) { EventCallbackFeedback("e_adjust_audio", nullptr, 0); }},
    {"MjpegSet", "e_mjpeg_set: the picture encoder's reload of every key",
     [](ParamLocks* p) { p->Mjpeg()->UpdateConfig(); }},
    {"StandbyMonitor", "the standby monitor's RS-232 keys", [](ParamLocks* p) { p->LoadStandby(); }},
    {"MixController", "the mix board's settings", [](ParamLocks* p) { p->Mix()->LoadSettings(); }},
    {"Recorder", "the recorder's rec_time at a start", [](ParamLocks* p) { p->StartRecorder(); }},
    // The table's lock alone.
    {"EncodeStatus", "the controller's status from copies", [](ParamLocks* p) { p->Encoder()->WriteEncodeInfo(); }},
    {"CopyParam", "a copy of the plug list",
     [](ParamLocks*) {
         char szCopy[sizeof(g_szPlugNum)];
         CopyParam(g_szPlugNum, szCopy);
     }},
};

class PlugChanges : public ParamLocks, public ::testing::WithParamInterface<size_t>
{
};

// Each thread goes on, the file holds the last change in full and the table
// what the file holds: no reload put an older list back over it.
TEST_P(PlugChanges, AgainstReload)
{
    const T_Reload& r = s_aReloads[GetParam()];
    ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi1", "1920x1080p60"));
    ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi2", "1920x1080p60"));
    ASSERT_TRUE(m_pPlug->StartWork());
    RunAgainstPlugChanges(r.pszWhat, [&] { r.fnReload(this); });
    const std::string strPlugNum = ParamValue("plug_num");
    EXPECT_TRUE(strPlugNum == "01" || strPlugNum == "10") << strPlugNum;
    const std::string strSource = ParamValue("source_select");
    EXPECT_TRUE(strSource == "HDMI1" || strSource == "HDMI2") << strSource;
    EXPECT_EQ(CopyParam(g_szPlugNum), strPlugNum);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, PlugChanges,
                         ::testing::Range<size_t>(0, sizeof(s_aReloads) / sizeof(s_aReloads[0])),
                         [](const ::testing::TestParamInfo<size_t>& i_stInfo) {
                             return std::string(s_aReloads[i_stInfo.param].pszName);
                         });

// A flood of "switchopt" commands reloads every buffer, with the file's
// settings changing under it, while the controller encodes, reselects and
// restarts its encoders for changed inputs, and the stream's writer tasks
// send: each reader on those threads reads copies taken under the table's
// lock (a ThreadSanitizer build of this test reports one that does not).
// Both sides go on throughout.
TEST_F(ParamLocks, SwitchOptFloodAgainstTheEncoder)
{
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=48000"));
    StartController();
    ASSERT_TRUE(WaitForState("video encoders", "channel 0:", "receiving")) << MediaState();
    std::atomic<bool> bStop(false);
    std::atomic<UInt32> u32Reloads(0);
    std::thread objFlood([&] {
        for (UInt32 n = 0; !bStop.load(); ++n) {
            if (n % 8 == 0) {
                CXmlParamFile objFile(KIV_PARAM_FILE);
                if (objFile.Load() == 0 && !objFile.ParseFailed()) {
                    objFile.SetParam("CHANNEL_1", "venc_gop", "string", n % 16 == 0 ? "30" : "60");
                    objFile.SetParam("CHANNEL_1", "rc_mode", "string", n % 16 == 0 ? "cbr" : "vbr");
                    objFile.Save();
                }
            }
            m_objSwitchOpt.HandleMessage("switchopt tx:7:0");
            ++u32Reloads;
        }
    });
    // Input changes (the encoders restarted with the settings) and
    // reselects (the input chosen again, the settings reloaded), in turn.
    const char* const apszScenarios[] = {"1280x720p50 audio=48000", "1920x1080p60 audio=48000"};
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const UInt32 u32Reloaded = u32Reloads.load();
        if (i % 2 == 0) {
            ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), apszScenarios[(i / 2) % 2]));
        } else {
            m_pEnc->RequestReselect();
        }
        const UInt32 u32Pass = m_pEnc->GetPassCount();
        ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() >= u32Pass + 2; }, 30000));
        ASSERT_TRUE(WaitForState("video encoders", "channel 0:", "receiving")) << MediaState();
        EXPECT_TRUE(WaitFor([&] { return u32Reloads.load() > u32Reloaded; }));
    }
    bStop = true;
    objFlood.join();
    // The switch's frame requests end before the controller goes.
    EXPECT_TRUE(WaitFor([] { return CSpeFrameTask::PendingCount() == 0; }, 30000));
}
// The process-wide mix sender is built at static initialisation, before
// any load: its time-stamp adjustment is the loaded setting's at Init (the
// table's default, then a value from the file), never the empty buffer's 0.
TEST_F(ParamLocks, MixSenderTakesItsTimeStampAdjustmentFromTheLoad)
{
    // They outlive the test: the process-wide sender keeps them.
    static CAO s_objAo0(0), s_objAo1(1);
    static CAO* s_apOutputs[2] = {&s_objAo0, &s_objAo1};
    // The key missing (the table's default), then the file's value.
    for (const char* pszValue : {static_cast<const char*>(nullptr), "25"}) {
        SCOPED_TRACE(pszValue != nullptr ? pszValue : "missing");
        {
            CXmlParamFile objFile(KIV_PARAM_FILE);
            ASSERT_EQ(objFile.Load(), 0);
            if (pszValue != nullptr)
                objFile.SetParam("CHANNEL_1", "audio_mix_pts_adjust_ms", "string", pszValue);
            else
                objFile.DeleteParam("CHANNEL_1", "audio_mix_pts_adjust_ms");
            ASSERT_EQ(objFile.Save(), 0);
        }
        ASSERT_TRUE(ReloadAllParams());
        g_objAudioMixSender.Init(s_apOutputs);
        EXPECT_EQ(g_objAudioMixSender.m_s32PtsAdjust.load(), pszValue != nullptr ? 25 : -10);
        g_objAudioMixSender.Uninit();
    }
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new CEncoderEnvironment);
    const int s32Result = RUN_ALL_TESTS();
    // The runtime's threads live as long as the process, as in the
    // programs: a frame request replaced in the map by a newer one of its
    // sequence may still reach its time-out and log. Ending without the
    // static destructors keeps it from logging into a destroyed logger.
    fflush(nullptr);
    _exit(s32Result);
}
