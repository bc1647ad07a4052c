// The AV stream writer against the media stand-in, in a sandboxed host (the
// no-source picture lives under /usr/local/share): crop geometry, the frame
// cache, size changes, time-outs, audio re-chunking, delay and rates, the
// time-out path against the audio path on two threads, and a delayed stream
// whose frames the timed writer's thread writes while the receiver's thread
// counts its time-outs.
#include <atomic>
#include <ctime>
#include <thread>

#include "baselib/devicetypes.h"
#include "baselib/taskthreadpool.h"

#include "common/linkled.h"

#include "decoder/avstreamwriter.h"

#include "frametimewriter.h"
#include "mediaao.h"
#include "waitfor.h"
#include "writertestutil.h"

namespace {
class StreamWriterTest : public WriterTest
{
protected:
    void SetUp() override
    {
        WriterTest::SetUp();
        CAO* apAO[2] = {&m_objAo, nullptr};
        m_pWriter.reset(new CAVStreamWriter);
        ASSERT_EQ(m_pWriter->Init(apAO, &m_objVdec, 0, &m_objOwner, 0, 0), 0);
    }
    void TearDown() override
    {
        m_pWriter.reset();
        WriterTest::TearDown();
    }
    void Write(UInt8 i_u8Type, char i_cTag, UInt16 i_u16Width = 1920, UInt16 i_u16Height = 1080)
    {
        T_TestVideo stFrame(i_u8Type, static_cast<UInt8>(i_cTag), i_u16Width, i_u16Height);
        EXPECT_EQ(m_pWriter->WriteVedioStream(&stFrame.stFrm, 0), 0);
    }
    void WriteAudio(UInt32 i_u32Bytes, UInt32 i_u32Rate)
    {
        T_TestAudio stFrame(i_u32Bytes, i_u32Rate);
        EXPECT_EQ(m_pWriter->WriteAudioStream(&stFrame.stFrm, nullptr), 0);
    }
    static bool LinkBit(UInt32 i_u32Bit) { return (CLinkLED::m_u32LinkFlag.load() >> i_u32Bit) & 1; }

    std::unique_ptr<CAVStreamWriter> m_pWriter;
};

const UInt8 I = VIDEO_FRM_TYPE_I, P = VIDEO_FRM_TYPE_P, SPI = VIDEO_FRM_TYPE_SPI;
} // namespace

TEST(VideoFrm, CloneOwnsACopyOfTheStreamBytes)
{
    T_TestVideo stFrame(P, 'x', 1280, 720, 1234);
    stFrame.stFrm.s32GOPLength = 30;
    stFrame.stFrm.s32GOPPos = 7;
    T_VideoFrm* pCopy = T_VideoFrm::Clone(&stFrame.stFrm);
    ASSERT_NE(pCopy, nullptr);
    stFrame.vecData[4] = 'y'; // the receiver reuses its buffer
    EXPECT_EQ(pCopy->u32OwnKind, static_cast<UInt32>(VIDEO_FRM_OWNS_STREAM));
    EXPECT_NE(pCopy->pstStream, &stFrame.stStream);
    ASSERT_EQ(pCopy->pstStream->u32Len, 5u);
    EXPECT_EQ(pCopy->pstStream->pu8Addr[4], 'x');
    EXPECT_EQ(pCopy->pstStream->u64PTS, 1234u);
    EXPECT_EQ(pCopy->s32GOPLength, 30);
    EXPECT_EQ(pCopy->s32GOPPos, 7);
    EXPECT_EQ(pCopy->u16Width, 1280);
    T_VideoFrm::Release(pCopy);
    stFrame.stFrm.pstStream = nullptr;
    EXPECT_EQ(T_VideoFrm::Clone(&stFrame.stFrm), nullptr);
    EXPECT_EQ(T_VideoFrm::Clone(nullptr), nullptr);
    EXPECT_STREQ(T_VideoFrm::TypeName(4), "SPI");
    EXPECT_STREQ(T_VideoFrm::TypeName(0), "UNKONWN");
    EXPECT_STREQ(T_VideoFrm::TypeName(6), "UNKONWN");
}

