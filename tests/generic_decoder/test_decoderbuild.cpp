// The generic decoder's builds of the reception pipeline and the stream
// writer, in a sandboxed host on a generic decoder board (the EP91A1K model,
// the no-source pictures under /usr/local/share): the HDCP flag of the
// headers the video handlers parse, the EP91A1K writes it causes, the bound
// of the live crop, the writer's no-source picture with the wall tile, and
// the pipeline's own no-source picture.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"
#include "mpp/vdec.h"

#include "common/avframe.h"
#include "common/ep91a1kcontroller.h"

#include "decoder/autodetectstreamreceiveandwriter.h"
#include "decoder/avstreamwriter.h"
#include "decoder/displayowner.h"
#include "decoder/streamdatahandler.h"

#include "boardfile.h"
#include "decoder.h"
#include "decoderbuild.h"
#include "i2cwritelog.h"
#include "mediavdec.h"
#include "rawdatagrams.h"
#include "rawvediostreamreceiver.h"
#include "tsdatagrams.h"
#include "tsstreamreceiver.h"
#include "videotestutil.h"

using decoderapp::CDecoder;

namespace {
// The chip state is held in static members reached through this name. It outlives a test, which is
// why BoardTest::SetUp puts the fields back one by one.
typedef CEP91A1KController C;
using tsdg::CTSBuilder;
using tsdg::T_Header;
using tsdg::WithHeader;

// RecordFlag appends one entry per call of the hook, in call order. The vector lives as long as
// the process, so each user clears it first.
std::vector<int> g_vecFlags;
void RecordFlag(Bool i_bProtected)
{
    g_vecFlags.push_back(i_bProtected ? 1 : 0);
}

// The handler works on a copy, so nothing it does to the buffer can change the bytes of a test
// table.
void Feed(CStreamDataHandler& io_objHandler, const rawdgram::Bytes& i_vec)
{
    std::vector<UInt8> vecCopy(i_vec.begin(), i_vec.end());
    io_objHandler.InputData(vecCopy.data(), static_cast<UInt32>(vecCopy.size()));
}

// A new builder for each call keeps the cases independent of one another; the test of long TS runs
// keeps a single builder instead.
rawdgram::Bytes TsPayload()
{
    return CTSBuilder().Psi();
}

struct FlagCase {
    const char* pszName;
    bool bTs; // through the TS receiver, else the raw one
    rawdgram::Bytes vecDgram;
    // An empty list means the hook must not be called at all, which differs from {0}, a call that
    // reports an unprotected source.
    std::vector<int> vecFlags; // what the hook is told
};

// gtest finds this overload by argument type and prints the case name; without it a failure would
// dump the raw bytes of the struct.
void PrintTo(const FlagCase& i_c, std::ostream* o_pOut)
{
    *o_pOut << i_c.pszName;
}

// 0x80 in byte 34 sets the flag and 0x7F, with all the other bits set, does not, so the top bit
// alone decides. Headers without that flag fall to opposite sides: the older raw layout reports
// clear, the older TS header reports set.
std::vector<FlagCase> FlagCases()
{
    T_Header stTs;
    T_Header stTsFlag = stTs;
    stTsFlag.u8Byte34 = 0x80;
    T_Header stTsOld = stTs;
    stTsOld.u8HeaderType = 2;
    rawdgram::Bytes vecPayload = {0, 0, 0, 1, 0x65};
    return {
        {"RawFlagSet", false, T_RawVideoDgram().Last(0).Byte34(0x80).Payload(vecPayload).FrameInfo(), {1}},
        {"RawFlagClear", false, T_RawVideoDgram().Last(0).Byte34(0x7F).Payload(vecPayload).FrameInfo(), {0}},
        {"RawTypeThreeCountsAsSet",
         false,
         T_RawVideoDgram().Last(0).HeaderType(3).Payload(vecPayload).FrameInfo(),
         {1}},
        {"RawOlderLayoutIsClear", false, T_RawVideoDgram().Last(0).Payload(vecPayload).Raw(), {0}},
        {"RawWithoutHeaderTellsNothing", false, vecPayload, {}},
        {"RawShortDatagramTellsNothing", false, rawdgram::Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0, 2}, {}},
        {"TsFlagSet", true, WithHeader(stTsFlag, TsPayload()), {1}},
        {"TsFlagClear", true, WithHeader(stTs, TsPayload()), {0}},
        {"TsOlderHeaderCountsAsSet", true, WithHeader(stTsOld, TsPayload()), {1}},
        {"PlainTsTellsNothing", true, TsPayload(), {}},
    };
}

