// veshserver black-box: the real program in a sandboxed host named
// "veshhost". "/dev/ttyS0" is a link to a pty slave whose master the test
// holds; the test is the control box (UDP to 127.0.0.1 port 10003, feedback
// on a port of its own).
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <tinyxml2.h>
#include <unistd.h>

#include "openflags.h"
#include "vesh_testsupport.h"

namespace {

const char kSettings[] = "/usr/local/etc/veshserver.xml";
const char kLogConf[] = "/usr/local/etc/vesh.conf";
const char kLog[] = "/var/tmpfs/vesh.log";
const char kStdout[] = "/var/tmpfs/veshserver.out";
const char kUart[] = "/dev/ttyS0";
const char kHost[] = "veshhost";
const uint16_t kServerPort = 10003;

using veshtest::ReadFile;
using veshtest::WaitFor;

size_t CountIn(const std::string& i_strText, const std::string& i_strPiece)
{
    size_t uCount = 0;
    for (size_t u = i_strText.find(i_strPiece); u != std::string::npos; u = i_strText.find(i_strPiece, u + 1))
        ++uCount;
    return uCount;
}

void PutU32(std::string& io_str, uint32_t i_u32)
{
    uint32_t u32Net = htonl(i_u32);
    io_str.append(reinterpret_cast<const char*>(&u32Net), 4);
}

uint32_t GetU32(const std::string& i_str, size_t i_uPos)
{
    uint32_t u32Net;
    std::memcpy(&u32Net, i_str.data() + i_uPos, 4);
    return ntohl(u32Net);
}

std::string Head(uint32_t i_u32Total, uint32_t i_u32Id)
{
    std::string str;
    PutU32(str, i_u32Total);
    PutU32(str, i_u32Id);
    for (int i = 0; i < 4; ++i)
        PutU32(str, i == 1 ? 1 : 0);
    return str;
}

std::string InitMsg(uint32_t i_u32IP, uint16_t i_u16Port)
{
    std::string str = Head(30, 0x3001);
    PutU32(str, i_u32IP);
    uint16_t u16Net = htons(i_u16Port);
    str.append(reinterpret_cast<const char*>(&u16Net), 2);
    return str;
}

// Line settings of a 0x3002 message.
struct Settings {
    uint32_t Baudrate = 115200;
    uint32_t DataBit = 8;
    uint32_t StopBit = 1;
    uint32_t HexMode = 1;
    uint32_t NeedReturn = 0;
    uint32_t NeedEnter = 0;
    uint32_t DtrDsr = 0;
    uint32_t RtsCts = 0;
    uint32_t Time = 1;
    char CRMode = 'n';
};

std::string VeshMsg(const Settings& s, const std::string& i_strContent, const std::string& i_strPath = kUart)
{
    std::string str = Head(static_cast<uint32_t>(69 + i_strContent.size() + i_strPath.size()), 0x3002);
    for (uint32_t u :
         {s.Baudrate, s.DataBit, s.StopBit, s.HexMode, s.NeedReturn, s.NeedEnter, s.DtrDsr, s.RtsCts, s.Time})
        PutU32(str, u);
    str.push_back(s.CRMode);
    PutU32(str, static_cast<uint32_t>(i_strContent.size() + 4));
    str += i_strContent;
    PutU32(str, static_cast<uint32_t>(i_strPath.size() + 4));
    str += i_strPath;
    return str;
}

// NAME -> (TYPE, text) of one group of the settings file.
struct Param {
    std::string strType;
    std::string strValue;
    bool bFound = false;
};

Param GetParam(const char* i_pszGroup, const char* i_pszKey)
{
    Param p;
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(kSettings) != tinyxml2::XML_SUCCESS)
        return p;
    tinyxml2::XMLElement* pRoot = doc.FirstChildElement("CONFIGURATION");
    tinyxml2::XMLElement* pGroup = pRoot ? pRoot->FirstChildElement(i_pszGroup) : nullptr;
    for (tinyxml2::XMLElement* e = pGroup ? pGroup->FirstChildElement("PARAM") : nullptr; e;
         e = e->NextSiblingElement("PARAM")) {
        const char* pszName = e->Attribute("NAME");
        if (pszName && std::strcmp(pszName, i_pszKey) == 0) {
            p.bFound = true;
            p.strType = e->Attribute("TYPE") ? e->Attribute("TYPE") : "";
            p.strValue = e->GetText() ? e->GetText() : "";
            return p;
        }
    }
    return p;
}

