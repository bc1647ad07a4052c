// Test helper for a sandboxed host: a packet tap on one interface ("eth0")
// that collects the IPv4/UDP datagrams leaving it for one destination (with
// their TTL and source, fragmented ones reassembled) and the IGMP reports.
// The stream senders switch multicast loop-back off, so no socket of the
// same host ever sees what they send; the tap does. Header-only and free of
// the project's libraries.
#ifndef TESTS_SUPPORT_UDPTAP_H
#define TESTS_SUPPORT_UDPTAP_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "waitfor.h"

class CUdpTap
{
public:
    struct T_Datagram {
        std::vector<uint8_t> vecPayload; // UDP payload
        uint8_t u8TTL;
        uint32_t u32Src; // host order
        uint16_t u16SrcPort;
        uint32_t u32Dst;
        uint16_t u16DstPort;
    };
    struct T_IgmpPacket {
        std::vector<uint8_t> vecPacket; // IP header and IGMP message
        uint32_t u32Src;
        uint8_t u8Type;                  // 0x16 v2 report, 0x17 leave, 0x22 v3 report...
        std::vector<uint32_t> vecGroups; // the group of a v2 message, those of a v3 report's records
    };

    // Destination address (host order) and port of the datagrams kept; 0
    // keeps any. Starts capturing at once.
    explicit CUdpTap(uint32_t i_u32Dst = 0, uint16_t i_u16Port = 0, const char* i_pszIf = "eth0")
        : m_u32Dst(i_u32Dst), m_u16Port(i_u16Port)
    {
        // ETH_P_ALL: only catch-all taps see the host's own outgoing frames.
        m_fd = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
        if (m_fd < 0)
            return;
        int s32Buf = 64 << 20;
        (void)setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &s32Buf, sizeof(s32Buf));
        sockaddr_ll stAddr{};
        stAddr.sll_family = AF_PACKET;
        stAddr.sll_protocol = htons(ETH_P_ALL);
        stAddr.sll_ifindex = static_cast<int>(if_nametoindex(i_pszIf));
        if (stAddr.sll_ifindex == 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) != 0)
            return;
        m_bOk = true;
        m_objThread = std::thread([this] { Loop(); });
    }
    ~CUdpTap()
    {
        m_bStop = true;
        if (m_objThread.joinable())
            m_objThread.join();
        if (m_fd >= 0)
            close(m_fd);
    }
    CUdpTap(const CUdpTap&) = delete;
    CUdpTap& operator=(const CUdpTap&) = delete;

    bool Ok() const { return m_bOk; }
    std::vector<T_Datagram> Datagrams() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecDatagrams;
    }
    // Those from an index of the list on (a poll copies only what is new).
    std::vector<T_Datagram> Datagrams(size_t i_nFrom) const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        if (i_nFrom >= m_vecDatagrams.size())
            return {};
        return std::vector<T_Datagram>(m_vecDatagrams.begin() + static_cast<std::ptrdiff_t>(i_nFrom),
                                       m_vecDatagrams.end());
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecDatagrams.size();
    }
    // Sends a datagram of the caller's own to a group and port (leaving by
    // the interface the group's route names) and waits, at most i_s32Ms
    // times the wait scale, until the tap has it: whatever was sent before
    // lies before it in the list. The count is taken before the mark is
    // sent, as the tap may take the mark and more behind it at once.
    // Returns the index just past the mark, 0 when it was not sent or not
    // seen within the bound.
    size_t Mark(const std::vector<uint8_t>& i_vecMark, uint32_t i_u32Group, uint16_t i_u16Port,
                int i_s32Ms = 30000) const
    {
        const size_t nBefore = Count();
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 0;
        sockaddr_in stTo{};
        stTo.sin_family = AF_INET;
        stTo.sin_port = htons(i_u16Port);
        stTo.sin_addr.s_addr = htonl(i_u32Group);
        const ssize_t sent =
            sendto(fd, i_vecMark.data(), i_vecMark.size(), 0, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo));
        close(fd);
        if (sent != static_cast<ssize_t>(i_vecMark.size()))
            return 0;
        size_t nAt = 0;
        WaitFor(
            [&] {
                std::vector<T_Datagram> vecNew = Datagrams(nBefore);
                for (size_t i = 0; i < vecNew.size(); ++i) {
                    if (vecNew[i].vecPayload == i_vecMark) {
                        nAt = nBefore + i + 1;
                        return true;
                    }
                }
                return false;
            },
            i_s32Ms);
        return nAt;
    }
    // Polls until at least n datagrams were collected.
    bool WaitForCount(size_t i_n, int i_s32Ms = 10000) const
    {
        return WaitFor([&] { return Count() >= i_n; }, i_s32Ms);
    }
    // IGMP messages seen so far that name the group (0: any), optionally
    // of one type only.
    std::vector<T_IgmpPacket> Igmp(uint32_t i_u32Group = 0, uint8_t i_u8Type = 0) const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        std::vector<T_IgmpPacket> vecOut;
        for (const T_IgmpPacket& stPkt : m_vecIgmp) {
            bool bGroup = i_u32Group == 0;
            for (uint32_t u32Group : stPkt.vecGroups)
                bGroup = bGroup || u32Group == i_u32Group;
            if (bGroup && (i_u8Type == 0 || stPkt.u8Type == i_u8Type))
                vecOut.push_back(stPkt);
        }
        return vecOut;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_vecDatagrams.clear();
        m_vecIgmp.clear();
    }