class HdcpFlagTest : public testing::TestWithParam<FlagCase>
{
protected:
    // The hook is static and shared by all handlers, so it is set for each test and removed in
    // TearDown; left in place it would still record in later tests and break
    // UnsetHookIsNeverCalled.
    void SetUp() override
    {
        g_vecFlags.clear();
        CStreamDataHandler::SetHdcpFlagHook(RecordFlag);
    }
    void TearDown() override { CStreamDataHandler::SetHdcpFlagHook(nullptr); }
};

// Each case gets a new handler and a single datagram. Comparing the whole vector also catches a
// header that is reported twice.
TEST_P(HdcpFlagTest, HandlersReportTheFlagOfEachParsedHeader)
{
    const FlagCase& c = GetParam();
    std::unique_ptr<CStreamDataHandler> pHandler;
    if (c.bTs)
        pHandler.reset(new CTSStreamReceiver);
    else
        pHandler.reset(new CRawVedioStreamReceiver);
    Feed(*pHandler, c.vecDgram);
    EXPECT_EQ(g_vecFlags, c.vecFlags);
}

INSTANTIATE_TEST_SUITE_P(Headers, HdcpFlagTest, testing::ValuesIn(FlagCases()),
                         [](const testing::TestParamInfo<FlagCase>& i) { return std::string(i.param.pszName); });

// The datagram is the one of RawFlagSet, which reports 1 when a hook is set. Here the input has to
// pass through with no hook and leave the list empty.
TEST(HdcpFlagHook, UnsetHookIsNeverCalled)
{
    g_vecFlags.clear();
    CRawVedioStreamReceiver objRx;
    Feed(objRx, T_RawVideoDgram().Last(0).Byte34(0x80).Payload({0, 0, 0, 1, 0x65}).FrameInfo());
    EXPECT_TRUE(g_vecFlags.empty());
}

