// The sink-control serial port against a pty: the line it makes of a
// settings text, what reaches the other end, the texts it refuses, and that
// it never becomes the program's controlling terminal.
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "ptyuart.h"
#include "rs232.h"

namespace {

struct T_LineCase {
    SInt32 s32Speed;
    SInt32 s32Bits;
    char cParity;
    SInt32 s32Stop;
    speed_t tSpeed;
    tcflag_t tSize;
    tcflag_t tParity; // PARENB | PARODD bits expected
    bool bTwoStop;
};

const T_LineCase kLineCases[] = {
    {9600, 7, 'e', 2, B9600, CS7, PARENB, true},        {115200, 8, 'n', 1, B115200, CS8, 0, false},
    {460800, 8, 'n', 1, B115200, CS8, 0, false}, // beyond the table: 115200
    {12345, 8, 'n', 1, B115200, CS8, 0, false},         {50, 6, 'O', 1, B50, CS6, PARENB | PARODD, false},
    {230400, 5, 'E', 0, B230400, CS5, PARENB, true},    {57600, 9, 'x', 3, B57600, CS8, 0, true},
    {134, 7, 'o', 2, B134, CS7, PARENB | PARODD, true},
};

TEST(RS232Line, SpeedBitsParityAndStopBitsFromTheSettings)
{
    for (const T_LineCase& c : kLineCases) {
        SCOPED_TRACE(std::to_string(c.s32Speed) + "-" + std::to_string(c.s32Bits) + c.cParity +
                     std::to_string(c.s32Stop));
        termios st{};
        st.c_cflag = CS8 | PARENB | PARODD | CSTOPB; // leftovers of an earlier user
        st.c_lflag = ICANON | ECHO;
        CRS232::MakeLine(&st, c.s32Speed, c.s32Bits, c.cParity, c.s32Stop);
        EXPECT_EQ(cfgetispeed(&st), c.tSpeed);
        EXPECT_EQ(cfgetospeed(&st), c.tSpeed);
        EXPECT_EQ(st.c_cflag & CSIZE, c.tSize);
        EXPECT_EQ(st.c_cflag & (PARENB | PARODD), c.tParity);
        EXPECT_EQ((st.c_cflag & CSTOPB) != 0, c.bTwoStop);
        EXPECT_EQ(st.c_lflag & (ICANON | ECHO), tcflag_t(0)); // raw
    }
}

TEST(RS232Port, OpensSetsTheLineAndWritesWholeCommands)
{
    CPtyUart objUart;
    {
        CRS232 objPort;
        ASSERT_EQ(objPort.Open(objUart.Slave().c_str(), "9600-7e2"), 0);
        // The pty keeps speed and stop bits (not parity or data bits).
        termios st = objUart.LineSettings();
        EXPECT_EQ(cfgetospeed(&st), speed_t(B9600));
        EXPECT_EQ(cfgetispeed(&st), speed_t(B9600));
        EXPECT_NE(st.c_cflag & CSTOPB, tcflag_t(0));
        EXPECT_EQ(st.c_lflag & ICANON, tcflag_t(0));
        const std::string strCmd("\xAA\x01\x00\xFF", 4);
        EXPECT_EQ(objPort.Write(strCmd.data(), SInt32(strCmd.size())), 4);
        EXPECT_EQ(objUart.Read(4), strCmd);
        EXPECT_LT(objPort.Write("x", -1), 0);
    }
    CRS232 objFast;
    ASSERT_EQ(objFast.Open(objUart.Slave().c_str(), "460800-8n1"), 0);
    termios st = objUart.LineSettings();
    EXPECT_EQ(cfgetospeed(&st), speed_t(B115200));
    EXPECT_EQ(st.c_cflag & CSTOPB, tcflag_t(0));
}

TEST(RS232Port, RefusesIncompleteSettingsAndMissingDevices)
{
    CPtyUart objUart;
    const char* const apszBad[] = {"19200", "9600-8", "9600-8n", "", "n-8n1"};
    for (const char* pszBad : apszBad) {
        SCOPED_TRACE(pszBad);
        CRS232 objPort;
        EXPECT_EQ(objPort.Open(objUart.Slave().c_str(), pszBad), -1);
        // Writing to the port that did not open fails.
        EXPECT_LT(objPort.Write("x", 1), 0);
    }
    CRS232 objPort;
    EXPECT_EQ(objPort.Open("/nonexistent/ttyAMA1", "9600-8n1"), -1);
    EXPECT_EQ(objUart.ReadRest(50), "");
}

// A port opened by a session leader without a terminal does not become its
// controlling terminal, so a hang-up on the line cannot stop the program.
TEST(RS232Port, NeverBecomesTheControllingTerminal)
{
    CPtyUart objUart;
    pid_t s32Pid = fork();
    if (s32Pid == 0) {
        setsid();
        CRS232 objPort;
        if (objPort.Open(objUart.Slave().c_str(), "115200-8n1") != 0)
            _exit(2);
        int fd = open("/dev/tty", O_RDWR);
        _exit(fd < 0 ? 0 : 1);
    }
    ASSERT_GT(s32Pid, 0);
    int s32Status = 0;
    ASSERT_EQ(waitpid(s32Pid, &s32Status, 0), s32Pid);
    ASSERT_TRUE(WIFEXITED(s32Status));
    EXPECT_EQ(WEXITSTATUS(s32Status), 0);
}

} // namespace
