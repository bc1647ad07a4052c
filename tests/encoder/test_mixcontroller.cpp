// The audio-mix board controller: its exchanges with the board stand-in on
// 128.0.0.1 in a sandboxed host (announcement, split elements, the version
// file, the time budget, retries, the suppressor), the lines its commands
// queue, and how it takes the board's text apart. This file also runs
// built with AddressSanitizer (the owner queuing while exchanges run).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/logger.h"

#include "encoder/mixcontroller.h"

#include "baseruntime.h"
#include "logcapture.h"
#include "mixboard.h"
#include "statusfiletest.h"
#include "testselect.h"
#include "waitfor.h"

namespace {
class CRuntimeEnv : public ::testing::Environment
{
public:
    void SetUp() override { StartBaseRuntime(2); }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CRuntimeEnv);

std::atomic<int> s_s32Gone{0};

// Notes the elements it handles; deleted by its task thread (Stop) or, when
// it never ran, by the test.
class CTestController : public CMixController
{
public:
    explicit CTestController(const char* i_pszBoard = "128.0.0.1", UInt16 i_u16Port = 6666)
        : CMixController(i_pszBoard, i_u16Port)
    {
    }
    ~CTestController() override { ++s_s32Gone; }
    SInt64 Run() override
    {
        ++m_s32Runs;
        return CMixController::Run();
    }
    std::vector<std::string> m_vecElements;
    std::atomic<int> m_s32Runs{0};

protected:
    void HandleElement(const tinyxml2::XMLElement* i_pElement) override
    {
        m_vecElements.push_back(i_pElement->Name());
        CMixController::HandleElement(i_pElement);
    }
};

std::string ReadFile(const char* i_pszPath)
{
    std::ifstream objFile(i_pszPath);
    std::stringstream objText;
    objText << objFile.rdbuf();
    return objText.str();
}

void WriteFile(const char* i_pszPath, const std::string& i_strText)
{
    std::ofstream objFile(i_pszPath, std::ios::trunc);
    objFile << i_strText;
}

size_t CountOf(const std::string& i_strText, const std::string& i_strPiece)
{
    size_t nCount = 0;
    for (size_t nAt = i_strText.find(i_strPiece); nAt != std::string::npos; nAt = i_strText.find(i_strPiece, nAt + 1))
        ++nCount;
    return nCount;
}

const char* const PARAM_FILE = "/usr/local/etc/param.xml";
const char* const VERSION_FILE = "/var/tmpfs/audio_board_version";
const char* const BANDS = "<Band no=\"0\" frequency=\"2500\" width=\"20\" bypass=\"%d\" fix=\"%d\">-12</Band>"
                          "<Band no=\"1\" frequency=\"4800\" width=\"30\" bypass=\"%d\" fix=\"%d\">-6</Band>";

std::string Params(const std::vector<std::pair<std::string, std::string>>& i_vecValues)
{
    std::string strText = "<CONFIGURATION><CHANNEL_1>";
    for (const auto& stValue : i_vecValues)
        strText += "<PARAM NAME=\"" + stValue.first + "\" TYPE=\"string\">" + stValue.second + "</PARAM>";
    return strText + "</CHANNEL_1></CONFIGURATION>";
}

class MixControllerTest : public testing::Test
{
protected:
    void SetUp() override { s_s32Gone = 0; }
    // Starts a board; the controller is the test's.
    void StartBoard(const T_MixBoardOptions& i_stOptions)
    {
        m_pBoard.reset(new CMixBoard(i_stOptions));
        ASSERT_EQ(m_pBoard->Start(), "");
    }
    void TearDown() override
    {
        if (m_pController != nullptr) {
            m_pController->Stop();
            EXPECT_TRUE(WaitFor([] { return s_s32Gone == 1; }));
        }
        m_pBoard.reset();
    }
    CTestController* Controller(const char* i_pszBoard = "128.0.0.1", UInt16 i_u16Port = 6666)
    {
        m_pController = new CTestController(i_pszBoard, i_u16Port);
        return m_pController;
    }
    std::unique_ptr<CMixBoard> m_pBoard;
    CTestController* m_pController = nullptr;
};
} // namespace

