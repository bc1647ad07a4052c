// The parameter locks of the encoder-recorder against each other, in one
// appliance host: the plug detector persisting a plug change runs on one
// real thread while another thread reloads parameters the way each of the
// program's reload sites does (the parameter file's lock first, or only the
// table's lock). A wrong order at any site is a deadlock, seen here as
// threads that stop advancing.
#include "controltestutil.h"

#include "encoder/multikivcmd.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace
{
// Rounds each thread must finish; a deadlock of the old order showed within
// the first few.
const UInt32 ROUNDS = 100;
// Without a round finished by either thread for this long, both wait on
// each other.
const int STALL_MS = 20000 * kWaitForScale;

class ParamLocksFixture : public CControlTest
{
public:
    CEncoder7844* Encoder() { return m_pEnc; }
    CMultiKivcmd* SwitchOpt() { return &m_objSwitchOpt; }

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
                ADD_FAILURE() << i_pszWhat << ": deadlock, no round for " << STALL_MS / 1000 << " s after "
                              << u32P << " plug changes and " << u32R << " reloads";
                fflush(stdout);
                std::_Exit(1);
            }
        }
        bStop = true;
        objPlugs.join();
        objReloads.join();
    }

    CMultiKivcmd m_objSwitchOpt;
};

// The program's kinds of reload, each run against plug changes.
struct T_Reload {
    const char* pszName; // test name
    const char* pszWhat;
    std::function<void(ParamLocksFixture*)> fnReload;
};

const T_Reload s_aReloads[] = {
    // The parameter file's lock, then the table's.
    {"UpdateConf", "playback's reload of every key", [](ParamLocksFixture* p) { p->Encoder()->UpdateConf(); }},
    {"Reselect", "e_reselect: front end, reselect, selection by hand",
     [](ParamLocksFixture*) { EventCallbackFeedback("e_reselect", nullptr, 0); }},
    {"ReoutputHdmi", "e_reoutput_hdmi: one key, then a comparison under the table's lock",
     [](ParamLocksFixture*) { EventCallbackFeedback("e_reoutput_hdmi", nullptr, 0); }},
    {"AdjustInputHdcp", "e_adjust_input_hdcp",
     [](ParamLocksFixture*) { EventCallbackFeedback("e_adjust_input_hdcp", nullptr, 0); }},
    {"PlugDetectEvent", "e_plug_detect",
     [](ParamLocksFixture*) { EventCallbackFeedback("e_plug_detect", nullptr, 0); }},
    {"SwitchOpt", "switchopt: every key", [](ParamLocksFixture* p) { p->SwitchOpt()->HandleMessage("switchopt tx:7:0"); }},
    // The table's lock alone.
    {"EncodeStatus", "the controller's status from copies", [](ParamLocksFixture* p) { p->Encoder()->WriteEncodeInfo(); }},
    {"CopyParam", "a copy of the plug list",
     [](ParamLocksFixture*) {
         char szCopy[sizeof(g_szPlugNum)];
         CopyParam(g_szPlugNum, szCopy);
     }},
};

class ParamLocks : public ParamLocksFixture, public ::testing::WithParamInterface<size_t>
{
};

// Each thread goes on, the file holds the last change in full and the table
// what the file holds: no reload put an older list back over it.
TEST_P(ParamLocks, PlugChangesAgainstReloads)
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

INSTANTIATE_TEST_SUITE_P(EveryKind, ParamLocks, ::testing::Range<size_t>(0, sizeof(s_aReloads) / sizeof(s_aReloads[0])),
                         [](const ::testing::TestParamInfo<size_t>& i_stInfo) {
                             return std::string(s_aReloads[i_stInfo.param].pszName);
                         });
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new CEncoderEnvironment);
    return RUN_ALL_TESTS();
}
