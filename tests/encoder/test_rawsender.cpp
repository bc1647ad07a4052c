// Runs inside a sandboxed host ("eth0" 10.0.0.5/24 with a multicast route):
// the raw sender's datagrams and the base sender's socket set-up, as a tap
// on eth0 sees them.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/netutils.h"
#include "mpp/mpp_glofun.h"

#include "encoder/rawstreamsender.h"

#include "calljournal.h"
#include "logcapture.h"
#include "mediaplatform.h"
#include "sendertestutil.h"
#include "testselect.h"
#include "udptap.h"
#include "waitfor.h"

namespace {

::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CSenderTestEnv);

const UInt32 kGroup = 0xE0134455; // 224.19.68.85
const UInt16 kPort = 12345;
const UInt32 kUnicast = 0x0A00004D; // 10.0.0.77, a neighbour set up by hand

// One expected datagram: its whole size, 36 header bytes included, and the value of header byte
// 17. In the cases below that byte is 0x51 on the last piece of a pack and 0x50 on the pieces
// before it.
struct RawPiece {
    size_t nSize;
    UInt8 u8TypePos;
};

// Sends one frame on a fresh sender to the group and returns the datagrams.
std::vector<CUdpTap::T_Datagram> SendOnFresh(CTestFrame& io_objFrame, size_t i_nExpected)
{
    // The tap is opened before the sender exists, so that the first datagram cannot slip past it.
    CUdpTap objTap(kGroup, kPort);
    CRawStreamSender objSender;
    EXPECT_EQ(objSender.InitSender(kGroup, kPort, MPP_PIC_HD720, 1, TRUE, FALSE), 0);
    EXPECT_EQ(objSender.SendVideoFrame(0, io_objFrame.Desc(30, 1)), 0);
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void.
    // The caller therefore has to check the count before it indexes the result.
    EXPECT_TRUE(objTap.WaitForCount(i_nExpected));
    return objTap.Datagrams();
}

// IGMPv3 record types: a join is a change to exclude mode, a leave one to
// include mode.
const UInt8 kToInclude = 3;
const UInt8 kToExclude = 4;

// Records (type, group) of the IGMPv3 reports the tap saw.
std::vector<std::pair<UInt8, UInt32>> V3Records(const CUdpTap& i_objTap)
{
    std::vector<std::pair<UInt8, UInt32>> vecOut;
    // 0x22 is the IGMPv3 membership report. One such report can carry records for several groups,
    // so the group is read from each record here and compared by the callers.
    for (const CUdpTap::T_IgmpPacket& stPkt : i_objTap.Igmp(0, 0x22)) {
        const std::vector<uint8_t>& p = stPkt.vecPacket;
        // The low nibble of the first IP byte is the header length in 32-bit words: 0x46 gives 6 *
        // 4 = 24 bytes, the usual size when a report carries the Router Alert option. A fixed 20
        // would misplace every field after it.
        size_t nPos = (p[0] & 0x0Fu) * 4u;
        // The record count is the big-endian word at offset 6 of the 8-byte report header. A
        // packet too short to hold that header counts as having no records.
        const size_t nRecords = nPos + 8 <= p.size() ? (p[nPos + 6] << 8 | p[nPos + 7]) : 0;
        nPos += 8;
        // The count comes from the packet itself, so the size check is what keeps the reads inside
        // the buffer. A record without its full 8 fixed bytes ends the walk.
        for (size_t r = 0; r < nRecords && nPos + 8 <= p.size(); ++r) {
            vecOut.emplace_back(p[nPos],
                                UInt32(p[nPos + 4]) << 24 | p[nPos + 5] << 16 | p[nPos + 6] << 8 | p[nPos + 7]);
            // Records vary in length: 8 fixed bytes, then auxiliary data and source addresses,
            // both counted in 4-byte units. With no auxiliary data and two sources the step is 8 +
            // 0 + 8 = 16.
            nPos += 8 + p[nPos + 1] * 4u + (p[nPos + 2] << 8 | p[nPos + 3]) * 4u;
        }
    }
    return vecOut;
}