// A command queued before the board has announced itself goes out after the
// announcement; then the controller half-closes, the board closes, done.
TEST_F(MixControllerTest, CommandWaitsForTheAnnouncementThenTheExchangeEnds)
{
    T_MixBoardOptions stOptions;
    stOptions.s32SplitPauseMs = 300;
    ASSERT_NO_FATAL_FAILURE(StartBoard(stOptions));
    CLogCapture objLog;
    CTestController* pController = Controller();
    pController->Start();
    EXPECT_TRUE(pController->SendStandby());
    EXPECT_TRUE(pController->SetAmplifierVolume(-6));
    ASSERT_TRUE(WaitFor([&] { return pController->IsDone(); }));
    ASSERT_TRUE(WaitFor([&] { return m_pBoard->Counters().u64Closed == 1; }));
    EXPECT_EQ(m_pBoard->ReceivedText(), "<Standby></Standby>\n<AmplifierVolume>-6</AmplifierVolume>\n");
    EXPECT_EQ(m_pBoard->Counters().u64EarlyBytes, 0u);
    EXPECT_EQ(m_pBoard->Counters().u64Connections, 1u);
    EXPECT_EQ(objLog.Count("set the 138 started true."), 1u); // the split element, once
    EXPECT_TRUE(objLog.Contains("sent complete, now disconnect it."));
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("peer disconnected, disconnect it."); }));
}

// The version file is replaced whole: a reader that opened the old one
// keeps its whole text. A save that fails (the file read-only) leaves the
// old text and is logged.
TEST_F(MixControllerTest, BoardVersionFile)
{
    struct {
        const char* pszVersion;
        const char* pszFile;
        bool bReadOnly;
    } astCases[] = {
        {"2.1", "2.1\n", false}, {"", "", false}, {"3.0 beta", "3.0 beta\n", false}, {"4.0", "old\n", true}};
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszVersion);
        CStatusFileCase objFile(VERSION_FILE, "old\n", stCase.bReadOnly);
        ASSERT_TRUE(objFile.Ok());
        CLogCapture objLog;
        T_MixBoardOptions stOptions;
        stOptions.strVersion = stCase.pszVersion;
        ASSERT_NO_FATAL_FAILURE(StartBoard(stOptions));
        s_s32Gone = 0;
        CTestController* pController = Controller();
        pController->Start();
        pController->SendWakeup();
        ASSERT_TRUE(WaitFor([&] { return pController->IsDone(); }));
        EXPECT_EQ(ReadFile(VERSION_FILE), stCase.pszFile);
        EXPECT_EQ(objFile.HeldText(), "old\n") << "a reader of the old file reads it whole";
        EXPECT_EQ(objLog.Count(LOG_PRIO_ERROR, std::string("save <") + VERSION_FILE + "> failed"),
                  stCase.bReadOnly ? 1u : 0u);
        pController->Stop();
        ASSERT_TRUE(WaitFor([] { return s_s32Gone == 1; }));
        m_pController = nullptr;
        m_pBoard.reset();
    }
}

// With nothing queued the exchange only connects and waits; its 3000 ms
// budget then half-closes it (not done: nothing was sent).
TEST_F(MixControllerTest, BudgetHalfClosesAnIdleExchange)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(T_MixBoardOptions()));
    CLogCapture objLog;
    CTestController* pController = Controller();
    pController->Start();
    ASSERT_TRUE(WaitFor([&] { return m_pBoard->Counters().u64Closed == 1; }));
    EXPECT_TRUE(objLog.Contains("running timeout, disconnect."));
    EXPECT_FALSE(pController->IsDone());
    EXPECT_EQ(m_pBoard->ReceivedText(), "");
}

// Once the board has announced itself, what else it says is not read: a
// later version element leaves the file as the announcement wrote it.
TEST_F(MixControllerTest, TextAfterTheAnnouncementIsDiscarded)
{
    T_MixBoardOptions stOptions;
    stOptions.strLateText = "<BoardVersion>9.9</BoardVersion>\n";
    ASSERT_NO_FATAL_FAILURE(StartBoard(stOptions));
    CLogCapture objLog;
    CTestController* pController = Controller();
    pController->Start();
    // Nothing queued: the exchange lasts its budget, long after the late text.
    ASSERT_TRUE(WaitFor([&] { return m_pBoard->Counters().u64Closed == 1; }));
    EXPECT_EQ(ReadFile(VERSION_FILE), "2.1\n");
    EXPECT_EQ(objLog.Count("recv the board version xml from 138"), 1u);
}