// Processes running the server program, with their parents.
struct ServerProc {
    pid_t s32Pid;
    pid_t s32Parent;
};

std::vector<ServerProc> ServerProcs()
{
    std::vector<ServerProc> vec;
    DIR* pDir = opendir("/proc");
    if (pDir == nullptr)
        return vec;
    while (dirent* pEnt = readdir(pDir)) {
        pid_t s32Pid = static_cast<pid_t>(std::atoi(pEnt->d_name));
        if (s32Pid <= 0)
            continue;
        char acExe[PATH_MAX];
        std::string strProc = "/proc/" + std::to_string(s32Pid);
        ssize_t n = readlink((strProc + "/exe").c_str(), acExe, sizeof(acExe) - 1);
        if (n <= 0 || std::string(acExe, static_cast<size_t>(n)) != VESHSERVER_PATH)
            continue;
        // "pid (comm) state ppid ..."
        std::string strStat = ReadFile((strProc + "/stat").c_str());
        size_t uClose = strStat.rfind(')');
        char cState = 0;
        int s32Parent = 0;
        if (uClose != std::string::npos &&
            std::sscanf(strStat.c_str() + uClose + 1, " %c %d", &cState, &s32Parent) == 2 && cState != 'Z')
            vec.push_back({s32Pid, static_cast<pid_t>(s32Parent)});
    }
    closedir(pDir);
    return vec;
}

class VeshServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unlink(kSettings);
        std::ofstream(kLogConf) << "log4cpp.rootCategory=DEBUG, A1\n"
                                   "log4cpp.appender.A1=FileAppender\n"
                                   "log4cpp.appender.A1.fileName="
                                << kLog
                                << "\n"
                                   "log4cpp.appender.A1.layout=PatternLayout\n"
                                   "log4cpp.appender.A1.layout.ConversionPattern=%p %m%n\n";
        unlink(kLog);

        // The slave is held open all along: the line never hangs up under
        // the server, and its settings can be read back here.
        m_pUart = std::make_unique<veshtest::CPtyUart>(kUart);
        ASSERT_FALSE(HasFailure());

        m_s32Send = socket(AF_INET, SOCK_DGRAM, 0);
        m_s32Feedback = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(m_s32Send, 0);
        ASSERT_GE(m_s32Feedback, 0);
        sockaddr_in stAddr{};
        stAddr.sin_family = AF_INET;
        stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(m_s32Feedback, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)), 0);
        socklen_t len = sizeof(stAddr);
        ASSERT_EQ(getsockname(m_s32Feedback, reinterpret_cast<sockaddr*>(&stAddr), &len), 0);
        m_u16FeedbackPort = ntohs(stAddr.sin_port);
    }

    void TearDown() override
    {
        if (HasFailure()) {
            // What the server reported besides its traces, for the record.
            std::istringstream objLog(ReadFile(kLog));
            std::string strLine;
            int s32Shown = 0;
            while (std::getline(objLog, strLine) && s32Shown < 80) {
                if (strLine.rfind("WARN", 0) == 0 || strLine.rfind("ERROR", 0) == 0) {
                    std::printf("server: %.160s\n", strLine.c_str());
                    ++s32Shown;
                }
            }
        }
        if (m_s32Pid > 0) {
            kill(m_s32Pid, SIGKILL);
            waitpid(m_s32Pid, nullptr, 0);
        }
        // A daemonized server and its watchdog are not our children.
        for (const ServerProc& p : ServerProcs())
            kill(p.s32Pid, SIGKILL);
        WaitFor([] { return ServerProcs().empty(); });
        for (int fd : {m_s32Send, m_s32Feedback})
            if (fd >= 0)
                close(fd);
        m_pUart.reset();
    }

    // Starts the server and waits until its UART task has opened the line.
    void Start(const std::vector<std::string>& i_vecArgs = {})
    {
        ASSERT_NO_FATAL_FAILURE(Launch(i_vecArgs));
        WaitForUart();
    }

    void WaitForUart()
    {
        ASSERT_TRUE(WaitFor([] { return CountIn(ReadFile(kLog), "Uart Initialize Success!") == 1; })) << ReadFile(kLog);
    }

    void Launch(const std::vector<std::string>& i_vecArgs = {})
    {
        m_s32Pid = fork();
        ASSERT_GE(m_s32Pid, 0);
        if (m_s32Pid == 0) {
            int fd = open(kStdout, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<char*> vecArgv{const_cast<char*>(VESHSERVER_PATH)};
            for (const std::string& s : i_vecArgs)
                vecArgv.push_back(const_cast<char*>(s.c_str()));
            vecArgv.push_back(nullptr);
            execv(VESHSERVER_PATH, vecArgv.data());
            _exit(127);
        }
    }

    void Send(const std::string& i_strMsg)
    {
        sockaddr_in stTo{};
        stTo.sin_family = AF_INET;
        stTo.sin_port = htons(kServerPort);
        stTo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(
            sendto(m_s32Send, i_strMsg.data(), i_strMsg.size(), 0, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo)),
            static_cast<ssize_t>(i_strMsg.size()));
    }

    void SendFeedbackAddress()
    {
        Send(InitMsg(INADDR_LOOPBACK, m_u16FeedbackPort));
        ASSERT_TRUE(WaitFor([this] { return GetParam("NET", "port").strValue == std::to_string(m_u16FeedbackPort); }));
    }

    // Bytes from the pty master until i_uCount have come or the time is up.
    std::string ReadUart(size_t i_uCount, int i_s32Ms = 10000) { return m_pUart->Read(i_uCount, i_s32Ms); }

    // No further UART bytes within a short while.
    std::string ReadUartRest() { return ReadUart(SIZE_MAX, 300); }

    void WriteUart(const std::string& i_str) { m_pUart->Write(i_str); }

    // One feedback datagram, empty when none came in time.
    std::string RecvFeedback(int i_s32Ms = 10000)
    {
        pollfd p{m_s32Feedback, POLLIN, 0};
        if (poll(&p, 1, i_s32Ms) <= 0)
            return "";
        std::string str(65536, '\0');
        ssize_t n = recv(m_s32Feedback, &str[0], str.size(), 0);
        str.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return str;
    }

    termios LineSettings() { return m_pUart->LineSettings(); }

    std::unique_ptr<veshtest::CPtyUart> m_pUart;
    int m_s32Send = -1;
    int m_s32Feedback = -1;
    uint16_t m_u16FeedbackPort = 0;
    pid_t m_s32Pid = -1;
};