TEST(CropGeometry, TilesBezelsAndRefusals)
{
    struct {
        const char* pszCrop;
        const char* pszMon;
        UInt32 u32Width, u32Height;
        CAVStreamWriter::E_CropResult eResult;
        RECT_S stRect;
        const char* pszLog; // the refusal text, or null
    } astCases[] = {
        {"1:1:0:1", "0:0:0:0", 1920, 1080, CAVStreamWriter::CROP_TILE, {960, 0, 960, 544}, nullptr},
        {"1:1:1:0", "0:0:0:0", 1920, 1080, CAVStreamWriter::CROP_TILE, {0, 544, 960, 528}, nullptr},
        {"1:1:0:1", "1800:1920:1000:1080", 1920, 1080, CAVStreamWriter::CROP_TILE, {976, 0, 944, 528}, nullptr},
        // Middle column of three loses the bezel on both sides.
        {"0:2:0:1", "1800:1920:1000:1080", 1920, 1080, CAVStreamWriter::CROP_TILE, {656, 0, 608, 1040}, nullptr},
        // Invalid geometry (active wider than outer) means no bezel.
        {"1:1:0:1", "1920:1800:1000:1080", 1920, 1080, CAVStreamWriter::CROP_TILE, {960, 0, 960, 544}, nullptr},
        // Missing values are 0.
        {"1:1", "0:0:0:0", 1920, 1080, CAVStreamWriter::CROP_TILE, {0, 0, 960, 544}, nullptr},
        {"0:0:0:0", "1800:1920:1000:1080", 1920, 1080, CAVStreamWriter::CROP_DISABLE, {}, nullptr},
        {"", "0:0:0:0", 1920, 1080, CAVStreamWriter::CROP_DISABLE, {}, nullptr},
        {"0:1:0:2", "0:0:0:0", 1920, 1080, CAVStreamWriter::CROP_INVALID, {}, "crop param <1:1:0:2:0> ."},
        {"1:1:2:0", "0:0:0:0", 1920, 1080, CAVStreamWriter::CROP_INVALID, {}, "crop param <1:1:1:0:2> ."},
        {"-1:1:0:0", "0:0:0:0", 1920, 1080, CAVStreamWriter::CROP_INVALID, {}, "crop param <1:1:-1:0:0> ."},
        // A tile 0 blocks wide.
        {"0:199:0:150", "0:0:0:0", 1920, 1080, CAVStreamWriter::CROP_INVALID, {}, "crop param <1:199:0:150:0> ."},
        // 16 × the column count wraps to 0 in 32 bits: no division by zero.
        {"0:268435455:0:0", "0:0:0:0", 1920, 1080, CAVStreamWriter::CROP_TILE, {0, 0, 16, 1072}, nullptr},
        // Largest counts and bezels: computed without overflow.
        {"2147483647:2147483647:5:5",
         "1:2147483647:1:2147483647",
         1920,
         1080,
         CAVStreamWriter::CROP_TILE,
         {80, 80, 16, 16},
         nullptr},
        // Bezels wider than the tile leave nothing.
        {"0:2:0:1", "1:1920:1000:1080", 1920, 1080, CAVStreamWriter::CROP_INVALID, {}, "crop param <1:2:0:1:0> ."},
        // No picture yet: nothing to crop.
        {"1:1:0:1", "0:0:0:0", 0, 0, CAVStreamWriter::CROP_NONE, {}, nullptr},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(std::string(stCase.pszCrop) + " / " + stCase.pszMon);
        CLogCapture objLog;
        UInt32 au32Mon[4] = {9, 9, 9, 9};
        RECT_S stRect = {-1, -1, 0, 0};
        EXPECT_EQ(CAVStreamWriter::CalcCropRect(stCase.u32Width, stCase.u32Height, stCase.pszCrop, stCase.pszMon,
                                                au32Mon, &stRect),
                  stCase.eResult);
        if (stCase.eResult == CAVStreamWriter::CROP_TILE) {
            EXPECT_EQ(stRect.s32X, stCase.stRect.s32X);
            EXPECT_EQ(stRect.s32Y, stCase.stRect.s32Y);
            EXPECT_EQ(stRect.u32Width, stCase.stRect.u32Width);
            EXPECT_EQ(stRect.u32Height, stCase.stRect.u32Height);
        }
        EXPECT_EQ(objLog.Count(600, "crop param"), stCase.pszLog != nullptr ? 1u : 0u);
        if (stCase.pszLog != nullptr) {
            EXPECT_TRUE(objLog.Contains(stCase.pszLog));
        }
    }
    UInt32 au32Mon[4];
    RECT_S stRect;
    CAVStreamWriter::CalcCropRect(1920, 1080, "0:0:0:0", "1800:1920:1000:1080", au32Mon, &stRect);
    EXPECT_EQ(std::vector<UInt32>(au32Mon, au32Mon + 4), (std::vector<UInt32>{1800, 1000, 1920, 1080}));
}

