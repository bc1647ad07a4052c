// PES packer: header forms, length rule, FIFO and the rejections.
#include <vector>

#include <gtest/gtest.h>

#include "tslib/pespacker.h"

#include "muxtsreader.h"

namespace {

// The result points into io_vecData without copying it, so the vector must stay alive and
// unresized until InputPayload returns. The other fields get different values so that a mix-up
// between them is visible.
T_PayloadInfo Payload(std::vector<UInt8>& io_vecData, UInt64 i_u64PTS, UInt64 i_u64DTS, UInt32 i_u32Type = 3)
{
    T_PayloadInfo t = {};
    t.pBuf = io_vecData.data();
    t.u32Length = (UInt32)io_vecData.size();
    t.u32FrameType = i_u32Type;
    t.u64PTS = i_u64PTS;
    t.u64DTS = i_u64DTS;
    t.u64SrcTime = 123456789;
    t.u32UserParam1 = 11;
    t.u32UserParam2 = 22;
    t.u32Reserved = 7;
    return t;
}

class PesPackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // InputPayload is refused until this call has succeeded, as the last test shows.
        T_PesSetInfo tSet = {0xE0, 30.0f};
        ASSERT_EQ(m_objPacker.SetPesInfo(&tSet, 0), 0u);
    }
    std::vector<UInt8> TakeOne()
    {
        T_PesInfo tPes = {};
        EXPECT_EQ(m_objPacker.GetPesInfo(&tPes), 0u);
        // The bytes are copied before the release because ReleasePesInfo takes the buffer back and
        // is expected to clear pBuf.
        std::vector<UInt8> v(tPes.pBuf, tPes.pBuf + tPes.u32Length);
        m_objPacker.ReleasePesInfo(&tPes);
        EXPECT_EQ(tPes.pBuf, nullptr);
        return v;
    }
    CPESPacker m_objPacker;
};

} // namespace

TEST_F(PesPackerTest, PtsOnlyHeaderAndCopiedFields)
{
    std::vector<UInt8> vecFrame(100, 0xAB);
    T_PayloadInfo tIn = Payload(vecFrame, 900000, 900000, 1);
    ASSERT_EQ(m_objPacker.InputPayload(&tIn), 0u);
    T_PesInfo tPes = {};
    ASSERT_EQ(m_objPacker.GetPesInfo(&tPes), 0u);
    ASSERT_EQ(tPes.u32Length, 114u);
    // The length 108 counts what follows the length field: 3 header bytes, 5 PTS bytes and 100 of
    // payload. PTS 900000 splits into 0 for the top 3 bits, 27 for the middle 15 and 15264 for the
    // low 15. With the marker bits, 27 gives 00 37 and 15264 gives 77 41, after the leading 0x21.
    const UInt8 au8Head[] = {0x00, 0x00, 0x01, 0xE0, 0x00, 108, 0x80, 0x80, 0x05, 0x21, 0x00, 0x37, 0x77, 0x41};
    EXPECT_EQ(std::vector<UInt8>(tPes.pBuf, tPes.pBuf + 14), std::vector<UInt8>(au8Head, au8Head + 14));
    EXPECT_EQ(std::vector<UInt8>(tPes.pBuf + 14, tPes.pBuf + 114), vecFrame);
    EXPECT_EQ(tPes.u32FrameType, 1u);
    EXPECT_EQ(tPes.u32Reserved, 7u);
    EXPECT_EQ(tPes.u64PTS, 900000u);
    EXPECT_EQ(tPes.u64SrcTime, 123456789u);
    EXPECT_EQ(tPes.u32UserParam1, 11u);
    EXPECT_EQ(tPes.u32UserParam2, 22u);
    EXPECT_EQ(tPes.u32PackerParam, 0u);
    m_objPacker.ReleasePesInfo(&tPes);
}

TEST_F(PesPackerTest, PtsAndDtsHeaderKeeps33Bits)
{
    std::vector<UInt8> vecFrame(10, 1);
    const UInt64 u64PTS = (1ull << 33) + 123456; // bit 33 is dropped
    // The DTS also lies above 2^33, so both stamps lose that bit: 123456 and 120453 are what
    // remains.
    T_PayloadInfo tIn = Payload(vecFrame, u64PTS, u64PTS - 3003);
    ASSERT_EQ(m_objPacker.InputPayload(&tIn), 0u);
    std::vector<UInt8> v = TakeOne();
    // 6 bytes up to the length field, 3 of flags and header length, two stamps of 5 bytes and 10
    // of payload make 29; the length field holds 29 - 6 = 23.
    ASSERT_EQ(v.size(), 29u);
    EXPECT_EQ(v[4] << 8 | v[5], 23);
    EXPECT_EQ(v[6], 0x80);
    EXPECT_EQ(v[7], 0xC0);
    EXPECT_EQ(v[8], 10);
    // The upper four bits mark the stamp: 3 for a PTS that a DTS follows, 1 for the DTS itself.
    EXPECT_EQ(v[9] >> 4, 0x3);
    EXPECT_EQ(v[14] >> 4, 0x1);
    EXPECT_EQ(ReadPesTs(&v[9]), 123456u);
    EXPECT_EQ(ReadPesTs(&v[14]), 123456u - 3003);
    for (int i : {9, 14}) // marker bits
        EXPECT_TRUE((v[i] & 1) && (v[i + 2] & 1) && (v[i + 4] & 1));
}

