// kivmsgd as a process of a sandboxed appliance host: requests are real
// datagrams to its port, replies are caught where the management agent
// listens (127.0.0.1:65001). The information sources are the host's own
// files and the board's EEPROM model (through simctl).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include "baselib/monitorinfofile.h"
#include "baselib/xmlinfofile.h"

#include "waitfor.h"

namespace {
// Drives the daemon as a child process and checks its UDP replies against host files and EEPROM
// contents that each test sets up. CDaemon holds the process and its captured output, CAgent holds
// the sending socket and the one the replies arrive on, and ParseFields and ParseXml turn reply
// bodies into texts the tests compare. The suite shares one of each, so a reply left unread by one
// step would be taken for the answer to the next. SetUp resets files and EEPROM and starts a
// daemon when none is held, so a test that ends the daemon can call it again.
const char* const STATUS_FILE = DEVICE_INFO_FILE;
const char* const MONITOR_HDMI = MONITOR_INFO_FILE;
const char* const MONITOR_VGA = MONITOR_INFO_VGA_FILE;
const char* const MONITOR_DVI = MONITOR_INFO_DVI_FILE;
const char* const LOG_URL = "ftp://root@10.9.8.7:21/var/tmpfs/kivlog.log"; // the host's eth0 (kivmsgd_host.sh)
// The shared daemon is started without "-p", so this has to equal the port it chooses by default.
// Tests that run a second daemon pass another port to it.
const UInt16 DAEMON_PORT = 10001;

// Replaces the whole file. Empty content leaves an existing file of no bytes, which the daemon
// treats differently from a missing one. The assertion leaves only this helper: after a failed
// open the calling test is marked failed but goes on.
void WriteFile(const std::string& i_strPath, const std::string& i_strContent)
{
    FILE* pFile = fopen(i_strPath.c_str(), "wb");
    ASSERT_NE(pFile, nullptr) << i_strPath;
    fwrite(i_strContent.data(), 1, i_strContent.size(), pFile);
    fclose(pFile);
}

// A missing file and an empty one both give an empty string, so tests that care about the
// difference ask access() as well. The bytes are appended by count, so zero bytes inside the file
// are kept.
std::string ReadFile(const std::string& i_strPath)
{
    std::string strText;
    FILE* pFile = fopen(i_strPath.c_str(), "rb");
    if (!pFile)
        return strText;
    char szBuf[4096];
    size_t n;
    while ((n = fread(szBuf, 1, sizeof(szBuf), pFile)) > 0)
        strText.append(szBuf, n);
    fclose(pFile);
    return strText;
}

// Returns the exit status of the simulator tool, or -1 when the shell did not exit normally. The
// arguments pass through the shell, which splits them at spaces; the tool's own output is thrown
// away.
int Simctl(const std::string& i_strArgs)
{
    std::string strCmd = SIMCTL_PATH " " + i_strArgs + " >/dev/null 2>&1";
    int s32Status = system(strCmd.c_str());
    return WIFEXITED(s32Status) ? WEXITSTATUS(s32Status) : -1;
}

// Status keys written the way the appliance programs write them.
void SetStatus(const std::map<std::string, std::string>& i_mapKeys)
{
    CXmlInfoFile objFile(STATUS_FILE);
    // Loading before setting keeps the keys already in the file, and tests build on that: the
    // 4294967295 case sets only "stream_number" and still expects 255 of the stream texts an
    // earlier call wrote.
    objFile.Load();
    for (const auto& kv : i_mapKeys)
        objFile.SetParam("DEVICE_INFO", kv.first.c_str(), "string", kv.second.c_str());
    ASSERT_EQ(objFile.Save(), 0);
}

// One daemon process, its standard output and error in a file.
class CDaemon
{
public:
    ~CDaemon() { Stop(); }
    // Each start opens a fresh output file, so Output() shows the latest process only and must be
    // read before the next start. The previous process must already have been collected by Wait or
    // Stop, because its pid is overwritten here.
    void Start(const std::vector<std::string>& i_vecArgs, const char* i_pszEthSelect = nullptr)
    {
        char szPath[] = "/var/tmpfs/kivmsgd.out.XXXXXX";
        int s32Out = mkstemp(szPath);
        ASSERT_GE(s32Out, 0);
        m_strOut = szPath;
        m_pid = fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0) {
            dup2(s32Out, 1);
            dup2(s32Out, 2);
            // The child inherits the test's environment, so without the unsetenv a value set
            // outside would change the interface in daemons that are meant to use the default.
            if (i_pszEthSelect)
                setenv("KIV_ETH_SELECT", i_pszEthSelect, 1);
            else
                unsetenv("KIV_ETH_SELECT");
            // The array holds pointers into the caller's strings, which stay alive until execv
            // replaces the process. execv needs the null pointer as the end mark.
            std::vector<char*> vecArgv = {const_cast<char*>(KIVMSGD_PATH)};
            for (const std::string& s : i_vecArgs)
                vecArgv.push_back(const_cast<char*>(s.c_str()));
            vecArgv.push_back(nullptr);
            execv(KIVMSGD_PATH, vecArgv.data());
            // Reached only when execv fails. _exit skips the exit handlers and buffered output
            // copied from the test process, and Wait then reports 127, which no test expects.
            _exit(127);
        }
        close(s32Out);
    }
    // Exit status, or -1 while it still runs after i_s32Ms (scaled).
    int Wait(int i_s32Ms)
    {
        for (int i = 0; m_pid > 0 && i <= ScaledMs(i_s32Ms) / 10; ++i) {
            int s32Status = 0;
            if (waitpid(m_pid, &s32Status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(s32Status) ? WEXITSTATUS(s32Status) : 128 + WTERMSIG(s32Status);
            }
            usleep(10000);
        }
        return -1;
    }
    // The blocking waitpid after the kill means the process is gone, and its sockets with it, when
    // this returns. After Wait has collected the exit this does nothing, so a reused pid is not
    // signalled.
    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    std::string Output() const { return ReadFile(m_strOut); }
    // Tells whether a process is still held, without asking the system: an exit shows here only
    // after Wait has collected it.
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    std::string m_strOut;
};

// The six header words are in host byte order. u32Len counts the whole datagram with its 24 header
// bytes, so it can be compared directly with TotalLength, while strBody starts after the header.
struct T_Reply {
    UInt32 au32Head[6] = {}; // TotalLength, CommandID, SequenceID, Version, SrcNo1, SrcNo2
    std::string strBody;
    size_t u32Len = 0;
};

// The management agent: requests to the daemon, replies on 127.0.0.1:65001.
class CAgent
{
public:
    CAgent()
    {
        // A failed socket or bind is only recorded here; SetUp asserts Ok() before each test. The
        // bind fails if another process already holds the port.
        m_s32Send = socket(AF_INET, SOCK_DGRAM, 0);
        m_s32Recv = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in stAddr = Addr(65001);
        m_bOk = m_s32Send >= 0 && m_s32Recv >= 0 &&
                bind(m_s32Recv, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) == 0;
    }
    ~CAgent()
    {
        close(m_s32Send);
        close(m_s32Recv);
    }
    bool Ok() const { return m_bOk; }