// The EP91A1K of the host's board, as the program finds it at start.
class BoardTest : public VideoTest
{
protected:
    // The chip flag starts as FALSE, so the last assertion shows that ReadHDCP found the chip. The
    // write log is cleared together with m_u64Seen, as the two describe the same sequence.
    void SetUp() override
    {
        ASSERT_NE(getenv("KIV_BOARD"), nullptr) << "run inside an appliance host (kivhost)";
        VideoTest::SetUp();
        CBoardFile::Instance().Clear();
        CI2cWriteLog::Clear(CBoardFile::Instance());
        m_u64Seen = 0;
        C::m_bChipExist = FALSE;
        C::m_eHDCPMethod = C::HDCP_METHOD_NONE;
        C::m_eHDCPStatus = C::HDCP_STATUS_NONE;
        C::m_eLineoutMute = C::LINEOUT_NONE;
        C::m_u32I2CErrCnt = 0;
        SetMethod("follow");
        C::ReadHDCP();
        ASSERT_TRUE(C::m_bChipExist);
    }
    // Hooks and crop limit are process-wide. WriterBuildTest installs a lambda holding its own
    // address, so the hooks must be gone before the fixture is destroyed.
    void TearDown() override
    {
        CStreamDataHandler::SetHdcpFlagHook(nullptr);
        CAutoDetectStreamReceiveAndWriter::SetNoSourceHook(nullptr);
        CAVStreamWriter::SetHooks(nullptr);
        CAVStreamWriter::SetCropValueLimit(INT32_MAX);
        VideoTest::TearDown();
    }
    static void SetMethod(const char* i_pszMethod)
    {
        {
            // The file stays locked while the object lives.
            CXmlParamFile objFile(KIV_PARAM_FILE);
            ASSERT_EQ(objFile.Load(), 0);
            objFile.SetParam("CHANNEL_1", "hdcp_method", "string", i_pszMethod);
            ASSERT_EQ(objFile.Save(), 0);
        }
        // Called after the inner block, when the file is saved and its lock released, so that the
        // controller takes over the new method.
        C::LoadParam();
    }
    // Values written to the chip's HDCP register since the last call.
    std::vector<int> HdcpWrites()
    {
        std::vector<int> vecOut;
        for (const CI2cWriteLog::T_Entry& e : CI2cWriteLog::Entries(CBoardFile::Instance(), 0)) {
            if (e.u64Seq <= m_u64Seen)
                continue;
            // The mark moves on for entries of other addresses too, so each call consumes all it
            // has read: a second call with nothing written in between returns an empty list.
            // Entries must come in rising sequence order, or a lower number after a higher one
            // would be skipped.
            m_u64Seen = e.u64Seq;
            // A write counts when it goes to address 0x59 with register 0x00 in the first byte;
            // the second byte is the value. The length check makes sure that both bytes are there.
            if (e.u8Addr == 0x59 && e.u32Len >= 2 && e.vecData[0] == 0x00)
                vecOut.push_back(e.vecData[1]);
        }
        return vecOut;
    }

private:
    UInt64 m_u64Seen = 0;
};

// Thousands of datagrams in three runs of one flag each; the method of the
// parameter file on top.
struct MethodCase {
    const char* pszMethod;
    std::vector<int> vecWrites;
};

class HdcpFollowTest : public BoardTest, public testing::WithParamInterface<MethodCase>
{
};

// The sequence number runs on across the three runs, so the receiver sees 3000 consecutive
// datagrams. Under "follow" they give three writes, 0x11, 0x00 and 0x11, one for each run; a
// forced method gives a single write whatever the flags say.
TEST_P(HdcpFollowTest, ChipIsWrittenOncePerChange)
{
    SetMethod(GetParam().pszMethod);
    InstallDecoderBuild(nullptr, FALSE);
    CRawVedioStreamReceiver objRx;
    UInt16 u16Seq = 0;
    const rawdgram::Bytes vecPayload = {0, 0, 0, 1, 0x41};
    for (int s32Run : {0x80, 0x00, 0x80}) {
        for (int i = 0; i < 1000; ++i)
            Feed(objRx, T_RawVideoDgram()
                            .Seq(++u16Seq)
                            .Last(0)
                            .Byte34(static_cast<uint8_t>(s32Run))
                            .Payload(vecPayload)
                            .FrameInfo());
    }
    EXPECT_EQ(HdcpWrites(), GetParam().vecWrites);
}

// A protected source turns HDCP off (0x11); "e..." forces it off, "d..." on.
INSTANTIATE_TEST_SUITE_P(Methods, HdcpFollowTest,
                         testing::Values(MethodCase{"follow", {0x11, 0x00, 0x11}}, MethodCase{"Enable", {0x11}},
                                         MethodCase{"DISABLE", {0x00}}, MethodCase{"other", {0x11, 0x00, 0x11}}));

