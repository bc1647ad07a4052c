// Line set-up and the terminal check of the UART access, on a pty.
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "veshcommon/uart.h"

namespace {

// Stands in for a serial line with a pseudo-terminal, so the UART code can be tested without
// hardware. The line settings are checked first as a bare termios record and then as read back
// from the pty, with one table driving both. The remaining tests cover which paths may be opened,
// how a non-blocking read on a silent line answers, and the assertions on missing buffers. The pty
// object keeps the master side open while a test uses the slave's name.
class CPty
{
public:
    CPty()
    {
        m_s32Master = posix_openpt(O_RDWR | O_NOCTTY);
        // The slave can be opened only after grantpt and unlockpt. If a step fails the name stays
        // empty, which the tests check before they use it. ptsname returns a shared buffer, so the
        // name is copied.
        if (m_s32Master >= 0 && grantpt(m_s32Master) == 0 && unlockpt(m_s32Master) == 0)
            m_strSlave = ptsname(m_s32Master);
    }
    // Closing the master hangs up the slave, so the object must outlive descriptors opened on
    // Slave().
    ~CPty()
    {
        if (m_s32Master >= 0)
            close(m_s32Master);
    }
    const std::string& Slave() const { return m_strSlave; }

private:
    int m_s32Master;
    std::string m_strSlave;
};

// The first four fields are the request, the others the termios bits expected from it.
struct LineCase {
    UInt32 u32Rate;
    UInt32 u32Bits;
    char cParity;
    UInt32 u32Stop;
    speed_t tSpeed;
    tcflag_t tSize;
    tcflag_t tParity; // PARENB|PARODD bits expected
    bool bTwoStop;
};

// The odd rows fix the fallbacks: 4 data bits become CS5, parity 'x' means none, and stop values 0
// and 3 both give two stop bits, as only 1 gives one. Parity letters work in either case.
const LineCase kLineCases[] = {
    {115200, 8, 'n', 1, B115200, CS8, 0, false},  {9600, 7, 'E', 2, B9600, CS7, PARENB, true},
    {9600, 7, 'e', 1, B9600, CS7, PARENB, false}, {50, 6, 'o', 0, B50, CS6, PARENB | PARODD, true},
    {230400, 4, 'x', 3, B230400, CS5, 0, true},
};

TEST(UartLineSettings, RawRecordWithSpeedSizeParityAndStopBits)
{
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.u32Rate);
        // Left unset on purpose of the check: the flags tested below have to come from
        // MakeLineOpt, not from an earlier state.
        termios stOpt;
        EXPECT_TRUE(CUart::MakeLineOpt(c.u32Rate, c.u32Bits, c.cParity, c.u32Stop, &stOpt));
        EXPECT_EQ(cfgetospeed(&stOpt), c.tSpeed);
        EXPECT_EQ(cfgetispeed(&stOpt), c.tSpeed);
        // CSIZE is a field of several bits, so the masked value is compared as a whole; testing
        // single bits would mix up the sizes.
        EXPECT_EQ(stOpt.c_cflag & CSIZE, c.tSize);
        EXPECT_EQ(stOpt.c_cflag & (PARENB | PARODD), c.tParity);
        EXPECT_EQ((stOpt.c_cflag & CSTOPB) != 0, c.bTwoStop);
        // Receiver on, modem lines ignored, no flow control, nothing cooked.
        EXPECT_EQ(stOpt.c_cflag & (CREAD | CLOCAL | CRTSCTS), tcflag_t(CREAD | CLOCAL));
        EXPECT_EQ(stOpt.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(stOpt.c_oflag & OPOST, 0u);
        EXPECT_EQ(stOpt.c_iflag & (INPCK | ICRNL | IXON | ISTRIP), 0u);
    }
}

TEST(UartLineSettings, AppliedToAPty)
{
    // A pty keeps the speed, the stop bits and the parity sense (it forces
    // eight bits and no parity enable itself).
    CPty objPty;
    ASSERT_FALSE(objPty.Slave().empty());
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
    int s32Fd = open(objPty.Slave().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(s32Fd, 0);
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.u32Rate);
        // The rows share one descriptor, so settings must also be cleared: the 50 baud row sets
        // PARODD and the 230400 row after it must take it away.
        ASSERT_EQ(CUart::SetLineOpt(s32Fd, c.u32Rate, c.u32Bits, c.cParity, c.u32Stop), 0);
        termios stOpt;
        ASSERT_EQ(tcgetattr(s32Fd, &stOpt), 0);
        EXPECT_EQ(cfgetospeed(&stOpt), c.tSpeed);
        EXPECT_EQ(stOpt.c_cflag & PARODD, c.tParity & PARODD);
        EXPECT_EQ((stOpt.c_cflag & CSTOPB) != 0, c.bTwoStop);
        EXPECT_EQ(stOpt.c_lflag & (ICANON | ECHO), 0u);
    }
    // A speed the table does not list is refused; the line keeps its
    // settings (never B0, which would hang it up).
    ASSERT_EQ(CUart::SetLineOpt(s32Fd, 9600, 8, 'n', 1), 0);
    termios stOpt;
    EXPECT_FALSE(CUart::MakeLineOpt(14400, 8, 'n', 1, &stOpt));
    for (UInt32 u32Rate : {14400u, 0u, 921600u}) {
        EXPECT_EQ(CUart::SetLineOpt(s32Fd, u32Rate, 8, 'n', 1), -1) << u32Rate;
        ASSERT_EQ(tcgetattr(s32Fd, &stOpt), 0);
        EXPECT_EQ(cfgetospeed(&stOpt), speed_t(B9600)) << u32Rate;
    }
    close(s32Fd);
    EXPECT_EQ(CUart::SetLineOpt(-1, 9600, 8, 'n', 1), -1);
}

