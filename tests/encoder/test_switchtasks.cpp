// Runs inside a sandboxed host named "Pelvar-00112233AABB": the encoder's
// two switch listeners on real multicast sockets. Switch messages and
// "switchopt" texts come from a socket of the same host (multicast loop-back
// on); the special-frame request tasks behind them count the answers.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/netutils.h"
#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"

#include "encoder/multikivcmd.h"
#include "encoder/multitask.h"

#include "logcapture.h"
#include "switchopt.h"
#include "switchtestutil.h"
#include "testselect.h"
#include "udptap.h"
#include "waitfor.h"

namespace {

::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CSwitchTestEnv);

// This must equal the name in the sandbox's /etc/hostname, because the set-up waits for it in the
// listeners' log lines and the last test writes it back to that file.
const char kHostName[] = "Pelvar-00112233AABB";
// No test datagram has this length, so a receive log line ending in "<999>" can only come from a
// sentinel.
const UInt32 kSentinelLen = 999;

// The line logged at level 600 when a wait completes by count; one that runs out of time logs "Not
// recv all ..." at 400 instead. The closing ">" keeps sequence 7 from matching 70.
std::string AllAnswered(UInt32 i_u32Seq)
{
    return "Recv all rx backmsg, Request SpeIFrame, seq is <" + std::to_string(i_u32Seq) + ">";
}

// Writes the highest byte first: 0x1000 at position 4 gives bytes 00 00 10 00 in 4 to 7. There is
// no bounds check, so the vector must already reach i_nPos + 4.
void PutBE32(std::vector<UInt8>& io_vec, size_t i_nPos, UInt32 i_u32Value)
{
    for (int i = 0; i < 4; ++i)
        io_vec[i_nPos + i] = static_cast<UInt8>(i_u32Value >> (24 - 8 * i));
}

// A switch message as the decoders lay it out, with every field given.
std::vector<UInt8> Message(UInt32 i_u32Total, UInt32 i_u32Ready, UInt32 i_u32Seq, UInt32 i_u32NameLen,
                           const std::string& i_strName, size_t i_nBytes = 0)
{
    // The header takes 36 bytes and the name follows without a terminator. i_u32Total and
    // i_u32NameLen are written as given and need not fit the real size, which is how the tests
    // build inconsistent messages.
    std::vector<UInt8> vec(36 + i_strName.size());
    PutBE32(vec, 0, i_u32Total);
    PutBE32(vec, 4, 0x1000);
    PutBE32(vec, 12, 1);
    PutBE32(vec, 24, i_u32Ready);
    PutBE32(vec, 28, i_u32Seq);
    PutBE32(vec, 32, i_u32NameLen);
    std::memcpy(vec.data() + 36, i_strName.data(), i_strName.size());
    // Cuts the finished message to i_nBytes, so a 20-byte datagram loses the ready, sequence and
    // name fields.
    if (i_nBytes != 0)
        vec.resize(i_nBytes);
    return vec;
}

// Sends to a group of this host and waits, through a sentinel datagram of
// its own length, until the listener has handled what came before it.
class CSwitchSender
{
public:
    // i_pszReceiveLog is the start of the listener's own receive line, so the text to wait for
    // becomes, for example, "@@@@@@multicast receive len <999>".
    CSwitchSender(UInt32 i_u32Group, UInt16 i_u16Port, const char* i_pszReceiveLog)
        : m_strReceiveLog(std::string(i_pszReceiveLog) + " <" + std::to_string(kSentinelLen) + ">")
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        m_stTo.sin_family = AF_INET;
        m_stTo.sin_addr.s_addr = htonl(i_u32Group);
        m_stTo.sin_port = htons(i_u16Port);
    }
    ~CSwitchSender() { close(m_fd); }

    // The assertion also catches a socket that could not be opened. A fatal failure leaves only
    // this function, so the calling test goes on.
    void Send(const void* i_pData, size_t i_nLen)
    {
        ASSERT_EQ(sendto(m_fd, i_pData, i_nLen, 0, reinterpret_cast<const sockaddr*>(&m_stTo), sizeof(m_stTo)),
                  static_cast<ssize_t>(i_nLen));
    }
    void Send(const std::vector<UInt8>& i_vec) { Send(i_vec.data(), i_vec.size()); }
    void Send(const std::string& i_str) { Send(i_str.data(), i_str.size()); }

    // The sentinel is neither a usable message nor a command (no ':').
    void Flush(CLogCapture& io_objLog)
    {
        // The count is taken before sending, so the line of an earlier sentinel cannot end the
        // wait. This relies on the listener taking datagrams one after another: once it logs the
        // sentinel, it is done with those before it.
        size_t nBefore = io_objLog.Count(m_strReceiveLog);
        Send(std::string(kSentinelLen, '#'));
        ASSERT_TRUE(WaitFor([&] { return io_objLog.Count(m_strReceiveLog) > nBefore; }));
    }

