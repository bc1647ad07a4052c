// Runs inside a sandboxed host: "eth0" is a veth with a multicast route.
// The report must leave the interface byte for byte as routers expect it.
#include <vector>

#include <gtest/gtest.h>

#include "baselib/igmpreporter.h"
#include "baselib/netutils.h"

#include "udptap.h"
#include "waitfor.h"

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

} // namespace

TEST(IGMPReporterWire, ReportLeavesEth0WithBothChecksums)
{
    CUdpTap objTap;
    ASSERT_TRUE(objTap.Ok()) << "needs a sandboxed host with eth0";
    CIGMPReporter objReporter;
    // As the owners do: the source is the address of the selected interface
    // (the host runs with --addr 10.0.0.5/24).
    objReporter.Init(get_if_addr_value("eth0"), 0xE2020000);
    objReporter.Send();
    ASSERT_TRUE(WaitFor([&] { return !objTap.Igmp(0xE2020000, 0x16).empty(); }, 5000));
    std::vector<UInt8> vecPkt = objTap.Igmp(0xE2020000, 0x16).front().vecPacket;
    ASSERT_EQ(vecPkt.size(), 28u);
    const std::vector<UInt8> vecHead{0x45, 0x00, 0x00, 0x1c};
    EXPECT_EQ(std::vector<UInt8>(vecPkt.begin(), vecPkt.begin() + 4), vecHead);
    const std::vector<UInt8> vecMid{0x00, 0x00, 0x01, 0x02};
    EXPECT_EQ(std::vector<UInt8>(vecPkt.begin() + 6, vecPkt.begin() + 10), vecMid);
    const std::vector<UInt8> vecTail{0x0a, 0x00, 0x00, 0x05, 0xe2, 0x02, 0x00, 0x00,
                                     0x16, 0x00, 0x07, 0xfd, 0xe2, 0x02, 0x00, 0x00};
    EXPECT_EQ(std::vector<UInt8>(vecPkt.begin() + 12, vecPkt.end()), vecTail);
    EXPECT_EQ(Checksum(vecPkt.data(), 20), 0) << "IP header checksum";
    EXPECT_EQ(Checksum(vecPkt.data() + 20, 8), 0) << "IGMP checksum";

    // After a non-multicast Init nothing is sent any more.
    objReporter.Init("10.0.0.5", "192.168.1.10");
    objReporter.Send();
    // A report to the first group proves the tap still captures.
    objReporter.Init(get_if_addr_value("eth0"), 0xE2020001);
    objReporter.Send();
    ASSERT_TRUE(WaitFor([&] { return !objTap.Igmp(0xE2020001).empty(); }, 5000));
    EXPECT_TRUE(objTap.Igmp(0xC0A8010A).empty());
}