// Checks one 0x2001 datagram and returns its data.
std::string FeedbackData(const std::string& i_strMsg, uint8_t i_u8Hex)
{
    const size_t uH = std::strlen(kHost);
    EXPECT_GE(i_strMsg.size(), 33 + uH);
    if (i_strMsg.size() < 33 + uH)
        return "";
    EXPECT_EQ(GetU32(i_strMsg, 0), i_strMsg.size());
    EXPECT_EQ(GetU32(i_strMsg, 4), 0x2001u);
    EXPECT_EQ(GetU32(i_strMsg, 8), 0u);
    EXPECT_EQ(GetU32(i_strMsg, 12), 1u);
    EXPECT_EQ(GetU32(i_strMsg, 16), 0u);
    EXPECT_EQ(GetU32(i_strMsg, 20), 0u);
    EXPECT_EQ(GetU32(i_strMsg, 24), uH + 4);
    EXPECT_EQ(i_strMsg.substr(28, uH), kHost);
    EXPECT_EQ(static_cast<uint8_t>(i_strMsg[28 + uH]), i_u8Hex);
    EXPECT_EQ(GetU32(i_strMsg, 29 + uH), i_strMsg.size() - 33 - uH + 4);
    return i_strMsg.substr(33 + uH);
}

TEST_F(VeshServer, CreatesDefaultSettingsAndRelaysBothWays)
{
    Start({"-h"});
    EXPECT_NE(ReadFile(kStdout).find(std::string(VESHSERVER_PATH) +
                                     " [options]\n"
                                     "    -h --help           show this help\n"
                                     "    -D --daemonize      Daemonize after startup\n"),
              std::string::npos);

    struct {
        const char* pszKey;
        const char* pszType;
        const char* pszValue;
    } aDefaults[] = {
        {"baudrate", "unsigned int", "115200"}, {"databit", "unsigned int", "8"},     {"parity", "char", "n"},
        {"stopbit", "unsigned int", "1"},       {"return", "unsigned int", "0"},      {"enter", "unsigned int", "0"},
        {"hex", "unsigned int", "1"},           {"dtrdsr", "unsigned int", "0"},      {"rtscts", "unsigned int", "0"},
        {"time", "unsigned int", "1"},          {"uartport", "string", "/dev/ttyS0"},
    };
    for (const auto& d : aDefaults) {
        Param p = GetParam("SERIAL", d.pszKey);
        EXPECT_TRUE(p.bFound) << d.pszKey;
        EXPECT_EQ(p.strType, d.pszType) << d.pszKey;
        EXPECT_EQ(p.strValue, d.pszValue) << d.pszKey;
    }
    EXPECT_FALSE(GetParam("NET", "ip").bFound);
    // The defaults applied to the line: 115200 8N1 raw.
    termios st = LineSettings();
    EXPECT_EQ(cfgetospeed(&st), speed_t(B115200));
    EXPECT_EQ(st.c_cflag & (CSTOPB | PARODD), 0u);

    SendFeedbackAddress();
    Param ip = GetParam("NET", "ip");
    EXPECT_EQ(ip.strValue, "2130706433");
    EXPECT_EQ(ip.strType, "unsigned int");
    EXPECT_EQ(GetParam("NET", "port").strType, "short unsigned int");

    // Same settings as the file: the hex content goes to the line as is.
    Send(VeshMsg(Settings(), "41 0d"));
    EXPECT_EQ(ReadUart(2), "\x41\x0D");
    EXPECT_EQ(ReadUartRest(), "");

    // What the line delivers comes back as one 0x2001 in hex text.
    WriteUart(std::string("hi\0\xFF", 4));
    EXPECT_EQ(FeedbackData(RecvFeedback(), 1), "68 69 00 FF");
}