TEST_F(StreamWriterTest, CropFollowsTheSettingsAndARefusalKeepsIt)
{
    SetSetting(g_szCropParam[0], "1:1:0:1");
    Write(I, 'a');
    EXPECT_EQ(Count("VPSS crop 0"), 1u);
    EXPECT_EQ(Media().Journal().EntriesStartingWith("VPSS crop 0").back(), "VPSS crop 0 abs 960,0 960x544");
    SetSetting(g_szCropParam[0], "0:1:0:2");
    m_pWriter->SetCropParam();
    EXPECT_EQ(Count("VPSS crop 0"), 1u);
    EXPECT_TRUE(m_objOwner.m_objVpss.m_bCropEnabled);
    EXPECT_EQ(m_objOwner.m_objVpss.m_stCropRect.s32X, 960);
    SetSetting(g_szCropParam[0], "0:0:0:0");
    m_pWriter->SetCropParam();
    EXPECT_EQ(Media().Journal().EntriesStartingWith("VPSS crop 0").back(), "VPSS crop 0 off");
    EXPECT_FALSE(m_objOwner.m_objVpss.m_bCropEnabled);
    // Device types other than 0 and 3 never apply the crop on a new size.
    g_eRXDeviceType = RX_DEVICE_FIXED_RATE;
    SetSetting(g_szCropParam[0], "1:1:0:1");
    Write(I, 'b', 1280, 720);
    EXPECT_EQ(Count("VPSS crop 0"), 2u);
    g_eRXDeviceType = RX_DEVICE_DECODER_B;
    Write(I, 'c', 1920, 1080);
    EXPECT_EQ(Count("VPSS crop 0"), 3u);
}

// Of the sixteen values the device-type pins can give, the generic
// decoder's two boards alone crop to their wall tile on a new size.
TEST(DeviceTypes, OnlyTheDecoderBoardsCropTheWallTile)
{
    std::string strCropping;
    for (UInt32 u32Type = 0; u32Type < 16; ++u32Type) {
        if (RXDeviceCropsWallTile(u32Type))
            strCropping += std::to_string(u32Type) + " ";
    }
    EXPECT_EQ(strCropping, "0 3 ");
    EXPECT_TRUE(RXDeviceCropsWallTile(RX_DEVICE_DECODER));
    EXPECT_TRUE(RXDeviceCropsWallTile(RX_DEVICE_DECODER_B));
    EXPECT_FALSE(RXDeviceCropsWallTile(RX_DEVICE_FIXED_RATE));
}

TEST_F(StreamWriterTest, FrameCacheSequences)
{
    struct {
        const char* pszCache;
        const char* pszFrames; // 'I', 'S' (SPI) or 'P'; the tag is the position
        UInt32 u32FailSend;    // n-th send refused, 0: none
        const char* pszSent;   // tags that reached the decoder
        size_t nDiscards;      // "frame discard, frame type<P>"
        size_t nResets;        // resets of the writer's decoder
    } astCases[] = {
        {"3", "PPIPPP", 0, "2345", 2, 0},
        {"3", "PPIPP", 0, "", 2, 0},
        {"3", "SPPPP", 0, "01234", 0, 0},
        {"0", "PIP", 0, "012", 0, 0},
        // The second of four sends fails: reset, then the cache starts over.
        {"3", "IPPPPIPPPP", 2,
         "023"
         "5678"
         "9",
         1, 1},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(std::string(stCase.pszCache) + " " + stCase.pszFrames);
        SetSetting(g_szFrameCacheSize[0], stCase.pszCache);
        CAO* apAO[2] = {nullptr, nullptr};
        m_pWriter.reset(new CAVStreamWriter);
        m_pWriter->Init(apAO, &m_objVdec, 0, nullptr, 0, 0);
        CMediaVdec::Instance().SetCapture(0, true);
        Media().Faults().Clear();
        if (stCase.u32FailSend != 0)
            Media().Faults().FailNth("HI_MPI_VDEC_SendStream", HI_ERR_VDEC_BUF_FULL, stCase.u32FailSend, "vdec 0");
        Media().Journal().Clear();
        CLogCapture objLog;
        for (size_t i = 0; stCase.pszFrames[i] != '\0'; ++i) {
            char c = stCase.pszFrames[i];
            Write(c == 'I' ? I : c == 'S' ? SPI : P, static_cast<char>('0' + i));
        }
        EXPECT_EQ(SentTags(), stCase.pszSent);
        EXPECT_EQ(objLog.Count(400, "frame discard, frame type<P>"), stCase.nDiscards);
        EXPECT_EQ(Count("VDEC reset 0"), stCase.nResets);
    }
}