private:
    int m_fd;
    sockaddr_in m_stTo{};
    std::string m_strReceiveLog;
};

void WriteFile(const char* i_pszPath, const std::string& i_strText)
{
    std::ofstream objFile(i_pszPath, std::ios::binary | std::ios::trunc);
    objFile << i_strText;
}

// Changes only the file; g_szChangeTxTimeout keeps its old value until a listener reloads the
// parameters.
void WriteTxTimeoutFile(const char* i_pszMs)
{
    CXmlParamFile objFile(KIV_PARAM_FILE);
    objFile.Load();
    ASSERT_TRUE(objFile.SetParam("CHANNEL_1", "vw_txtimeout", "string", i_pszMs));
    ASSERT_EQ(objFile.Save(), 0);
}

// Sets the file and the value in memory alike, so a reload in the middle of a test does not change
// the limit.
void SetTxTimeout(const char* i_pszMs)
{
    WriteTxTimeoutFile(i_pszMs);
    std::strcpy(g_szChangeTxTimeout, i_pszMs);
}

// Both listeners start once and serve every test here, while the log capture and the senders are
// new for each test. Open waits outlive a test, so the tests use separate sequence numbers: 101 to
// 113, 7, 12 to 16, 30 and 31.
class SwitchTasks : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Limits long enough for every case; a command naming this host
        // reloads them from the file.
        SetTxTimeout("3000");
        // The capture has to exist before the tasks start, or their host name lines could be
        // missed and the wait for two of them would fail.
        CLogCapture objLog;
        g_pMultiTask = new CMultiTask;
        g_pMultiTask->PostEvents(TASK_EVENT_START);
        g_pMultiKivcmd = new CMultiKivcmd;
        g_pMultiKivcmd->PostEvents(TASK_EVENT_START);
        ASSERT_TRUE(WaitFor([&] { return objLog.Count(600, std::string("hostname is <") + kHostName + ">.") == 2; }));
    }

    // The counter is shared by the whole process. A wait that runs out of time makes a request
    // too, so the limit set above must outlast a test that compares the count.
    void SetUp() override { RequestCount() = 0; }

    CLogCapture m_objLog;
    CSwitchSender m_objMsg{SPE_IFRAME_REQ_GROUP, SPE_IFRAME_REQ_PORT, "@@@@@@multicast receive len"};
    CSwitchSender m_objOpt{SWITCH_OPT_GROUP, SWITCH_OPT_PORT, "@@@@@@multikivcmd receive len"};
};

} // namespace