TEST_F(VeshServer, RawModeAndLineEndings)
{
    Start();
    SendFeedbackAddress();

    // Raw mode with CR and LF is a change of settings: a new UART task.
    Settings stRaw;
    stRaw.HexMode = 0;
    stRaw.NeedReturn = 1;
    stRaw.NeedEnter = 1;
    Send(VeshMsg(stRaw, "AT"));
    EXPECT_EQ(ReadUart(4), "AT\r\n");
    EXPECT_EQ(GetParam("SERIAL", "hex").strValue, "0");
    EXPECT_EQ(GetParam("SERIAL", "return").strValue, "1");

    // Line endings alone are no change: the running task's CR/LF apply and
    // the file keeps its values.
    Settings stNoEnds = stRaw;
    stNoEnds.NeedReturn = 0;
    stNoEnds.NeedEnter = 0;
    Send(VeshMsg(stNoEnds, "B"));
    EXPECT_EQ(ReadUart(3), "B\r\n");
    EXPECT_EQ(GetParam("SERIAL", "return").strValue, "1");

    // Only LF, and an empty block that still gets its line endings.
    Settings stLf = stRaw;
    stLf.NeedReturn = 2;
    stLf.Time = 5;
    Send(VeshMsg(stLf, "C"));
    EXPECT_EQ(ReadUart(2), "C\n");
    Send(VeshMsg(stLf, ""));
    EXPECT_EQ(ReadUart(1), "\n");
    EXPECT_EQ(ReadUartRest(), "");

    // Raw bytes, zero byte included, come back unchanged with hex flag 0.
    const std::string strRaw("\x01\x00\x02\x41", 4);
    WriteUart(strRaw);
    EXPECT_EQ(FeedbackData(RecvFeedback(), 0), strRaw);

    // Hex mode 2 reads the content as hex text but forwards raw bytes.
    Settings stHex2 = stLf;
    stHex2.HexMode = 2;
    stHex2.NeedEnter = 0;
    Send(VeshMsg(stHex2, "41 00 0d"));
    EXPECT_EQ(ReadUart(3), std::string("\x41\x00\x0D", 3));
    WriteUart(strRaw);
    EXPECT_EQ(FeedbackData(RecvFeedback(), 2), strRaw);
}