// The process's CPU time (user and system) in ms.
double CpuMs()
{
    struct rusage stUsage = {};
    getrusage(RUSAGE_SELF, &stUsage);
    return (stUsage.ru_utime.tv_sec + stUsage.ru_stime.tv_sec) * 1000.0 +
           (stUsage.ru_utime.tv_usec + stUsage.ru_stime.tv_usec) / 1000.0;
}

// A command waits for a board that never announces itself: one that stays
// silent, says something else, sends text that never forms an element, or
// closes each connection at once. The wait costs next to no CPU (the
// controller sleeps until the board's socket is readable or its time-out
// comes), and a board that keeps closing gets at most one connection per
// 100 ms. The bounds are loose: a controller that watches write readiness
// runs thousands of times and uses a core.
TEST_F(MixControllerTest, WaitingForTheBoardCostsNoCpuAndNoConnectionStorm)
{
    struct {
        const char* pszCase;
        T_MixBoardOptions stOptions;
    } astCases[4];
    astCases[0].pszCase = "silent";
    astCases[0].stOptions.bNoElements = true;
    astCases[1].pszCase = "version only";
    astCases[1].stOptions.strGreeting = "<BoardVersion>2.1</BoardVersion>\n";
    astCases[2].pszCase = "malformed";
    astCases[2].stOptions.strGreeting = "x<<>< <FBSuppress channel=\"96\"><Band no=\"0\">-12</Bnd>\n";
    astCases[3].pszCase = "closes at once";
    astCases[3].stOptions.bCloseAtOnce = true;
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszCase);
        s_s32Gone = 0;
        ASSERT_NO_FATAL_FAILURE(StartBoard(stCase.stOptions));
        CLogCapture objLog;
        CTestController* pController = Controller();
        auto objStart = std::chrono::steady_clock::now();
        double f64CpuStart = CpuMs();
        pController->Start();
        EXPECT_TRUE(pController->SendStandby());
        // Until the exchange's budget is spent, or ten connections were
        // closed on it.
        EXPECT_TRUE(WaitFor([&] {
            return objLog.Contains("running timeout, disconnect.") || m_pBoard->Counters().u64Connections >= 10;
        }));
        double f64CpuMs = CpuMs() - f64CpuStart;
        double f64WallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - objStart).count();
        UInt64 u64Connections = m_pBoard->Counters().u64Connections;
        int s32Runs = pController->m_s32Runs.load();
        EXPECT_LT(f64CpuMs, 0.2 * f64WallMs) << "cpu " << f64CpuMs << " ms in " << f64WallMs << " ms";
        EXPECT_LE(u64Connections, static_cast<UInt64>(f64WallMs / 100) + 2) << f64WallMs << " ms";
        EXPECT_LE(s32Runs, 20 + 5 * static_cast<int>(u64Connections));
        EXPECT_FALSE(pController->IsDone());
        EXPECT_EQ(m_pBoard->ReceivedText(), "");
        m_pController->Stop();
        ASSERT_TRUE(WaitFor([] { return s_s32Gone == 1; }));
        m_pController = nullptr;
        m_pBoard.reset();
    }
}

// Refused connections are retried every 1000 ms; once the board listens the
// controller gets through.
TEST_F(MixControllerTest, RefusedConnectionIsRetried)
{
    T_MixBoardOptions stOptions;
    stOptions.bRefuse = true;
    ASSERT_NO_FATAL_FAILURE(StartBoard(stOptions));
    CLogCapture objLog;
    CTestController* pController = Controller();
    pController->Start();
    ASSERT_TRUE(WaitFor([&] { return objLog.Count("connectting timeout, reconnect now.") >= 2; }));
    m_pBoard.reset();
    ASSERT_NO_FATAL_FAILURE(StartBoard(T_MixBoardOptions()));
    ASSERT_TRUE(WaitFor([&] { return m_pBoard->Counters().u64Connections >= 1; }));
}