TEST_F(StreamWriterTest, SizeChangeResetsTheOwnersDecoderAndScalesTheAudioLevel)
{
    Write(I, 'a', 1920, 1080);
    Write(P, 'b', 1920, 1080);
    EXPECT_EQ(Count("VDEC reset 1"), 1u);
    EXPECT_EQ(m_pWriter->m_aobjPlayer[0].m_s32Multiplier, 10);
    Write(I, 'c', 1280, 720);
    Write(P, 'd', 1280, 720);
    EXPECT_EQ(Count("VDEC reset 1"), 2u);
    EXPECT_EQ(Log().Count(600, "VDEC RESET."), 2u);
    EXPECT_EQ(Count("VDEC reset 0"), 0u);
    EXPECT_EQ(m_pWriter->m_u32Width, 1280u);
    EXPECT_EQ(m_pWriter->m_u32Height, 720u);
    EXPECT_EQ(m_pWriter->m_aobjPlayer[0].m_s32Multiplier, 6);
    EXPECT_EQ(SentTags(), "abcd");
    SetSetting(g_szLowDelayMode, "Y");
    Write(I, 'e', 720, 576);
    EXPECT_EQ(m_pWriter->m_aobjPlayer[0].m_s32Multiplier, 0);
}

TEST_F(StreamWriterTest, TimeoutsLoseTheStreamOnceAndTheNextFrameBringsItBack)
{
    Write(I, 'a');
    ASSERT_TRUE(LinkBit(0));
    SetSetting(g_szFrameCacheSize[0], "2");
    // Per time-out: link bit, no-source pictures so far, resolution known.
    for (UInt32 n = 1; n <= 11; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(m_pWriter->OnStreamTimeout(), 2);
        EXPECT_FALSE(LinkBit(0));
        EXPECT_EQ(Count("VPSS user frame 0 1920x1080"), n >= 10 ? 1u : 0u);
        EXPECT_EQ(m_pWriter->m_bResolutionKnown, n >= 10 ? 0 : 1);
        EXPECT_EQ(Count("VDEC reset 0"), n);
    }
    EXPECT_EQ(Log().Count(600, "CAVStreamWriter timeout 1920x1080 group<0>"), 1u);
    EXPECT_EQ(Log().Count(600, "stream timeout, now restart the stream receiver"), 1u);
    EXPECT_EQ(Media().Journal().EntriesStartingWith("VPSS crop 0").back(), "VPSS crop 0 off");
    Write(I, 'b');
    EXPECT_TRUE(LinkBit(0));
    EXPECT_EQ(Log().Count(600, "stream received now"), 1u);
    EXPECT_EQ(m_pWriter->m_u32TimeoutCnt, 0u);
    // Shown again once the cache of two has filled.
    Write(P, 'c');
    EXPECT_EQ(m_pWriter->m_bResolutionKnown, 0);
    Write(P, 'd');
    EXPECT_EQ(m_pWriter->m_bResolutionKnown, 1);
    EXPECT_EQ(SentTags(), "abcd");
    EXPECT_EQ(Log().Count(600, "stream received now"), 1u);
}