// Repeats of the same record are counted too, so a caller should ask for more than zero rather
// than for an exact number.
size_t CountRecords(const CUdpTap& i_objTap, UInt8 i_u8Type, UInt32 i_u32Group)
{
    const std::vector<std::pair<UInt8, UInt32>> vec = V3Records(i_objTap);
    return std::count(vec.begin(), vec.end(), std::make_pair(i_u8Type, i_u32Group));
}

} // namespace

TEST(RawStreamSender, VideoPacksAreCutInto1400BytePieces)
{
    struct Case {
        const char* pszName;
        // The second number is how many bytes at the end of the pack lie in a separate segment, as
        // when a ring buffer wraps. {1600, 600} is 1000 bytes followed by 600.
        std::vector<std::pair<UInt32, UInt32>> vecPacks; // length, wrapped tail
        // Cutting restarts at the wrap: 1000 + 600 gives datagrams of 1036 and 636 bytes, not a
        // full 1436 first. {3000, 1500} gives 1400 + 100 twice, and just the very last piece has
        // 0x51.
        std::vector<RawPiece> vecPieces;
    } aCases[] = {
        {"exact", {{1400, 0}}, {{1436, 0x51}}},
        {"one over", {{1401, 0}}, {{1436, 0x50}, {37, 0x51}}},
        {"wrapped", {{1600, 600}}, {{1036, 0x50}, {636, 0x51}}},
        {"two packs, second wrapped and long",
         {{10, 0}, {3000, 1500}},
         {{46, 0x51}, {1436, 0x50}, {136, 0x50}, {1436, 0x50}, {136, 0x51}}},
    };
    for (Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CTestFrame objFrame;
        for (auto& p : c.vecPacks)
            objFrame.Nal(5, p.first, 123456789012ull, p.second);
        std::vector<CUdpTap::T_Datagram> vecGot = SendOnFresh(objFrame, c.vecPieces.size());
        ASSERT_EQ(vecGot.size(), c.vecPieces.size());
        std::vector<UInt8> vecPayload, vecWant;
        for (size_t i = 0; i < vecGot.size(); ++i) {
            const std::vector<UInt8>& d = vecGot[i].vecPayload;
            ASSERT_EQ(d.size(), c.vecPieces[i].nSize) << "datagram " << i;
            EXPECT_EQ(d[17], c.vecPieces[i].u8TypePos) << "datagram " << i;
            // Bytes 2 and 3 are the sequence number, high byte first. It can be compared with the
            // loop index because SendOnFresh starts a new sender for each case. The final 0x05
            // marks video; audio datagrams have 4 there.
            const std::vector<UInt8> vecHead{
                0x90, 0x21, static_cast<UInt8>(i >> 8), static_cast<UInt8>(i), 0, 0, 0, 0, 0, 0, 0, 0, 0x42, 0x46, 0x00,
                0x05, 0x05};
            EXPECT_EQ(std::vector<UInt8>(d.begin(), d.begin() + 17), vecHead);
            // The picture size follows from the MPP_PIC_HD720 given to InitSender, not from the
            // frame.
            EXPECT_EQ(BE16(d, 18), 1280u);
            EXPECT_EQ(BE16(d, 20), 720u);
            EXPECT_EQ(d[22], 0);
            EXPECT_EQ(d[23], 0);
            // The time stamp is larger than 32 bits can hold, so a sender that cut it short would
            // fail here. Every piece of a pack repeats it.
            EXPECT_EQ(BE64(d, 24), 123456789012ull);
            EXPECT_EQ(d[32], 30);
            EXPECT_EQ(d[33], 0);
            EXPECT_EQ(d[34], 0x80);
            EXPECT_EQ(d[35], 2);
            EXPECT_EQ(vecGot[i].u8TTL, 1);
            // Payload starts at byte 36. Joining the pieces of all packs lets one comparison find
            // lost, doubled or reordered bytes.
            vecPayload.insert(vecPayload.end(), d.begin() + 36, d.end());
        }
        for (auto& p : c.vecPacks) {
            std::vector<UInt8> vecNal = CTestFrame::NalBytes(5, p.first);
            vecWant.insert(vecWant.end(), vecNal.begin(), vecNal.end());
        }
        EXPECT_EQ(vecPayload, vecWant) << "segments in order, bytes unchanged";
    }
}