// The lines the commands queue (the board never announces itself here, so
// they stay queued).
TEST_F(MixControllerTest, CommandLines)
{
    T_MixBoardOptions stOptions;
    stOptions.bNoElements = true;
    ASSERT_NO_FATAL_FAILURE(StartBoard(stOptions));
    CTestController* pController = Controller();
    pController->Start();
    struct {
        std::function<Bool()> fnCommand;
        const char* pszLine;
    } astCases[] = {
        {[&] { return pController->SendWakeup(); }, "<Wakeup></Wakeup>\n"},
        {[&] { return pController->SendStandby(); }, "<Standby></Standby>\n"},
        {[&] { return pController->SendReboot(); }, "<Reboot></Reboot>\n"},
        {[&] { return pController->SendReset(); }, "<Reset></Reset>\n"},
        {[&] { return pController->SetAmplifierVolume(-6); }, "<AmplifierVolume>-6</AmplifierVolume>\n"},
        {[&] { return pController->SetLevelControl(7, -20); }, "<LevelControl channel=\"7\">-20</LevelControl>\n"},
        {[&] { return pController->SetChannel(96, 1, 0, 30); },
         "<Channel no=\"96\" mute=\"1\" phanpower=\"0\" AEC=\"0\" NR=\"0\">30</Channel>\n"},
        {[&] { return pController->SendCmd("x"); }, "<CMD>x</CMD>\n"},
        {[&] { return pController->SetMatrixMixer(5, 100); },
         "<MatrixMixer channel=\"100\" mute=\"0\"><Input channel=\"96\" mute=\"0\">0</Input><Input channel=\"5\" "
         "mute=\"0\">0</Input></MatrixMixer>\n"},
        {[&] { return pController->SetMatrixMixer3(1, 2, 102); },
         "<MatrixMixer channel=\"102\" mute=\"0\"><Input channel=\"96\" mute=\"0\">0</Input><Input channel=\"1\" "
         "mute=\"0\">0</Input><Input channel=\"2\" mute=\"0\">0</Input></MatrixMixer>\n"},
    };
    std::string strExpected;
    for (const auto& stCase : astCases) {
        EXPECT_TRUE(stCase.fnCommand()) << stCase.pszLine;
        strExpected += stCase.pszLine;
        EXPECT_EQ(pController->PendingText(), strExpected);
    }
}

// 8192 bytes fit the send buffer, one more does not.
TEST_F(MixControllerTest, SendBufferHolds8192Bytes)
{
    T_MixBoardOptions stOptions;
    stOptions.bNoElements = true;
    ASSERT_NO_FATAL_FAILURE(StartBoard(stOptions));
    CTestController* pController = Controller();
    pController->Start();
    std::string strText(8000, 'a');
    EXPECT_TRUE(pController->QueueText(strText.data(), 200));
    EXPECT_FALSE(pController->QueueText(strText.data(), 7993));
    EXPECT_EQ(pController->PendingText().size(), 200u);
    EXPECT_TRUE(pController->QueueText(strText.data(), 7992));
    EXPECT_FALSE(pController->QueueText(strText.data(), 1));
    EXPECT_EQ(pController->PendingText().size(), 8192u);
}