private:
    struct T_Partial {
        std::vector<uint8_t> vecData; // IP payload (UDP header first)
        std::vector<bool> vecHave;
        size_t nTotal = 0; // known once the last fragment came
        uint8_t u8TTL = 0;
    };
    typedef std::tuple<uint32_t, uint32_t, uint16_t> T_FragKey; // source, destination, id

    static uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
    static uint32_t Get32(const uint8_t* p)
    {
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
    }

    void Loop()
    {
        std::vector<uint8_t> vecBuf(65536);
        while (!m_bStop) {
            pollfd stPoll{m_fd, POLLIN, 0};
            if (poll(&stPoll, 1, 20) <= 0)
                continue;
            sockaddr_ll stFrom{};
            socklen_t len = sizeof(stFrom);
            ssize_t n = recvfrom(m_fd, vecBuf.data(), vecBuf.size(), 0, reinterpret_cast<sockaddr*>(&stFrom), &len);
            if (n >= 20 && stFrom.sll_protocol == htons(ETH_P_IP))
                Take(vecBuf.data(), static_cast<size_t>(n));
        }
    }

    void Take(const uint8_t* p, size_t n)
    {
        const size_t nHead = (p[0] & 0x0F) * 4u;
        const size_t nTotal = Get16(p + 2);
        if ((p[0] >> 4) != 4 || nHead < 20 || nTotal < nHead || nTotal > n)
            return;
        const uint32_t u32Src = Get32(p + 12), u32Dst = Get32(p + 16);
        if (p[9] == 2) { // IGMP
            if (nTotal >= nHead + 8)
                TakeIgmp(p, nHead, nTotal, u32Src);
            return;
        }
        if (p[9] != 17 || (m_u32Dst != 0 && u32Dst != m_u32Dst))
            return;
        const uint16_t u16Frag = Get16(p + 6);
        const size_t nOffset = (u16Frag & 0x1FFF) * 8u;
        const bool bMore = (u16Frag & 0x2000) != 0;
        const uint8_t* pData = p + nHead;
        const size_t nData = nTotal - nHead;
        if (nOffset == 0 && !bMore) {
            Complete(pData, nData, p[8], u32Src, u32Dst);
            return;
        }
        T_Partial& stPart = m_mapFrags[T_FragKey(u32Src, u32Dst, Get16(p + 4))];
        if (stPart.vecData.size() < nOffset + nData) {
            stPart.vecData.resize(nOffset + nData);
            stPart.vecHave.resize(nOffset + nData, false);
        }
        std::memcpy(stPart.vecData.data() + nOffset, pData, nData);
        for (size_t i = nOffset; i < nOffset + nData; ++i)
            stPart.vecHave[i] = true;
        if (nOffset == 0)
            stPart.u8TTL = p[8];
        if (!bMore)
            stPart.nTotal = nOffset + nData;
        if (stPart.nTotal != 0 && stPart.vecData.size() == stPart.nTotal) {
            bool bAll = true;
            for (bool b : stPart.vecHave)
                bAll = bAll && b;
            if (bAll) {
                T_Partial stDone = std::move(stPart);
                m_mapFrags.erase(T_FragKey(u32Src, u32Dst, Get16(p + 4)));
                Complete(stDone.vecData.data(), stDone.nTotal, stDone.u8TTL, u32Src, u32Dst);
            }
        }
    }

    void TakeIgmp(const uint8_t* p, size_t nHead, size_t nTotal, uint32_t u32Src)
    {
        const uint8_t* pMsg = p + nHead;
        T_IgmpPacket stPkt{std::vector<uint8_t>(p, p + nTotal), u32Src, pMsg[0], {}};
        if (pMsg[0] == 0x22) {
            // v3 report: records of type, aux length, sources, group, sources.
            size_t nRecords = Get16(pMsg + 6), nPos = 8;
            for (size_t r = 0; r < nRecords && nHead + nPos + 8 <= nTotal; ++r) {
                stPkt.vecGroups.push_back(Get32(pMsg + nPos + 4));
                nPos += 8 + pMsg[nPos + 1] * 4u + Get16(pMsg + nPos + 2) * 4u;
            }
        } else {
            stPkt.vecGroups.push_back(Get32(pMsg + 4));
        }
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_vecIgmp.push_back(stPkt);
    }

    void Complete(const uint8_t* pUdp, size_t n, uint8_t u8TTL, uint32_t u32Src, uint32_t u32Dst)
    {
        if (n < 8)
            return;
        const uint16_t u16DstPort = Get16(pUdp + 2);
        if (m_u16Port != 0 && u16DstPort != m_u16Port)
            return;
        const size_t nUdp = Get16(pUdp + 4);
        if (nUdp < 8 || nUdp > n)
            return;
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_vecDatagrams.push_back(
            T_Datagram{std::vector<uint8_t>(pUdp + 8, pUdp + nUdp), u8TTL, u32Src, Get16(pUdp), u32Dst, u16DstPort});
    }

    uint32_t m_u32Dst;
    uint16_t m_u16Port;
    int m_fd = -1;
    bool m_bOk = false;
    std::atomic<bool> m_bStop{false};
    std::thread m_objThread;
    mutable std::mutex m_objMutex;
    std::vector<T_Datagram> m_vecDatagrams;
    std::vector<T_IgmpPacket> m_vecIgmp;
    std::map<T_FragKey, T_Partial> m_mapFrags; // only the capture thread
};

#endif