TEST(UartLineSettings, OnlyTerminalsAreOpened)
{
    CPty objPty;
    ASSERT_FALSE(objPty.Slave().empty());
    EXPECT_EQ(CUart::CheckTerminal(objPty.Slave().c_str()), 0);
    // The result is an errno value, 0 for a terminal. /dev/null is a character device too, so the
    // file type alone cannot decide.
    EXPECT_EQ(CUart::CheckTerminal("/dev/null"), ENOTTY);
    EXPECT_EQ(CUart::CheckTerminal("/proc/self/status"), ENOTTY);
    EXPECT_EQ(CUart::CheckTerminal("/nonexistent/ttyS9"), ENOENT);

    // A regular file, a FIFO and a folder are refused without being opened
    // at all (inotify would see an open).
    char szDir[] = "/tmp/kiv_uartpaths_XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    std::string strFile = std::string(szDir) + "/file";
    std::string strFifo = std::string(szDir) + "/fifo";
    std::string strSub = std::string(szDir) + "/sub";
    int s32File = open(strFile.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(s32File, 0);
    close(s32File);
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(strSub.c_str(), 0755), 0);
    // Non-blocking, because the read at the end expects no event and would otherwise wait forever.
    int s32Notify = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(s32Notify, 0);
    // The watches start after the files were created, so the open that made the regular file is
    // not counted.
    for (const std::string& strPath : {strFile, strFifo, strSub})
        ASSERT_GE(inotify_add_watch(s32Notify, strPath.c_str(), IN_OPEN), 0);
    for (const std::string& strPath : {strFile, strFifo, strSub}) {
        EXPECT_EQ(CUart::CheckTerminal(strPath.c_str()), ENOTTY) << strPath;
        // Open has to make the same check by itself, as callers may not have used CheckTerminal
        // before.
        CUart objRefused(nullptr, CUart::kNonBlocking);
        EXPECT_EQ(objRefused.Open(strPath.c_str(), O_RDWR), ENOTTY) << strPath;
    }
    char acEvents[4096];
    // With no event queued the read fails with -1; a single open would give a positive byte count.
    EXPECT_LT(read(s32Notify, acEvents, sizeof(acEvents)), 0) << "a refused path was opened";
    close(s32Notify);
    unlink(strFile.c_str());
    unlink(strFifo.c_str());
    rmdir(strSub.c_str());
    rmdir(szDir);

    CUart objUart(nullptr, CUart::kNonBlocking);
    EXPECT_EQ(objUart.Open("/dev/null", O_RDWR), ENOTTY);
    EXPECT_EQ(objUart.GetFileDesc(), CEventContext::kInvalidFileDesc);
    // The refused open left no descriptor behind, so the same object can now open the pty.
    ASSERT_EQ(objUart.Open(objPty.Slave().c_str(), O_RDWR), 0);
    // O_NONBLOCK comes from the constructor's flag, as Open was given just O_RDWR.
    EXPECT_NE(fcntl(objUart.GetFileDesc(), F_GETFL) & O_NONBLOCK, 0);
    UInt32 u32Len = 99;
    char acBuf[8];
    // Nothing was written to the master, so the read returns EAGAIN at once instead of waiting.
    EXPECT_EQ(objUart.Read(acBuf, sizeof(acBuf), &u32Len), EAGAIN);
    EXPECT_EQ(objUart.Close(), 0);
    EXPECT_EQ(objUart.GetFileDesc(), CEventContext::kInvalidFileDesc);
}

} // namespace

TEST(UartDeathTest, MissingBuffersAreFatalWithTheirTexts)
{
    // This object is never opened, so the assertions must fire before the descriptor matters.
    CUart objUart(nullptr, 0);
    UInt32 u32Len = 0;
    char acBuf[4];
    // The texts hold the asserted expression after macro expansion; "__null" is what NULL becomes
    // with GCC and its C++ headers, so another compiler may print something else.
    EXPECT_DEATH(objUart.Read(acBuf, sizeof(acBuf), nullptr), "o_pLengthRecv != __null");
    EXPECT_DEATH(objUart.Read(nullptr, sizeof(acBuf), &u32Len), "io_pBuffer != __null");
    EXPECT_DEATH(objUart.Write(nullptr, 1, &u32Len), "i_pData != __null");
}