// Datagrams with a frame information header in front of TS follow the flag
// as the raw ones do; plain TS datagrams in between leave HDCP as it was.
TEST_F(BoardTest, TsHeadersFollowTheFlagWhilePlainTsLeavesIt)
{
    // One receiver serves all five runs, so plain TS reaches a handler that has already seen
    // flagged headers. Had the second run turned HDCP on, it would show a 0x00 itself and the
    // third run would have nothing left to write.
    InstallDecoderBuild(nullptr, FALSE);
    CTSStreamReceiver objRx;
    CTSBuilder objTs;
    T_Header stHeader;
    struct Run {
        int s32Byte34; // -1: plain TS
        std::vector<int> vecWrites;
    };
    const Run aRuns[] = {{0x80, {0x11}}, {-1, {}}, {0x00, {0x00}}, {-1, {}}, {0x80, {0x11}}};
    for (const Run& r : aRuns) {
        SCOPED_TRACE(r.s32Byte34);
        for (int i = 0; i < 500; ++i) {
            const rawdgram::Bytes vecTs = objTs.Psi();
            if (r.s32Byte34 < 0) {
                Feed(objRx, vecTs);
                continue;
            }
            // The number advances for datagrams with a header alone, so the headers stay
            // consecutive across the plain runs between them.
            ++stHeader.u16Seq;
            stHeader.u8Byte34 = static_cast<uint8_t>(r.s32Byte34);
            Feed(objRx, WithHeader(stHeader, vecTs));
        }
        EXPECT_EQ(HdcpWrites(), r.vecWrites);
    }
}

struct BoundCase {
    const char* pszCrop;
    bool bBound;
    CAVStreamWriter::E_CropResult eResult;
    const char* pszLog; // the refusal, or null
};

// The fourth row repeats the first without the bound and gets a tile, so the refusal comes from
// the limit and not from the picture size. The log swaps the numbers within each pair: "16:0:0:0"
// appears as 0:16:0:0 after the leading 1.
TEST(CropBound, LiveCropRefusesValuesAboveFifteenOnlyWhenBound)
{
    const BoundCase aCases[] = {
        {"16:0:0:0", true, CAVStreamWriter::CROP_INVALID, "crop param <1:0:16:0:0> ."},
        {"0:16:0:0", true, CAVStreamWriter::CROP_INVALID, "crop param <1:16:0:0:0> ."},
        {"15:15:15:15", true, CAVStreamWriter::CROP_TILE, nullptr},
        {"16:0:0:0", false, CAVStreamWriter::CROP_TILE, nullptr},
    };
    for (const BoundCase& c : aCases) {
        SCOPED_TRACE(std::string(c.pszCrop) + (c.bBound ? " bound" : " unbound"));
        // The limit is static and this test has no fixture to restore it, so each case sets its
        // own and the last line of the test lifts it again.
        CAVStreamWriter::SetCropValueLimit(c.bBound ? DECODER_CROP_VALUE_MAX : INT32_MAX);
        CLogCapture objLog;
        UInt32 au32Mon[4];
        RECT_S stRect = {};
        EXPECT_EQ(CAVStreamWriter::CalcCropRect(1920, 1080, c.pszCrop, "0:0:0:0", au32Mon, &stRect), c.eResult);
        EXPECT_EQ(objLog.Count(600, "crop param <"), c.pszLog != nullptr ? 1u : 0u);
        if (c.pszLog != nullptr) {
            EXPECT_EQ(objLog.Count(600, c.pszLog), 1u);
        }
    }
    CAVStreamWriter::SetCropValueLimit(INT32_MAX);
}

// The controller's group shown by a writer, as the program wires it.
class CDecoderOwner : public CDisplayOwner
{
public:
    // Handing out the decoder's own VPSS lets the writer's picture and ApplyNoSourceCrop work on
    // the same group, while the VDEC is a second one on channel 1, apart from the writer's channel
    // 0.
    explicit CDecoderOwner(CDecoder& i_objDecoder) : m_objDecoder(i_objDecoder), m_objVdec(1) {}
    CVDEC* DisplayVDEC() override { return &m_objVdec; }
    CVPSS* DisplayVPSS() override { return &m_objDecoder.GetVPSS(); }
    CDecoder& m_objDecoder;
    CVDEC m_objVdec;
};

