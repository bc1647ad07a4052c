// Helpers of the vesh black-box tests: programs run as child processes with
// their output in files, ptys that stand in for UARTs behind the fixed device
// paths of a sandboxed host (ptyuart.h of tests/support), and plain TCP clients.
#ifndef TESTS_PROGRAMS_VESH_TESTSUPPORT_H
#define TESTS_PROGRAMS_VESH_TESTSUPPORT_H

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "ptyuart.h"
#include "waitfor.h"

namespace veshtest {

using ::WaitFor;
// The pty as a UART and its read and write helpers (ptyuart.h).
using ::CPtyUart;
using ::ReadSome;
using ::WriteAll;

inline std::string ReadFile(const std::string& i_strPath)
{
    std::ifstream f(i_strPath);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Starts the program with stdout and stderr in files (i_strOutBase + ".out"
// / ".err"); i_fnInChild runs in the child just before exec.
inline pid_t Spawn(const std::vector<std::string>& i_vecArgv, const std::string& i_strOutBase,
                   const std::function<void()>& i_fnInChild = nullptr)
{
    pid_t s32Pid = fork();
    if (s32Pid == 0) {
        int fdOut = open((i_strOutBase + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fdErr = open((i_strOutBase + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fdNull = open("/dev/null", O_RDONLY);
        dup2(fdNull, 0);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        // Nothing of the test (pty masters, client sockets) may live on in
        // the program.
        close_range(3, ~0u, 0);
        if (i_fnInChild)
            i_fnInChild();
        std::vector<char*> vecArgv;
        for (const std::string& s : i_vecArgv)
            vecArgv.push_back(const_cast<char*>(s.c_str()));
        vecArgv.push_back(nullptr);
        execv(vecArgv[0], vecArgv.data());
        _exit(127);
    }
    return s32Pid;
}

// Exit status of a process that must end by itself; -1 (and killed) when it
// did not within the time.
inline int WaitExit(pid_t i_s32Pid, int i_s32Ms = 20000)
{
    int s32Status = 0;
    bool bDone = WaitFor([&] { return waitpid(i_s32Pid, &s32Status, WNOHANG) == i_s32Pid; }, i_s32Ms);
    if (!bDone) {
        kill(i_s32Pid, SIGKILL);
        waitpid(i_s32Pid, nullptr, 0);
        return -1;
    }
    return WIFEXITED(s32Status) ? WEXITSTATUS(s32Status) : 128 + WTERMSIG(s32Status);
}

// Still running (not reaped)?
inline bool IsRunning(pid_t i_s32Pid)
{
    return waitpid(i_s32Pid, nullptr, WNOHANG) == 0;
}

inline void Stop(pid_t* io_ps32Pid)
{
    if (*io_ps32Pid > 0) {
        kill(*io_ps32Pid, SIGKILL);
        waitpid(*io_ps32Pid, nullptr, 0);
        *io_ps32Pid = -1;
    }
}

struct T_Run {
    int s32Status;
    std::string strOut;
    std::string strErr;
};

inline T_Run RunProgram(const std::vector<std::string>& i_vecArgv, const std::string& i_strOutBase = "/var/tmpfs/run")
{
    pid_t s32Pid = Spawn(i_vecArgv, i_strOutBase);
    int s32Status = WaitExit(s32Pid);
    return {s32Status, ReadFile(i_strOutBase + ".out"), ReadFile(i_strOutBase + ".err")};
}

// Nothing further within a short while.
inline std::string ReadRest(int i_s32Fd, int i_s32Ms = 300)
{
    return ReadSome(i_s32Fd, SIZE_MAX, i_s32Ms);
}

// True when the peer has closed the connection (EOF or reset) within the
// time; data that comes first is skipped.
inline bool SeesEnd(int i_s32Fd, int i_s32Ms = 10000)
{
    bool bEnd = false;
    (void)ReadSome(i_s32Fd, SIZE_MAX, i_s32Ms, &bEnd);
    return bEnd;
}

inline sockaddr_in Addr(const char* i_pszAddr, uint16_t i_u16Port)
{
    sockaddr_in st{};
    st.sin_family = AF_INET;
    st.sin_port = htons(i_u16Port);
    inet_pton(AF_INET, i_pszAddr, &st.sin_addr);
    return st;
}

// A TCP connection from i_pszFrom (any loopback address) to i_pszTo, -1 on
// failure. i_s32RcvBuf > 0 shrinks the receive buffer first.
inline int ConnectFrom(const char* i_pszFrom, const char* i_pszTo, uint16_t i_u16Port, int i_s32RcvBuf = 0)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (i_s32RcvBuf > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &i_s32RcvBuf, sizeof(i_s32RcvBuf));
    sockaddr_in stFrom = Addr(i_pszFrom, 0);
    sockaddr_in stTo = Addr(i_pszTo, i_u16Port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&stFrom), sizeof(stFrom)) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace veshtest

#endif