TEST_F(StreamWriterTest, FirstAudioFrameRestartsTheOutputAndTheNextIsPlayed)
{
    WriteAudio(960, 48000);
    EXPECT_EQ(Count("AO disable 0"), 1u);
    EXPECT_EQ(Count("AO enable 0"), 1u);
    EXPECT_EQ(Count("AO send"), 0u);
    ASSERT_EQ(CMediaAo::Instance().StartRecord(0, 0), HI_SUCCESS);
    // The player first fills the output paused (ten frames at this level),
    // then plays.
    for (SInt16 s = 1; s <= 12; ++s) {
        T_TestAudio stFrame(960, 48000, s);
        m_pWriter->WriteAudioStream(&stFrame.stFrm, nullptr);
    }
    EXPECT_EQ(Count("AO send 0:0 960"), 12u);
    EXPECT_EQ(Count("AO disable 0"), 1u);
    std::vector<HI_S16> vecPlayed;
    for (int i = 0; i < 500 && vecPlayed.size() < 12 * 960; ++i) {
        vecPlayed = CMediaAo::Instance().Recorded(0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(vecPlayed.size(), 12u * 960);
    for (size_t k = 0; k < 12; ++k)
        EXPECT_EQ(vecPlayed[k * 960], static_cast<HI_S16>(k + 1)) << "frame " << k; // left samples, in order
}

TEST_F(StreamWriterTest, RechunkingAndDelayLine)
{
    WriteAudio(960, 48000);
    for (int i = 0; i < 15; ++i)
        WriteAudio(1024, 48000);
    EXPECT_EQ(Count("AO send 0:0 960"), 16u);
    EXPECT_EQ(m_pWriter->m_u32ChunkHeld, 0u);
    WriteAudio(1000, 48000);
    EXPECT_EQ(m_pWriter->m_u32ChunkHeld, 40u);
    // A frame of the output's size plays as it is and drops what was held.
    WriteAudio(960, 48000);
    EXPECT_EQ(m_pWriter->m_u32ChunkHeld, 0u);
    EXPECT_EQ(Count("AO send 0:0 960"), 18u);

    SetSetting(g_szAudioDelayMs, "250");
    m_pWriter->ResetAudioDelay();
    EXPECT_EQ(m_pWriter->m_u32AudioDelayDepth, 25u);
    Media().Journal().Clear();
    for (int i = 0; i < 25; ++i)
        WriteAudio(960, 48000);
    EXPECT_EQ(Count("AO send"), 0u);
    EXPECT_EQ(m_pWriter->m_listDelayedAudio.size(), 25u);
    WriteAudio(960, 48000);
    EXPECT_EQ(Count("AO send"), 1u);
    EXPECT_EQ(m_pWriter->m_listDelayedAudio.size(), 25u);
    SetSetting(g_szAudioDelayMs, "0");
    m_pWriter->ResetAudioDelay();
    WriteAudio(960, 48000);
    EXPECT_EQ(Count("AO send"), 2u);
    EXPECT_TRUE(m_pWriter->m_listDelayedAudio.empty());
    EXPECT_EQ(m_pWriter->m_u32DelayedCnt, 0u);

    // Negative delays count as the longest one (1000 ms: 100 frames).
    SetSetting(g_szAudioDelayMs, "-5");
    m_pWriter->ResetAudioDelay();
    EXPECT_EQ(m_pWriter->m_u32AudioDelayDepth, 100u);
}

TEST_F(StreamWriterTest, RatesOutsideTheOutputsRangeAreDropped)
{
    WriteAudio(960, 48000);
    for (UInt32 u32Rate : {0u, 1000000u, 7999u, 192001u}) {
        SCOPED_TRACE(u32Rate);
        Media().Journal().Clear();
        WriteAudio(960, u32Rate);
        EXPECT_EQ(Count("AO disable"), 0u);
        EXPECT_EQ(Count("AO send"), 0u);
        EXPECT_EQ(m_pWriter->m_s32SampleRate, 48000);
        EXPECT_EQ(m_objAo.m_SampleRate, 48000);
    }
    // A real change restarts the output at the new rate.
    WriteAudio(960, 32000);
    EXPECT_EQ(m_objAo.m_SampleRate, 32000);
    EXPECT_EQ(Count("AO disable 0"), 1u);
    UInt8 u8Check = 1;
    T_TestAudio stFrame(960, 32000);
    m_pWriter->WriteAudioStream(&stFrame.stFrm, &u8Check);
    EXPECT_EQ(Count("AO send"), 0u);
    m_pWriter->PutMixedAudio(&stFrame.stFrm);
    EXPECT_EQ(Count("AO send"), 1u);
    // Disabled audio and a writer without outputs ignore frames.
    m_pWriter->m_u8AudioDisabled = 1;
    m_pWriter->PutMixedAudio(&stFrame.stFrm);
    EXPECT_EQ(Count("AO send"), 1u);
}

TEST_F(StreamWriterTest, TimeoutPathAndAudioPathOnTwoThreads)
{
    SetSetting(g_szAudioDelayMs, "50");
    WriteAudio(960, 48000);
    std::atomic<bool> bStop(false);
    std::thread objAudio([&] {
        for (int i = 0; !bStop.load() || i < 200; ++i) {
            T_TestAudio stFrame(i % 3 == 0 ? 1024 : 960, 48000);
            m_pWriter->WriteAudioStream(&stFrame.stFrm, nullptr);
        }
    });
    for (int i = 0; i < 200; ++i) {
        m_pWriter->OnStreamTimeout();
        if (i % 20 == 0)
            Write(I, 'x');
    }
    bStop = true;
    objAudio.join();
    EXPECT_EQ(m_pWriter->m_u32DelayedCnt, m_pWriter->m_listDelayedAudio.size());
    EXPECT_LE(m_pWriter->m_u32DelayedCnt, m_pWriter->m_u32AudioDelayDepth);
    EXPECT_EQ(m_pWriter->m_u32AudioDelayDepth, 5u);
    EXPECT_LT(m_pWriter->m_u32ChunkHeld, m_pWriter->m_u32ChunkSize);
}

namespace {
// Deleted by its task thread; says so.
class CDeletedTimedWriter : public CFrameTimeWriter
{
public:
    CDeletedTimedWriter(CAVStreamWriter* i_pWriter, SInt64 i_s64DelayMs, std::atomic<bool>* o_pbDeleted)
        : CFrameTimeWriter(i_pWriter, i_s64DelayMs), m_pbDeleted(o_pbDeleted)
    {
    }
    ~CDeletedTimedWriter() override { m_pbDeleted->store(true); }
    std::atomic<bool>* m_pbDeleted;
};

UInt64 NowUs()
{
    struct timespec stNow;
    clock_gettime(CLOCK_REALTIME, &stNow);
    return static_cast<UInt64>(stNow.tv_sec) * 1000000 + static_cast<UInt64>(stNow.tv_nsec) / 1000;
}
} // namespace

// With a play delay the timed writer's thread writes the frames while the
// receiver's thread (here the test's) runs the time-outs: a stream that stops
// until it is lost and comes back, three times, then plays on. Every frame
// reaches the decoder once and in order, and the stream ends present.
TEST_F(StreamWriterTest, DelayedStreamTimesOutAndResumesOnTwoThreads)
{
    ASSERT_TRUE(CTaskThreadPool::AddThreadPools(1));
    ASSERT_TRUE(CTaskThreadPool::AddThreads(0, 1, 0, 0));
    SetSetting(g_szEnableFrmCtrl, "n");
    std::atomic<bool> bDeleted(false);
    CFrameTimeWriter* pTimed = new CDeletedTimedWriter(m_pWriter.get(), 20, &bDeleted);
    std::string strFed;
    auto Feed = [&](int i_s32Count) {
        for (int i = 0; i < i_s32Count; ++i) {
            const char cTag = static_cast<char>('A' + strFed.size() % 58);
            T_TestVideo stFrame(strFed.empty() || i == 0 ? I : P, static_cast<UInt8>(cTag), 1920, 1080, NowUs());
            ASSERT_EQ(pTimed->InputVedioStream(&stFrame.stFrm), 0);
            strFed += cTag;
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the stream's pace
        }
    };
    const char* const LOST = "stream timeout, now restart the stream receiver";
    for (size_t u32Round = 1; u32Round <= 3; ++u32Round) {
        SCOPED_TRACE(u32Round);
        Feed(25);
        // Silence: time-outs until the stream is reported lost. A frame the
        // timed writer releases meanwhile starts the count again, and until
        // its thread has released the round's first frame there is no
        // stream to lose: the bound is time, not a number of time-outs.
        ASSERT_TRUE(WaitFor([&] {
            m_pWriter->OnStreamTimeout();
            return Log().Count(600, LOST) >= u32Round;
        }));
        ASSERT_EQ(Log().Count(600, LOST), u32Round);
    }
    Feed(25);
    // The last frames wait in the queue for a signal once they are due.
    ASSERT_TRUE(WaitFor([&] {
        pTimed->PostEvents(TASK_EVENT_START);
        return SentTags().size() >= strFed.size();
    }));
    EXPECT_EQ(SentTags(), strFed);
    EXPECT_TRUE(LinkBit(0));
    EXPECT_GE(Log().Count(600, "stream received now"), 3u);
    pTimed->Stop();
    ASSERT_TRUE(WaitFor([&] { return bDeleted.load(); }));
    CTaskThreadPool::RemoveThreads();
    EXPECT_EQ(m_pWriter->m_u32TimeoutCnt, 0u);
    EXPECT_EQ(m_pWriter->m_bResolutionKnown, 1);
    EXPECT_EQ(Log().Count(600, LOST), 3u);
}