class WriterBuildTest : public BoardTest, public testing::WithParamInterface<bool>
{
protected:
    // The parameter is TRUE for the build without a live crop. The crop text selects the right one
    // of two columns, and the hooks are installed before the writer is initialised.
    void SetUp() override
    {
        BoardTest::SetUp();
        snprintf(g_szCropParam[0], sizeof g_szCropParam[0], "%s", "0:1:0:1");
        snprintf(g_szMonParam[0], sizeof g_szMonParam[0], "%s", "0:0:0:0");
        snprintf(g_szFrameCacheSize[0], sizeof g_szFrameCacheSize[0], "%s", "0");
        snprintf(g_szEnableFrmCtrl, sizeof g_szEnableFrmCtrl, "%s", "n");
        g_eRXDeviceType = RX_DEVICE_DECODER;
        m_objVdec.m_PicSize = MPP_PIC_1920x1200;
        ASSERT_TRUE(m_objVdec.Start(FALSE, TRUE));
        m_objOwner.m_objVdec.m_PicSize = MPP_PIC_1920x1200;
        ASSERT_TRUE(m_objOwner.m_objVdec.Start(FALSE, TRUE));
        ASSERT_TRUE(m_objDecoder.GetVPSS().Start(TRUE));
        CMediaVdec::Instance().SetCapture(0, true);
        InstallDecoderBuild([this] { m_objDecoder.ApplyNoSourceCrop(); }, GetParam() ? TRUE : FALSE);
        ASSERT_EQ(m_objWriter.Init(nullptr, &m_objVdec, 0, &m_objOwner, 0, 0), 0);
    }
    void TearDown() override
    {
        m_objDecoder.GetVPSS().Stop();
        m_objOwner.m_objVdec.Stop();
        m_objVdec.Stop();
        BoardTest::TearDown();
    }
    // The payload is a stub; the picture size comes from the frame's fields, which is what the
    // live crop is checked against. Zeroing the struct first gives the fields not set here a
    // defined value. Data and stream are locals and end with the call.
    void Write(UInt16 i_u16Width, UInt16 i_u16Height)
    {
        std::vector<UInt8> vecData = {0, 0, 0, 1, 'x'};
        VDEC_STREAM_S stStream = {vecData.data(), static_cast<HI_U32>(vecData.size()), 0};
        T_VideoFrm stFrm;
        memset(&stFrm, 0, sizeof stFrm);
        stFrm.pstStream = &stStream;
        stFrm.u8FrameType = VIDEO_FRM_TYPE_I;
        stFrm.u16Width = i_u16Width;
        stFrm.u16Height = i_u16Height;
        stFrm.u8FrameRate = 60;
        EXPECT_EQ(m_objWriter.WriteVedioStream(&stFrm, 0), 0);
    }
    // The group's crop as "x y w h", or "off".
    std::string Crop()
    {
        CVPSS& objVpss = m_objDecoder.GetVPSS();
        RECT_S stRect = {};
        if (!objVpss.m_bCropEnabled || !objVpss.GetCropRect(&stRect))
            return "off";
        char szText[64];
        snprintf(szText, sizeof szText, "%d %d %u %u", stRect.s32X, stRect.s32Y, stRect.u32Width, stRect.u32Height);
        return szText;
    }

    // The order of the members matters: the owner is built from a reference to the decoder, and
    // the writer, declared last, is destroyed before the VDEC and the owner it was given.
    CDecoder m_objDecoder;
    CDecoderOwner m_objOwner{m_objDecoder};
    CVDEC m_objVdec{0};
    CAVStreamWriter m_objWriter;
};