TEST_F(SwitchTasks, MessagesCountOneAnswerOnlyWhenUsableReadyAndNamingThisHost)
{
    const std::string strMac = "00112233AABB";
    // The name length includes its own 4-byte field: 12 characters give 16, "Pelvar" gives 10, an
    // empty name 4. The field starts at byte 32, so 17 would end at 49 in a 48-byte datagram.
    // 0xFFFFFFF0 plus 32 wraps to 16 in 32 bits, so a plain sum would let it pass.
    const struct Case {
        const char* pszName;
        std::vector<UInt8> vecData;
        bool bCounted;
        // Null means the warnings are not checked, not that there must be none.
        const char* pszWarn;
    } aCases[] = {
        {"48 bytes naming this host", Message(48, 0, 0, 16, strMac), true, nullptr},
        {"name in lower case", Message(48, 0, 0, 16, "00112233aabb"), true, nullptr},
        {"empty name matches every host", Message(36, 0, 0, 4, ""), true, nullptr},
        {"part of the host name", Message(42, 0, 0, 10, "Pelvar"), true, nullptr},
        {"TotalLength 47", Message(47, 0, 0, 16, strMac), false, "multitask recv len <47> is wrong"},
        {"TotalLength 49", Message(49, 0, 0, 16, strMac), false, "multitask recv len <49> is wrong"},
        {"receiver not ready", Message(48, 1, 0, 16, strMac), false, "rx not ready"},
        {"another transmitter", Message(48, 0, 0, 16, "00112233AABC"), false, nullptr},
        {"name length below 4", Message(48, 0, 0, 3, strMac), false, "TxName.Length <3> is wrong"},
        {"name past the datagram", Message(48, 0, 0, 17, strMac), false, "TxName.Length <17> is wrong"},
        {"name length near 2^32", Message(48, 0, 0, 0xFFFFFFF0u, strMac), false, "TxName.Length <4294967280> is wrong"},
        {"shorter than 36 bytes", Message(20, 0, 0, 4, "", 20), false, "multitask recv len <20> is wrong"},
        {"only a length word", Message(4, 0, 0, 4, "", 4), false, "multitask recv len <4> is wrong"},
    };
    UInt32 u32Seq = 100;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ++u32Seq;
        std::vector<UInt8> vecData = c.vecData;
        // The sequence occupies bytes 28 to 31, so the 20-byte and 4-byte datagrams have no room
        // for it and go out as they are.
        if (vecData.size() >= 32)
            PutBE32(vecData, 28, u32Seq);
        // One answer expected: a counted message fires at once.
        CSpeFrameTask::ProcessSwitchOpt(CSpeFrameTask::SWITCH_OPT_RX_NUM, u32Seq, 1);
        m_objLog.Clear();
        m_objMsg.Send(vecData);
        m_objMsg.Flush(m_objLog);
        EXPECT_EQ(m_objLog.Count(600, AllAnswered(u32Seq)), c.bCounted ? 1u : 0u);
        // A wait that fired has left the pending set. One whose message was refused must still be
        // there, which shows that the message was not counted for it.
        EXPECT_EQ(CSpeFrameTask::IsPending(u32Seq), c.bCounted ? FALSE : TRUE);
        if (c.pszWarn != nullptr) {
            EXPECT_EQ(m_objLog.Count(400, c.pszWarn), 1u);
        }
    }
}

TEST_F(SwitchTasks, MessageLogsItsFields)
{
    CSpeFrameTask::ProcessSwitchOpt(CSpeFrameTask::SWITCH_OPT_RX_NUM, 7, 2);
    m_objMsg.Send(Message(48, 0, 7, 16, "00112233AABB"));
    m_objMsg.Flush(m_objLog);
    // Checked before the second message goes out, since that one would log the same lines again
    // and make each count 2.
    for (const char* pszLine :
         {"Ready          = 0", "SwitchSeq      = 7", "TxName.Length  = 16", "TxName.Value   = 00112233AABB"})
        EXPECT_EQ(m_objLog.Count(700, pszLine), 1u) << pszLine;
    EXPECT_EQ(RequestCount(), 0) << "one of two answers";
    m_objMsg.Send(Message(48, 0, 7, 16, "00112233AABB"));
    m_objMsg.Flush(m_objLog);
    EXPECT_EQ(RequestCount(), 1);
    EXPECT_EQ(m_objLog.Count(600, AllAnswered(7)), 1u);
}

