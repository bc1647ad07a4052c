// Helpers of the stream reception tests: a data handler that records what
// reaches it (and can hold its first call), hooks that count, a receiver
// that records its runs, a plain UDP sender and readers of the kernel's
// group and socket tables. Multicast sent from the test's own socket loops
// back to the receiver of the same host.
#ifndef TESTS_DECODER_RECEIVERTESTUTIL_H
#define TESTS_DECODER_RECEIVERTESTUTIL_H

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/netutils.h"

#include "decoder/streamdatahandler.h"
#include "decoder/streamreceiver.h"
#include "decoder/streamreceiverhooks.h"

#include "waitfor.h"

typedef std::vector<UInt8> Bytes;

// Records every datagram and time-out. With Hold() the next InputData
// blocks until Release(), so the test can queue datagrams behind it.
class CRecordingHandler : public CStreamDataHandler
{
public:
    void InputData(UInt8* i_pData, UInt32 i_u32Len) override
    {
        std::unique_lock<std::mutex> objLock(m_objMutex);
        m_vecData.emplace_back(i_pData, i_pData + i_u32Len);
        m_objCond.notify_all();
        m_objCond.wait(objLock, [this] { return !m_bHold; });
    }
    void OnStreamTimeout() override
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        ++m_nTimeouts;
    }
    void Hold()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_bHold = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_bHold = false;
        m_objCond.notify_all();
    }
    std::vector<Bytes> Data() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecData;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecData.size();
    }
    size_t Timeouts() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_nTimeouts;
    }

private:
    mutable std::mutex m_objMutex;
    std::condition_variable m_objCond;
    std::vector<Bytes> m_vecData;
    size_t m_nTimeouts = 0;
    bool m_bHold = false;
};

// Counts the program hooks' calls and notes, for each lost report, the
// watched receiver's count of time-outs in a row.
class CCountingHooks : public CStreamReceiverHooks
{
public:
    void OnStreamLost() override
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_vecLostAt.push_back(m_pWatched != nullptr ? m_pWatched->m_u32TimeoutCnt : 0);
    }
    void OnStreamRecover() override { ++m_nRecovered; }
    void Watch(const CStreamReceiver* i_pReceiver)
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_pWatched = i_pReceiver;
        m_vecLostAt.clear();
        m_nRecovered = 0;
    }
    std::vector<size_t> LostAt() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecLostAt;
    }
    size_t Recovered() const { return m_nRecovered.load(); }

private:
    mutable std::mutex m_objMutex;
    const CStreamReceiver* m_pWatched = nullptr; // read on its task thread
    std::vector<size_t> m_vecLostAt;
    std::atomic<size_t> m_nRecovered{0};
};

// A receiver that records how many datagrams each run handed on, counts its
// runs and says when the task thread has deleted it.
class CTestReceiver : public CStreamReceiver
{
public:
    CTestReceiver(Bool i_bNotify, std::atomic<bool>* o_pbDeleted) : CStreamReceiver(i_bNotify), m_pbDeleted(o_pbDeleted)
    {
    }
    ~CTestReceiver() override
    {
        if (m_pbDeleted != nullptr)
            m_pbDeleted->store(true);
    }
    SInt64 Run() override
    {
        m_nThisRun = 0;
        SInt64 s64Result = CStreamReceiver::Run();
        if (m_nThisRun > 0) {
            std::lock_guard<std::mutex> objLock(m_objMutex);
            m_vecRuns.push_back(m_nThisRun);
        }
        ++m_nRuns;
        return s64Result;
    }
    void ProcessData(UInt8* i_pData, UInt32 i_u32Len) override
    {
        ++m_nThisRun;
        CStreamReceiver::ProcessData(i_pData, i_u32Len);
    }
    std::vector<size_t> Runs() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecRuns;
    }
    size_t RunCount() const { return m_nRuns.load(); }

private:
    std::atomic<bool>* m_pbDeleted;
    size_t m_nThisRun = 0; // the task thread only
    mutable std::mutex m_objMutex;
    std::vector<size_t> m_vecRuns;
    std::atomic<size_t> m_nRuns{0};
};

// Plain UDP sender on eth0 (multicast loops back to this host).
class CTestSender
{
public:
    CTestSender()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        in_addr stIf{};
        stIf.s_addr = htonl(get_if_addr_value("eth0"));
        setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &stIf, sizeof(stIf));
    }
    ~CTestSender() { close(m_fd); }
    CTestSender(const CTestSender&) = delete;
    CTestSender& operator=(const CTestSender&) = delete;
    bool Send(UInt32 i_u32Addr, UInt16 i_u16Port, const Bytes& i_vec) const
    {
        sockaddr_in stTo{};
        stTo.sin_family = AF_INET;
        stTo.sin_addr.s_addr = htonl(i_u32Addr);
        stTo.sin_port = htons(i_u16Port);
        return sendto(m_fd, i_vec.data(), i_vec.size(), 0, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo)) ==
               static_cast<ssize_t>(i_vec.size());
    }

private:
    int m_fd;
};

inline UInt32 Addr(const char* i_pszDotted)
{
    return ntohl(inet_addr(i_pszDotted));
}

// A datagram of i_n bytes whose first four bytes carry i_u32Tag.
inline Bytes Tagged(UInt32 i_u32Tag, size_t i_n)
{
    Bytes vec(i_n);
    for (size_t i = 0; i < i_n; ++i)
        vec[i] = static_cast<UInt8>(i < 4 ? i_u32Tag >> (24 - 8 * i) : i * 7 + i_u32Tag);
    return vec;
}

// True when "/proc/net/igmp" lists the host-order group on the interface.
inline bool IgmpListsGroup(const std::string& i_strIf, UInt32 i_u32Group)
{
    std::ifstream objFile("/proc/net/igmp");
    char szGroup[9];
    std::snprintf(szGroup, sizeof(szGroup), "%08X", htonl(i_u32Group));
    std::string strLine, strDev;
    while (std::getline(objFile, strLine)) {
        std::istringstream objLine(strLine);
        if (!strLine.empty() && strLine[0] != '\t' && strLine[0] != ' ') {
            std::string strIdx;
            objLine >> strIdx >> strDev;
            continue;
        }
        std::string strHex;
        objLine >> strHex;
        if (strDev == i_strIf && strHex == szGroup)
            return true;
    }
    return false;
}

// Bytes queued on the UDP socket bound to the local port (rx_queue of
// "/proc/net/udp"), or -1 when there is none.
inline long UdpRxQueue(UInt16 i_u16Port)
{
    std::ifstream objFile("/proc/net/udp");
    std::string strLine;
    std::getline(objFile, strLine);
    char szPort[6];
    std::snprintf(szPort, sizeof(szPort), "%04X", i_u16Port);
    while (std::getline(objFile, strLine)) {
        std::istringstream objLine(strLine);
        std::string strSl, strLocal, strRemote, strState, strQueues;
        objLine >> strSl >> strLocal >> strRemote >> strState >> strQueues;
        if (strLocal.size() > 5 && strLocal.substr(strLocal.size() - 4) == szPort) {
            size_t nColon = strQueues.find(':');
            return nColon == std::string::npos ? -1 : std::stol(strQueues.substr(nColon + 1), nullptr, 16);
        }
    }
    return -1;
}

#endif