TEST_P(WriterBuildTest, LostStreamLeavesTheTileOfTheNoSourcePictureWithHdcpOn)
{
    const bool bNoCrop = GetParam();
    DecoderFollowHdcpFlag(TRUE); // a protected source was playing
    // This also consumes the 0x11, so the later check sees just what the lost stream writes.
    ASSERT_EQ(HdcpWrites(), std::vector<int>{0x11});
    Write(1280, 720);
    // The live crop: the right half of 1280 x 720 in "decoder", none in the
    // second build.
    EXPECT_EQ(Crop(), bNoCrop ? "off" : "640 0 640 720");
    // Ten timeouts in a row must still give one log line, one HDCP write and one user frame.
    for (int i = 0; i < 10; ++i)
        m_objWriter.OnStreamTimeout();
    // The tile is taken from the 1920 x 1080 picture: half the width is 960, and 1080 rounded down
    // to whole 16-pixel rows is 67 * 16 = 1072. The build without a live crop gets it too, since
    // the crop text applies to the no-source picture in both.
    EXPECT_EQ(Crop(), "960 0 960 1072");
    EXPECT_EQ(HdcpWrites(), std::vector<int>{0x00});
    EXPECT_EQ(Log().Count(600, "CAVStreamWriter timeout 1920x1080 group<0>"), 1u);
    EXPECT_EQ(Media().Journal().EntriesStartingWith("VPSS user frame 0 1920x1080").size(), 1u);
    // The stream resumes: "decoder" crops it again, the second build drops
    // the tile the no-source picture left.
    Write(1280, 720);
    EXPECT_EQ(Crop(), bNoCrop ? "off" : "640 0 640 720");
}

INSTANTIATE_TEST_SUITE_P(Builds, WriterBuildTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "NoCrop" : "Decoder"; });

TEST_F(BoardTest, PipelinePutsItsNoSourcePictureUpWithHdcpOn)
{
    // Two groups, so that each pipeline's picture can be told apart in the journal by its group
    // number, 0 or 3.
    CVPSS objGroup0(0, 0, MPP_PIC_1920x1200, 0), objGroup3(3, 0, MPP_PIC_1920x1200, 0);
    ASSERT_TRUE(objGroup0.Start(TRUE));
    ASSERT_TRUE(objGroup3.Start(TRUE));
    // Two null outputs behind a valid array: the first pipeline gets the array, the second a null
    // pointer. The first shows 1920x1080, the second 704x576.
    CAO* apAO[2] = {nullptr, nullptr};
    CAutoDetectStreamReceiveAndWriter objWithAudio(apAO, nullptr, "224.1.1.1", nullptr, 0, nullptr, nullptr, nullptr);
    CAutoDetectStreamReceiveAndWriter objVideoOnly(nullptr, nullptr, "224.1.1.2", nullptr, 3, nullptr, nullptr,
                                                   nullptr);
    // Without the program's hook the pipeline does nothing.
    objWithAudio.ShowNoSource();
    // Nothing has reached a group yet, so the single user frames counted below come from the calls
    // made after the hooks are installed.
    EXPECT_EQ(Calls("VPSS user"), "");

    // No crop callback is passed, as this test looks at the picture and the HDCP write and not at
    // a wall tile.
    InstallDecoderBuild(nullptr, FALSE);
    DecoderFollowHdcpFlag(TRUE);
    ASSERT_EQ(HdcpWrites(), std::vector<int>{0x11});
    objWithAudio.ShowNoSource();
    EXPECT_EQ(Log().Count(600, "CAutoDetectStreamReceiveAndWriter timeout 1920x1080 group <0>"), 1u);
    // The picture turns HDCP back on with one write. Reading it here empties the list, so the
    // check after the second pipeline covers that pipeline alone.
    EXPECT_EQ(HdcpWrites(), std::vector<int>{0x00});
    objVideoOnly.ShowNoSource();
    EXPECT_EQ(Log().Count(600, "CAutoDetectStreamReceiveAndWriter timeout 704x576 group <3>"), 1u);
    EXPECT_EQ(Media().Journal().EntriesStartingWith("VPSS user frame 0 1920x1080").size(), 1u);
    EXPECT_EQ(Media().Journal().EntriesStartingWith("VPSS user frame 3 704x576").size(), 1u);
    EXPECT_EQ(Log().Count(300, ""), 0u) << "both pictures were found";
    EXPECT_TRUE(HdcpWrites().empty()) << "HDCP was on already";
    objGroup3.Stop();
    objGroup0.Stop();
}
} // namespace
