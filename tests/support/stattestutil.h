// Helpers of the statistics tests: the base runtime as a program starts
// it, a member of the report group (226.2.0.0 port 10001) and a querier.
#ifndef TESTS_SUPPORT_STATTESTUTIL_H
#define TESTS_SUPPORT_STATTESTUTIL_H

#include <string>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/statistics.h"

#include "baseruntime.h"
#include "waitfor.h"

class CStatTestEnv : public ::testing::Environment
{
public:
    void SetUp() override { StartBaseRuntime(); }
};

// A UDP socket; with a group it is bound to the port and joined on "eth0".
class CStatSocket
{
public:
    CStatSocket(UInt16 i_u16Port = 0, UInt32 i_u32Group = 0)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        int s32On = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &s32On, sizeof(s32On));
        sockaddr_in stAddr{};
        stAddr.sin_family = AF_INET;
        stAddr.sin_port = htons(i_u16Port);
        bind(m_fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr));
        if (i_u32Group != 0) {
            ip_mreq stReq{};
            stReq.imr_multiaddr.s_addr = htonl(i_u32Group);
            stReq.imr_interface.s_addr = htonl(INADDR_ANY);
            m_bOk = setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &stReq, sizeof(stReq)) == 0;
        }
    }
    ~CStatSocket() { close(m_fd); }
    CStatSocket(const CStatSocket&) = delete;
    CStatSocket& operator=(const CStatSocket&) = delete;

    bool Ok() const { return m_fd >= 0 && m_bOk; }
    void SendTo(UInt32 i_u32Addr, UInt16 i_u16Port, const std::string& i_strData)
    {
        sockaddr_in stTo{};
        stTo.sin_family = AF_INET;
        stTo.sin_addr.s_addr = htonl(i_u32Addr);
        stTo.sin_port = htons(i_u16Port);
        sendto(m_fd, i_strData.data(), i_strData.size(), 0, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo));
    }
    // The next datagram, or false when none came within the time (times
    // the wait scale, waitfor.h).
    bool Receive(std::string* o_pstrData, int i_s32Ms = 10000)
    {
        pollfd stPoll{m_fd, POLLIN, 0};
        if (poll(&stPoll, 1, ScaledMs(i_s32Ms)) != 1)
            return false;
        char acBuf[8192];
        ssize_t n = recv(m_fd, acBuf, sizeof(acBuf), 0);
        if (n < 0)
            return false;
        o_pstrData->assign(acBuf, static_cast<size_t>(n));
        return true;
    }
    void Drain()
    {
        std::string strIgnored;
        while (Receive(&strIgnored, 0)) {
        }
    }

private:
    int m_fd;
    bool m_bOk = true;
};

// Asks the query port until the answer holds the piece (values are applied
// on the task's own runs); the last answer.
inline std::string QueryUntil(const std::string& i_strPiece)
{
    CStatSocket objQuery;
    std::string strReply;
    WaitFor([&] {
        objQuery.SendTo(INADDR_LOOPBACK, STAT_QUERY_PORT, "?");
        return objQuery.Receive(&strReply, 1000) && strReply.find(i_strPiece) != std::string::npos;
    });
    return strReply;
}

// The report as it goes out: header lines only in the multicast report,
// one NUL at the end.
inline std::string StatText(const std::string& i_strLines, bool i_bHeader, const char* i_pszDeviceId = "001122334455")
{
    std::string str = i_bHeader ? std::string("device status report\r\ndevice id: ") + i_pszDeviceId + "\r\n" : "";
    return str + i_strLines + std::string(1, '\0');
}

#endif
