// vesh's jobs towards the serial-over-IP server, as a real program in a
// sandboxed host: the test stands in for the server on 127.0.0.1 port 10003
// and checks each datagram byte for byte; the settings printer reads the
// real settings file.
#include <sched.h>

#include "vesh_testsupport.h"

namespace {

using namespace veshtest;

// Both sides meet at this path: the tool prints from it and the tests write it. SetUp removes it,
// so a test that wants stored settings must create the file itself.
const char kSettings[] = "/usr/local/etc/veshserver.xml";

// Appends the value in network byte order, high byte first: 0x3002 becomes the bytes 00 00 30 02.
void PutU32(std::string& io_str, uint32_t i_u32)
{
    uint32_t u32Net = htonl(i_u32);
    io_str.append(reinterpret_cast<const char*>(&u32Net), 4);
}

// The 0x3002 datagram as the tool must send it.
struct T_Expect {
    // The cases below fill this struct by position, so the member order matters. "9600-7E2" with
    // -n gives 9600, 7, 2, 0, 0, 1: the stop bits come before the flags, and the parity letter
    // goes to CRMode. NeedReturn follows -r and NeedEnter follows -n.
    uint32_t Baudrate, DataBit, StopBit, HexMode, NeedReturn, NeedEnter;
    // The parity letter exactly as typed, upper or lower case; it takes a single byte in the
    // datagram, so the fields after it are not aligned to 4 bytes.
    char CRMode;
    std::string strContent;
    std::string strPath;
};

// Builds the expected bytes field by field instead of copying a struct, so padding and host byte
// order cannot creep in.
std::string Datagram(const T_Expect& e)
{
    std::string str;
    // The first word is the size of the whole datagram. The fixed part is 15 words (60 bytes), the
    // parity byte and two length words (8 bytes), 69 in all; "text" with "/dev/ttyS0" gives 69 + 4
    // + 10 = 83.
    for (uint32_t u : {static_cast<uint32_t>(69 + e.strContent.size() + e.strPath.size()), 0x3002u, 0u, 1u, 0u, 0u,
                       e.Baudrate, e.DataBit, e.StopBit, e.HexMode, e.NeedReturn, e.NeedEnter, 0u, 0u, 100u})
        PutU32(str, u);
    str.push_back(e.CRMode);
    // Each length word counts its own 4 bytes too, so "text" is announced as 8 and an empty
    // content as 4. No terminating zero follows the string.
    PutU32(str, static_cast<uint32_t>(e.strContent.size() + 4));
    str += e.strContent;
    PutU32(str, static_cast<uint32_t>(e.strPath.size() + 4));
    str += e.strPath;
    return str;
}

// The usage text, line by line.
std::string Usage()
{
    // Compared as exact text, so the trailing blanks and the empty lines matter. The last empty
    // entry yields a blank line at the end.
    const char* apszLines[] = {
        " Usage:",
        "  Serial Tx: ",
        "    vesh -f <device-file> -b <sss-dps> -H -r -n -s \"<content>\"",
        "",
        "    -f <device>       local serial device.  (ex:/dev/ttyS0) ",
        "    -b <sss-dps>      baud rate setting.    (ex: 115200-8n1) ",
        "       sss is baud-rate (50,..,230400)",
        "       d is data bits (5,6,7,8)",
        "       p is parity type (N,E,O)",
        "       s is stop bits (1,2)",
        "    -H                the content string describe as a HEX string mode",
        "    -r                add a <CR> to the end of the content string",
        "    -n                add a <LF> to the end of the content string",
        "    -s \"<content>\"  the serial sending content",
        "",
        "  Set Serial Configuration: ",
        "    -S -b <sss-dps> -H",
        "",
        "    -S                set the serial configuration",
        "",
        "  Get Serial Configuration: ",
        "    -G",
        "",
        "    -G                get the serial configuration",
        "        baud-rate: <baud-rate>",
        "        data-bits: <data-bits>",
        "        parity-type: <parity-type>",
        "        stop-bits: <stop-bits>",
        "        HEX mode: <true/false>",
        "",
    };
    std::string str;
    for (const char* psz : apszLines)
        str.append(psz).push_back('\n');
    return str;
}

// The fixture holds the server's end of the conversation. Its socket is bound before the tool
// runs, so datagrams queue in the kernel and Recv can fetch them after the tool has ended. Each
// test gets a new socket, so nothing left over from one test reaches the next.
class VeshTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_s32Server = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(m_s32Server, 0);
        sockaddr_in st = Addr("127.0.0.1", 10003);
        ASSERT_EQ(bind(m_s32Server, reinterpret_cast<sockaddr*>(&st), sizeof(st)), 0);
        // Without this, settings left by an earlier test would replace the defaults that the
        // printer test expects when there is no file.
        unlink(kSettings);
    }
    // Frees port 10003 for the next test's bind. It also runs when SetUp failed; the descriptor
    // may then still be -1, which close merely rejects.
    void TearDown() override { close(m_s32Server); }

    T_Run Vesh(std::vector<std::string> i_vecArgs)
    {
        i_vecArgs.insert(i_vecArgs.begin(), VESH_PATH);
        return RunProgram(i_vecArgs);
    }

    // One datagram with its source, empty when none came in time.
    std::string Recv(sockaddr_in* o_pFrom = nullptr, int i_s32Ms = 10000)
    {
        // Waiting in poll puts a limit on the otherwise blocking recvfrom, so a tool that sends
        // nothing fails the comparison instead of hanging the test. On a timeout o_pFrom is left
        // untouched.
        pollfd p{m_s32Server, POLLIN, 0};
        if (poll(&p, 1, i_s32Ms) <= 0)
            return "";
        // Larger than any UDP payload, so an oversized datagram shows up in full in the comparison
        // instead of being cut to the expected length.
        std::string str(65536, '\0');
        sockaddr_in stFrom{};
        socklen_t len = sizeof(stFrom);
        ssize_t n = recvfrom(m_s32Server, &str[0], str.size(), 0, reinterpret_cast<sockaddr*>(&stFrom), &len);
        if (o_pFrom != nullptr)
            *o_pFrom = stFrom;
        str.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return str;
    }

    int m_s32Server = -1;
};