// The settings table: each batch sends what the last load changed.
TEST_F(MixControllerTest, SendsOnlyChangedSettings)
{
    T_MixBoardOptions stOptions;
    stOptions.bNoElements = true;
    ASSERT_NO_FATAL_FAILURE(StartBoard(stOptions));
    std::vector<std::pair<std::string, std::string>> vecValues = {
        {"line_in_2_volume", "-3"},   {"line_in_2_mute", "y"}, {"mic_0_gain", "12"},
        {"mic_0_phantom_power", "Y"}, {"mic_4_volume", "4"},   {"hdmi_out_mute", "n"}};
    WriteFile(PARAM_FILE, Params(vecValues));
    CTestController* pController = Controller();
    pController->Start();
    ASSERT_TRUE(pController->LoadSettings());
    ASSERT_TRUE(pController->SendChangedSettings());
    std::string strFirst = pController->PendingText();
    // What differs from the table's start values (mute off, levels, volumes
    // and gains -1, phantom power on): every stereo record's 2 level lines,
    // the channel lines of the one muted (line in 2), every microphone's
    // channel and level line (phantom power and gain differ).
    EXPECT_EQ(CountOf(strFirst, "\n"), 8u * 2 + 2u + 7u * 2);
    EXPECT_EQ(strFirst.find("<Channel no=\"6\" "), std::string::npos) << strFirst;
    EXPECT_EQ(strFirst.find("<Channel no=\"100\" "), std::string::npos) << strFirst;
    EXPECT_NE(strFirst.find("<Channel no=\"2\" mute=\"1\" phanpower=\"0\" AEC=\"0\" NR=\"0\">0</Channel>\n"
                            "<Channel no=\"3\" mute=\"1\" phanpower=\"0\" AEC=\"0\" NR=\"0\">0</Channel>\n"
                            "<LevelControl channel=\"2\">-3</LevelControl>\n"
                            "<LevelControl channel=\"3\">-3</LevelControl>\n"),
              std::string::npos);
    EXPECT_NE(strFirst.find("<Channel no=\"96\" mute=\"0\" phanpower=\"1\" AEC=\"0\" NR=\"0\">12</Channel>\n"),
              std::string::npos);
    EXPECT_NE(strFirst.find("<LevelControl channel=\"3\">4</LevelControl>\n"), std::string::npos);

    // Unchanged: nothing more.
    ASSERT_TRUE(pController->LoadSettings());
    ASSERT_TRUE(pController->SendChangedSettings());
    EXPECT_EQ(pController->PendingText(), strFirst);

    vecValues[0].second = "-5";
    vecValues[2].second = "10";
    WriteFile(PARAM_FILE, Params(vecValues));
    ASSERT_TRUE(pController->LoadSettings());
    ASSERT_TRUE(pController->SendChangedSettings());
    EXPECT_EQ(pController->PendingText().substr(strFirst.size()),
              "<LevelControl channel=\"2\">-5</LevelControl>\n"
              "<LevelControl channel=\"3\">-5</LevelControl>\n"
              "<Channel no=\"96\" mute=\"0\" phanpower=\"1\" AEC=\"0\" NR=\"0\">10</Channel>\n");

    // A load replaces the flags: a change that a second load finds again
    // is no change, and the batch after it sends nothing.
    std::string strBefore = pController->PendingText();
    vecValues[4].second = "7";
    WriteFile(PARAM_FILE, Params(vecValues));
    ASSERT_TRUE(pController->LoadSettings());
    ASSERT_TRUE(pController->LoadSettings());
    ASSERT_TRUE(pController->SendChangedSettings());
    EXPECT_EQ(pController->PendingText(), strBefore);
}

// The board's suppressor description goes back with the settings' bypass
// and fix; a reset first sends the reset line, then the bands cleared.
TEST_F(MixControllerTest, SuppressorAdjustAndReset)
{
    char achAdjusted[1024];
    snprintf(achAdjusted, sizeof(achAdjusted), BANDS, 0, 1, 0, 1);
    std::string strAdjusted = std::string("<FBSuppress channel=\"96\" no=\"0\" bypass=\"0\" wide_band=\"1\" "
                                          "max_depth=\"-200\" fix=\"1\">") +
                              achAdjusted + "</FBSuppress>\n";
    std::string strReset =
        "<FBSuppress channel=\"96\" no=\"0\" bypass=\"1\" wide_band=\"1\" max_depth=\"-200\" fix=\"0\" "
        "reset=\"1\"></FBSuppress>\n"
        "<FBSuppress channel=\"96\" no=\"0\" bypass=\"0\" wide_band=\"1\" max_depth=\"-200\" fix=\"1\">"
        "<Band no=\"0\" frequency=\"1000\" width=\"10\" bypass=\"0\" fix=\"1\">0</Band>"
        "<Band no=\"1\" frequency=\"1000\" width=\"10\" bypass=\"0\" fix=\"1\">0</Band></FBSuppress>\n";
    struct {
        bool bReset;
        std::string strSent;
    } astCases[] = {{false, strAdjusted}, {true, strReset}};
    WriteFile(PARAM_FILE, Params({{"suppressor_bypass", "n"}, {"suppressor_fix", "y"}}));
    for (const auto& stCase : astCases) {
        ASSERT_NO_FATAL_FAILURE(StartBoard(T_MixBoardOptions()));
        s_s32Gone = 0;
        CTestController* pController = Controller();
        pController->Start();
        if (stCase.bReset)
            pController->ResetSuppressor();
        else
            pController->AdjustSuppressor();
        ASSERT_TRUE(WaitFor([&] { return pController->IsDone(); }));
        ASSERT_TRUE(WaitFor([&] { return m_pBoard->Counters().u64Closed == 1; }));
        EXPECT_EQ(m_pBoard->ReceivedText(), stCase.strSent);
        pController->Stop();
        ASSERT_TRUE(WaitFor([] { return s_s32Gone == 1; }));
        m_pController = nullptr;
        m_pBoard.reset();
    }
}