// With a PTS only, the length field is the frame size plus 8. A frame of 65526 bytes gives 65534,
// which is written; one byte more gives 65535, which already becomes 0.
TEST_F(PesPackerTest, PacketLengthZeroWhenItWouldReach0xFFFF)
{
    struct {
        UInt32 u32Frame;
        UInt32 u32Expected;
    } aCases[] = {{0xFFFE - 8, 0xFFFE}, {0xFFFF - 8, 0}, {200000, 0}};
    for (const auto& c : aCases) {
        std::vector<UInt8> vecFrame(c.u32Frame, 0);
        T_PayloadInfo tIn = Payload(vecFrame, 90000, 90000);
        ASSERT_EQ(m_objPacker.InputPayload(&tIn), 0u);
        std::vector<UInt8> v = TakeOne();
        EXPECT_EQ((UInt32)(v[4] << 8 | v[5]), c.u32Expected) << c.u32Frame;
        // A zero length field must not mean lost data: the PES still holds the whole frame behind
        // its 14 header bytes.
        EXPECT_EQ(v.size(), c.u32Frame + 14u);
    }
}

TEST_F(PesPackerTest, StreamWithoutOptionalHeaderGetsSixBytes)
{
    T_PesSetInfo tSet = {0xBE, 25.0f};
    // Replaces the fixture's settings. For stream id 0xBE the header ends after the length field,
    // so no time stamps are written and 20 bytes become 26. The second argument comes back as
    // u32PackerParam.
    ASSERT_EQ(m_objPacker.SetPesInfo(&tSet, 5), 0u);
    std::vector<UInt8> vecFrame(20, 0);
    T_PayloadInfo tIn = Payload(vecFrame, 1, 1);
    ASSERT_EQ(m_objPacker.InputPayload(&tIn), 0u);
    T_PesInfo tPes = {};
    ASSERT_EQ(m_objPacker.GetPesInfo(&tPes), 0u);
    EXPECT_EQ(tPes.u32Length, 26u);
    EXPECT_EQ(tPes.pBuf[5], 20);
    EXPECT_EQ(tPes.u32PackerParam, 5u);
    m_objPacker.ReleasePesInfo(&tPes);
}

TEST_F(PesPackerTest, FifoOrderAndEmptyList)
{
    for (UInt8 i = 1; i <= 3; ++i) {
        // This vector is destroyed before any PES is taken, so the list must not depend on the
        // caller's buffer. Size and stamp differ per frame, which makes the order checkable.
        std::vector<UInt8> vecFrame(i, i);
        T_PayloadInfo tIn = Payload(vecFrame, i * 1000, i * 1000);
        ASSERT_EQ(m_objPacker.InputPayload(&tIn), 0u);
    }
    for (UInt8 i = 1; i <= 3; ++i) {
        std::vector<UInt8> v = TakeOne();
        EXPECT_EQ(v.size(), 14u + i);
        EXPECT_EQ(ReadPesTs(&v[9]), i * 1000u);
    }
    T_PesInfo tPes = {};
    // An empty list is reported as 29, while a null pointer gives 1 even though the list is empty
    // as well.
    EXPECT_EQ(m_objPacker.GetPesInfo(&tPes), 29u);
    EXPECT_EQ(m_objPacker.GetPesInfo(nullptr), 1u);
    m_objPacker.ReleasePesInfo(nullptr); // tolerated
}

TEST_F(PesPackerTest, Rejections)
{
    std::vector<UInt8> vecFrame(10, 0);
    T_PayloadInfo tIn = Payload(vecFrame, 100, 100);
    EXPECT_EQ(m_objPacker.InputPayload(nullptr), 1u);
    // Each case copies the valid payload and spoils one field, so the code returned can only come
    // from that field.
    T_PayloadInfo tEmpty = tIn;
    tEmpty.u32Length = 0;
    EXPECT_EQ(m_objPacker.InputPayload(&tEmpty), 1u);
    tEmpty = tIn;
    tEmpty.pBuf = nullptr;
    EXPECT_EQ(m_objPacker.InputPayload(&tEmpty), 1u);
    T_PayloadInfo tType = tIn;
    tType.u32FrameType = 6;
    EXPECT_EQ(m_objPacker.InputPayload(&tType), 7u);
    // A PTS one tick before the DTS would show a picture before it is decoded; equal stamps are
    // accepted.
    T_PayloadInfo tLate = Payload(vecFrame, 100, 101);
    EXPECT_EQ(m_objPacker.InputPayload(&tLate), 1u);
    T_PesInfo tPes = {};
    EXPECT_EQ(m_objPacker.GetPesInfo(&tPes), 29u); // nothing appended by the failures

    // Type 6 is refused but larger values pass, so the check is not an upper limit and must not be
    // turned into one.
    for (UInt32 u32Type : {7u, 100u}) {
        tType.u32FrameType = u32Type;
        EXPECT_EQ(m_objPacker.InputPayload(&tType), 0u);
    }

    // A separate packer is needed because the fixture's own has already been configured.
    CPESPacker objFresh;
    EXPECT_EQ(objFresh.InputPayload(&tIn), 6u);
    EXPECT_EQ(objFresh.SetPesInfo(nullptr, 0), 1u);
    // The rate must be clearly above zero, so 1e-6 is refused like 0, and at most 60: 60.5 fails
    // while 60.0 passes below.
    for (float f32Rate : {0.0f, 1e-6f, -1.0f, 60.5f}) {
        T_PesSetInfo tSet = {0xE0, f32Rate};
        EXPECT_EQ(objFresh.SetPesInfo(&tSet, 0), 6u) << f32Rate;
    }
    // Failed SetPesInfo calls must not leave the packer half configured, so input is still refused
    // with 6.
    EXPECT_EQ(objFresh.InputPayload(&tIn), 6u);
    T_PesSetInfo tSet = {0xE0, 60.0f};
    EXPECT_EQ(objFresh.SetPesInfo(&tSet, 0), 0u);
    EXPECT_EQ(objFresh.InputPayload(&tIn), 0u);
    // The packer frees what is still listed when it goes.
}