TEST_F(VeshServer, LineSettingsChangeAfterQueuedBytesAreWritten)
{
    Start();
    Settings stRaw;
    stRaw.HexMode = 0;
    Send(VeshMsg(stRaw, "x"));
    ASSERT_EQ(ReadUart(1), "x");

    // More than the pty takes while nobody reads its other side.
    const int kBlocks = 100;
    const size_t kBlockLen = 900;
    std::string strAll;
    for (int i = 0; i < kBlocks; ++i) {
        std::string strBlock(kBlockLen, static_cast<char>('A' + i % 26));
        strBlock[0] = static_cast<char>(i);
        strAll += strBlock;
        Send(VeshMsg(stRaw, strBlock));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    Settings stNew = stRaw;
    stNew.Baudrate = 9600;
    stNew.DataBit = 7;
    stNew.CRMode = 'o';
    stNew.StopBit = 2;
    Send(VeshMsg(stNew, "Z"));
    // The change waits for the old task's queue.
    ASSERT_TRUE(WaitFor([] { return CountIn(ReadFile(kLog), "recv uart msg differ from xml") >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    termios stOld = LineSettings();
    EXPECT_EQ(cfgetospeed(&stOld), speed_t(B115200));
    EXPECT_EQ(stOld.c_cflag & (CSTOPB | PARODD), 0u);

    // Everything queued arrives in order, then the new settings hold and
    // the new content follows.
    std::string strGot = ReadUart(strAll.size() + 1, 30000);
    EXPECT_EQ(strGot.size(), strAll.size() + 1);
    EXPECT_TRUE(strGot.compare(0, strAll.size(), strAll) == 0);
    EXPECT_EQ(strGot.back(), 'Z');
    termios stNow = LineSettings();
    EXPECT_EQ(cfgetospeed(&stNow), speed_t(B9600));
    EXPECT_EQ(cfgetispeed(&stNow), speed_t(B9600));
    // A pty keeps stop bits and the parity sense; it forces CS8 and clears
    // the parity enable itself, so the file shows the rest.
    EXPECT_EQ(stNow.c_cflag & (CSTOPB | PARODD | CLOCAL | CREAD), tcflag_t(CSTOPB | PARODD | CLOCAL | CREAD));
    EXPECT_EQ(stNow.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(GetParam("SERIAL", "databit").strValue, "7");
    EXPECT_EQ(GetParam("SERIAL", "parity").strValue, "o");
    EXPECT_EQ(GetParam("SERIAL", "stopbit").strValue, "2");
    EXPECT_EQ(GetParam("SERIAL", "baudrate").strValue, "9600");
}

TEST_F(VeshServer, BadDatagramsAreDroppedAndRelayingGoesOn)
{
    Start();
    SendFeedbackAddress();
    mkfifo("/var/tmpfs/fifo", 0600);

    std::string strGood = VeshMsg(Settings(), "41 0d");
    std::string strLyingContent = strGood;
    strLyingContent[64] = 100; // content length field points past the end
    std::string strLyingPath = strGood;
    strLyingPath[strLyingPath.size() - 10 - 1] = 20; // path length field
    std::string strTooLong = VeshMsg(Settings(), std::string(1100, 'a'));
    struct {
        const char* pszName;
        std::string strMsg;
        const char* pszLog;
    } aCases[] = {
        {"29 bytes", Head(29, 0x3001).append(5, '\0'), "UDP receive len not correct"},
        {"TotalLength lies", Head(31, 0x3001).append(6, '\0'), "UDP receive len not correct"},
        {"unknown id", Head(30, 0x3003).append(6, '\0'), "######UDP receive msg Id is wrong"},
        {"0x3001 of 31 bytes", Head(31, 0x3001).append(7, '\0'), "UDP receive len not correct"},
        {"0x3002 of 30 bytes", Head(30, 0x3002).append(6, '\0'), "UDP receive len not correct"},
        {"content length lies", strLyingContent, "UDP receive len not correct"},
        {"path length lies", strLyingPath, "UDP receive len not correct"},
        {"over 1024 bytes", strTooLong, "UDP receive len not correct"},
        {"not a terminal", VeshMsg(Settings(), "42", "/dev/null"), "is not a usable terminal"},
        {"regular file", VeshMsg(Settings(), "42", "/etc/hostname"), "is not a usable terminal"},
        {"fifo", VeshMsg(Settings(), "42", "/var/tmpfs/fifo"), "is not a usable terminal"},
        {"missing device", VeshMsg(Settings(), "42", "/dev/ttyS7"), "is not a usable terminal"},
    };
    for (const auto& c : aCases) {
        size_t uBefore = CountIn(ReadFile(kLog), c.pszLog);
        Send(c.strMsg);
        EXPECT_TRUE(WaitFor([&] { return CountIn(ReadFile(kLog), c.pszLog) == uBefore + 1; })) << c.pszName;
    }
    EXPECT_EQ(ReadUartRest(), "");
    EXPECT_EQ(GetParam("SERIAL", "uartport").strValue, "/dev/ttyS0");
    EXPECT_EQ(CountIn(ReadFile(kLog), "Uart Initialize Success!"), 1u);

    Send(strGood);
    EXPECT_EQ(ReadUart(2), "\x41\x0D");
    WriteUart("ok");
    EXPECT_EQ(FeedbackData(RecvFeedback(), 1), "6F 6B");
}

TEST_F(VeshServer, SettingsFileThatDoesNotLoadIsKeptAndTheServerRunsOnDefaults)
{
    // The control box's address and 9600 baud, with one end tag wrong: the
    // server runs on the defaults and what it is told, the file stays.
    const std::string strSettings = "<CONFIGURATION>\n<SERIAL>\n"
                                    "<PARAM NAME=\"baudrate\" TYPE=\"unsigned int\">9600</PARAM>\n"
                                    "<PARAM NAME=\"hex\" TYPE=\"unsigned int\">0</PARAN>\n"
                                    "</SERIAL>\n<NET>\n<PARAM NAME=\"ip\" TYPE=\"unsigned int\">167772165</PARAM>\n"
                                    "</NET>\n</CONFIGURATION>\n";
    std::ofstream(kSettings) << strSettings;
    Start();
    termios st = LineSettings();
    EXPECT_EQ(cfgetospeed(&st), speed_t(B115200));

    // The feedback address and a change of line settings hold in memory.
    Send(InitMsg(INADDR_LOOPBACK, m_u16FeedbackPort));
    Settings stSlow;
    stSlow.Baudrate = 9600;
    Send(VeshMsg(stSlow, "41 0d"));
    EXPECT_EQ(ReadUart(2), "\x41\x0D");
    st = LineSettings();
    EXPECT_EQ(cfgetospeed(&st), speed_t(B9600));
    WriteUart("ok");
    EXPECT_EQ(FeedbackData(RecvFeedback(), 1), "6F 6B");

    EXPECT_EQ(ReadFile(kSettings), strSettings);
    EXPECT_EQ(CountIn(ReadFile(kLog), "veshserver.xml does not load"), 1u);
}

TEST_F(VeshServer, ReadsTheHostNameCloseOnExec)
{
    // A FIFO in the host name's place holds the server in its read.
    const char kFifo[] = "/var/tmpfs/hostname.fifo";
    ASSERT_EQ(mkfifo(kFifo, 0600), 0);
    ASSERT_EQ(mount(kFifo, "/etc/hostname", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    struct T_Unbind {
        ~T_Unbind() { umount2("/etc/hostname", MNT_DETACH); }
    } stUnbind;
    int s32Fifo = open("/etc/hostname", O_RDWR | O_CLOEXEC);
    ASSERT_GE(s32Fifo, 0);
    Launch();
    const long s32Flags = OpenFlagsOf(m_s32Pid, "/etc/hostname");
    EXPECT_GE(s32Flags, 0);
    EXPECT_EQ(s32Flags & O_CLOEXEC, O_CLOEXEC);
    EXPECT_EQ(write(s32Fifo, "veshhost\n", 9), 9);
    close(s32Fifo);
    WaitForUart();
    // The name read is the one in the feedback.
    SendFeedbackAddress();
    WriteUart("ok");
    EXPECT_EQ(FeedbackData(RecvFeedback(), 1), "6F 6B");
}

TEST_F(VeshServer, DaemonIsRestartedAfterACrash)
{
    Start({"-D"});
    // The started process has handed over to the daemon.
    EXPECT_EQ(waitpid(m_s32Pid, nullptr, 0), m_s32Pid);
    m_s32Pid = -1;
    std::vector<ServerProc> vecProcs = ServerProcs();
    ASSERT_EQ(vecProcs.size(), 2u);
    // Copies: the list is read again below.
    const ServerProc stChild = vecProcs[0].s32Parent == vecProcs[1].s32Pid ? vecProcs[0] : vecProcs[1];
    const ServerProc stParent = vecProcs[0].s32Parent == vecProcs[1].s32Pid ? vecProcs[1] : vecProcs[0];
    ASSERT_EQ(stChild.s32Parent, stParent.s32Pid);

    // An abort is a crash the watchdog restarts after; unlike SIGSEGV no
    // sanitizer of an instrumented build takes it for a fault of its own.
    kill(stChild.s32Pid, SIGABRT);
    ASSERT_TRUE(WaitFor([] { return CountIn(ReadFile(kLog), "Uart Initialize Success!") == 2; })) << ReadFile(kLog);
    vecProcs = ServerProcs();
    ASSERT_EQ(vecProcs.size(), 2u);
    for (const ServerProc& p : vecProcs)
        EXPECT_NE(p.s32Pid, stChild.s32Pid);
    // The watchdog parent stays and restarted its child.
    EXPECT_TRUE(vecProcs[0].s32Pid == stParent.s32Pid || vecProcs[1].s32Pid == stParent.s32Pid);

    // The new server has its settings back and relays.
    Send(VeshMsg(Settings(), "41 0d"));
    EXPECT_EQ(ReadUart(2), "\x41\x0D");
}

} // namespace
