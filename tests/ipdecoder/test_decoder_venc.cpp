// The IP decoder's window re-encode in a sandboxed host whose eth0 has the
// MAC 00:11:22:33:44:66: the encoder's settings as the stand-in encoder's
// attribute record shows them, and, with group 0 fed by a decoded H.264
// stream, the re-encoded stream on 224.19.68.102:12345 as a tap sees it and
// ffprobe and ffmpeg read it.
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "encoder/programbuild.h"
#include "encoder/streamreadandsender.h"
#include "encoder/tsrecordsink.h"

#include "baseruntime.h"
#include "commandrun.h"
#include "decodertestutil.h"
#include "h264pictures.h"
#include "ipdecoderapp.h"
#include "ipdecoderprofile.h"
#include "mediavdec.h"
#include "mediavenc.h"
#include "tstestutil.h"
#include "udptap.h"
#include "waitfor.h"

namespace {
// The last two bytes, 0x44 and 0x66, are the last two of the host's MAC. On a host with another
// MAC the stream would go to another group and Stream() would stay empty.
const UInt32 STREAM_GROUP = 0xE0134466; // 224.19.68.102
const UInt16 STREAM_PORT = 12345;
const UInt64 PICTURE_US = 33333; // the fed stream's 30 pictures a second

// Set once per suite by mkdtemp and shared by the tests. It holds the source stream and the files
// the tests write, and goes away as a whole in TearDownTestSuite.
std::string s_strDir;
// One entry per coded picture, each a list of NAL units whose bytes are in the pair's second
// member. Filled once before the first test and only read afterwards, so tests do not influence
// each other through it.
std::vector<TH264Picture> s_vecPictures;

// Stands in for the recorder and only counts. It keeps no data and reports success with 0, so a
// count of zero proves that nothing was offered for recording. The counter is atomic, so the test
// may read it whatever thread makes the calls.
class CCountingSink : public CTSRecordSink
{
public:
    SInt32 TsBufPush(const char*, UInt32, const T_FrameInfo*) override
    {
        ++m_nCalls;
        return 0;
    }
    std::atomic<size_t> m_nCalls{0};
};

class DecoderVencTest : public DecoderTest
{
protected:
    static void SetUpTestSuite()
    {
        StartBaseRuntime(2, 1);
        ApplyProgramProfile(IpDecoderProfile());
        // A writable array and not a literal pointer, because mkdtemp replaces the six X
        // characters in place.
        char szTemplate[] = "/tmp/kivreencode.XXXXXX";
        s_strDir = mkdtemp(szTemplate);
        int s32Status = -1;
        // Without B pictures (-bf 0) no picture is held back for reordering, which Feed() relies
        // on when it waits for one decoded picture per unit sent. The file starts with a key
        // picture, so Feed() can wrap from the last picture to the first without a missing
        // reference.
        std::string strOut = RunCapture("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 "
                                        "-frames:v 30 -c:v libx264 -preset ultrafast -bf 0 -g 30 -f h264 " +
                                            s_strDir + "/src.h264",
                                        &s32Status);
        ASSERT_EQ(s32Status, 0) << strOut;
        s_vecPictures = H264Pictures(ReadWholeFile(s_strDir + "/src.h264"));
        ASSERT_EQ(s_vecPictures.size(), 30u);
    }
    static void TearDownTestSuite() { std::system(("rm -rf " + s_strDir).c_str()); }

