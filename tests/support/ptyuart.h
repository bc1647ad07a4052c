// A pty standing in for a UART. The program under test opens a fixed device
// path ("/dev/ttyAMA1", "/dev/ttyS0") that, inside a sandboxed host's private
// "/dev", links to the pty's slave; the test reads and writes the master.
// The slave stays open here, so the line never hangs up under the program
// and its settings outlive the program's own descriptor.
//
// A Linux pty keeps the speed and the stop bits a program sets, but neither
// parity nor fewer than 8 data bits: check those on the record the program
// builds, not on the line. Worse, setting such a line again fails (EINVAL:
// nothing it asks for can change), so a program that opens and sets the
// port for every command fails from the second one on; ResetLine between
// its opens makes the next settings a change again.
#ifndef TESTS_SUPPORT_PTYUART_H
#define TESTS_SUPPORT_PTYUART_H

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "waitfor.h"

// Bytes from a descriptor (socket, pipe or terminal) until i_uCount have
// come, the stream ends or i_s32Ms (times the wait scale, waitfor.h) have
// passed; *o_pbEnd tells whether it ended. A window in which nothing may
// come stretches with the scale too: a slow machine only listens longer.
inline std::string ReadSome(int i_s32Fd, size_t i_uCount, int i_s32Ms = 10000, bool* o_pbEnd = nullptr)
{
    std::string str;
    if (o_pbEnd != nullptr)
        *o_pbEnd = false;
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(i_s32Ms));
    while (str.size() < i_uCount && std::chrono::steady_clock::now() < tEnd) {
        pollfd p{i_s32Fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        char acBuf[65536];
        ssize_t n = recv(i_s32Fd, acBuf, sizeof(acBuf), MSG_DONTWAIT);
        if (n < 0 && errno == ENOTSOCK)
            n = read(i_s32Fd, acBuf, sizeof(acBuf));
        if (n > 0) {
            str.append(acBuf, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            if (o_pbEnd != nullptr)
                *o_pbEnd = true;
            break;
        }
    }
    return str;
}

inline void WriteAll(int i_s32Fd, const std::string& i_str)
{
    ASSERT_EQ(write(i_s32Fd, i_str.data(), i_str.size()), static_cast<ssize_t>(i_str.size()));
}

class CPtyUart
{
public:
    // i_pszLink: the device path to link to the slave (replaced if it
    // exists, removed again at the end); nullptr for none (use Slave()).
    explicit CPtyUart(const char* i_pszLink = nullptr) : m_strLink(i_pszLink ? i_pszLink : "")
    {
        m_s32Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(m_s32Master, 0);
        EXPECT_EQ(grantpt(m_s32Master), 0);
        EXPECT_EQ(unlockpt(m_s32Master), 0);
        m_strSlave = ptsname(m_s32Master);
        m_s32Slave = open(m_strSlave.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(m_s32Slave, 0);
        termios stRaw;
        EXPECT_EQ(tcgetattr(m_s32Slave, &stRaw), 0);
        cfmakeraw(&stRaw);
        EXPECT_EQ(tcsetattr(m_s32Slave, TCSANOW, &stRaw), 0);
        if (!m_strLink.empty()) {
            unlink(m_strLink.c_str());
            EXPECT_EQ(symlink(m_strSlave.c_str(), m_strLink.c_str()), 0);
        }
    }
    ~CPtyUart()
    {
        if (!m_strLink.empty())
            unlink(m_strLink.c_str());
        CloseMaster();
        close(m_s32Slave);
    }
    CPtyUart(const CPtyUart&) = delete;
    CPtyUart& operator=(const CPtyUart&) = delete;

    int Master() const { return m_s32Master; }
    const std::string& Slave() const { return m_strSlave; }
    // The line hangs up: reads on the slave side fail from now on.
    void CloseMaster()
    {
        if (m_s32Master >= 0)
            close(m_s32Master);
        m_s32Master = -1;
    }
    void Write(const std::string& i_str) { WriteAll(m_s32Master, i_str); }
    std::string Read(size_t i_uCount, int i_s32Ms = 10000) { return ReadSome(m_s32Master, i_uCount, i_s32Ms); }
    // Whatever else comes within a short while.
    std::string ReadRest(int i_s32Ms = 300) { return ReadSome(m_s32Master, SIZE_MAX, i_s32Ms); }
    // The line back to raw 38400 8N1, as a fresh port.
    void ResetLine()
    {
        termios st{};
        EXPECT_EQ(tcgetattr(m_s32Slave, &st), 0);
        cfmakeraw(&st);
        cfsetispeed(&st, B38400);
        cfsetospeed(&st, B38400);
        st.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
        st.c_cflag |= CS8;
        EXPECT_EQ(tcsetattr(m_s32Slave, TCSANOW, &st), 0);
    }
    termios LineSettings() const
    {
        termios st{};
        EXPECT_EQ(tcgetattr(m_s32Slave, &st), 0);
        return st;
    }

private:
    std::string m_strLink;
    std::string m_strSlave;
    int m_s32Master = -1;
    int m_s32Slave = -1;
};

#endif