TEST_F(VeshTool, SendsOneDatagramFromItsOwnPort)
{
    T_Run r = Vesh({"-s", "text", "-b", "115200-8n1", "-H", "-r"});
    EXPECT_EQ(r.s32Status, 0);
    EXPECT_EQ(r.strOut, "");
    EXPECT_EQ(r.strErr, "");
    sockaddr_in stFrom{};
    EXPECT_EQ(Recv(&stFrom), Datagram({115200, 8, 1, 1, 1, 0, 'n', "text", "/dev/ttyS0"}));
    EXPECT_EQ(ntohl(stFrom.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(stFrom.sin_port), 10002);
    // A short wait is enough to show that no second datagram follows, as the tool has already
    // ended.
    EXPECT_EQ(Recv(nullptr, 300), "");
}

TEST_F(VeshTool, OptionsShapeTheDatagram)
{
    // The 69 fixed bytes leave 512 - 69 = 443 for content and path together. The path takes 10, so
    // 433 content bytes are the most that fit; RefusalsSendNothing tries one more.
    const std::string strLongest(443 - 10, 'x'); // fills the 512-byte buffer with "/dev/ttyS0"
    struct {
        std::vector<std::string> vecArgs;
        T_Expect stExpect;
        const char* pszOut;
    } aCases[] = {
        // Parity as typed, LF alone, raw content with spaces, another device.
        {{"-f", "/dev/ttyAMA1", "-s", "a b\\", "-b", "9600-7E2", "-n"},
         {9600, 7, 2, 0, 0, 1, 'E', "a b\\", "/dev/ttyAMA1"},
         ""},
        {{"--send=xy", "--UART_config=57600-8o1", "--hex", "--return", "--UART_port", "/dev/ttyS1"},
         {57600, 8, 1, 1, 1, 0, 'o', "xy", "/dev/ttyS1"},
         ""},
        // Set: no content and no line endings, whatever -r and -n say; the
        // last mode option counts.
        {{"-G", "-S", "-b", "19200-8o1", "-r", "-n"}, {19200, 8, 1, 0, 0, 0, 'o', "", "/dev/ttyS0"}, " -- hex 0\n"},
        {{"--set_cfg", "-b", "4800-5N2", "-H"}, {4800, 5, 2, 1, 0, 0, 'N', "", "/dev/ttyS0"}, " -- hex 1\n"},
        // An unknown option before the mode option does not count.
        {{"-x", "-s", "t", "-b", "115200-8n1"}, {115200, 8, 1, 0, 0, 0, 'n', "t", "/dev/ttyS0"}, ""},
        {{"-s", strLongest, "-b", "115200-8n1"}, {115200, 8, 1, 0, 0, 0, 'n', strLongest, "/dev/ttyS0"}, ""},
    };
    // Each round takes its own datagram off the queue, so a missing or extra one would show here
    // or in the check after the loop. The second argument names the case in failure messages, so
    // every case needs at least two.
    for (const auto& c : aCases) {
        T_Run r = Vesh(c.vecArgs);
        EXPECT_EQ(r.s32Status, 0) << c.vecArgs[1];
        EXPECT_EQ(r.strOut, c.pszOut) << c.vecArgs[1];
        std::string strGot = Recv();
        EXPECT_EQ(strGot, Datagram(c.stExpect)) << c.vecArgs[1];
    }
    EXPECT_EQ(Recv(nullptr, 300), "");
}

TEST_F(VeshTool, RefusalsSendNothing)
{
    const std::string strUsage = Usage();
    // One byte over the limit: 434 bytes of content and 10 of path make the 444 in the expected
    // message. The case with the long path has no content, and its 5 + 440 characters make 445.
    const std::string strTooLong(443 - 10 + 1, 'x');
    struct {
        std::vector<std::string> vecArgs;
        int s32Status;
        std::string strErr;
    } aCases[] = {
        {{}, 0, strUsage},
        // getopt's own message comes before the usage.
        {{"-s", "t", "-b", "115200-8n1", "-x"}, 0, "vesh: invalid option -- 'x'\n" + strUsage},
        {{"-G", "-b"}, 0, "vesh: option requires an argument -- 'b'\n" + strUsage},
        // A missing or incomplete line setting: silently nothing.
        {{"-s", "t"}, 0, ""},
        {{"-s", "t", "-b", "115200-8n"}, 0, ""},
        {{"-s", "t", "-b", "fast"}, 0, ""},
        {{"-S", "-H"}, 0, "ERROR: please provide the serial parameter with -b\n" + strUsage},
        {{"-s", strTooLong, "-b", "115200-8n1"},
         1,
         "ERROR: content and device path too long (444 bytes, at most 443)\n"},
        {{"-S", "-b", "115200-8n1", "-f", "/dev/" + std::string(440, 'p')},
         1,
         "ERROR: content and device path too long (445 bytes, at most 443)\n"},
    };
    for (const auto& c : aCases) {
        T_Run r = Vesh(c.vecArgs);
        // The first case has no arguments, so front and back must not be touched there. Cutting
        // the last argument to 20 characters keeps the 445-character path out of the failure
        // message.
        std::string strName = c.vecArgs.empty() ? "(none)" : c.vecArgs[0] + " " + c.vecArgs.back().substr(0, 20);
        EXPECT_EQ(r.s32Status, c.s32Status) << strName;
        // getopt names the program by its path.
        std::string strErr = r.strErr;
        // Only getopt's messages carry the path, once at their start, so replacing the first match
        // is enough. The tool's own messages pass through unchanged.
        size_t uPos = strErr.find(VESH_PATH);
        if (uPos != std::string::npos)
            strErr.replace(uPos, std::strlen(VESH_PATH), "vesh");
        EXPECT_EQ(strErr, c.strErr) << strName;
    }
    // One check covers all the cases: a datagram sent by any of them would still be waiting in the
    // queue.
    EXPECT_EQ(Recv(nullptr, 300), "");
}

TEST_F(VeshTool, ABindOrASendThatFailsEndsWithStatus1AndSaysWhy)
{
    // The tool's port held by a socket that does not share it; a network
    // of the tool's own whose loopback is down.
    int s32Holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in st = Addr("127.0.0.1", 10002);
    // Bound without SO_REUSEADDR or SO_REUSEPORT, so a second bind to the same address and port
    // gets EADDRINUSE.
    ASSERT_EQ(bind(s32Holder, reinterpret_cast<sockaddr*>(&st), sizeof(st)), 0);
    struct {
        const char* pszName;
        std::function<void()> fnInChild;
        const char* pszErr;
    } aCases[] = {
        {"port held", nullptr, "ERROR: cannot bind 127.0.0.1:10002: Address already in use\n"},
        {"no network", [] { unshare(CLONE_NEWNET); },
         "ERROR: cannot send to 127.0.0.1:10003: Network is unreachable\n"},
    };
    // The holder stays open during both cases. It does not disturb the second, because a new
    // network namespace has its own ports: the bind succeeds there and the send is what fails.
    for (const auto& c : aCases) {
        // Spawn is used directly because the Vesh helper takes no hook for the child. The hook has
        // to act before the program starts; the new namespace then stays in force across exec.
        const pid_t s32Pid = Spawn({VESH_PATH, "-s", "text", "-b", "115200-8n1"}, "/var/tmpfs/run", c.fnInChild);
        EXPECT_EQ(WaitExit(s32Pid), 1) << c.pszName;
        EXPECT_EQ(ReadFile("/var/tmpfs/run.err"), c.pszErr) << c.pszName;
    }
    close(s32Holder);
    EXPECT_EQ(Recv(nullptr, 300), "");
}

TEST_F(VeshTool, PrintsStoredSettings)
{
    // Keys that are missing keep their defaults one by one, and a file that does not parse gives
    // all the defaults. Parity is the first character only ("Eo" prints E). For hex, 2 counts as
    // true, while the text "on" turns it off although the default is true.
    struct {
        const char* pszName;
        const char* pszFile; // null: no file
        const char* pszOut;
    } aCases[] = {
        {"no file", nullptr, "baud rate: 115200\ndata bits: 8\nparity type: n\nstop bits: 1\nHEX mode: true\n"},
        {"all keys",
         "<CONFIGURATION><SERIAL>"
         "<PARAM NAME=\"baudrate\" TYPE=\"unsigned int\">9600</PARAM>"
         "<PARAM NAME=\"databit\" TYPE=\"unsigned int\">7</PARAM>"
         "<PARAM NAME=\"parity\" TYPE=\"char\">Eo</PARAM>"
         "<PARAM NAME=\"stopbit\" TYPE=\"unsigned int\">2</PARAM>"
         "<PARAM NAME=\"hex\" TYPE=\"unsigned int\">0</PARAM>"
         "</SERIAL></CONFIGURATION>",
         "baud rate: 9600\ndata bits: 7\nparity type: E\nstop bits: 2\nHEX mode: false\n"},
        {"hex not a number",
         "<CONFIGURATION><SERIAL><PARAM NAME=\"hex\" TYPE=\"unsigned int\">on</PARAM></SERIAL></CONFIGURATION>",
         "baud rate: 115200\ndata bits: 8\nparity type: n\nstop bits: 1\nHEX mode: false\n"},
        {"hex 2, other group ignored",
         "<CONFIGURATION><NET><PARAM NAME=\"baudrate\">1</PARAM></NET><SERIAL>"
         "<PARAM NAME=\"hex\" TYPE=\"unsigned int\">2</PARAM></SERIAL></CONFIGURATION>",
         "baud rate: 115200\ndata bits: 8\nparity type: n\nstop bits: 1\nHEX mode: true\n"},
        {"damaged file", "<CONFIGURATION><SERIAL>",
         "baud rate: 115200\ndata bits: 8\nparity type: n\nstop bits: 1\nHEX mode: true\n"},
    };
    for (const auto& c : aCases) {
        // Removes the previous case's file, so a case with a null pszFile really runs without one.
        unlink(kSettings);
        if (c.pszFile != nullptr)
            std::ofstream(kSettings) << c.pszFile;
        T_Run r = Vesh({"-G"});
        EXPECT_EQ(r.s32Status, 0) << c.pszName;
        EXPECT_EQ(r.strOut, c.pszOut) << c.pszName;
        EXPECT_EQ(r.strErr, "") << c.pszName;
    }

    // The last mode option counts; an unknown option only when it is last.
    std::ofstream(kSettings)
        << "<CONFIGURATION><SERIAL><PARAM NAME=\"baudrate\">57600</PARAM></SERIAL></CONFIGURATION>";
    // Only the baud rate is stored, so 57600 proves that the file was read and the other four
    // lines are defaults.
    const std::string strPrinted = "baud rate: 57600\ndata bits: 8\nparity type: n\nstop bits: 1\nHEX mode: true\n";
    // Here -G overrides the earlier -S, so 9600 is neither sent nor printed. The final Recv
    // confirms that nothing went out.
    EXPECT_EQ(Vesh({"-S", "-b", "9600-8n1", "-G"}).strOut, strPrinted);
    EXPECT_EQ(Vesh({"-y", "--get_cfg"}).strOut, strPrinted);
    T_Run r = Vesh({"-G", "-y"});
    EXPECT_EQ(r.strOut, "");
    // Searched for rather than compared, since getopt's complaint about -y stands before the
    // usage.
    EXPECT_NE(r.strErr.find(Usage()), std::string::npos);
    EXPECT_EQ(Recv(nullptr, 300), "");
}

} // namespace
