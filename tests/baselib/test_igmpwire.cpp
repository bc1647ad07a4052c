// Runs inside a sandboxed host: "eth0" is a veth with a multicast route.
// The report must leave the interface byte for byte as routers expect it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "igmpreporter.h"
#include "netutils.h"

namespace {

UInt16 Checksum(const UInt8* p, size_t n)
{
    UInt32 u32Sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2)
        u32Sum += (p[i] << 8) | p[i + 1];
    while (u32Sum >> 16)
        u32Sum = (u32Sum & 0xFFFF) + (u32Sum >> 16);
    return static_cast<UInt16>(~u32Sum);
}

// Captures IPv4 datagrams leaving (or reaching) eth0 until an IGMP one to the
// group shows up; empty after the time limit.
class CIGMPCapture {
public:
    CIGMPCapture()
    {
        // ETH_P_ALL: only catch-all taps see the host's own outgoing frames.
        m_fd = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
        sockaddr_ll stAddr{};
        stAddr.sll_family = AF_PACKET;
        stAddr.sll_protocol = htons(ETH_P_ALL);
        stAddr.sll_ifindex = if_nametoindex("eth0");
        if (m_fd >= 0 && stAddr.sll_ifindex != 0)
            m_bOk = bind(m_fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) == 0;
    }
    ~CIGMPCapture()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Ok() const { return m_bOk; }
    std::vector<UInt8> Next(UInt32 i_u32Group, int i_s32TimeoutMs)
    {
        for (int i = 0; i < i_s32TimeoutMs / 100; ++i) {
            pollfd stPoll{m_fd, POLLIN, 0};
            if (poll(&stPoll, 1, 100) <= 0)
                continue;
            UInt8 aBuf[2048];
            sockaddr_ll stFrom{};
            socklen_t len = sizeof(stFrom);
            ssize_t n = recvfrom(m_fd, aBuf, sizeof(aBuf), 0, reinterpret_cast<sockaddr*>(&stFrom), &len);
            if (n >= 28 && stFrom.sll_protocol == htons(ETH_P_IP) && aBuf[9] == 2 && ntohl(*reinterpret_cast<UInt32*>(aBuf + 16)) == i_u32Group)
                return std::vector<UInt8>(aBuf, aBuf + n);
        }
        return {};
    }

private:
    int m_fd = -1;
    bool m_bOk = false;
};

} // namespace

TEST(IGMPReporterWire, ReportLeavesEth0WithBothChecksums)
{
    CIGMPCapture objCapture;
    ASSERT_TRUE(objCapture.Ok()) << "needs a sandboxed host with eth0";
    CIGMPReporter objReporter;
    // As the owners do: the source is the address of the selected interface
    // (the host runs with --addr 10.0.0.5/24).
    objReporter.Init(get_if_addr_value("eth0"), 0xE2020000);
    objReporter.Send();
    std::vector<UInt8> vecPkt = objCapture.Next(0xE2020000, 5000);
    ASSERT_EQ(vecPkt.size(), 28u);
    const std::vector<UInt8> vecHead{0x45, 0x00, 0x00, 0x1c};
    EXPECT_EQ(std::vector<UInt8>(vecPkt.begin(), vecPkt.begin() + 4), vecHead);
    const std::vector<UInt8> vecMid{0x00, 0x00, 0x01, 0x02};
    EXPECT_EQ(std::vector<UInt8>(vecPkt.begin() + 6, vecPkt.begin() + 10), vecMid);
    const std::vector<UInt8> vecTail{0x0a, 0x00, 0x00, 0x05, 0xe2, 0x02, 0x00, 0x00, 0x16,
                                     0x00, 0x07, 0xfd, 0xe2, 0x02, 0x00, 0x00};
    EXPECT_EQ(std::vector<UInt8>(vecPkt.begin() + 12, vecPkt.end()), vecTail);
    EXPECT_EQ(Checksum(vecPkt.data(), 20), 0) << "IP header checksum";
    EXPECT_EQ(Checksum(vecPkt.data() + 20, 8), 0) << "IGMP checksum";

    // After a non-multicast Init nothing is sent any more.
    objReporter.Init("10.0.0.5", "192.168.1.10");
    objReporter.Send();
    EXPECT_TRUE(objCapture.Next(0xC0A8010A, 500).empty());
}
