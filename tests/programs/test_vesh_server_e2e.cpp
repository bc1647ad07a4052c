// vesh and veshserver as the appliance runs them, in one sandboxed host:
// lines sent with the tool come out of the server's UART (a pty behind
// "/dev/ttyS0"), and the settings the tool sets are stored by the server and
// printed back by the tool.
#include "vesh_testsupport.h"

namespace {

using namespace veshtest;

const char kLogConf[] = "/usr/local/etc/vesh.conf";
const char kLog[] = "/var/tmpfs/vesh.log";
const char kSettings[] = "/usr/local/etc/veshserver.xml";

size_t CountIn(const std::string& i_strText, const std::string& i_strPiece)
{
    size_t uCount = 0;
    for (size_t u = i_strText.find(i_strPiece); u != std::string::npos; u = i_strText.find(i_strPiece, u + 1))
        ++uCount;
    return uCount;
}

T_Run Vesh(std::vector<std::string> i_vecArgs)
{
    i_vecArgs.insert(i_vecArgs.begin(), VESH_PATH);
    return RunProgram(i_vecArgs, "/var/tmpfs/vesh");
}

TEST(VeshWithServer, LinesAndSettingsGoThroughTheServer)
{
    unlink(kSettings);
    unlink(kLog);
    std::ofstream(kLogConf) << "log4cpp.rootCategory=DEBUG, A1\n"
                               "log4cpp.appender.A1=FileAppender\n"
                               "log4cpp.appender.A1.fileName="
                            << kLog
                            << "\n"
                               "log4cpp.appender.A1.layout=PatternLayout\n"
                               "log4cpp.appender.A1.layout.ConversionPattern=%p %m%n\n";
    CPtyUart objUart("/dev/ttyS0");
    pid_t s32Server = Spawn({VESHSERVER_PATH}, "/var/tmpfs/veshserver");
    ASSERT_TRUE(WaitFor([] { return CountIn(ReadFile(kLog), "Uart Initialize Success!") == 1; })) << ReadFile(kLog);

    // The server's first settings: the defaults it wrote, hex on.
    T_Run r = Vesh({"-G"});
    EXPECT_EQ(r.strOut, "baud rate: 115200\ndata bits: 8\nparity type: n\nstop bits: 1\nHEX mode: true\n");

    // A typed line in raw mode with CR and LF, at new line settings.
    r = Vesh({"-s", "hello, serial world", "-b", "9600-8n2", "-r", "-n"});
    EXPECT_EQ(r.s32Status, 0);
    EXPECT_EQ(objUart.Read(21), "hello, serial world\r\n");
    termios st = objUart.LineSettings();
    EXPECT_EQ(cfgetospeed(&st), speed_t(B9600));
    EXPECT_EQ(st.c_cflag & CSTOPB, tcflag_t(CSTOPB));
    EXPECT_EQ(Vesh({"-G"}).strOut, "baud rate: 9600\ndata bits: 8\nparity type: n\nstop bits: 2\nHEX mode: false\n");

    // A line typed at a console (a shell on a terminal of its own) leaves
    // the server's UART.
    {
        int fdConsole = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fdConsole, 0);
        ASSERT_EQ(grantpt(fdConsole), 0);
        ASSERT_EQ(unlockpt(fdConsole), 0);
        std::string strTerm = ptsname(fdConsole);
        pid_t s32Shell = Spawn({"/bin/sh"}, "/var/tmpfs/console", [&] {
            setsid();
            int fd = open(strTerm.c_str(), O_RDWR);
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
        });
        WriteAll(fdConsole, std::string(VESH_PATH) + " -b 9600-8n2 -n -s 'typed at the console'; exit\n");
        // Line endings alone are no change of settings for the server: the
        // CR and LF of the line before still apply.
        EXPECT_EQ(objUart.Read(22), "typed at the console\r\n");
        EXPECT_EQ(WaitExit(s32Shell), 0);
        close(fdConsole);
    }

    // Hex text is turned into bytes by the server. (The line settings stay:
    // a pty keeps neither parity nor fewer than 8 data bits, and re-applying
    // settings it dropped fails.)
    r = Vesh({"-s", "41 54 0d", "-b", "9600-8n2", "-H"});
    EXPECT_EQ(objUart.Read(3), "AT\r");

    // Settings alone: nothing reaches the line, the server stores them.
    r = Vesh({"-S", "-b", "57600-8o1", "-H"});
    EXPECT_EQ(r.strOut, " -- hex 1\n");
    EXPECT_TRUE(WaitFor([] { return ReadFile(kSettings).find(">57600<") != std::string::npos; }));
    EXPECT_EQ(Vesh({"-G"}).strOut, "baud rate: 57600\ndata bits: 8\nparity type: o\nstop bits: 1\nHEX mode: true\n");
    EXPECT_TRUE(WaitFor([&] {
        termios stNow = objUart.LineSettings();
        return cfgetospeed(&stNow) == B57600;
    }));
    EXPECT_EQ(objUart.ReadRest(), "");
    EXPECT_TRUE(IsRunning(s32Server));
    Stop(&s32Server);
}

} // namespace