    void SetUp() override
    {
        // The base class comes first, then a full set of encoder settings, so each test states
        // only what it changes and does not depend on what an earlier test left behind.
        DecoderTest::SetUp();
        SetSetting(g_szVencH264Profile[0], "hp");
        SetSetting(g_szRcModeLevel[0], "2");
        SetSetting(g_szRCMode[0], "vbr");
        SetSetting(g_szVencHDCBRBitrate_Kbps[0], "10000");
        SetSetting(g_szVBRMaxBitRate[0], "20000");
        SetSetting(g_szVBRMinQp[0], "0");
        SetSetting(g_szVBRMaxQp[0], "40");
        SetSetting(g_szFIXQPIQp[0], "25");
        SetSetting(g_szFIXQPPQp, "25");
        SetSetting(g_szVencTargetFramerate[0], "30");
        SetSetting(g_szVencGOP[0], "30");
        SetSetting(g_szTransportType[0], "ts");
        // Clearing the first character empties each string. Leftover addresses or ports could send
        // the stream somewhere other than the group and port Stream() filters on.
        for (char* psz : {g_szHDStreamIP, g_szHDStreamPort, g_szPreStreamIP, g_szPreStreamPort})
            psz[0] = '\0';
        Dec().m_u32VirtualVoFrameRate = 30;
    }
    void TearDown() override
    {
        // Runs after a failed assertion too, so anything may still be running here. StopSender
        // refuses a null pointer and logs an error, hence the check. The order goes from consumer
        // to producer: sender, encoder, group, decoder.
        if (Dec().m_pSender != nullptr)
            Dec().StopSender(&Dec().m_pSender);
        Dec().m_objVENC.Stop();
        Dec().m_objVPSS.Stop();
        Dec().m_objVDEC.Stop();
        DecoderTest::TearDown();
    }

    // Group 0 behind the controller's decoder, as a single source shows it.
    void StartGroup()
    {
        Dec().m_objVDEC.m_PicSize = MPP_PIC_1920x1200;
        // A failed ASSERT only leaves this helper, not the test that called it. Callers therefore
        // wrap the helpers in ASSERT_NO_FATAL_FAILURE, so that a test does not go on with half a
        // pipeline.
        ASSERT_TRUE(Dec().m_objVDEC.Start(FALSE, TRUE));
        ASSERT_TRUE(Dec().m_objVPSS.Start(TRUE));
        // From here on Feed() only has to hand units to the decoder; the binding carries the
        // pictures on into the group.
        BindVDEC2VPSS(&Dec().m_objVDEC, &Dec().m_objVPSS);
    }
    // The reconnect's re-encode steps.
    void StartReencode()
    {
        // The encoder runs before channel 3 of the group is bound to it, and the sender comes
        // last, when there is an encoder to read from.
        ASSERT_TRUE(Dec().StartVenc(&Dec().m_objVENC));
        BindVPSS2VENC(&Dec().m_objVPSS, &Dec().m_objVENC, 3);
        ASSERT_TRUE(Dec().StartSender(&Dec().m_pSender));
    }
    // Decodes the next i_n pictures of the stream into group 0, 1/30 s
    // apart in time stamps, each once the one before has been passed on
    // (and coded, while the encoder runs: its input queue is short).
    void Feed(size_t i_n)
    {
        for (size_t i = 0; i < i_n; ++i) {
            std::vector<UInt8> vecAu;
            // The index runs on over calls and wraps at the end of the stream: Feed(40) sends
            // pictures 0 to 29 and then 0 to 9, and a following Feed(5) sends 10 to 14. The NAL
            // units of one picture are joined, so that it goes in as a single unit.
            for (const auto& stNal : s_vecPictures[m_nNext++ % s_vecPictures.size()])
                vecAu.insert(vecAu.end(), stNal.second.begin(), stNal.second.end());
            // Both counts are taken before sending. Read afterwards, they could already include
            // this picture, and the waits below would then run into their time limit.
            HI_U32 u32Decoded = CMediaVdec::Instance().Pictures(0);
            HI_U32 u32Coded = CMediaVenc::Instance().Coded(0);
            VDEC_STREAM_S stAu = {vecAu.data(), static_cast<HI_U32>(vecAu.size()), m_u64Pts};
            // Time stamps keep rising when the pictures wrap: they start at 1000000, and after 40
            // pictures the next is 1000000 + 40 * 33333 = 2333320.
            m_u64Pts += PICTURE_US;
            ASSERT_TRUE(Dec().m_objVDEC.SendStream(&stAu));
            ASSERT_TRUE(WaitFor([&] { return CMediaVdec::Instance().Pictures(0) > u32Decoded; }, 30000));
            // With the encoder stopped its count would not move, so only the decoder is waited
            // for. This lets a test keep feeding after StopVenc.
            if (Dec().m_objVENC.m_bStarted) {
                ASSERT_TRUE(WaitFor([&] { return CMediaVenc::Instance().Coded(0) > u32Coded; }, 30000));
            }
        }
    }
    // The stream's datagrams so far.
    TDatagrams Stream() const
    {
        // A filtered copy, taken anew on each call. The filter also keeps out the marker datagrams
        // of Settle(), which go to another group and port.
        TDatagrams vecOut;
        for (const CUdpTap::T_Datagram& d : m_objTap.Datagrams())
            if (d.u32Dst == STREAM_GROUP && d.u16DstPort == STREAM_PORT)
                vecOut.push_back(d);
        return vecOut;
    }
    // Pictures carried: chunks that end a picture (codes 4 or 7) of frame
    // types 1 (key) or 3 (P).
    size_t PicturesSent() const
    {
        size_t n = 0;
        for (const CUdpTap::T_Datagram& d : Stream()) {
            // Byte 17 holds the frame type in its high half and the chunk's position in its low
            // half. 0x14 is the end of a key picture and 0x37 the end of a P picture, and both
            // count; a chunk with another position does not, so a picture split over several
            // chunks counts once.
            UInt8 u8Type = d.vecPayload[17] >> 4, u8Pos = d.vecPayload[17] & 0x0F;
            n += (u8Type == 1 || u8Type == 3) && (u8Pos == 4 || u8Pos == 7) ? 1 : 0;
        }
        return n;
    }
    // A datagram of the test's own through the tap: whatever was sent
    // before it has been seen.
    void Settle() { EXPECT_NE(m_objTap.Mark({'m', 'a', 'r', 'k'}, 0xEFFF0009, 9), 0u); }
    // Reads back what channel 0 was created with. The check is an EXPECT because ASSERT cannot be
    // used in a function that returns a value; after a failure the caller sees the zeroed record.
    static VENC_CHN_ATTR_S Record()
    {
        VENC_CHN_ATTR_S stAttr;
        memset(&stAttr, 0, sizeof(stAttr));
        EXPECT_EQ(HI_MPI_VENC_GetChnAttr(0, &stAttr), HI_SUCCESS);
        return stAttr;
    }

