// The frame information header reader, the format detection in front of a
// window's receivers and the data handler base (display frame rate, first
// writer kept). Datagrams live in buffers of exactly their size, so the
// AddressSanitizer gate's run reports any read past a datagram's end.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "mpp/mpp.h"
#include "mpp/vo.h"

#include "decoder/avstreamwriter.h"
#include "decoder/frameinfoparser.h"

#include "autodetectstreamhandler.h"
#include "mediaplatform.h"

namespace {

// Table-driven checks: Header() and TSPackets() build datagrams byte by byte, and the case tables
// pair each one with the expected outcome. Parse() runs the header reader on one datagram and
// turns the outputs into plain values, while the routing tests push datagrams through the detector
// into two counting handlers and compare what arrives. The frame rate tests work on two started
// output channels and read the effect from the media journal, so the fixture must clear that
// journal after its own set-up.
typedef std::vector<UInt8> Bytes;

// A frame information header of header type t and extension length c with
// a fixed set of field values, followed by the payload.
Bytes Header(UInt8 i_u8Type, UInt16 i_u16Words, UInt8 i_u8Byte35, const Bytes& i_vecPayload)
{
    // The extension length counts 32-bit words after the first 16 bytes: 5 words give 16 + 20 = 36
    // bytes, 3 words give 28.
    const size_t nHead = 16 + 4u * i_u16Words;
    // At least 36 bytes are allocated first, so the fixed writes up to index 35 stay in range even
    // for a short extension; the resize further down cuts back to the real header length.
    Bytes vec(std::max<size_t>(nHead, 36), 0);
    const UInt8 au8Fixed[] = {0x90, 0x21, 0x12, 0x34, 0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4, 'B', 'F'};
    std::copy(au8Fixed, au8Fixed + sizeof(au8Fixed), vec.begin());
    vec[14] = static_cast<UInt8>(i_u16Words >> 8);
    vec[15] = static_cast<UInt8>(i_u16Words);
    vec[16] = i_u8Type;
    vec[17] = 0x54;                 // data type 5, last packet 4
    vec[18] = 0x07, vec[19] = 0x80; // 1920
    vec[20] = 0x04, vec[21] = 0x38; // 1080
    vec[22] = 0xFF, vec[23] = 0x09; // clear-VO notice 9
    for (int i = 0; i < 8; ++i)
        vec[24 + i] = static_cast<UInt8>(0x11 * (i + 1)); // PTS 0x1122334455667788
    // Bytes 32 and 33 hold different values on purpose: which of them is the switch mark depends
    // on the header type, and 25 against 0xFF shows which one was read.
    vec[32] = 25;
    vec[33] = 0xFF;
    vec[34] = 0x80;
    vec[35] = i_u8Byte35;
    // With 3 words this drops bytes 28 to 35, so the payload starts at 28; with 7 words bytes 36
    // to 43 stay zero and the payload starts at 44.
    vec.resize(nHead);
    vec.insert(vec.end(), i_vecPayload.begin(), i_vecPayload.end());
    return vec;
}

// Only the sync byte of each 188-byte packet is set, the rest is 0xFF filler. i_nExtra appends
// bytes that do not make a whole packet: TSPackets(6, 100) is 1228 bytes.
Bytes TSPackets(size_t i_nCount, size_t i_nExtra = 0)
{
    Bytes vec(188 * i_nCount + i_nExtra, 0xFF);
    for (size_t i = 0; i < i_nCount; ++i)
        vec[188 * i] = 0x47;
    return vec;
}

// Parses a copy of the datagram in a buffer of exactly its size.
struct T_Parsed {
    Bool bResult;
    long s32PayloadOffset; // -1: none
    UInt32 u32PayloadLen;
    T_RecvFrameInfo stInfo;
    UInt8 u8SwitchMark;
};

T_Parsed Parse(const Bytes& i_vec)
{
    // The size passed to the reader stays 0 for an empty datagram; the one byte allocated then is
    // not part of it.
    std::unique_ptr<UInt8[]> pCopy(new UInt8[i_vec.size() + (i_vec.empty() ? 1 : 0)]);
    std::copy(i_vec.begin(), i_vec.end(), pCopy.get());
    T_Parsed st{};
    UInt8* pPayload = nullptr;
    // Preset to a value that is neither 25 nor 0xFF, the two marks the tests expect, so a mark the
    // reader leaves unwritten fails those checks.
    st.u8SwitchMark = 0x5A;
    st.bResult = ParseFrameInfoHeader(pCopy.get(), static_cast<UInt32>(i_vec.size()), &pPayload, &st.u32PayloadLen,
                                      &st.stInfo, &st.u8SwitchMark);
    // Kept as an offset because the copy is freed on return and a pointer into it would dangle.
    st.s32PayloadOffset = pPayload != nullptr ? pPayload - pCopy.get() : -1;
    return st;
}

// The result and the payload offset are separate expectations: a header can be well formed and
// give a payload at 36 while the call still returns FALSE because the payload is not whole TS
// packets.
struct T_HeaderCase {
    const char* pszName;
    Bytes vecDatagram;
    bool bResult;
    long s32PayloadOffset;
};

std::vector<T_HeaderCase> HeaderCases()
{
    Bytes vecShort = Header(5, 5, 1, {});
    vecShort.resize(20);
    // One byte short of the 36 that its own extension length announces.
    Bytes vec35 = Header(5, 5, 1, {});
    vec35.resize(35);
    Bytes vecNoMark = Header(5, 5, 1, TSPackets(7));
    vecNoMark[0] = 0x80;
    Bytes vecNoBF = Header(5, 5, 1, TSPackets(7));
    vecNoBF[13] = 'G';
    // An extension of 0xFFFF words announces a header of 16 + 4 * 65535 = 262156 bytes in a
    // datagram of 1352, so it must be refused before anything is read at that offset.
    Bytes vecHuge = Header(5, 5, 1, TSPackets(7));
    vecHuge[14] = 0xFF, vecHuge[15] = 0xFF;
    return {
        {"Type5TS", Header(5, 5, 1, TSPackets(7)), true, 36},
        {"Type5RawVariant", Header(5, 5, 2, TSPackets(7)), false, -1},
        {"Type5RawVariantHighNibble", Header(5, 5, 0x12, TSPackets(7)), false, -1},
        {"Type5NotTS", Header(5, 5, 1, Bytes(1316, 0x00)), false, 36},
        {"Type5TSCutPacket", Header(5, 5, 1, TSPackets(6, 100)), false, 36},
        {"Type1Ext3", Header(1, 3, 1, TSPackets(1)), false, -1},
        {"Type1Ext4", Header(1, 4, 1, TSPackets(1)), true, 32},
        {"Type1Ext5", Header(1, 5, 1, TSPackets(1)), true, 36},
        {"Type0Ext3", Header(0, 3, 1, TSPackets(1)), true, 28},
        {"Type2Ext7", Header(2, 7, 1, TSPackets(2)), true, 44},
        {"Type3Ext4", Header(3, 4, 1, TSPackets(1)), false, -1},
        {"Type4Ext5", Header(4, 5, 0, TSPackets(1)), true, 36},
        {"Type4Ext6", Header(4, 6, 0, TSPackets(1)), false, -1},
        {"HeaderOnly", Header(5, 5, 1, {}), false, -1},
        {"Short20", vecShort, false, -1},
        {"Short35", vec35, false, -1},
        {"Empty", Bytes(), false, -1},
        {"NoMark", vecNoMark, false, -1},
        {"NoBF", vecNoBF, false, -1},
        {"HugeExtension", vecHuge, false, -1},
    };
}

class HeaderTest : public ::testing::TestWithParam<T_HeaderCase>
{
};

TEST_P(HeaderTest, ResultAndPayload)
{
    const T_HeaderCase& stCase = GetParam();
    T_Parsed st = Parse(stCase.vecDatagram);
    EXPECT_EQ(st.bResult, stCase.bResult ? TRUE : FALSE);
    EXPECT_EQ(st.s32PayloadOffset, stCase.s32PayloadOffset);
    // With no payload expected there is no length to compare; otherwise the payload must run to
    // the datagram's end, for Type5TS 1352 - 36 = 1316 bytes.
    if (stCase.s32PayloadOffset >= 0) {
        EXPECT_EQ(st.u32PayloadLen, stCase.vecDatagram.size() - stCase.s32PayloadOffset);
    }
}

INSTANTIATE_TEST_SUITE_P(Datagrams, HeaderTest, ::testing::ValuesIn(HeaderCases()),
                         [](const ::testing::TestParamInfo<T_HeaderCase>& i_stInfo) {
                             // The name becomes part of the test's name, so it must be unique
                             // within the table and hold only letters, digits and underscores.
                             return std::string(i_stInfo.param.pszName);
                         });

TEST(HeaderFieldsTest, FieldsAtTheirPlacesAndTheTailByHeaderType)
{
    T_Parsed st = Parse(Header(5, 5, 1, TSPackets(7)));
    ASSERT_TRUE(st.bResult);
    EXPECT_EQ(st.stInfo.u64PTS, 0x1122334455667788ull);
    EXPECT_EQ(st.stInfo.u16Seq, 0x1234);
    EXPECT_EQ(st.stInfo.u32TimeStamp, 0xA1A2A3A4u);
    EXPECT_EQ(st.stInfo.u32SrcId, 0xB1B2B3B4u);
    EXPECT_EQ(st.stInfo.u32DataType, 5u);
    EXPECT_EQ(st.stInfo.u32LastPacket, 4u);
    EXPECT_EQ(st.stInfo.u16Width, 1920);
    EXPECT_EQ(st.stInfo.u16Height, 1080);
    EXPECT_EQ(st.stInfo.u8ClearVoMark, 0xFF);
    EXPECT_EQ(st.stInfo.u8ClearVoSeq, 9);
    EXPECT_EQ(st.stInfo.u8FrameRate, 25);
    EXPECT_EQ(st.u8SwitchMark, 0xFF);
    EXPECT_EQ(st.stInfo.u8HeaderType, 5);
    EXPECT_EQ(st.stInfo.u8Byte34, 0x80);
    EXPECT_EQ(st.stInfo.u8Byte35, 1);

    // Types 0 and 1: byte 32 is the switch mark, no frame rate.
    st = Parse(Header(1, 5, 1, TSPackets(1)));
    EXPECT_EQ(st.stInfo.u8FrameRate, 0);
    EXPECT_EQ(st.u8SwitchMark, 25);
    // A raw stream's header is read, but gives no payload.
    st = Parse(Header(5, 5, 2, TSPackets(7)));
    // These hold although the call returned FALSE: the fields are filled in before the raw variant
    // is turned down.
    EXPECT_EQ(st.stInfo.u16Width, 1920);
    EXPECT_EQ(st.u8SwitchMark, 0xFF);
    // Null outputs are allowed.
    Bytes vec = Header(5, 5, 1, TSPackets(7));
    EXPECT_TRUE(ParseFrameInfoHeader(vec.data(), static_cast<UInt32>(vec.size()), nullptr, nullptr, nullptr, nullptr));
}

// Stands in for a receiver. It copies the bytes, so the comparison does not depend on the caller's
// buffer afterwards.
class CCountingHandler : public CStreamDataHandler
{
public:
    void InputData(UInt8* i_pData, UInt32 i_u32Len) override
    {
        ++m_nCalls;
        m_vecLast.assign(i_pData, i_pData + i_u32Len);
    }
    size_t m_nCalls = 0;
    Bytes m_vecLast;
};

// bTS false means the raw receiver, which is also where short or unrecognised datagrams are
// expected; none is dropped.
struct T_RouteCase {
    const char* pszName;
    Bytes vecDatagram;
    bool bTS;
};

std::vector<T_RouteCase> RouteCases()
{
    Bytes vecOldRaw = {0xAA, 0xBB, 0xCC, 0xDD, 0, 1, 0, 7, 5, 1, 0, 0, 0, 16, 0, 16, 1, 2, 3};
    Bytes vecShort = Header(5, 5, 1, {});
    vecShort.resize(20);
    // One packet and one byte more: 189 is no multiple of 188, so the sync byte at the front is
    // not enough to make it TS.
    Bytes vec189 = TSPackets(1, 1);
    return {
        {"BareTSOnePacket", TSPackets(1), true},
        {"BareTSSevenPackets", TSPackets(7), true},
        {"BareTS189", vec189, false},
        {"HeaderRawVariant", Header(5, 5, 2, TSPackets(7)), false},
        {"HeaderTSVariant", Header(5, 5, 1, TSPackets(7)), true},
        {"HeaderType1Ext3", Header(1, 3, 1, TSPackets(1)), false},
        {"HeaderType0Ext3", Header(0, 3, 1, TSPackets(1)), true},
        {"HeaderNotTS", Header(5, 5, 1, Bytes(100, 0)), false},
        {"Short20", vecShort, false},
        {"OldRawHeader", vecOldRaw, false},
        {"OneByte", Bytes(1, 0x47), false},
    };
}

class RouteTest : public ::testing::TestWithParam<T_RouteCase>
{
};

TEST_P(RouteTest, EachDatagramGoesToOneReceiverUnchanged)
{
    const T_RouteCase& stCase = GetParam();
    CCountingHandler objTS, objRaw;
    CAutoDetectStreamHandler objDetect(&objTS, &objRaw, nullptr);
    std::unique_ptr<UInt8[]> pCopy(new UInt8[stCase.vecDatagram.size()]);
    std::copy(stCase.vecDatagram.begin(), stCase.vecDatagram.end(), pCopy.get());
    objDetect.InputData(pCopy.get(), static_cast<UInt32>(stCase.vecDatagram.size()));
    CCountingHandler& objWant = stCase.bTS ? objTS : objRaw;
    EXPECT_EQ(objWant.m_nCalls, 1u);
    // The sum rules out a second delivery to the other receiver, which the check on the wanted one
    // alone would miss.
    EXPECT_EQ(objTS.m_nCalls + objRaw.m_nCalls, 1u);
    // The receiver gets the whole datagram, header included, not just the payload the detection
    // looked at.
    EXPECT_EQ(objWant.m_vecLast, stCase.vecDatagram);
}

INSTANTIATE_TEST_SUITE_P(Datagrams, RouteTest, ::testing::ValuesIn(RouteCases()),
                         [](const ::testing::TestParamInfo<T_RouteCase>& i_stInfo) {
                             return std::string(i_stInfo.param.pszName);
                         });

TEST(AutoDetectTest, TimeoutCountsOnTheStreamWriter)
{
    CAVStreamWriter objWriter;
    CCountingHandler objTS, objRaw;
    CAutoDetectStreamHandler objDetect(&objTS, &objRaw, &objWriter);
    EXPECT_EQ(objDetect.m_pStreamWriter, &objWriter);
    objDetect.OnStreamTimeout();
    objDetect.OnStreamTimeout();
    EXPECT_EQ(objWriter.m_u32TimeoutCnt, 2u);
    CAutoDetectStreamHandler objNoWriter(&objTS, &objRaw, nullptr);
    objNoWriter.OnStreamTimeout(); // nothing to count on
}

// Two started output channels of the media stand-in; their display rate
// changes show in its journal.
class VoRateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device type is a global that decides whether rates are applied at all, so each test
        // starts from the decoder type.
        g_eRXDeviceType = RX_DEVICE_DECODER;
        Media().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
        ASSERT_TRUE(CVO::StartDev(9, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
        ASSERT_TRUE(CVO::StartDev(10, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
        m_objOn9.m_stRect = RECT_S{0, 0, 960, 540};
        m_objOn10.m_stRect = RECT_S{0, 0, 960, 540};
        ASSERT_TRUE(m_objOn9.Start());
        ASSERT_TRUE(m_objOn10.Start());
        // Last step, so that the entries of starting the devices and channels do not show up in
        // Rates().
        Media().Journal().Clear();
    }
    void TearDown() override
    {
        // A test may have changed the global; putting it back keeps the change from reaching later
        // tests.
        g_eRXDeviceType = RX_DEVICE_DECODER;
        Media().Reset();
    }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    std::string Rates() { return Media().JournalText(); }

    CVO m_objOn9{9, 1};
    CVO m_objOn10{10, 2};
    CVO* m_apVO[2] = {&m_objOn9, &m_objOn10};
};

TEST_F(VoRateTest, ARateIsAppliedToBothOutputsOncePerChange)
{
    CCountingHandler objHandler;
    EXPECT_EQ(objHandler.SetStreamWriter(nullptr, m_apVO), 0);
    objHandler.SetVoFrameRate(30);
    EXPECT_EQ(Rates(), "VO chn rate 9:1 30, VO chn rate 10:2 30");
    // 0, 61 and 1000 are outside the accepted rates and 30 is already applied, so none may reach
    // the outputs or replace the noted 30.
    for (UInt32 u32Rate : {0u, 61u, 30u, 1000u}) {
        Media().Journal().Clear();
        objHandler.SetVoFrameRate(u32Rate);
        EXPECT_EQ(Rates(), "") << u32Rate;
    }
    EXPECT_EQ(objHandler.m_s32AppliedFrameRate, 30);
    objHandler.SetVoFrameRate(25);
    EXPECT_EQ(Rates(), "VO chn rate 9:1 25, VO chn rate 10:2 25");
    EXPECT_EQ(objHandler.m_s32AppliedFrameRate, 25);

    // Once the applied flag is cleared (a TS stream's time-out) the same rate
    // goes to the handler's bookkeeping again.
    objHandler.m_bFrameRateApplied = FALSE;
    objHandler.SetVoFrameRate(60);
    EXPECT_TRUE(objHandler.m_bFrameRateApplied);
    EXPECT_EQ(objHandler.m_s32AppliedFrameRate, 60);
}

TEST_F(VoRateTest, OnlyTheOutputsThatExistAndNeverOnDeviceTypeOne)
{
    CCountingHandler objOne, objNone, objType1;
    // Either entry of the output array may be null; the other output must still get its rate.
    CVO* apOnlySecond[2] = {nullptr, &m_objOn10};
    objOne.SetStreamWriter(nullptr, apOnlySecond);
    objOne.SetVoFrameRate(50);
    EXPECT_EQ(Rates(), "VO chn rate 10:2 50");

    Media().Journal().Clear();
    objNone.SetVoFrameRate(24); // no outputs: only noted
    EXPECT_EQ(Rates(), "");
    EXPECT_EQ(objNone.m_s32AppliedFrameRate, 24);

    g_eRXDeviceType = RX_DEVICE_FIXED_RATE;
    objType1.SetStreamWriter(nullptr, m_apVO);
    objType1.SetVoFrameRate(25);
    EXPECT_EQ(Rates(), "");
    // Still the initial -1: on this device type the rate is not even noted, unlike the handler
    // without outputs above, which keeps 24.
    EXPECT_EQ(objType1.m_s32AppliedFrameRate, -1);
}

TEST(StreamDataHandlerTest, TheFirstWriterStays)
{
    CAVStreamWriter objFirst, objSecond;
    CCountingHandler objHandler;
    EXPECT_EQ(objHandler.m_pStreamWriter, nullptr);
    EXPECT_EQ(objHandler.m_u16ClearVoSeq, 0xFFFF);
    EXPECT_EQ(objHandler.SetStreamWriter(&objFirst, nullptr), 0);
    // A second writer is ignored without an error, so the return value 0 does not tell the caller
    // that its writer was taken.
    EXPECT_EQ(objHandler.SetStreamWriter(&objSecond, nullptr), 0);
    EXPECT_EQ(objHandler.m_pStreamWriter, &objFirst);
    EXPECT_EQ(objHandler.SetFrameTimeWriter(nullptr, nullptr), 0);
    EXPECT_EQ(objHandler.m_pStreamWriter, &objFirst);
}

} // namespace