TEST(RawStreamSender, SkipsEmptySegmentsAndRejectsMissingFrames)
{
    CUdpTap objTap(kGroup, kPort);
    CRawStreamSender objSender;
    ASSERT_EQ(objSender.InitSender(kGroup, kPort, MPP_PIC_HD1080, 1, TRUE, FALSE), 0);
    EXPECT_EQ(objSender.SendVideoFrame(0, nullptr), 10001);
    EXPECT_EQ(objSender.SendAudioFrame(0, nullptr), 10001);
    T_AudioFrm stNoFrame{};
    // The structure itself is present but zeroed, so this covers the missing frame inside it, as
    // distinct from the null argument above.
    EXPECT_EQ(objSender.SendAudioFrame(0, &stNoFrame), 10001);
    CTestFrame objFrame;
    // A pack without bytes comes first, then one of 20 bytes, which makes a datagram of 20 + 36 =
    // 56.
    objFrame.Pack(1, {}, 1).Nal(1, 20, 2);
    ASSERT_EQ(objSender.SendVideoFrame(0, objFrame.Desc()), 0);
    ASSERT_TRUE(objTap.WaitForCount(1));
    // Only the pack with bytes went out, as sequence 0.
    std::vector<CUdpTap::T_Datagram> vecGot = objTap.Datagrams();
    EXPECT_EQ(vecGot.size(), 1u);
    EXPECT_EQ(vecGot[0].vecPayload.size(), 56u);
    // Neither the rejected calls nor the empty pack may use up a sequence number.
    EXPECT_EQ(BE16(vecGot[0].vecPayload, 2), 0u);
}

TEST(RawStreamSender, SequenceRunsAcrossFramesAndAudioAndWraps)
{
    CUdpTap objTap(kGroup, kPort);
    CRawStreamSender objSender;
    // Switched off, datagrams are built (and counted) but not sent.
    ASSERT_EQ(objSender.InitSender(kGroup, kPort, MPP_PIC_HD1080, 1, FALSE, FALSE), 0);
    CTestFrame objMany;
    // Each 8-byte unit fits in one datagram, so this uses numbers 0 to 65533 and the next one is
    // 65534, two steps before the 16-bit wrap.
    for (int i = 0; i < 65534; ++i)
        objMany.Nal(1, 8, i);
    EXPECT_EQ(objSender.SendVideoFrame(0, objMany.Desc()), 0);
    objSender.SetSendEnable(TRUE);
    CTestFrame objFrame;
    objFrame.Nal(1, 100, 7);
    CTestAudio objAudio(64, 8);
    // Video, audio, video: the three take 65534, 65535 and 0, which shows that both kinds draw on
    // one counter.
    EXPECT_EQ(objSender.SendVideoFrame(0, objFrame.Desc()), 0);
    EXPECT_EQ(objSender.SendAudioFrame(0, objAudio.Frm()), 0);
    EXPECT_EQ(objSender.SendVideoFrame(0, objFrame.Desc()), 0);
    ASSERT_TRUE(objTap.WaitForCount(3));
    std::vector<CUdpTap::T_Datagram> vecGot = objTap.Datagrams();
    ASSERT_EQ(vecGot.size(), 3u) << "nothing left while switched off";
    EXPECT_EQ(BE16(vecGot[0].vecPayload, 2), 65534u);
    EXPECT_EQ(BE16(vecGot[1].vecPayload, 2), 65535u);
    EXPECT_EQ(vecGot[1].vecPayload[16], 4) << "the audio datagram";
    EXPECT_EQ(BE16(vecGot[2].vecPayload, 2), 0u);
}