// The owner queues from its own thread while exchanges come and go: every
// line queued reaches the board once.
TEST_F(MixControllerTest, OwnerQueuesWhileExchangesRun)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(T_MixBoardOptions()));
    CTestController* pController = Controller();
    pController->Start();
    size_t nQueued = 0;
    for (int i = 0; i < 300; ++i) {
        nQueued += pController->SendWakeup() ? 1 : 0;
        if (i % 50 == 49) {
            ASSERT_TRUE(WaitFor([&] { return CountOf(m_pBoard->ReceivedText(), "<Wakeup>") == nQueued; })) << i;
        }
    }
    EXPECT_EQ(nQueued, 300u);
    EXPECT_GE(m_pBoard->Counters().u64Connections, 1u);
}

// Taking the board's text apart: complete elements are handled once and
// consumed, an element still arriving stays.
TEST(MixControllerXml, ConsumesCompleteElementsOnly)
{
    const std::string strVersion = "<BoardVersion>2.1</BoardVersion>";
    const std::string strSuppress = "<FBSuppress channel=\"96\"><Band no=\"0\">-12</Band></FBSuppress>";
    const std::string strHalf = "<FBSuppress channel=\"96\"><Band no=\"0\">-12</Band>";
    struct {
        std::string strText;
        size_t nConsumed;
        std::vector<std::string> vecElements;
    } astCases[] = {
        {strVersion, strVersion.size(), {"BoardVersion"}},
        {strHalf, 0, {}},
        {strVersion + "\n" + strSuppress + "\n" + strHalf,
         strVersion.size() + 1 + strSuppress.size() + 1,
         {"BoardVersion", "FBSuppress"}},
        {strVersion + "\n  ", strVersion.size() + 3, {"BoardVersion"}},
        {"<?xml version=\"1.0\"?><!-- hi --><Empty/>", 40, {"Empty"}},
        {"junk<Other a='>'>x</Other>", 26, {"Other"}},
        {"<Bad></Wrong><Good/>", 20, {"Good"}},
        {"<A><B><C/></B>", 0, {}},
        {"<!-- not closed", 0, {}},
    };
    for (const auto& stCase : astCases) {
        CTestController* pController = new CTestController;
        EXPECT_EQ(pController->ProcessReceivedXml(stCase.strText.c_str()), stCase.nConsumed) << stCase.strText;
        EXPECT_EQ(pController->m_vecElements, stCase.vecElements) << stCase.strText;
        delete pController;
    }
}

namespace {
// A board that says on each control connection what its script gives for
// that connection (the last entry for every later one), then either closes
// at once or, like the real board, reads until the peer half-closes.
class CScriptedBoard
{
public:
    struct T_Greeting {
        std::string strText;
        bool bCloseAtOnce;
    };
    explicit CScriptedBoard(const std::vector<T_Greeting>& i_vecScript) : m_vecScript(i_vecScript)
    {
        m_s32Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in stAddr = {};
        stAddr.sin_family = AF_INET;
        stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nLen = sizeof(stAddr);
        m_bListening = m_s32Listen >= 0 && bind(m_s32Listen, reinterpret_cast<sockaddr*>(&stAddr), nLen) == 0 &&
                       listen(m_s32Listen, 8) == 0 &&
                       getsockname(m_s32Listen, reinterpret_cast<sockaddr*>(&stAddr), &nLen) == 0;
        m_u16Port = ntohs(stAddr.sin_port);
        if (m_bListening)
            m_objThread = std::thread([this] { Serve(); });
    }
    ~CScriptedBoard()
    {
        m_bStop = true;
        if (m_objThread.joinable())
            m_objThread.join();
        if (m_s32Listen >= 0)
            close(m_s32Listen);
    }
    bool Listening() const { return m_bListening; }
    UInt16 Port() const { return m_u16Port; }
    // What the last connection that ran to its end received.
    std::string LastText() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_strLastText;
    }
    size_t Connections() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_nConnections;
    }