    // The fixture is built anew for each test, so datagrams, picture index and time stamps all
    // start afresh.
    CUdpTap m_objTap;
    size_t m_nNext = 0;
    UInt64 m_u64Pts = 1000000;
};
} // namespace

// Needs no group and no pictures: StartVenc alone creates the channel, and the checks compare its
// record with the settings.
TEST_F(DecoderVencTest, EncoderSettingsReachTheAttributeRecord)
{
    // The names are matched without regard to case. Level 2 selects the v2 variant of CBR and VBR
    // and level 1 the plain one, while the expected profile is 0 for bp, 1 for mp and 2 for hp or
    // high. An unknown mode is treated as vbr and still follows the level, so xyz at level 2 gives
    // VBRv2.
    struct T_Case {
        const char* pszWhat;
        const char* pszRcMode;
        const char* pszLevel;
        const char* pszProfile;
        UInt32 u32Code;
        UInt32 u32Profile;
    } astCases[] = {
        {"CBR", "CBR", "2", "hp", VENC_RC_MODE_H264CBRv2, 2},
        {"cbr level 1", "cbr", "1", "MP", VENC_RC_MODE_H264CBR, 1},
        {"fixqp", "fixqp", "2", "bp", VENC_RC_MODE_H264FIXQP, 0},
        {"vbr", "vbr", "2", "high", VENC_RC_MODE_H264VBRv2, 2},
        {"vbr level 1", "VBR", "1", "BP", VENC_RC_MODE_H264VBR, 0},
        {"unknown", "xyz", "2", "mp", VENC_RC_MODE_H264VBRv2, 1},
    };
    // The values differ from those of SetUp and from each other, so a default left in place or two
    // swapped settings would show in the record.
    SetSetting(g_szVencHDCBRBitrate_Kbps[0], "8000");
    SetSetting(g_szVBRMaxBitRate[0], "12000");
    SetSetting(g_szVBRMinQp[0], "10");
    SetSetting(g_szVBRMaxQp[0], "35");
    SetSetting(g_szFIXQPIQp[0], "22");
    SetSetting(g_szFIXQPPQp, "27");
    SetSetting(g_szVencGOP[0], "45");
    // Differs from the target rate of 30, so the record shows which of the two rates went into
    // which field.
    Dec().m_u32VirtualVoFrameRate = 50;
    for (const T_Case& c : astCases) {
        SCOPED_TRACE(c.pszWhat);
        SetSetting(g_szRCMode[0], c.pszRcMode);
        SetSetting(g_szRcModeLevel[0], c.pszLevel);
        SetSetting(g_szVencH264Profile[0], c.pszProfile);
        Log().Clear();
        ASSERT_TRUE(Dec().StartVenc(&Dec().m_objVENC));
        VENC_CHN_ATTR_S stAttr = Record();
        EXPECT_EQ(stAttr.stVeAttr.enType, PT_H264);
        EXPECT_EQ(stAttr.stVeAttr.stAttrH264e.u32PicWidth, 1920u);
        EXPECT_EQ(stAttr.stVeAttr.stAttrH264e.u32PicHeight, 1080u);
        EXPECT_EQ(stAttr.stVeAttr.stAttrH264e.u32Profile, c.u32Profile);
        EXPECT_EQ(static_cast<UInt32>(stAttr.stRcAttr.enRcMode), c.u32Code);
        // Three views of the rate control attributes. Only the one that belongs to the expected
        // mode is checked below; the v2 modes share the view of their plain counterparts.
        const VENC_ATTR_H264_CBR_S& stCbr = stAttr.stRcAttr.stAttrH264Cbr;
        const VENC_ATTR_H264_VBR_S& stVbr = stAttr.stRcAttr.stAttrH264Vbr;
        const VENC_ATTR_H264_FIXQP_S& stFix = stAttr.stRcAttr.stAttrH264FixQp;
        if (c.u32Code == VENC_RC_MODE_H264CBR || c.u32Code == VENC_RC_MODE_H264CBRv2) {
            EXPECT_EQ(stCbr.u32BitRate, 8000u);
            EXPECT_EQ(stCbr.u32Gop, 45u);
            EXPECT_EQ(stCbr.u32StatTime, 1u);
            EXPECT_EQ(stCbr.u32ViFrmRate, 50u);
            EXPECT_EQ(stCbr.fr32TargetFrmRate, 30u);
        } else if (c.u32Code == VENC_RC_MODE_H264FIXQP) {
            EXPECT_EQ(stFix.u32IQp, 22u);
            EXPECT_EQ(stFix.u32PQp, 27u);
            EXPECT_EQ(stFix.u32ViFrmRate, 50u);
        } else {
            EXPECT_EQ(stVbr.u32MaxBitRate, 12000u);
            EXPECT_EQ(stVbr.u32MinQp, 10u);
            EXPECT_EQ(stVbr.u32MaxQp, 35u);
            EXPECT_EQ(stVbr.fr32TargetFrmRate, 30u);
        }
        // The log is cleared in each round, so the fallback message must appear once in the xyz
        // round and not at all in the others.
        EXPECT_EQ(Log().Count(300, "RC MODE ERR(<xyz>) set default vbr. --["),
                  std::string(c.pszRcMode) == "xyz" ? 1u : 0u);
        EXPECT_TRUE(Dec().StopVenc(&Dec().m_objVENC));
        EXPECT_FALSE(Dec().m_objVENC.m_bStarted);
    }

    // The target rate: 0 to 60, anything else 60 with an error.
    struct {
        const char* pszFps;
        UInt32 u32Fps;
        bool bErr;
    } astRates[] = {{"75", 60, true}, {"-1", 60, true}, {"60", 60, false}, {"0", 0, false}};
    Dec().m_u32VirtualVoFrameRate = 60;
    // The table above ended on xyz, which would log a mode error in each round. With vbr set, the
    // VBR view is also the right one to read the target rate from.
    SetSetting(g_szRCMode[0], "vbr");
    for (const auto& r : astRates) {
        SCOPED_TRACE(r.pszFps);
        SetSetting(g_szVencTargetFramerate[0], r.pszFps);
        Log().Clear();
        EXPECT_TRUE(Dec().StartVenc(&Dec().m_objVENC));
        EXPECT_EQ(Dec().m_objVENC.m_DstFrmRate, r.u32Fps);
        // For 0 only m_DstFrmRate is checked, since Record() itself fails the test when channel 0
        // has no attributes to return.
        if (r.u32Fps > 0) {
            EXPECT_EQ(Record().stRcAttr.stAttrH264Vbr.fr32TargetFrmRate, r.u32Fps);
        }
        EXPECT_EQ(Log().Count(300, std::string("venc target fps conf <") + r.pszFps + "> err,set default 60 --["),
                  r.bErr ? 1u : 0u);
        // A refused start (rate 0) is torn down like any other.
        Dec().m_objVENC.Stop();
    }

    EXPECT_FALSE(Dec().StartVenc(nullptr));
    EXPECT_EQ(Log().Count(300, "StartVenc param err --["), 1u);
}