    // Builds the 24-byte header, six words in network byte order. Version 1 and source numbers 2
    // and 3 are distinct values, so a test can see that the reply carries each one back in its
    // place. The total is whatever the caller gives and does not follow bytes appended later.
    static std::string Head(UInt32 i_u32Cmd, UInt32 i_u32Seq, UInt32 i_u32Total = 24)
    {
        UInt32 au32[6] = {htonl(i_u32Total), htonl(i_u32Cmd), htonl(i_u32Seq), htonl(1), htonl(2), htonl(3)};
        return std::string(reinterpret_cast<char*>(au32), sizeof(au32));
    }
    void Send(const std::string& i_strDatagram, UInt16 i_u16Port = DAEMON_PORT)
    {
        sockaddr_in stAddr = Addr(i_u16Port);
        // An empty string still goes out as a datagram of zero bytes, which the empty-request test
        // relies on. The result is not looked at; a lost request shows as a missing reply.
        sendto(m_s32Send, i_strDatagram.data(), i_strDatagram.size(), 0, reinterpret_cast<sockaddr*>(&stAddr),
               sizeof(stAddr));
    }
    // False means either that nothing came in time or that the datagram was shorter than a header;
    // in the second case it has been taken off the queue. The default wait is scaled for the
    // machine, a wait passed in is used as it is.
    bool Receive(T_Reply& o_stReply, int i_s32Ms = ScaledMs(5000))
    {
        pollfd stPoll = {m_s32Recv, POLLIN, 0};
        if (poll(&stPoll, 1, i_s32Ms) != 1)
            return false;
        // Larger than the 65507 bytes a UDP datagram over IPv4 can carry, so nothing is cut and
        // the length recv returns is the true one.
        std::vector<char> vecBuf(70000);
        ssize_t s32Len = recv(m_s32Recv, vecBuf.data(), vecBuf.size(), 0);
        // The length is signed, so a recv error of -1 is caught here too, before it is converted
        // to an unsigned size.
        if (s32Len < 24)
            return false;
        o_stReply.u32Len = size_t(s32Len);
        for (int i = 0; i < 6; ++i) {
            UInt32 u32;
            memcpy(&u32, vecBuf.data() + 4 * i, 4);
            o_stReply.au32Head[i] = ntohl(u32);
        }
        o_stReply.strBody.assign(vecBuf.data() + 24, size_t(s32Len) - 24);
        return true;
    }
    // A request and its reply, which must carry the request's sequence number.
    bool Ask(UInt32 i_u32Cmd, T_Reply& o_stReply, UInt16 i_u16Port = DAEMON_PORT)
    {
        // Numbers count up from 101, away from the small ones tests put into hand-built headers (1
        // to 7, and 77), so a late reply to one of those is not mistaken for this one.
        UInt32 u32Seq = ++m_u32Seq;
        Send(Head(i_u32Cmd, u32Seq), i_u16Port);
        // Just one datagram is read. A stale reply in the queue makes this fail instead of being
        // skipped, and leaves the real reply behind for the next call, so callers must empty the
        // queue beforehand.
        return Receive(o_stReply) && o_stReply.au32Head[2] == u32Seq;
    }
    // A daemon just started binds its port a moment later: i_u32Cmd is sent
    // until the first reply, for a bound that scales with the machine.
    bool AwaitUp(UInt32 i_u32Cmd, T_Reply& o_stReply, UInt16 i_u16Port = DAEMON_PORT)
    {
        // Requests sent before the port is bound are lost, but a bound daemon slower than 100 ms
        // can collect several and answer them all. Callers therefore go on receiving until 200 ms
        // pass with nothing, or the extra replies would upset the next request.
        return WaitFor(
            [&] {
                Send(Head(i_u32Cmd, 1), i_u16Port);
                return Receive(o_stReply, 100);
            },
            5000);
    }
    // No datagram within a short while.
    bool Silent(int i_s32Ms = 300)
    {
        // Only looks at the queue: a datagram that breaks the silence stays there for the next
        // Receive.
        pollfd stPoll = {m_s32Recv, POLLIN, 0};
        return poll(&stPoll, 1, i_s32Ms) == 0;
    }

private:
    static sockaddr_in Addr(UInt16 i_u16Port)
    {
        sockaddr_in stAddr{};
        stAddr.sin_family = AF_INET;
        stAddr.sin_port = htons(i_u16Port);
        stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return stAddr;
    }
    int m_s32Send = -1;
    int m_s32Recv = -1;
    bool m_bOk = false;
    // Incremented before use, so the first request sent by Ask carries 101.
    UInt32 m_u32Seq = 100;
};

// Fields of a reply body; with i_bCount the count byte after the five base
// fields is returned in o_pu32Count. False unless the fields fill the body.
bool ParseFields(const std::string& i_strBody, std::vector<std::string>& o_vecFields, bool i_bCount = false,
                 UInt32* o_pu32Count = nullptr)
{
    // A field is a four-byte big-endian length that counts itself, then the text: "hdmi" is 00 00
    // 00 08 and four characters, an empty text is 00 00 00 04.
    o_vecFields.clear();
    size_t u32Pos = 0;
    while (u32Pos < i_strBody.size()) {
        if (i_bCount && o_vecFields.size() == 5 && o_pu32Count) {
            *o_pu32Count = UInt8(i_strBody[u32Pos++]);
            // Clearing the pointer marks the count byte as read. The number of fields is still
            // five on the next turn, so without this the following byte would be taken as a count
            // again.
            o_pu32Count = nullptr;
            continue;
        }
        if (u32Pos + 4 > i_strBody.size())
            return false;
        UInt32 u32Len;
        memcpy(&u32Len, i_strBody.data() + u32Pos, 4);
        u32Len = ntohl(u32Len);
        // A length below 4 would make the text size wrap around, and a length of 0 would never
        // move the position forward.
        if (u32Len < 4 || u32Pos + u32Len > i_strBody.size())
            return false;
        o_vecFields.push_back(i_strBody.substr(u32Pos + 4, u32Len - 4));
        u32Pos += u32Len;
    }
    // With a count asked for, a pointer that is still set means the body ended before the count
    // byte, for example after exactly five fields, and that is a failure.
    return o_pu32Count == nullptr || !i_bCount;
}

// A sequence of pairs and not a map, so that comparisons also check the order of the labels and
// would show a duplicate.
typedef std::vector<std::pair<std::string, std::string>> T_Labels;

// The labels of a 0x2131 reply, in order; empty when it is no such document.
T_Labels ParseXml(const T_Reply& i_stReply, std::string* o_pstrText = nullptr)
{
    T_Labels vecLabels;
    std::vector<std::string> vecFields;
    // The XML reply uses the same framing as the field replies, with the whole document as its
    // single field.
    if (!ParseFields(i_stReply.strBody, vecFields) || vecFields.size() != 1)
        return vecLabels;
    if (o_pstrText)
        *o_pstrText = vecFields[0];
    tinyxml2::XMLDocument objDoc;
    if (objDoc.Parse(vecFields[0].c_str(), vecFields[0].size()) != tinyxml2::XML_SUCCESS)
        return vecLabels;
    tinyxml2::XMLElement* pRoot = objDoc.FirstChildElement("device_info");
    // A document with another root element gives no labels, just like one that does not parse.
    for (tinyxml2::XMLElement* p = pRoot ? pRoot->FirstChildElement() : nullptr; p; p = p->NextSiblingElement()) {
        // GetText gives null for an element without text, which counts as an empty value here; the
        // label itself is still listed.
        const char* pszText = p->GetText();
        vecLabels.push_back({std::string(p->Name()) + ":" + (p->Attribute("name") ? p->Attribute("name") : ""),
                             pszText ? pszText : ""});
    }
    // Cuts six characters, so "label:PID" becomes "PID". An element called "labels" would leave
    // ":PID" and fail the comparison.
    for (auto& l : vecLabels)
        l.first = l.first.substr(strlen("label:")); // every child must be a "label"
    return vecLabels;
}

std::string Value(const T_Labels& i_vecLabels, const std::string& i_strName)
{
    for (const auto& l : i_vecLabels) {
        if (l.first == i_strName)
            return l.second;
    }
    // The marker differs from the expected texts, the empty one included, and a failing comparison
    // prints which label was absent.
    return "<missing " + i_strName + ">";
}

class Kivmsgd : public ::testing::Test
{
protected:
    // Only creates the objects. The daemon itself is started by SetUp, after the files and the
    // EEPROM are in their known state.
    static void SetUpTestSuite()
    {
        s_pAgent = new CAgent;
        s_pDaemon = new CDaemon;
    }
    static void TearDownTestSuite()
    {
        delete s_pDaemon;
        delete s_pAgent;
    }
    void SetUp() override
    {
        // Never outside a private host: the test writes /etc/hostname and /var/tmpfs.
        ASSERT_EQ(ReadFile("/proc/self/mountinfo").find(" /var/tmpfs ") != std::string::npos, true);
        ASSERT_TRUE(s_pAgent->Ok());
        Hostname("Pelvar-17\n");
        WriteFile("/etc/version", "");
        // With these files gone, the replies fall back to "unknown" and "not attached", the values
        // many expectations start from.
        for (const char* p : {STATUS_FILE, MONITOR_HDMI, MONITOR_VGA, MONITOR_DVI})
            unlink(p);
        // Without further arguments the tool's default contents apply, which the tests expect back
        // as date 20261201 and serial number 1001.
        ASSERT_EQ(Simctl("eeprom set-valid"), 0);
        if (!s_pDaemon->Running()) {
            s_pDaemon->Start({});
            T_Reply stReply;
            // The log location is asked for because that request is answered without reading the
            // EEPROM, which would end the daemon if it were unreadable.
            ASSERT_TRUE(s_pAgent->AwaitUp(0x1132, stReply)) << s_pDaemon->Output();
            while (s_pAgent->Receive(stReply, 200)) {
            }
        }
    }
    static void Hostname(const std::string& i_strLine) { WriteFile("/etc/hostname", i_strLine); }