// A word may hold more than the host name, as "X-" in front shows, whereas a message's name may be
// just a part of it. Runs of separators count as one, so "::14:::2" still reads as sequence 14 and
// 2 receivers.
TEST_F(SwitchTasks, SwitchOptionsApplyTheFirstWordNamingThisHost)
{
    const std::string strOther = "switchopt 00AABBCCDDEE:15:1";
    const struct Case {
        const char* pszName;
        std::string strText;
        // Where the text itself gives no sequence, 13 is a number that no case here starts a wait
        // for.
        UInt32 u32Seq; // the sequence the text would start a wait for
        bool bApplied;
        size_t nSkipped; // debug lines for words of other hosts
        const char* pszWarn;
    } aCases[] = {
        {"third word, other letter case", "switchopt a:1:1  b:2:2 X-pelvar-00112233aabb:12:3", 12, true, 2, nullptr},
        {"doubled separators", "switchopt   ::Pelvar-00112233AABB::14:::2", 14, true, 0, nullptr},
        {"no receiver count", "switchopt Pelvar-00112233AABB:13", 13, false, 0, "switchopt msg not contain rx num"},
        {"no sequence", "switchopt Pelvar-00112233AABB:", 13, false, 0, "switchopt msg not contain seq"},
        {"only other hosts", strOther, 15, false, 1, nullptr},
        {"without any ':'", "switchopt Pelvar-00112233AABB 16 1", 16, false, 0, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_objLog.Clear();
        m_objOpt.Send(c.strText);
        m_objOpt.Flush(m_objLog);
        EXPECT_EQ(CSpeFrameTask::IsPending(c.u32Seq), c.bApplied ? TRUE : FALSE);
        // The debug line quotes the whole text rather than the skipped word, so two skipped words
        // log the same line twice.
        EXPECT_EQ(m_objLog.Count(700, std::string("Local <") + kHostName + ">, recv <" + c.strText + ">, not process"),
                  c.nSkipped);
        if (c.pszWarn != nullptr) {
            EXPECT_EQ(m_objLog.Count(400, c.pszWarn), 1u);
        }
        if (c.strText.find(':') == std::string::npos) {
            EXPECT_EQ(m_objLog.Count("switchopt"), 0u) << "ignored without a log line";
            EXPECT_EQ(m_objLog.Count("Local <"), 0u);
        }
    }
    // The waits started above expect 3 and 2 answers.
    CSpeFrameTask::ProcessSwitchOpt(CSpeFrameTask::SWITCH_OPT_BACK_MSG, 12, 0);
    CSpeFrameTask::ProcessSwitchOpt(CSpeFrameTask::SWITCH_OPT_BACK_MSG, 12, 0);
    CSpeFrameTask::ProcessSwitchOpt(CSpeFrameTask::SWITCH_OPT_BACK_MSG, 14, 0);
    // Sequence 12 has two of its 3 answers and 14 one of its 2, so a count read too small would
    // have fired by now. The last answer to each then fires within the call, which rules out a
    // count read too large.
    EXPECT_EQ(RequestCount(), 0);
    CSpeFrameTask::ProcessSwitchOpt(CSpeFrameTask::SWITCH_OPT_BACK_MSG, 12, 0);
    CSpeFrameTask::ProcessSwitchOpt(CSpeFrameTask::SWITCH_OPT_BACK_MSG, 14, 0);
    EXPECT_EQ(RequestCount(), 2);
}

TEST_F(SwitchTasks, SwitchOptionReloadsTheParametersFirst)
{
    // The value in memory is 3000 at this point, so 2999 can only get there through a reload from
    // the file.
    WriteTxTimeoutFile("2999");
    m_objOpt.Send(std::string("switchopt Pelvar-00112233AABB:30:1"));
    m_objOpt.Flush(m_objLog);
    EXPECT_STREQ(g_szChangeTxTimeout, "2999");
    EXPECT_TRUE(CSpeFrameTask::IsPending(30));
    // A word for another host reloads nothing.
    WriteTxTimeoutFile("2998");
    m_objOpt.Send(std::string("switchopt 00AABBCCDDEE:31:1"));
    m_objOpt.Flush(m_objLog);
    EXPECT_STREQ(g_szChangeTxTimeout, "2999");
    // The file now holds 2998 and the memory 2999; later tests expect both to be 3000.
    SetTxTimeout("3000");
}

// Calls the parser directly, without a listener. An empty host name is found in any word, so
// "a:1:2" wins and "b:3:4" is not looked at; with no word at all the result is 0.
TEST_F(SwitchTasks, EmptyHostNameMatchesTheFirstWord)
{
    T_SwitchOptCmd stCmd;
    EXPECT_EQ(ScanSwitchOpt("switchopt a:1:2 b:3:4", "", &stCmd), 1);
    EXPECT_EQ(stCmd.m_strTxName, "a");
    EXPECT_EQ(stCmd.m_u32SwitchSeq, 1u);
    EXPECT_EQ(stCmd.m_u32RxNum, 2u);
    EXPECT_EQ(ScanSwitchOpt("switchopt", "", &stCmd), 0);
}

TEST_F(SwitchTasks, ReJoinTimerReportsEachGroupFromTheInterfaceAddress)
{
    // The tap opens before the events are posted, so it cannot miss the reports.
    CUdpTap objTap;
    ASSERT_TRUE(objTap.Ok());
    // Posting the timeout event by hand runs the re-join step without waiting for its interval.
    // Type 0x16 is an IGMPv2 report, which sets these apart from the kernel's own IGMPv3 reports
    // of type 0x22.
    g_pMultiTask->PostEvents(TASK_EVENT_TIMEOUT);
    g_pMultiKivcmd->PostEvents(TASK_EVENT_TIMEOUT);
    for (UInt32 u32Group : {static_cast<UInt32>(SPE_IFRAME_REQ_GROUP), static_cast<UInt32>(SWITCH_OPT_GROUP)}) {
        ASSERT_TRUE(WaitFor([&] { return !objTap.Igmp(u32Group, 0x16).empty(); })) << std::hex << u32Group;
        EXPECT_EQ(objTap.Igmp(u32Group, 0x16).front().u32Src, get_if_addr_value("eth0"));
    }
}

TEST_F(SwitchTasks, HostNameFileIsOnlyReadAndLosesOnlyItsLineEnd)
{
    // Spaces and tabs inside the name stay, and 200 characters are cut to 128. The text with a
    // zero byte needs its explicit length of 6, or the string would already end at "ab" and the
    // case would test nothing.
    const struct Case {
        std::string strFile;
        std::string strName;
    } aCases[] = {
        {"Pelvar-X", "Pelvar-X"},           {"Pelvar-X\r\n", "Pelvar-X"},
        {"Pelvar-X\n\n", "Pelvar-X"},       {"\n", ""},
        {"Pel var\tX\n", "Pel var\tX"},     {std::string(200, 'h'), std::string(128, 'h')},
        {std::string("ab\0cd\n", 6), "ab"},
    };
    for (const Case& c : aCases) {
        WriteFile("/etc/hostname", c.strFile);
        CMultiKivcmd objTask; // never started: only its name is read
        objTask.ReadHostName();
        EXPECT_EQ(objTask.GetHostName(), c.strName);
    }
    // Restores the sandbox's name for whatever reads the file next.
    WriteFile("/etc/hostname", std::string(kHostName) + "\n");

    // A missing file: logged, the name stays as it was, nothing is created.
    // The sandbox's own mount namespace lets /etc be hidden for a moment.
    ASSERT_NE(getenv("KIV_BOARD"), nullptr) << "only inside a sandboxed host";
    ASSERT_EQ(mount("tmpfs", "/etc", "tmpfs", 0, "mode=755"), 0);
    CMultiTask objTask;
    objTask.ReadHostName();
    struct stat stInfo;
    // Looked up while the empty tmpfs still covers /etc, since after the unmount the real file
    // would be found. No assertion stands between a successful mount and the unmount, so a failure
    // cannot leave /etc hidden.
    const bool bCreated = stat("/etc/hostname", &stInfo) == 0;
    ASSERT_EQ(umount("/etc"), 0);
    EXPECT_EQ(objTask.GetHostName(), "");
    EXPECT_FALSE(bCreated);
    // The loop above always found its file, so this single line belongs to the missing one.
    EXPECT_EQ(m_objLog.Count(300, "######open /etc/hostname fail."), 1u);
}