TEST(RawStreamSender, IdrRequestMarksExactlyTheNextDatagram)
{
    // The journal is shared by the whole process, so it is emptied before the requests are counted
    // below.
    CMediaPlatform::Instance().Journal().Clear();
    CLogCapture objLog;
    CUdpTap objTap(kGroup, kPort);
    CRawStreamSender objSender;
    ASSERT_EQ(objSender.InitSender(kGroup, kPort, MPP_PIC_HD1080, 1, TRUE, FALSE), 0);
    objSender.RequestIDR();
    CTestFrame objFrame;
    // 3000 bytes are cut into 1400 + 1400 + 200, and the second unit adds one more: four
    // datagrams, of which the first alone may have 0xFF in byte 33.
    objFrame.Nal(1, 3000, 1).Nal(1, 10, 1);
    ASSERT_EQ(objSender.SendVideoFrame(0, objFrame.Desc()), 0);
    ASSERT_TRUE(objTap.WaitForCount(4));
    std::vector<CUdpTap::T_Datagram> vecGot = objTap.Datagrams();
    ASSERT_EQ(vecGot.size(), 4u);
    EXPECT_EQ(vecGot[0].vecPayload[33], 0xFF);
    for (size_t i = 1; i < vecGot.size(); ++i)
        EXPECT_EQ(vecGot[i].vecPayload[33], 0) << "datagram " << i;
    EXPECT_EQ(objLog.Count(600, "Send Spe I Frame <0xff>"), 1u);
    EXPECT_EQ(CMediaPlatform::Instance().Journal().EntriesStartingWith("VENC request idr 0").size(), 1u);
    // The shorter prefix matches any channel. Together with the line above it shows that channel 0
    // was asked once and no other channel was.
    EXPECT_EQ(CMediaPlatform::Instance().Journal().EntriesStartingWith("VENC request idr").size(), 1u);
}

TEST(RawStreamSender, AudioLayoutsAndRateCodes)
{
    struct Case {
        UInt32 u32Rate;
        UInt16 u16Flag;
        UInt8 u8Layout;
        UInt8 u8RateCode;
    } aCases[] = {
        {32000, 0, 0, 0}, {44100, 0, 0, 1}, {48000, 1, 0xE1, 2}, {22050, 0, 0, 0xFF}, {48000, 0, 0, 2},
    };
    // One sender serves all the cases, so the sequence number in byte 3 is also the index of the
    // case.
    CUdpTap objTap(kGroup, kPort);
    CRawStreamSender objSender;
    ASSERT_EQ(objSender.InitSender(kGroup, kPort, MPP_PIC_HD1080, 1, TRUE, FALSE), 0);
    // 960 bytes per channel: 1956 bytes, two fragments on the veth.
    std::vector<CTestAudio*> vecFrames;
    for (const Case& c : aCases) {
        // The rate is added to the time stamp to tell most cases apart. The frames are kept until
        // the end because their channel data is compared with what arrived.
        vecFrames.push_back(new CTestAudio(960, 555000 + c.u32Rate, c.u32Rate, c.u16Flag));
        // Different constants per channel make the interleaving visible in the payload.
        if (c.u16Flag != 0)
            vecFrames.back()->Fill(0x0102, 0x0304);
        EXPECT_EQ(objSender.SendAudioFrame(3, vecFrames.back()->Frm()), 0);
    }
    ASSERT_TRUE(objTap.WaitForCount(5));
    std::vector<CUdpTap::T_Datagram> vecGot = objTap.Datagrams();
    ASSERT_EQ(vecGot.size(), 5u);
    for (size_t i = 0; i < vecGot.size(); ++i) {
        SCOPED_TRACE(aCases[i].u32Rate);
        const std::vector<UInt8>& d = vecGot[i].vecPayload;
        ASSERT_EQ(d.size(), 2 * 960u + 36);
        const std::vector<UInt8> vecHead{
            0x90, 0x21, 0, static_cast<UInt8>(i), 0, 0, 0, 0, 0, 0, 0, 0, 0x42, 0x46, 0x00, 0x05, 0x04, 0, 0, 0, 0,
            0,    0,    0};
        EXPECT_EQ(std::vector<UInt8>(d.begin(), d.begin() + 24), vecHead);
        EXPECT_EQ(BE64(d, 24), 555000u + aCases[i].u32Rate);
        EXPECT_EQ(d[32], aCases[i].u8Layout);
        EXPECT_EQ(d[33], aCases[i].u8RateCode);
        EXPECT_EQ(d[34], 0);
        EXPECT_EQ(d[35], 0);
        // With the flag set the channels alternate in 16-bit samples, high byte first: 0x0102 and
        // 0x0304 arrive as 1, 2, 3, 4. Without it the whole left channel comes before the right
        // one.
        if (aCases[i].u16Flag != 0) {
            for (size_t k = 36; k < d.size(); k += 4)
                ASSERT_EQ(std::vector<UInt8>(d.begin() + k, d.begin() + k + 4), (std::vector<UInt8>{1, 2, 3, 4}));
        } else {
            std::vector<UInt8> vecWant = vecFrames[i]->m_vecLeft;
            vecWant.insert(vecWant.end(), vecFrames[i]->m_vecRight.begin(), vecFrames[i]->m_vecRight.end());
            EXPECT_EQ(std::vector<UInt8>(d.begin() + 36, d.end()), vecWant) << "planar, unchanged";
        }
    }
    for (CTestAudio* p : vecFrames)
        delete p;
}