private:
    // Waits up to 100 ms for the descriptor to be readable.
    static bool Readable(int i_s32Fd)
    {
        pollfd stPoll = {i_s32Fd, POLLIN, 0};
        return poll(&stPoll, 1, 100) == 1;
    }
    void Serve()
    {
        while (!m_bStop) {
            if (!Readable(m_s32Listen))
                continue;
            int s32Fd = accept4(m_s32Listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (s32Fd < 0)
                continue;
            size_t nConn = 0;
            {
                std::lock_guard<std::mutex> objLock(m_objMutex);
                nConn = m_nConnections++;
            }
            const T_Greeting& stGreeting = m_vecScript[std::min(nConn, m_vecScript.size() - 1)];
            bool bSent = send(s32Fd, stGreeting.strText.data(), stGreeting.strText.size(), MSG_NOSIGNAL) ==
                         static_cast<ssize_t>(stGreeting.strText.size());
            std::string strText;
            while (bSent && !stGreeting.bCloseAtOnce && !m_bStop) {
                if (!Readable(s32Fd))
                    continue;
                char achBuf[1024];
                ssize_t n = recv(s32Fd, achBuf, sizeof(achBuf), 0);
                if (n <= 0) {
                    std::lock_guard<std::mutex> objLock(m_objMutex);
                    m_strLastText = strText;
                    break;
                }
                strText.append(achBuf, static_cast<size_t>(n));
            }
            close(s32Fd);
        }
    }

    std::vector<T_Greeting> m_vecScript;
    int m_s32Listen = -1;
    bool m_bListening = false;
    UInt16 m_u16Port = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_objThread;
    mutable std::mutex m_objMutex;
    size_t m_nConnections = 0;
    std::string m_strLastText;
};
} // namespace

// A board whose text fills the receive buffer with no element ending in it,
// or that closes in the middle of an element, is spoken to again once it
// behaves: the full buffer is dropped with one log line (a read of 0 bytes
// into it would pass for a close, on every connection), and what a closed
// connection left never joins the next connection's text.
TEST_F(MixControllerTest, ABoardThatFloodsOrBreaksOffIsSpokenToAgain)
{
    const std::string strAnnounce =
        "<BoardVersion>2.1</BoardVersion>\n<FBSuppress channel=\"96\" no=\"0\" bypass=\"0\" "
        "fix=\"0\"><Band no=\"0\" frequency=\"2500\">-12</Band></FBSuppress>\n";
    const std::string strOpen = "<FBSuppress channel=\"96\"><Band no=\"0\">";
    const std::string strFlood = strOpen + std::string(CMixController::RCV_BUF_LEN - strOpen.size(), 'x');
    struct {
        const char* pszCase;
        std::vector<CScriptedBoard::T_Greeting> vecScript;
        size_t nDropLines;
    } astCases[] = {
        {"8 KB in an open element, then closes; then behaves", {{strFlood, true}, {strAnnounce, false}}, 1},
        {"more than 8 KB in an open element, then the announcement, each time",
         {{strFlood + std::string(500, 'y') + "\n" + strAnnounce, false}},
         1},
        {"two elements open, then closes; then behaves",
         {{strAnnounce.substr(0, strAnnounce.find("-12")), true}, {strAnnounce, false}},
         0},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszCase);
        s_s32Gone = 0;
        CScriptedBoard objBoard(stCase.vecScript);
        ASSERT_TRUE(objBoard.Listening());
        CLogCapture objLog;
        CTestController* pController = Controller("127.0.0.1", objBoard.Port());
        pController->Start();
        EXPECT_TRUE(pController->SendStandby());
        EXPECT_TRUE(WaitFor([&] { return pController->IsDone(); }));
        EXPECT_TRUE(WaitFor([&] { return objBoard.LastText() == "<Standby></Standby>\n"; })) << objBoard.LastText();
        EXPECT_EQ(objLog.Count(300, "holding no complete element."), stCase.nDropLines);
        EXPECT_EQ(ReadFile(VERSION_FILE), "2.1\n");
        pController->Stop();
        ASSERT_TRUE(WaitFor([] { return s_s32Gone == 1; }));
        m_pController = nullptr;
    }
}