// TS: sent from the first chunk on, a stream ffprobe and ffmpeg read, no
// recorder even in record mode; a second sender is refused and the first
// keeps sending; the stops end both, and refuse once nothing is left.
TEST_F(DecoderVencTest, TsReencodeStreamStartsRefusesASecondSenderAndStops)
{
    // Lives on the stack while a global hook points to it, so it has to be uninstalled before the
    // test returns.
    CCountingSink objSink;
    CTSRecordSink::Install(&objSink);
    g_eWorkMode = 1;
    ASSERT_NO_FATAL_FAILURE(StartGroup());
    ASSERT_NO_FATAL_FAILURE(StartReencode());
    ASSERT_NE(Dec().m_pSender, nullptr);
    ASSERT_NO_FATAL_FAILURE(Feed(40));
    // Feed() waits for coding, not for sending, so the last pictures may still be on their way to
    // the tap.
    EXPECT_TRUE(WaitFor([&] { return PicturesSent() >= 40; }, 60000)) << PicturesSent();
    TDatagrams vecStream = Stream();
    ASSERT_FALSE(vecStream.empty());
    // Bytes 2 and 3 form a 16-bit number, high byte first, that is 0 on the first chunk. The
    // stream is thus seen from its very beginning, and the next check shows that a receiver could
    // start decoding there.
    EXPECT_EQ(vecStream[0].vecPayload[2] << 8 | vecStream[0].vecPayload[3], 0) << "the first chunk";
    EXPECT_EQ(vecStream[0].vecPayload[17] >> 4, 1) << "a key picture";
    // Byte 35 tells the two transports apart: 1 for TS here, 2 in the raw test.
    for (const CUdpTap::T_Datagram& d : vecStream)
        ASSERT_EQ(d.vecPayload[35], 1);

    std::string strTs = s_strDir + "/reencode.ts";
    // The tools can read the file only as plain TS, so each datagram's own header has to go first.
    std::vector<UInt8> vecTs = StripHeaders(vecStream);
    FILE* pFile = fopen(strTs.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    fwrite(vecTs.data(), 1, vecTs.size(), pFile);
    fclose(pFile);
    int s32Status = -1;
    std::string strProbe =
        RunCapture("ffprobe -v error -show_entries program=program_id:stream=codec_name,width,height "
                   "-of default=nw=1 " +
                       strTs,
                   &s32Status, false);
    EXPECT_EQ(s32Status, 0);
    // The added newline makes the value match to its end; without it program_id=1 would also be
    // found in program_id=10.
    for (const char* pszWant : {"program_id=1", "codec_name=h264", "width=1920", "height=1080"})
        EXPECT_NE(strProbe.find(std::string(pszWant) + "\n"), std::string::npos) << pszWant << " in " << strProbe;
    // The pictures' time stamps 1/30 s apart: the median spacing, 90 kHz.
    std::string strSpacing =
        RunCapture("ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 " + strTs +
                       " | sort -n | awk 'NR > 1 { print $1 - last } { last = $1 }' | sort -n |"
                       " awk '{ d[NR] = $1 } END { print d[int((NR + 1) / 2)] }'",
                   nullptr, false);
    // 90000 / 30 = 3000 ticks, with 5 percent allowed either way. For 40 packets there are 39 gaps
    // and the script prints the 20th in order, so a few odd gaps do not matter. Empty output
    // becomes 0 and fails.
    EXPECT_NEAR(atof(strSpacing.c_str()), 3000.0, 150.0) << strSpacing;
    // At this log level ffmpeg prints errors only, and 2>&1 brings them into the captured text, so
    // an empty result means the whole file decoded without one.
    EXPECT_EQ(RunCapture("ffmpeg -nostdin -v error -i " + strTs + " -f null - 2>&1"), "");
    EXPECT_EQ(objSink.m_nCalls.load(), 0u);

    // A second sender is refused; the first goes on.
    CStreamReadAndSender* pFirst = Dec().m_pSender;
    // The pointer passed in already holds a running sender. It must come back unchanged, or the
    // first sender could no longer be stopped.
    EXPECT_FALSE(Dec().StartSender(&Dec().m_pSender));
    EXPECT_EQ(Log().Count(300, "StartSender param err --["), 1u);
    EXPECT_EQ(Dec().m_pSender, pFirst);
    size_t nBefore = PicturesSent();
    ASSERT_NO_FATAL_FAILURE(Feed(5));
    EXPECT_TRUE(WaitFor([&] { return PicturesSent() >= nBefore + 5; }, 60000));

    EXPECT_TRUE(Dec().StopSender(&Dec().m_pSender));
    EXPECT_EQ(Dec().m_pSender, nullptr);
    EXPECT_TRUE(Dec().StopVenc(&Dec().m_objVENC));
    EXPECT_FALSE(Dec().m_objVENC.m_bStarted);
    UnBindVENCFromVpss(&Dec().m_objVPSS, &Dec().m_objVENC, 3);
    // Anything sent before the stop has reached the tap after this, so the count taken next is
    // final and a late datagram cannot pass for a new one.
    Settle();
    size_t nStopped = Stream().size();
    // The decoder still takes these pictures, so an unchanged datagram count is due to the stopped
    // re-encode and not to a lack of input.
    ASSERT_NO_FATAL_FAILURE(Feed(5));
    Settle();
    EXPECT_EQ(Stream().size(), nStopped);

    Log().Clear();
    EXPECT_FALSE(Dec().StopSender(&Dec().m_pSender));
    EXPECT_FALSE(Dec().StopVenc(nullptr));
    EXPECT_EQ(Log().Count(300, "StopSender param err --["), 1u);
    EXPECT_EQ(Log().Count(300, "StopVenc param err --["), 1u);
    // Work mode and sink are global and would otherwise carry over into the next test.
    g_eWorkMode = 0;
    CTSRecordSink::Install(nullptr);
}

// Raw: the datagrams are raw frames of the picture.
TEST_F(DecoderVencTest, RawReencodeSendsRawFrames)
{
    // Has to be set before StartReencode(), which starts the sender.
    SetSetting(g_szTransportType[0], "raw");
    ASSERT_NO_FATAL_FAILURE(StartGroup());
    ASSERT_NO_FATAL_FAILURE(StartReencode());
    ASSERT_NO_FATAL_FAILURE(Feed(10));
    // Ten pictures give at least one datagram each, so this is a lower bound and not an exact
    // count.
    EXPECT_TRUE(WaitFor([&] { return Stream().size() >= 10; }, 60000));
    Settle();
    for (const CUdpTap::T_Datagram& d : Stream()) {
        // Fatal, so that byte 35 is not read from a datagram too short to have it.
        ASSERT_GT(d.vecPayload.size(), 36u);
        EXPECT_EQ(d.vecPayload[35], 2);
    }
    EXPECT_TRUE(Dec().StopSender(&Dec().m_pSender));
    EXPECT_TRUE(Dec().StopVenc(&Dec().m_objVENC));
    UnBindVENCFromVpss(&Dec().m_objVPSS, &Dec().m_objVENC, 3);
}