TEST(StreamSender, MulticastDestinationIsJoinedWithTtlOneAndReported)
{
    // Declared outside the block so that the tap outlives the sender and can still see the leave.
    CUdpTap objTap(kGroup, kPort);
    {
        CRawStreamSender objSender;
        ASSERT_EQ(objSender.InitSender(kGroup, kPort, MPP_PIC_HD1080, 1, TRUE, FALSE), 0);
        // The join makes the kernel report the group (IGMPv3); our own
        // reports are IGMPv2 membership reports.
        EXPECT_TRUE(WaitFor([&] { return CountRecords(objTap, kToExclude, kGroup) > 0; }));
        EXPECT_TRUE(objTap.Igmp(kGroup, 0x16).empty());
        objSender.SendIGMPReport();
        EXPECT_TRUE(WaitFor([&] { return !objTap.Igmp(kGroup, 0x16).empty(); }));
        CTestAudio objAudio(16, 1);
        EXPECT_EQ(objSender.SendAudioFrame(0, objAudio.Frm()), 0);
        ASSERT_TRUE(objTap.WaitForCount(1));
        CUdpTap::T_Datagram stGot = objTap.Datagrams()[0];
        EXPECT_EQ(stGot.u8TTL, 1);
        EXPECT_EQ(stGot.u32Src, get_if_addr_value("eth0"));
        EXPECT_NE(stGot.u16SrcPort, 0);
    }
    // Deleting the sender leaves the group: the kernel reports the change
    // (a leave of an earlier test's sender, repeated late, may be seen
    // before: only one after the join counts).
    const std::vector<std::pair<UInt8, UInt32>> vecBefore = V3Records(objTap);
    // If no join was seen this equals the size of the list. The search below starts at this index
    // in newer snapshots, hence its check against the size first.
    const size_t nJoin =
        std::find(vecBefore.begin(), vecBefore.end(), std::make_pair(kToExclude, kGroup)) - vecBefore.begin();
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<std::pair<UInt8, UInt32>> vec = V3Records(objTap);
        return nJoin < vec.size() &&
               std::find(vec.begin() + nJoin, vec.end(), std::make_pair(kToInclude, kGroup)) != vec.end();
    }));
}