    // The labels of the generic device-information reply.
    T_Labels AskXml(std::string* o_pstrText = nullptr)
    {
        T_Reply stReply;
        if (!s_pAgent->Ask(0x1131, stReply))
            return {};
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns one.
        EXPECT_EQ(stReply.au32Head[0], stReply.u32Len);
        EXPECT_EQ(stReply.au32Head[1], 0x2131u);
        return ParseXml(stReply, o_pstrText);
    }
    // Passing o_pu32Count is what makes the parser look for the count byte, so it belongs with the
    // stream-list request 0x1121 only. Without a reply the list is empty and the outputs keep
    // their old values.
    std::vector<std::string> AskFields(UInt32 i_u32Cmd, T_Reply* o_pstReply = nullptr, UInt32* o_pu32Count = nullptr)
    {
        T_Reply stReply;
        std::vector<std::string> vecFields;
        if (!s_pAgent->Ask(i_u32Cmd, stReply))
            return vecFields;
        EXPECT_TRUE(ParseFields(stReply.strBody, vecFields, o_pu32Count != nullptr, o_pu32Count));
        if (o_pstReply)
            *o_pstReply = stReply;
        return vecFields;
    }

    static CAgent* s_pAgent;
    static CDaemon* s_pDaemon;
};
CAgent* Kivmsgd::s_pAgent = nullptr;
CDaemon* Kivmsgd::s_pDaemon = nullptr;

TEST_F(Kivmsgd, FieldReplyEchoesTheHeaderAndCountsItsLength)
{
    // The two long texts sit on either side of the limit: 127 characters come back whole, 128 come
    // back as "unknown" and not cut short.
    SetStatus({{"vi", "HDMI1"},
               {"ai", "hdmi"},
               {"vi_timing", "1920x1080p60"},
               {"vo_big", std::string(127, 'b')},
               {"vo_small", std::string(128, 's')}});
    WriteFile(MONITOR_HDMI, "EDID DELL U2412M\n");
    ASSERT_EQ(Simctl("eeprom set-valid Board V2.0 20261130 4242 02:00:00:00:00:07"), 0);
    // TotalLength 1000 on a 24-byte request: not compared with anything.
    s_pAgent->Send(CAgent::Head(0x1101, 7, 1000));
    T_Reply stReply;
    ASSERT_TRUE(s_pAgent->Receive(stReply));
    EXPECT_EQ(stReply.au32Head[1], 0x2101u);
    EXPECT_EQ(stReply.au32Head[2], 7u);
    EXPECT_EQ(stReply.au32Head[3], 1u);
    EXPECT_EQ(stReply.au32Head[4], 2u);
    EXPECT_EQ(stReply.au32Head[5], 3u);
    std::vector<std::string> vecFields;
    ASSERT_TRUE(ParseFields(stReply.strBody, vecFields));
    EXPECT_EQ(vecFields,
              (std::vector<std::string>{"Pelvar-17", "20261130", "4242", "enable", "enable", "HDMI1", "hdmi",
                                        "1920x1080p60", std::string(127, 'b'), "unknown", "EDID DELL U2412M\n"}));
    size_t u32Texts = 0;
    for (const std::string& s : vecFields)
        u32Texts += s.size();
    // 68 is the 24-byte header plus eleven length prefixes of four bytes.
    EXPECT_EQ(stReply.au32Head[0], 68 + u32Texts);
    EXPECT_EQ(stReply.u32Len, 68 + u32Texts);
    // An empty text is the bare prefix 00 00 00 04: the empty version file
    // does not show here, but an empty monitor file does.
    WriteFile(MONITOR_HDMI, "");
    ASSERT_TRUE(s_pAgent->Ask(0x1111, stReply));
    // The length is given because the text contains zero bytes; built from the literal alone, the
    // string would be empty.
    EXPECT_EQ(stReply.strBody.substr(stReply.strBody.size() - 4), std::string("\0\0\0\4", 4));
    ASSERT_TRUE(ParseFields(stReply.strBody, vecFields));
    EXPECT_EQ(vecFields,
              (std::vector<std::string>{"Pelvar-17", "20261130", "4242", "enable", "enable", "unknown", ""}));
    // 52 is the header plus seven prefixes (24 + 28). The other numbers are the text lengths in
    // order, from "Pelvar-17" with 9 to "unknown" with 7; the empty monitor text adds nothing.
    EXPECT_EQ(stReply.au32Head[0], 52 + 9 + 8 + 4 + 6 + 6 + 7u);
}

TEST_F(Kivmsgd, DatagramsWithoutAnAnswerAreSurvived)
{
    s_pAgent->Send(std::string());                         // empty
    s_pAgent->Send(CAgent::Head(0x1101, 1).substr(0, 23)); // short
    s_pAgent->Send(CAgent::Head(0x1133, 2));               // unknown types
    s_pAgent->Send(CAgent::Head(0x1100, 3));
    Hostname("tornex-2F\n"); // model names are case-sensitive
    s_pAgent->Send(CAgent::Head(0x1131, 4));
    // One wait covers all five requests above, since a reply to any of them would arrive on the
    // same socket.
    EXPECT_TRUE(s_pAgent->Silent(500));
    // A datagram longer than the receive buffer is cut, and still answered.
    s_pAgent->Send(CAgent::Head(0x1132, 5) + std::string(6000, 'x'));
    T_Reply stReply;
    ASSERT_TRUE(s_pAgent->Receive(stReply));
    EXPECT_EQ(stReply.au32Head[1], 0x2132u);
    EXPECT_EQ(stReply.au32Head[2], 5u);
    // The fixed device-information types never look at the host name.
    EXPECT_EQ(AskFields(0x1101).size(), 11u);
    std::string strOut = s_pDaemon->Output();
    EXPECT_NE(strOut.find("recv 0 bytes message.\ndetected a unkonwn message.\n"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("recv 23 bytes message.\ndetected a unkonwn message.\n"), std::string::npos);
    // The daemon reads 4096 of the 6024 bytes sent. The 71 bytes of the answer are 24 for the
    // header, 4 for the prefix and 43 for the log URL.
    EXPECT_NE(strOut.find("recv 4096 bytes message.\nsent 71 bytes message out.\ndestroyed the message object.\n"),
              std::string::npos);
}

TEST_F(Kivmsgd, LogLocationNamesTheSelectedInterface)
{
    const std::pair<UInt32, UInt32> aTypes[] = {{0x1102, 0x2102}, {0x1112, 0x2112}, {0x1122, 0x2122}, {0x1132, 0x2132}};
    for (const auto& t : aTypes) {
        T_Reply stReply;
        std::vector<std::string> vecFields = AskFields(t.first, &stReply);
        EXPECT_EQ(stReply.au32Head[1], t.second);
        EXPECT_EQ(vecFields, std::vector<std::string>{LOG_URL});
        // 28 is the header plus the prefix of the single field.
        EXPECT_EQ(stReply.au32Head[0], 28 + strlen(LOG_URL));
    }
    // "KIV_ETH_SELECT" keeps four characters: "eth10" is "eth1", which this
    // host lacks; "lo" matches only itself.
    const std::pair<const char*, const char*> aSelects[] = {{"eth10", "ftp://root@:21/var/tmpfs/kivlog.log"},
                                                            {"lo", "ftp://root@127.0.0.1:21/var/tmpfs/kivlog.log"}};
    // These daemons run beside the shared one, so each needs a port of its own.
    UInt16 u16Port = 10100;
    for (const auto& s : aSelects) {
        CDaemon objDaemon;
        objDaemon.Start({"-p", std::to_string(u16Port)}, s.first);
        T_Reply stReply;
        ASSERT_TRUE(s_pAgent->AwaitUp(0x1102, stReply, u16Port)) << objDaemon.Output();
        std::vector<std::string> vecFields;
        ASSERT_TRUE(ParseFields(stReply.strBody, vecFields));
        EXPECT_EQ(vecFields, std::vector<std::string>{s.second}) << s.first;
        objDaemon.Stop();
        // All daemons answer to the same agent port. A leftover reply from this one would satisfy
        // the next AwaitUp before its daemon is even up, and carry the wrong address.
        while (s_pAgent->Receive(stReply, 200)) {
        }
        ++u16Port;
    }
}

TEST_F(Kivmsgd, StreamListsSkipGapsAndStopAt255)
{
    // Starts at a value that is not expected, so that the 0 below proves the count was really read
    // from the reply.
    UInt32 u32Count = 99;
    T_Reply stReply;
    // No "stream_number": count 0, TotalLength 49 plus the texts.
    std::vector<std::string> vecFields = AskFields(0x1121, &stReply, &u32Count);
    EXPECT_EQ(u32Count, 0u);
    ASSERT_EQ(vecFields.size(), 6u);
    EXPECT_EQ(vecFields[5], "not attached");
    // 49 is the header, six prefixes and the count byte: 24 + 24 + 1.
    EXPECT_EQ(stReply.au32Head[0], 49 + 9 + 8 + 4 + 6 + 6 + 12u);

    SetStatus({{"stream_number", "3"}, {"stream_info_0", "rx 239.1.1.1"}, {"stream_info_2", "rx 239.1.1.3"}});
    vecFields = AskFields(0x1121, &stReply, &u32Count);
    // Three entries are announced but "stream_info_1" is missing. The count gives the texts
    // actually sent, not the announced number.
    EXPECT_EQ(u32Count, 2u);
    EXPECT_EQ(vecFields, (std::vector<std::string>{"Pelvar-17", "20261201", "1001", "enable", "enable", "rx 239.1.1.1",
                                                   "rx 239.1.1.3", "not attached"}));
    EXPECT_EQ(stReply.au32Head[0], stReply.u32Len);
    Hostname("Gristam-4\n");
    T_Labels vecLabels = AskXml();
    ASSERT_EQ(vecLabels.size(), 9u);
    EXPECT_EQ(vecLabels[6], (std::pair<std::string, std::string>{"StreamInfo_1", "rx 239.1.1.1"}));
    // Labels are numbered by their place in the list, starting at 1. "stream_info_2" is the second
    // text found and becomes StreamInfo_2; numbering by key would have made it StreamInfo_3.
    EXPECT_EQ(vecLabels[7], (std::pair<std::string, std::string>{"StreamInfo_2", "rx 239.1.1.3"}));
    EXPECT_EQ(vecLabels[8].first, "SinkEDID");

    // More entries than the count byte can carry: the first 255.
    std::map<std::string, std::string> mapKeys = {{"stream_number", "300"}};
    for (int i = 0; i < 300; ++i)
        mapKeys["stream_info_" + std::to_string(i)] = "s" + std::to_string(i);
    SetStatus(mapKeys);
    vecFields = AskFields(0x1121, &stReply, &u32Count);
    EXPECT_EQ(u32Count, 255u);
    ASSERT_EQ(vecFields.size(), 5 + 255 + 1u);
    // Keys start at 0, so the 255th and last text sent is the one of "stream_info_254".
    EXPECT_EQ(vecFields[5 + 254], "s254");
    vecLabels = AskXml();
    ASSERT_EQ(vecLabels.size(), 6 + 255 + 1u);
    EXPECT_EQ(vecLabels[6 + 254], (std::pair<std::string, std::string>{"StreamInfo_255", "s254"}));
    // A wild count is not probed without end.
    SetStatus({{"stream_number", "4294967295"}});
    vecFields = AskFields(0x1121, &stReply, &u32Count);
    EXPECT_EQ(u32Count, 255u);
}

TEST_F(Kivmsgd, ReplyTooLongForADatagramIsDroppedAndTheDaemonServesOn)
{
    // 255 stream texts full of characters XML must escape: the printed
    // document is far over the 64 KiB a datagram holds.
    Hostname("Gristam-4\n");
    std::map<std::string, std::string> mapKeys = {{"stream_number", "255"}};
    // Each "&" is printed as "&amp;", so one text grows from 127 to 635 bytes and all 255 to
    // 161925. Unescaped they would take 32385 bytes and fit into a datagram.
    for (int i = 0; i < 255; ++i)
        mapKeys["stream_info_" + std::to_string(i)] = std::string(127, '&');
    SetStatus(mapKeys);
    s_pAgent->Send(CAgent::Head(0x1131, 77));
    // No reply marks the end of this request, so the test waits for the daemon's message before it
    // checks that nothing was sent.
    EXPECT_TRUE(WaitFor([&] { return s_pDaemon->Output().find("reply of ") != std::string::npos; }));
    EXPECT_NE(s_pDaemon->Output().find("sendto error: Message too long, reply of "), std::string::npos)
        << s_pDaemon->Output();
    EXPECT_TRUE(s_pAgent->Silent(200));
    // Still serving.
    SetStatus({{"stream_number", "1"}, {"stream_info_0", "a&b"}});
    T_Labels vecLabels = AskXml();
    // Six common labels, one stream and the monitor. The other 254 texts are still in the status
    // file, but "stream_number" now stops the list after the first.
    ASSERT_EQ(vecLabels.size(), 8u);
    EXPECT_EQ(vecLabels[6], (std::pair<std::string, std::string>{"StreamInfo_1", "a&b"}));
}

// Every model name of the host-name table, its class's labels after the
// six common ones with their values when no status or monitor file exists,
// and its two flags.
TEST_F(Kivmsgd, EveryModelNameGetsItsClassReply)
{
    // E stands for labels that come back empty when their key is missing, where others say
    // "unknown"; the lists below record which label does which.
    const std::string U = "unknown", N = "not attached", E;
    const T_Labels vecEbrinal = {{"VISelect", U}, {"AISelect", U}, {"VI", U},         {"AI", U},
                                 {"VITiming", U}, {"AIInfo", U},   {"ENCBig", U},     {"ENCSmall", U},
                                 {"HDMIEDID", N}, {"VGAEDID", N},  {"MasterLoop", U}, {"ForceOutput", U}};
    const T_Labels vecEbrin = {{"VISelect", U}, {"VI", U},       {"VITiming", U}, {"AIInfo", U},     {"ENCBig", U},
                               {"ENCSmall", U}, {"HDMIEDID", N}, {"VGAEDID", N},  {"ForceOutput", U}};
    const T_Labels vecCorvel = {{"VISelect", E}, {"AISelect", E}, {"VI", U},     {"AI", U},
                                {"VITiming", U}, {"AIInfo", E},   {"ENCBig", U}, {"ENCSmall", U}};
    const T_Labels vecPelvar = {{"VISelect", U}, {"VI", U},       {"VITiming", U}, {"AIInfo", U},
                                {"ENCBig", U},   {"ENCSmall", U}, {"HDMIEDID", N}, {"HDMIForceOutput", U}};
    const T_Labels vecOskerin = {{"StreamInfo", U},     {"OutputType", U},     {"SinkEDID_HDMI", N},
                                 {"SinkEDID_DVI", N},   {"SinkEDID_VGA", N},   {"HDMIForceOutput", U},
                                 {"VGAForceOutput", U}, {"DVIForceOutput", U}, {"CVBSForceOutput", U}};
    const T_Labels vecTornix = {{"SrcType", E}, {"RemoteID", E}, {"StreamInfo", U}, {"HDMIEDID", N}, {"VGAEDID", N}};
    const T_Labels vecValdren = {{"StreamInfo", U}, {"SinkEDID", N}, {"ForceOutput", U}};
    const T_Labels vecGristam = {{"SinkEDID", N}};
    // The class cannot be told from how a name begins: Valdren and Valmor share one label list but
    // Valtesh has Oskerin's, and Corvan-A has Corvel's while Corvix has Pelvar's.
    const struct {
        const char* pszHost;
        const T_Labels* pLabels;
        const char* pszIRoIP;
        const char* pszVesh;
    } astCases[] = {
        {"Brendix", &vecEbrinal, "enable", "enable"},    {"Brendal-1", &vecEbrin, "disable", "enable"},
        {"Ebrol", &vecEbrin, "disable", "enable"},       {"Brenmor9", &vecEbrin, "disable", "enable"},
        {"Corvan-A", &vecCorvel, "disable", "disable"},  {"Quenlo", &vecCorvel, "disable", "disable"},
        {"Corvel-B", &vecCorvel, "disable", "disable"},  {"Merion", &vecCorvel, "disable", "disable"},
        {"Merisk", &vecCorvel, "disable", "disable"},    {"Pelvar-17", &vecPelvar, "disable", "enable"},
        {"Lumbra", &vecPelvar, "disable", "enable"},     {"Corvix", &vecPelvar, "disable", "enable"},
        {"Oskerin-3", &vecOskerin, "disable", "enable"}, {"Tornel", &vecTornix, "disable", "disable"},
        {"Tornex-2F", &vecTornix, "disable", "disable"}, {"Valdren", &vecValdren, "disable", "enable"},
        {"Valmor", &vecValdren, "disable", "enable"},    {"Valtesh", &vecOskerin, "disable", "enable"},
        {"Merodane01", &vecPelvar, "disable", "enable"}, {"Merodan01", &vecPelvar, "disable", "enable"},
        {"Gristam", &vecGristam, "disable", "enable"},   {"Valmorin-7", &vecValdren, "disable", "enable"},
        {"Cavril", &vecPelvar, "disable", "enable"},
    };
    // Each line-end character becomes one space, so "\r\n" shows as two spaces and the final "\n"
    // as one at the end.
    WriteFile("/etc/version", "V1.2\r\nbuild 5\n");
    for (const auto& c : astCases) {
        Hostname(std::string(c.pszHost) + "\n");
        T_Labels vecExpected = {{"PID", c.pszHost},    {"ProduceDate", "20261201"}, {"SN", "1001"},
                                {"IRoIP", c.pszIRoIP}, {"VeSH", c.pszVesh},         {"Version", "V1.2  build 5 "}};
        vecExpected.insert(vecExpected.end(), c.pLabels->begin(), c.pLabels->end());
        EXPECT_EQ(AskXml(), vecExpected) << c.pszHost;
        // Loading creates the missing status file; Corvel and Corvan write
        // the (empty) document back into it, the others leave it empty.
        bool bSaves = c.pLabels == &vecCorvel;
        std::string strStatus = ReadFile(STATUS_FILE);
        // Checked separately because ReadFile gives the same empty string for a missing file as
        // for an empty one.
        EXPECT_EQ(access(STATUS_FILE, F_OK), 0) << c.pszHost;
        EXPECT_EQ(strStatus.find("CONFIGURATION") != std::string::npos, bSaves) << c.pszHost;
        EXPECT_EQ(strStatus.empty(), !bSaves) << c.pszHost;
        // The next model must again find no status file; otherwise the document saved for a Corvel
        // name would still be there when a class that leaves the file empty is checked.
        unlink(STATUS_FILE);
    }
}

TEST_F(Kivmsgd, XmlValuesFromTheStatusAndMonitorFiles)
{
    // The printed document: indented, escaped, empty texts kept as elements.
    Hostname("Valdren-X\r\n");
    // No "stream_number" is set: this class has a single StreamInfo label, taken from
    // "stream_info_0" alone. The 128-character text is one over the limit and comes back as
    // "unknown".
    SetStatus({{"stream_info_0", "a<b & c"}, {"force_output_hdmi", std::string(128, 'f')}});
    std::string strText;
    T_Labels vecLabels = AskXml(&strText);
    EXPECT_EQ(strText, "<device_info>\n"
                       "    <label name=\"PID\">Valdren-X</label>\n"
                       "    <label name=\"ProduceDate\">20261201</label>\n"
                       "    <label name=\"SN\">1001</label>\n"
                       "    <label name=\"IRoIP\">disable</label>\n"
                       "    <label name=\"VeSH\">enable</label>\n"
                       "    <label name=\"Version\"></label>\n"
                       "    <label name=\"StreamInfo\">a&lt;b &amp; c</label>\n"
                       "    <label name=\"SinkEDID\">not attached</label>\n"
                       "    <label name=\"ForceOutput\">unknown</label>\n"
                       "</device_info>\n");

    // Tornix: the local list when "src_type" is exactly "local".
    Hostname("Tornex-2F\n");
    SetStatus({{"src_type", "local"}, {"vi_select", "hdmi1"}, {"force_output", "1080p60"}});
    // The limit for monitor files lies between these two sizes: 1023 bytes are returned whole,
    // while 1024 give the daemon's replacement text, matched below exactly as it spells it.
    WriteFile(MONITOR_VGA, std::string(1023, 'v'));
    WriteFile(MONITOR_HDMI, std::string(1024, 'h'));
    vecLabels = AskXml();
    // Six common labels and the ten of the local list, so index 15 is the last one.
    ASSERT_EQ(vecLabels.size(), 16u);
    EXPECT_EQ(vecLabels[6], (std::pair<std::string, std::string>{"SrcType", "local"}));
    EXPECT_EQ(Value(vecLabels, "VISelect"), "hdmi1");
    EXPECT_EQ(Value(vecLabels, "VI"), "unknown");
    EXPECT_EQ(Value(vecLabels, "HDMIEDID"), "unkonwn");
    EXPECT_EQ(Value(vecLabels, "VGAEDID"), std::string(1023, 'v'));
    EXPECT_EQ(vecLabels[15], (std::pair<std::string, std::string>{"ForceOutput", "1080p60"}));
    // "locals" begins with "local" but is not equal to it, so the remote list is used: six common
    // labels and five more. The local keys set above are still in the file and do not show.
    SetStatus({{"src_type", "locals"}, {"remote_id", "0a1b2c3d4e5f"}, {"stream_info_0", "239.2.2.2"}});
    vecLabels = AskXml();
    ASSERT_EQ(vecLabels.size(), 11u);
    EXPECT_EQ(Value(vecLabels, "SrcType"), "locals");
    EXPECT_EQ(Value(vecLabels, "RemoteID"), "0a1b2c3d4e5f");
    EXPECT_EQ(Value(vecLabels, "StreamInfo"), "239.2.2.2");

    // Ebrinal's "AI" and "MasterLoop" come from nowhere.
    Hostname("Brendix\n");
    SetStatus({{"ai", "line"}, {"master_loop", "y"}, {"ai_select", "hdmi"}});
    // The length is given so that the zero byte and the tail after it reach the file. The value in
    // the reply ends at the zero byte.
    WriteFile(MONITOR_HDMI, std::string("EDID\0tail", 9));
    vecLabels = AskXml();
    EXPECT_EQ(Value(vecLabels, "AI"), "unknown");
    EXPECT_EQ(Value(vecLabels, "MasterLoop"), "unknown");
    EXPECT_EQ(Value(vecLabels, "AISelect"), "hdmi");
    EXPECT_EQ(Value(vecLabels, "HDMIEDID"), "EDID");

    // Oskerin reads the DVI monitor file too.
    Hostname("Oskerin\n");
    WriteFile(MONITOR_DVI, "dvi sink");
    SetStatus({{"output_type", "dvi"}});
    vecLabels = AskXml();
    EXPECT_EQ(Value(vecLabels, "SinkEDID_DVI"), "dvi sink");
    EXPECT_EQ(Value(vecLabels, "OutputType"), "dvi");
}

TEST_F(Kivmsgd, HostNameAndStatusFileHandling)
{
    // Only the line end goes; a long name is cut to 30 characters.
    Hostname(std::string("Pelvar") + std::string(34, 'x') + "\n");
    T_Labels vecLabels = AskXml();
    // The name has 40 characters, 6 and 34; the 30 that are kept are "Pelvar" and 24 of the x's.
    EXPECT_EQ(Value(vecLabels, "PID"), "Pelvar" + std::string(24, 'x'));
    // A host name file that gives no characters keeps the last name.
    Hostname("");
    vecLabels = AskXml();
    // The kept name lives in the running daemon, so this depends on the request just before it
    // having gone to the same process.
    EXPECT_EQ(Value(vecLabels, "PID"), "Pelvar" + std::string(24, 'x'));
    Hostname("Pelvar-17\n");

    // A device-information request creates a missing status file; the
    // field replies save it back in the library's form.
    unlink(STATUS_FILE);
    // The reply is not needed here; the request is sent for its effect on the status file.
    AskFields(0x1101);
    EXPECT_EQ(access(STATUS_FILE, F_OK), 0);
    SetStatus({{"vi", "SDI"}});
    EXPECT_EQ(AskFields(0x1111).size(), 7u);
    // Reading the key back through the library shows that the daemon's save left a file the
    // library can load, with the value still in it.
    CXmlInfoFile objFile(STATUS_FILE);
    objFile.Load();
    char szValue[16] = {};
    EXPECT_TRUE(objFile.GetParam("DEVICE_INFO", "vi", szValue, sizeof(szValue)));
    EXPECT_STREQ(szValue, "SDI");
}

TEST_F(Kivmsgd, EepromIsReadAtEachRequest)
{
    ASSERT_EQ(Simctl("eeprom set-valid Main V3.3 20270101 65535 02:00:00:00:00:01"), 0);
    // The same daemon has been running since before the change, so the new date and serial number
    // show that nothing is kept from an earlier read.
    std::vector<std::string> vecFields = AskFields(0x1111);
    ASSERT_EQ(vecFields.size(), 7u);
    EXPECT_EQ(vecFields[1], "20270101");
    EXPECT_EQ(vecFields[2], "65535");

    // A blank or absent chip ends the daemon (exit status 1) without a reply.
    for (const char* pszState : {"blank", "absent"}) {
        ASSERT_EQ(Simctl(std::string("eeprom ") + pszState), 0);
        s_pAgent->Send(CAgent::Head(0x1101, 77));
        // Besides checking the status, this collects the process, so that SetUp at the end of the
        // loop sees no daemon held and starts one.
        EXPECT_EQ(s_pDaemon->Wait(10000), 1) << pszState;
        EXPECT_TRUE(s_pAgent->Silent(200));
        // Has to be read before SetUp, since a new start switches to another output file.
        std::string strOut = s_pDaemon->Output();
        EXPECT_NE(
            strOut.find(std::string(pszState) == "blank" ? "magic number invalid!0xffffffff" : "eeprom_read failed"),
            std::string::npos)
            << strOut;
        ASSERT_EQ(Simctl("eeprom set-valid"), 0);
        SetUp(); // a new daemon
    }
    // Log-location requests never touch the EEPROM.
    ASSERT_EQ(Simctl("eeprom blank"), 0);
    // The chip stays blank when this test ends; SetUp of the next one writes valid contents before
    // any request needs them.
    EXPECT_EQ(AskFields(0x1132), std::vector<std::string>{LOG_URL});
}

// Daemonized, the watched child that the EEPROM ended is started again.
TEST_F(Kivmsgd, DaemonizedChildRestartsAfterAnEepromFailure)
{
    const UInt16 u16Port = 10300;
    CDaemon objLauncher;
    objLauncher.Start({"-D", "-p", std::to_string(u16Port)});
    // Only the launching process is waited for. The process that serves the port has detached from
    // it, so the rest of the test knows it by its replies alone.
    EXPECT_EQ(objLauncher.Wait(5000), 0); // daemon(0, 0) leaves at once
    // Each try sends one request with a new sequence number and waits up to the scaled 5 seconds,
    // so a request lost while the child is down costs one try and not the test.
    auto AskPort = [&](T_Reply& o_stReply, int i_s32Tries) {
        for (int i = 0; i < i_s32Tries; ++i) {
            if (s_pAgent->Ask(0x1111, o_stReply, u16Port))
                return true;
        }
        return false;
    };
    T_Reply stReply;
    ASSERT_TRUE(AskPort(stReply, 3));
    ASSERT_EQ(Simctl("eeprom blank"), 0);
    // This request makes the child read the blank chip and exit, which is why no answer may
    // follow.
    s_pAgent->Send(CAgent::Head(0x1111, 1), u16Port);
    EXPECT_TRUE(s_pAgent->Silent(300));
    // Must come before the next request, or the restarted child would read the blank chip and exit
    // as well.
    ASSERT_EQ(Simctl("eeprom set-valid"), 0);
    // Restarted one second after the exit; the agent's retries meet it.
    ASSERT_TRUE(AskPort(stReply, 5));
    std::vector<std::string> vecFields;
    ASSERT_TRUE(ParseFields(stReply.strBody, vecFields));
    EXPECT_EQ(vecFields[2], "1001");
}

TEST(KivmsgdOptions, UsageAndBadAddress)
{
    // A plain TEST without the fixture: these processes end during start-up, so neither the agent
    // nor the prepared files are needed. The object can be started again because each Wait has
    // collected the process before.
    CDaemon objDaemon;
    objDaemon.Start({"-h"});
    EXPECT_EQ(objDaemon.Wait(5000), 1);
    EXPECT_NE(objDaemon.Output().find(" [options]\n    -h --help                   show this help\n"),
              std::string::npos);
    objDaemon.Start({"-x"});
    EXPECT_EQ(objDaemon.Wait(5000), 1);
    // An address that cannot be parsed is not refused as an option; it shows as a failed bind,
    // with the same exit status 1 as the usage text.
    objDaemon.Start({"-i", "not-an-address", "-p", "10200"});
    EXPECT_EQ(objDaemon.Wait(5000), 1);
    EXPECT_NE(objDaemon.Output().find("bind: "), std::string::npos) << objDaemon.Output();
}
} // namespace