TEST(StreamSender, UnicastDestinationNeitherJoinsNorReports)
{
    // A permanent neighbour, so datagrams leave without address resolution.
    ASSERT_EQ(std::system("ip neigh replace 10.0.0.77 lladdr 02:00:00:00:00:77 dev eth0 nud permanent"), 0);
    CUdpTap objTap(kUnicast, kPort);
    CRawStreamSender objSender;
    ASSERT_EQ(objSender.InitSender(kUnicast, kPort, MPP_PIC_HD1080, 1, TRUE, FALSE), 0);
    // On a unicast destination this call must put nothing on the wire.
    objSender.SendIGMPReport();
    CTestAudio objAudio(16, 1);
    EXPECT_EQ(objSender.SendAudioFrame(0, objAudio.Frm()), 0);
    // The audio datagram was sent after the report call, so its arrival gives the checks for
    // absence a point to start from.
    ASSERT_TRUE(objTap.WaitForCount(1));
    EXPECT_EQ(objTap.Datagrams()[0].u32Src, get_if_addr_value("eth0"));
    // No join and no report of ours; the kernel may still repeat an earlier
    // test's leave (IGMPv3 repeats a change once within a second).
    EXPECT_TRUE(objTap.Igmp(0, 0x16).empty()) << "no report";
    for (const std::pair<UInt8, UInt32>& r : V3Records(objTap))
        EXPECT_EQ(r.first, kToInclude) << "no join, group " << std::hex << r.second;
}

TEST(StreamSender, SwitchedOffSendsNothingUntilSwitchedOn)
{
    CUdpTap objTap(kGroup, kPort);
    CRawStreamSender objSender;
    ASSERT_EQ(objSender.InitSender(kGroup, kPort, MPP_PIC_HD1080, 1, FALSE, FALSE), 0);
    UInt8 au8Data[10] = {1, 2, 3};
    // Sending while switched off still returns 0, so the return value does not tell whether a
    // datagram left.
    EXPECT_EQ(objSender.SendData(au8Data, sizeof(au8Data)), 0);
    objSender.SetSendEnable(TRUE);
    // The first byte goes from 1 to 9, so the datagram that arrives can be told from the
    // suppressed one.
    au8Data[0] = 9;
    EXPECT_EQ(objSender.SendData(au8Data, sizeof(au8Data)), 0);
    ASSERT_TRUE(objTap.WaitForCount(1));
    // The marker datagram came; the one before it never left.
    EXPECT_EQ(objTap.Datagrams().size(), 1u);
    EXPECT_EQ(objTap.Datagrams()[0].vecPayload[0], 9);
}

TEST(StreamSender, UnknownPictureSizeKeepsFullHd)
{
    CUdpTap objTap(kGroup, kPort);
    CRawStreamSender objSender;
    // A size beyond the end of the enumeration is accepted with 0, not refused.
    ASSERT_EQ(objSender.InitSender(kGroup, kPort, MPP_PIC_BUTT + 7, 1, TRUE, FALSE), 0);
    // A second set-up is refused and changes nothing.
    EXPECT_EQ(objSender.InitSender(kGroup, kPort, MPP_PIC_HD720, 1, TRUE, FALSE), 10000);
    CTestFrame objFrame;
    objFrame.Nal(1, 50, 1);
    ASSERT_EQ(objSender.SendVideoFrame(0, objFrame.Desc()), 0);
    ASSERT_TRUE(objTap.WaitForCount(1));
    // 1920 x 1080 shows two things: the fallback for the unknown size, and that the refused call
    // with MPP_PIC_HD720 left it in place.
    EXPECT_EQ(BE16(objTap.Datagrams()[0].vecPayload, 18), 1920u);
    EXPECT_EQ(BE16(objTap.Datagrams()[0].vecPayload, 20), 1080u);
}

TEST(StreamSender, FailedSendIsLoggedWithLengthAddressAndPort)
{
    CLogCapture objLog;
    CRawStreamSender objSender;
    // Port 0 is refused by sendto.
    ASSERT_EQ(objSender.InitSender(kGroup, 0, MPP_PIC_HD1080, 1, TRUE, FALSE), 0);
    UInt8 au8Data[77] = {};
    EXPECT_EQ(objSender.SendData(au8Data, sizeof(au8Data)), 10000);
    EXPECT_EQ(objLog.Count(300, "length <77> DestIp<0xe0134455> port<0>."), 1u);
    // The base sender supports no frames itself.
    CStreamSender objBase;
    // The null frame is not what fails here: the base class returns 10000, whereas the raw sender
    // answers a null frame with 10001.
    EXPECT_EQ(objBase.SendVideoFrame(0, nullptr), 10000);
    EXPECT_EQ(objBase.SendAudioFrame(0, nullptr), 10000);
}
