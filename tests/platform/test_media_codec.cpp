// The encoder and decoder units of the media stand-in: the encoder's
// descriptor, packs and ring, its synthetic source, real H.264 checked by
// ffprobe, JPEG, and the decoder decoding into a processing group.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <turbojpeg.h>
#include <unistd.h>

#include "boardfile.h"
#include "mediabind.h"
#include "mediaplatform.h"
#include "mediastandintestutil.h"
#include "mediavdec.h"
#include "mediavenc.h"
#include "mediavpss.h"
#include "mpi_sys.h"
#include "mpi_vb.h"
#include "mpi_vdec.h"
#include "mpi_venc.h"
#include "mpi_vpss.h"
#include "testpicture.h"

namespace {
// Serves as both group and channel number, so StartEncoder registers channel 3 in group 3. The
// texts "venc 3" and "VENC request idr 3" in EncoderRulesAndCodes spell the number out and must
// change with it.
const VENC_CHN CHN = 3;

// A fetched frame as plain copies, valid after the encoder has taken its buffer back. The three
// vectors run in parallel: index k means the same pack in each.
struct T_Frame {
    std::vector<HI_U32> vecTypes;
    std::vector<std::vector<HI_U8>> vecPacks; // segment 0 then segment 1
    std::vector<bool> vecWrapped;
    HI_U64 u64Pts = 0;
    HI_U32 u32Seq = 0;
};

// With a timeout of 0 this is a pure probe of the present state. A timeout or a poll error gives
// false, and so does a descriptor that reports an error condition without POLLIN.
bool Readable(int i_s32Fd, int i_s32TimeoutMs)
{
    struct pollfd stPoll = {i_s32Fd, POLLIN, 0};
    return poll(&stPoll, 1, i_s32TimeoutMs) == 1 && (stPoll.revents & POLLIN) != 0;
}

// Waits (generously) for the descriptor, then fetches and gives back one
// frame the way the read tasks do.
bool FetchFrame(VENC_CHN i_s32Chn, T_Frame* o_pstFrame)
{
    // A failed GetFd returns an error code. Codes such as 0xA0078005 are negative as a signed int,
    // so the sign check catches them before poll sees them.
    int s32Fd = HI_MPI_VENC_GetFd(i_s32Chn);
    if (s32Fd < 0 || !Readable(s32Fd, 10000))
        return false;
    VENC_CHN_STAT_S stStat;
    // The query comes first because its pack count sizes the array that GetStream fills. Zero
    // packs means there is no frame to take.
    if (HI_MPI_VENC_Query(i_s32Chn, &stStat) != HI_SUCCESS || stStat.u32CurPacks == 0)
        return false;
    std::vector<VENC_PACK_S> vecPacks(stStat.u32CurPacks);
    VENC_STREAM_S stStream = {vecPacks.data(), stStat.u32CurPacks, 0};
    if (HI_MPI_VENC_GetStream(i_s32Chn, &stStream, HI_TRUE) != HI_SUCCESS)
        return false;
    *o_pstFrame = T_Frame();
    for (HI_U32 i = 0; i < stStream.u32PackCount; ++i) {
        const VENC_PACK_S& stPack = vecPacks[i];
        // The bytes are copied before ReleaseStream below, so nothing in the result points into
        // the encoder's ring once the frame is given back.
        std::vector<HI_U8> vecData(stPack.pu8Addr[0], stPack.pu8Addr[0] + stPack.u32Len[0]);
        // A second segment exists where a pack runs over the end of the ring and goes on at its
        // start. Appending it restores the unit, and vecWrapped remembers that this happened.
        if (stPack.u32Len[1] != 0)
            vecData.insert(vecData.end(), stPack.pu8Addr[1], stPack.pu8Addr[1] + stPack.u32Len[1]);
        o_pstFrame->vecTypes.push_back(stPack.DataType.enH264EType);
        o_pstFrame->vecPacks.push_back(vecData);
        o_pstFrame->vecWrapped.push_back(stPack.u32Len[1] != 0);
        // Each pack overwrites the value, so the frame ends up with the time stamp of its last
        // pack.
        o_pstFrame->u64Pts = stPack.u64PTS;
    }
    o_pstFrame->u32Seq = stStream.u32Seq;
    // A failed release makes the whole fetch count as failed, although the result is already
    // filled in by then.
    return HI_MPI_VENC_ReleaseStream(i_s32Chn, &stStream) == HI_SUCCESS;
}

// Builds constant bit rate attributes with the maximum size equal to the picture size. The
// structure is zeroed first, so whatever a test does not set is zero and not stack content. Tests
// change single fields afterwards, as the bit rate test does with u32BitRate.
VENC_CHN_ATTR_S H264Attr(HI_U32 i_u32W, HI_U32 i_u32H, HI_U32 i_u32Gop, HI_U32 i_u32Rate, HI_U32 i_u32BufSize)
{
    VENC_CHN_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    stAttr.stVeAttr.enType = PT_H264;
    VENC_ATTR_H264_S& stH264 = stAttr.stVeAttr.stAttrH264e;
    stH264.u32MaxPicWidth = stH264.u32PicWidth = i_u32W;
    stH264.u32MaxPicHeight = stH264.u32PicHeight = i_u32H;
    stH264.u32BufSize = i_u32BufSize;
    stH264.u32Profile = 1;
    stAttr.stRcAttr.enRcMode = VENC_RC_MODE_H264CBR;
    // The rate is passed twice, as input and as target rate, so the two are equal.
    stAttr.stRcAttr.stAttrH264Cbr = VENC_ATTR_H264_CBR_S{i_u32Gop, 1, i_u32Rate, i_u32Rate, 500, 0};
    return stAttr;
}

// Joins the unit types into a text such as "7,8,5". In H.264 these are 7 for SPS, 8 for PPS, 6 for
// SEI, 5 for an IDR slice and 1 for a non-IDR slice, so one comparison checks which units a frame
// has and their order.
std::string Types(const T_Frame& i_stFrame)
{
    std::string strOut;
    for (HI_U32 u32Type : i_stFrame.vecTypes)
        strOut += (strOut.empty() ? "" : ",") + std::to_string(u32Type);
    return strOut;
}

// The platform is a process-wide instance, so it is reset both before and after each test.
// Otherwise channels, binds or faults left by one test could reach the next.
class MediaCodecTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Media().Reset();
        // An ASSERT inside a helper leaves just that helper. The wrapper makes SetUp stop as well
        // when the system does not start.
        ASSERT_NO_FATAL_FAILURE(StartMediaSystem(4, 1024 * 1024, 4));
    }
    void TearDown() override { Media().Reset(); }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }

    // Group and channel CHN created, registered and receiving.
    static void StartEncoder(const VENC_CHN_ATTR_S& i_stAttr, const T_VencSynthetic* i_pstSynth)
    {
        // Set ahead of CreateChn, because the source is chosen when the channel is created. With a
        // null pointer the board input decides, and without that input the channel codes pushed
        // pictures.
        CMediaVenc::Instance().SetSynthetic(CHN, i_pstSynth);
        ASSERT_EQ(HI_MPI_VENC_CreateGroup(CHN), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VENC_CreateChn(CHN, &i_stAttr), HI_SUCCESS);
        // Registering needs both the group and the channel, and StartRecvPic is refused until it
        // is done. EncoderRulesAndCodes checks these refusals.
        ASSERT_EQ(HI_MPI_VENC_RegisterChn(CHN, CHN), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VENC_StartRecvPic(CHN), HI_SUCCESS);
    }
    // Pictures of the test pattern from a made-up input channel bound to
    // the encoder group, as a capture thread would push them.
    static void PushPictures(HI_U32 i_u32W, HI_U32 i_u32H, HI_U32 i_u32Count)
    {
        // The same triple stands in BindInputToEncoder and in the WantedSize check. They have to
        // agree, or the pushed pictures find no bound encoder.
        MPP_CHN_S stSrc = {HI_ID_VIU, 0, 6};
        for (HI_U32 i = 1; i <= i_u32Count; ++i) {
            auto pPic = std::make_shared<CVideoPicture>(i_u32W, i_u32H);
            DrawTestPicture(*pPic, "codec", i);
            // Numbering starts at 1 in each call: four pictures carry 1040000 to 1160000, while
            // repeated calls for one picture give 1040000 every time.
            pPic->m_u64Pts = 1000000 + i * 40000;
            // Push runs with the platform mutex held. The guard ends with each turn of the loop,
            // so other threads can get the mutex between pictures.
            std::lock_guard<std::recursive_mutex> objGuard(Media().Mutex());
            CMediaBind::Instance().Push(stSrc, pPic);
        }
    }
    static void BindInputToEncoder()
    {
        MPP_CHN_S stSrc = {HI_ID_VIU, 0, 6}, stDest = {HI_ID_GROUP, CHN, CHN};
        ASSERT_EQ(HI_MPI_SYS_Bind(&stSrc, &stDest), HI_SUCCESS);
    }
};
} // namespace

TEST_F(MediaCodecTest, EncoderDescriptorIsReadableExactlyWhileAFrameIsQueued)
{
    T_VencSynthetic stSynth;
    // At 200 frames a second a frame is due every 5 ms, so filling three places and dropping three
    // more takes about 30 ms. The loop below allows some five seconds.
    stSynth.u32Fps = 200;
    stSynth.u32Gop = 4;
    stSynth.u32QueueFrames = 3;
    StartEncoder(H264Attr(320, 240, 30, 30, 64 * 1024), &stSynth);
    int s32Fd = HI_MPI_VENC_GetFd(CHN);
    ASSERT_GE(s32Fd, 0);
    // Nobody fetches: the queue fills up to its limit and later frames are
    // dropped; the descriptor stays readable.
    for (int i = 0; i < 500 && CMediaVenc::Instance().Dropped(CHN) < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(CMediaVenc::Instance().Dropped(CHN), 3u);
    // Stopped before counting. A running source would refill the queue while it is drained, and
    // neither the count of three nor the final unreadable state would hold.
    ASSERT_EQ(HI_MPI_VENC_StopRecvPic(CHN), HI_SUCCESS);
    VENC_CHN_STAT_S stStat;
    ASSERT_EQ(HI_MPI_VENC_Query(CHN, &stStat), HI_SUCCESS);
    EXPECT_EQ(stStat.u32LeftStreamFrames, 3u);
    EXPECT_EQ(stStat.u32CurPacks, 3u); // the first frame: SPS, PPS, IDR slice
    T_Frame stFrame;
    for (HI_U32 i = 0; i < 3; ++i) {
        EXPECT_TRUE(Readable(s32Fd, 0));
        ASSERT_TRUE(FetchFrame(CHN, &stFrame));
        // Numbers 0, 1 and 2 show that a full queue keeps its oldest frames and drops the newly
        // made ones.
        EXPECT_EQ(stFrame.u32Seq, i);
    }
    EXPECT_FALSE(Readable(s32Fd, 0));
    VENC_PACK_S stPack;
    VENC_STREAM_S stStream = {&stPack, 1, 0};
    // Without blocking, an empty queue is reported by a code of its own instead of a wait.
    EXPECT_EQ(HI_MPI_VENC_GetStream(CHN, &stStream, HI_FALSE), HI_ERR_VENC_BUF_EMPTY);
    // After the drops the stream starts again with a key frame.
    ASSERT_EQ(HI_MPI_VENC_StartRecvPic(CHN), HI_SUCCESS);
    ASSERT_TRUE(FetchFrame(CHN, &stFrame));
    EXPECT_EQ(Types(stFrame), "7,8,5");
    // Dropped frames use up no sequence number: 0 to 2 were read, at least three were lost, and
    // the next one is still 3.
    EXPECT_EQ(stFrame.u32Seq, 3u);
}

TEST_F(MediaCodecTest, SyntheticFramesFollowGopAndTimeStampJumpsAndWrapTheRing)
{
    T_VencSynthetic stSynth;
    stSynth.u32Fps = 10;
    stSynth.u32Gop = 3;
    stSynth.bSei = true;
    stSynth.u32IdrBytes = 3000;
    stSynth.u32PBytes = 1700;
    stSynth.u32JumpAtFrame = 5;
    stSynth.s64JumpUs = 2000000;
    // A ring for about five frames (half a second of slack for a slow
    // reader): the nine frames wrap it.
    StartEncoder(H264Attr(320, 240, 30, 30, 12000), &stSynth);
    std::vector<T_Frame> vecFrames;
    HI_U32 u32Wrapped = 0;
    for (int i = 0; i < 9; ++i) {
        T_Frame stFrame;
        ASSERT_TRUE(FetchFrame(CHN, &stFrame)) << i;
        for (size_t k = 0; k < stFrame.vecPacks.size(); ++k) {
            const std::vector<HI_U8>& vecData = stFrame.vecPacks[k];
            // Whole units, joined back from their two segments.
            ASSERT_GE(vecData.size(), 5u);
            // A unit begins with the four byte start code 0, 0, 0, 1. The low five bits of the
            // byte after it are the unit type, which must match the type reported for the pack.
            EXPECT_EQ(vecData[3], 1);
            EXPECT_EQ(vecData[4] & 0x1F, stFrame.vecTypes[k]);
            // The synthetic payload holds no zero bytes, so a zero here points to a gap or to
            // segments joined wrongly at the ring's end.
            for (size_t b = 5; b < vecData.size(); ++b)
                ASSERT_NE(vecData[b], 0) << "frame " << i << " pack " << k << " byte " << b;
            u32Wrapped += stFrame.vecWrapped[k] ? 1 : 0;
        }
        vecFrames.push_back(stFrame);
    }
    // With a GOP of 3, frames 0, 3 and 6 are key frames. bSei puts the type 6 unit between the
    // parameter sets and the IDR slice.
    EXPECT_EQ(Types(vecFrames[0]), "7,8,6,5");
    EXPECT_EQ(Types(vecFrames[1]), "1");
    EXPECT_EQ(Types(vecFrames[2]), "1");
    EXPECT_EQ(Types(vecFrames[3]), "7,8,6,5");
    EXPECT_EQ(Types(vecFrames[6]), "7,8,6,5");
    // One GOP takes about 3000 + 2 * 1700 = 6400 bytes, so nine frames take over 19000. In a ring
    // of 12000 at least one pack is expected to cross the end.
    EXPECT_GT(u32Wrapped, 0u);
    // Frames 0 to 4 are 100 ms apart, frame 5 comes two seconds later.
    EXPECT_EQ(CMediaVenc::Instance().Dropped(CHN), 0u);
    EXPECT_EQ(vecFrames[1].u64Pts - vecFrames[0].u64Pts, 100000u);
    // The usual 100000 us of a 10 fps period plus the jump of 2000000. The following pair is
    // 100000 apart again, so the jump is added once and then kept.
    EXPECT_EQ(vecFrames[5].u64Pts - vecFrames[4].u64Pts, 2100000u);
    EXPECT_EQ(vecFrames[6].u64Pts - vecFrames[5].u64Pts, 100000u);
}

// The board input puts a channel on the synthetic source for one creation,
// with frames sized for the channel's bit rate; a test's own synthetic
// source wins, and without the input the channel codes pictures again.
TEST_F(MediaCodecTest, BoardInputSelectsTheSyntheticSourceSizedForTheBitRate)
{
    const std::string strInput = "venc." + std::to_string(CHN) + ".source";
    ASSERT_TRUE(CBoardFile::Instance().SetInput(strInput, "synthetic"));
    // 2400 kbit/s at 30 fps, GOP 3: 10000 bytes a frame on average, so
    // P slices of 5000 and key frames of 20000 bytes.
    VENC_CHN_ATTR_S stAttr = H264Attr(320, 240, 3, 30, 256 * 1024);
    // 2400 kbit/s is 300000 bytes a second, or 10000 a frame at 30 fps. A GOP of three shares
    // 30000 bytes as 20000 + 2 * 5000.
    stAttr.stRcAttr.stAttrH264Cbr.u32BitRate = 2400;
    // The null pointer leaves the board input as the sole reason for a synthetic source.
    StartEncoder(stAttr, nullptr);
    std::string strDump;
    CMediaVenc::Instance().Dump(strDump);
    EXPECT_NE(strDump.find(", synthetic"), std::string::npos) << strDump;
    T_Frame stKey, stP;
    ASSERT_TRUE(FetchFrame(CHN, &stKey)); // no picture was pushed
    ASSERT_TRUE(FetchFrame(CHN, &stP));
    ASSERT_EQ(Types(stKey), "7,8,5");
    ASSERT_EQ(Types(stP), "1");
    // Pack 2 is the IDR slice, behind the SPS and PPS. The tolerance lets the unit differ a little
    // from the computed size.
    EXPECT_NEAR(static_cast<double>(stKey.vecPacks[2].size()), 20000.0, 100.0);
    EXPECT_NEAR(static_cast<double>(stP.vecPacks[0].size()), 5000.0, 100.0);

    // Recreated without the input: real coding again.
    ASSERT_EQ(HI_MPI_VENC_StopRecvPic(CHN), HI_SUCCESS);
    // Taking down runs in reverse: a registered channel or an occupied group refuses to be
    // destroyed. The channel has to go entirely, because the input takes effect at creation.
    ASSERT_EQ(HI_MPI_VENC_UnRegisterChn(CHN), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VENC_DestroyChn(CHN), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VENC_DestroyGroup(CHN), HI_SUCCESS);
    ASSERT_TRUE(CBoardFile::Instance().RemoveInput(strInput));
    StartEncoder(stAttr, nullptr);
    // Emptied so that ", synthetic" from the first dump cannot remain in the text and spoil the
    // search below.
    strDump.clear();
    CMediaVenc::Instance().Dump(strDump);
    EXPECT_EQ(strDump.find(", synthetic"), std::string::npos) << strDump;
    ASSERT_EQ(HI_MPI_VENC_StopRecvPic(CHN), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VENC_UnRegisterChn(CHN), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VENC_DestroyChn(CHN), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VENC_DestroyGroup(CHN), HI_SUCCESS);

    // A test's own source wins over the input.
    ASSERT_TRUE(CBoardFile::Instance().SetInput(strInput, "synthetic"));
    T_VencSynthetic stSynth;
    // 700 bytes is far from the 5000 that the board input would give, so the size of the P slice
    // tells which source won.
    stSynth.u32PBytes = 700;
    StartEncoder(stAttr, &stSynth);
    ASSERT_TRUE(FetchFrame(CHN, &stKey));
    ASSERT_TRUE(FetchFrame(CHN, &stP));
    CBoardFile::Instance().RemoveInput(strInput);
    ASSERT_EQ(Types(stP), "1");
    EXPECT_EQ(stP.vecPacks[0].size(), 700u);
}

TEST_F(MediaCodecTest, EncoderRulesAndCodes)
{
    VENC_CHN_ATTR_S stAttr = H264Attr(320, 240, 30, 30, 64 * 1024);
    // Destroying something that was never created is an error with a code, not a silent success.
    EXPECT_EQ(HI_MPI_VENC_DestroyChn(CHN), static_cast<HI_S32>(0xA0078005));
    EXPECT_EQ(HI_MPI_VENC_DestroyGroup(CHN), static_cast<HI_S32>(0xA0078005));
    EXPECT_EQ(HI_MPI_VENC_StopRecvPic(CHN), HI_ERR_VENC_UNEXIST);
    EXPECT_EQ(HI_MPI_VENC_GetFd(CHN), HI_ERR_VENC_UNEXIST);
    // Faults are put into a copy, so stAttr stays valid for the creation that must succeed further
    // down.
    VENC_CHN_ATTR_S stBad = stAttr;
    stBad.stRcAttr.enRcMode = VENC_RC_MODE_MJPEGCBR; // mode of the other payload
    EXPECT_EQ(HI_MPI_VENC_CreateChn(CHN, &stBad), HI_ERR_VENC_ILLEGAL_PARAM);
    stBad = H264Attr(0, 0, 30, 30, 0); // no size
    EXPECT_EQ(HI_MPI_VENC_CreateChn(CHN, &stBad), HI_ERR_VENC_ILLEGAL_PARAM);
    ASSERT_EQ(HI_MPI_VENC_CreateChn(CHN, &stAttr), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VENC_StartRecvPic(CHN), HI_ERR_VENC_NOT_PERM);    // not registered
    EXPECT_EQ(HI_MPI_VENC_RegisterChn(CHN, CHN), HI_ERR_VENC_UNEXIST); // no group
    ASSERT_EQ(HI_MPI_VENC_CreateGroup(CHN), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VENC_RegisterChn(CHN, CHN), HI_SUCCESS);
    // While registered, channel and group hold each other: neither can be destroyed until
    // UnRegisterChn has parted them.
    EXPECT_EQ(HI_MPI_VENC_DestroyChn(CHN), HI_ERR_VENC_NOT_PERM);
    EXPECT_EQ(HI_MPI_VENC_DestroyGroup(CHN), HI_ERR_VENC_NOT_PERM);
    // The fault hits the first matching call, so the first request fails and the second one goes
    // through.
    Media().Faults().FailNth("HI_MPI_VENC_RequestIDR", HI_ERR_VENC_BUSY, 1, "venc 3");
    EXPECT_EQ(HI_MPI_VENC_RequestIDR(CHN), HI_ERR_VENC_BUSY);
    EXPECT_EQ(HI_MPI_VENC_RequestIDR(CHN), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VENC_UnRegisterChn(CHN), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VENC_DestroyChn(CHN), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VENC_DestroyGroup(CHN), HI_SUCCESS);
    // The journal records the failed request as well, with its return code in hexadecimal.
    EXPECT_NE(Media().JournalText().find("VENC request idr 3 -> 0xa0078012"), std::string::npos)
        << Media().JournalText();
}

TEST_F(MediaCodecTest, RealH264OfTheBoundPicturePlaysInFfprobe)
{
    const HI_U32 FRAMES = 12;
    StartEncoder(H264Attr(320, 240, 5, 30, 256 * 1024), nullptr);
    BindInputToEncoder();
    // The group asks for its channel's size; larger pictures are scaled.
    SIZE_S stWant = {0, 0};
    MPP_CHN_S stSrc = {HI_ID_VIU, 0, 6};
    // The bind lets a source ask which size its destination wants, here the 320x240 of the channel
    // behind the group.
    ASSERT_TRUE(CMediaBind::Instance().WantedSize(stSrc, &stWant));
    EXPECT_EQ(stWant.u32Width, 320u);
    EXPECT_EQ(stWant.u32Height, 240u);

    char szPath[] = "/tmp/kivvencXXXXXX";
    int s32File = mkstemp(szPath);
    ASSERT_GE(s32File, 0);
    std::vector<std::string> vecTypes;
    for (HI_U32 i = 0; i < FRAMES; ++i) {
        // Even turns push 320x240 and odd ones 640x480. The coded stream must keep one size
        // throughout, which ffprobe confirms at the end.
        PushPictures(i % 2 == 0 ? 320 : 640, i % 2 == 0 ? 240 : 480, 1);
        T_Frame stFrame;
        ASSERT_TRUE(FetchFrame(CHN, &stFrame)) << i;
        vecTypes.push_back(Types(stFrame));
        // Each call pushes a single picture numbered 1, hence 1000000 + 40000 on every turn.
        EXPECT_EQ(stFrame.u64Pts, 1040000u);
        // Frame 7 has already been fetched, so the request acts on frame 8. The GOP of 5 alone
        // would not make a key frame there, as 8 is no multiple of 5.
        if (i == 7) {
            ASSERT_EQ(HI_MPI_VENC_RequestIDR(CHN), HI_SUCCESS);
        }
        // The packs carry their own start codes, so writing them one after another gives a plain
        // H.264 byte stream that ffprobe can read.
        for (const std::vector<HI_U8>& vecData : stFrame.vecPacks)
            ASSERT_EQ(write(s32File, vecData.data(), vecData.size()), static_cast<ssize_t>(vecData.size()));
    }
    close(s32File);
    EXPECT_EQ(vecTypes[0], "7,8,5");
    EXPECT_EQ(vecTypes[1], "1");
    EXPECT_EQ(vecTypes[5], "7,8,5"); // GOP 5
    EXPECT_EQ(vecTypes[6], "1");
    EXPECT_EQ(vecTypes[8], "7,8,5"); // requested
    EXPECT_EQ(vecTypes[9], "1");

    // With count_frames ffprobe decodes the stream, so nb_read_frames counts frames actually read
    // and not a number from a header.
    std::string strCmd = std::string("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                     "stream=codec_name,width,height,nb_read_frames -of csv=p=0 ") +
                         szPath;
    FILE* pPipe = popen(strCmd.c_str(), "r");
    // This shows merely that the shell was started. A missing ffprobe turns up as empty output and
    // fails the comparison at the end.
    ASSERT_NE(pPipe, nullptr);
    char szOut[256] = {0};
    size_t u64Read = fread(szOut, 1, sizeof(szOut) - 1, pPipe);
    pclose(pPipe);
    unlink(szPath);
    EXPECT_EQ(std::string(szOut, u64Read), "h264,320,240," + std::to_string(FRAMES) + "\n");
}

TEST_F(MediaCodecTest, JpegChannelCodesTheBoundPicture)
{
    VENC_CHN_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    stAttr.stVeAttr.enType = PT_MJPEG;
    VENC_ATTR_MJPEG_S& stMjpeg = stAttr.stVeAttr.stAttrMjpeg;
    stMjpeg.u32MaxPicWidth = stMjpeg.u32PicWidth = 160;
    stMjpeg.u32MaxPicHeight = stMjpeg.u32PicHeight = 120;
    stMjpeg.u32BufSize = 64 * 1024;
    stAttr.stRcAttr.enRcMode = VENC_RC_MODE_MJPEGFIXQP;
    stAttr.stRcAttr.stAttrMjpegeFixQp = VENC_ATTR_MJPEG_FIXQP_S{30, 15, 90};
    StartEncoder(stAttr, nullptr);
    // JPEG pictures are each complete in themselves, so a request for a key frame is refused as
    // unsupported.
    EXPECT_EQ(HI_MPI_VENC_RequestIDR(CHN), HI_ERR_VENC_NOT_SUPPORT);
    BindInputToEncoder();
    // Input 30 to target 15: every second picture is coded.
    PushPictures(320, 240, 4);
    T_Frame stFrame;
    ASSERT_TRUE(FetchFrame(CHN, &stFrame));
    ASSERT_TRUE(FetchFrame(CHN, &stFrame));
    // The second fetch replaces the first frame. Its stamp 1000000 + 4 * 40000 belongs to the
    // fourth picture, and with two pictures coded out of four this shows the halved rate.
    EXPECT_EQ(stFrame.u64Pts, 1160000u);
    EXPECT_EQ(CMediaVenc::Instance().Coded(CHN), 2u);
    ASSERT_EQ(stFrame.vecPacks.size(), 1u);
    EXPECT_EQ(stFrame.vecTypes[0], static_cast<HI_U32>(JPEGE_PACK_PIC));
    const std::vector<HI_U8>& vecJpeg = stFrame.vecPacks[0];
    tjhandle hDecoder = tjInitDecompress();
    int s32W = 0, s32H = 0, s32Sub = 0, s32Space = 0;
    // The header gives the size that the RGB buffer is made for: 160 * 120 * 3 = 57600 bytes.
    ASSERT_EQ(tjDecompressHeader3(hDecoder, vecJpeg.data(), vecJpeg.size(), &s32W, &s32H, &s32Sub, &s32Space), 0);
    std::vector<HI_U8> vecRgb(static_cast<size_t>(s32W) * s32H * 3);
    // A pitch of 0 means rows without padding, which the pixel offsets below rely on.
    ASSERT_EQ(tjDecompress2(hDecoder, vecJpeg.data(), vecJpeg.size(), vecRgb.data(), s32W, 0, s32H, TJPF_RGB, 0), 0);
    tjDestroy(hDecoder);
    EXPECT_EQ(s32W, 160);
    EXPECT_EQ(s32H, 120);
    EXPECT_EQ(s32Sub, TJSAMP_420);
    // The first bar is white, the seventh blue.
    const HI_U8* pWhite = &vecRgb[(30 * 160 + 10) * 3];
    // Row 30, column 130 lies at byte (30 * 160 + 130) * 3 = 14790, in the order red, green, blue.
    // The limits below are loose because JPEG coding shifts colours slightly.
    const HI_U8* pBlue = &vecRgb[(30 * 160 + 130) * 3];
    EXPECT_GT(pWhite[0], 200);
    EXPECT_GT(pWhite[2], 200);
    EXPECT_LT(pBlue[0], 60);
    EXPECT_GT(pBlue[2], 180);
}

TEST_F(MediaCodecTest, DecoderDecodesIntoTheBoundGroupAndRefusesWhatItCannotTake)
{
    // Coded frames from the real encoder.
    const HI_U32 FRAMES = 6;
    StartEncoder(H264Attr(320, 240, 30, 30, 256 * 1024), nullptr);
    BindInputToEncoder();
    std::vector<std::vector<HI_U8>> vecUnits;
    for (HI_U32 i = 0; i < FRAMES; ++i) {
        PushPictures(320, 240, 1);
        T_Frame stFrame;
        ASSERT_TRUE(FetchFrame(CHN, &stFrame));
        // All units of a frame are joined into one buffer, so each SendStream later hands over a
        // complete frame, the first one with its SPS and PPS.
        std::vector<HI_U8> vecAu;
        for (const std::vector<HI_U8>& vecData : stFrame.vecPacks)
            vecAu.insert(vecAu.end(), vecData.begin(), vecData.end());
        vecUnits.push_back(vecAu);
    }

    VPSS_GRP_ATTR_S stGrp;
    memset(&stGrp, 0, sizeof(stGrp));
    stGrp.u32MaxW = 640;
    stGrp.u32MaxH = 480;
    stGrp.enPixFmt = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    ASSERT_EQ(HI_MPI_VPSS_CreateGrp(1, &stGrp), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_StartGrp(1), HI_SUCCESS);
    VDEC_CHN_ATTR_S stAttr = DecoderAttr(640, 480);
    ASSERT_EQ(HI_MPI_VDEC_CreateChn(2, &stAttr), HI_SUCCESS);
    // A decoder is named by its channel, here 2, but a processing group by its device field, here
    // 1.
    MPP_CHN_S stDec = {HI_ID_VDEC, 0, 2}, stGrpIn = {HI_ID_VPSS, 1, 0};
    ASSERT_EQ(HI_MPI_SYS_Bind(&stDec, &stGrpIn), HI_SUCCESS);

    VDEC_STREAM_S stStream = {vecUnits[0].data(), static_cast<HI_U32>(vecUnits[0].size()), 5};
    EXPECT_EQ(HI_MPI_VDEC_SendStream(2, &stStream, HI_FALSE), HI_ERR_VDEC_NOT_PERM); // not receiving
    ASSERT_EQ(HI_MPI_VDEC_StartRecvStream(2), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VDEC_SetPrtclParam(2, nullptr), HI_ERR_VDEC_NULL_PTR);
    CMediaVdec::Instance().SetCapture(2, true);
    // The second matching call fails. The call refused above came before the fault was set and
    // does not count, so the failure falls on the turn with i equal to 1.
    Media().Faults().FailNth("HI_MPI_VDEC_SendStream", HI_ERR_VDEC_BUF_FULL, 2, "vdec 2");
    for (HI_U32 i = 0; i < FRAMES; ++i) {
        stStream = VDEC_STREAM_S{vecUnits[i].data(), static_cast<HI_U32>(vecUnits[i].size()), 1000u * i};
        HI_S32 s32Ret = HI_MPI_VDEC_SendStream(2, &stStream, HI_TRUE);
        if (i == 1) {
            EXPECT_EQ(s32Ret, HI_ERR_VDEC_BUF_FULL);
            // The refused frame is sent again unchanged. Skipping it would leave a gap, and the
            // counts of six below would not be reached.
            s32Ret = HI_MPI_VDEC_SendStream(2, &stStream, HI_TRUE);
        }
        ASSERT_EQ(s32Ret, HI_SUCCESS) << i;
    }
    // One byte more than the channel's buffer can hold, so the size alone is reason for the
    // refusal.
    std::vector<HI_U8> vecHuge(stAttr.u32BufSize + 1, 1);
    stStream = VDEC_STREAM_S{vecHuge.data(), static_cast<HI_U32>(vecHuge.size()), 0};
    EXPECT_EQ(HI_MPI_VDEC_SendStream(2, &stStream, HI_FALSE), HI_ERR_VDEC_ILLEGAL_PARAM);

    // Decoding may finish after SendStream has returned, so the test waits up to about ten seconds
    // for the last picture.
    for (int i = 0; i < 1000 && CMediaVdec::Instance().Pictures(2) < FRAMES; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(CMediaVdec::Instance().Pictures(2), FRAMES);
    EXPECT_EQ(CMediaVpss::Instance().FramesIn(1), FRAMES);
    EXPECT_EQ(CMediaVdec::Instance().Errors(2), 0u);
    std::vector<T_VdecChunk> vecSent = CMediaVdec::Instance().Captured(2);
    // Exactly six entries: neither the injected failure nor the oversized buffer was captured.
    ASSERT_EQ(vecSent.size(), FRAMES);
    EXPECT_EQ(vecSent[3].vecData, vecUnits[3]);
    EXPECT_EQ(vecSent[3].u64Pts, 3000u);

    // The channel must stop receiving before it can be reset or destroyed.
    EXPECT_EQ(HI_MPI_VDEC_DestroyChn(2), HI_ERR_VDEC_NOT_PERM); // still receiving
    EXPECT_EQ(HI_MPI_VDEC_ResetChn(2), HI_ERR_VDEC_NOT_PERM);
    ASSERT_EQ(HI_MPI_VDEC_StopRecvStream(2), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VDEC_ResetChn(2), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VDEC_DestroyChn(2), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VDEC_DestroyChn(2), HI_ERR_VDEC_UNEXIST);
}

TEST_F(MediaCodecTest, GroupDestinationsAreKeyedByGroup)
{
    // Binds to an encoder group name the encoder's channel, unbinds 0.
    MPP_CHN_S stSrc = {HI_ID_VPSS, 0, 1}, stBind = {HI_ID_GROUP, 4, 4}, stUnbind = {HI_ID_GROUP, 4, 0};
    MPP_CHN_S stOther = {HI_ID_VPSS, 0, 2};
    ASSERT_EQ(HI_MPI_SYS_Bind(&stSrc, &stBind), HI_SUCCESS);
    // The destination channel is 0 here and 4 in the first bind, yet the bind is refused: the
    // group number alone identifies the destination.
    EXPECT_EQ(HI_MPI_SYS_Bind(&stOther, &stUnbind), HI_ERR_SYS_NOT_PERM); // the group has its source
    // Naming the right group is not enough for an unbind; the source has to be the one that is
    // bound.
    EXPECT_EQ(HI_MPI_SYS_UnBind(&stOther, &stUnbind), HI_ERR_SYS_NOT_PERM);
    ASSERT_EQ(HI_MPI_SYS_UnBind(&stSrc, &stUnbind), HI_SUCCESS);
    EXPECT_FALSE(CMediaBind::Instance().HasDestinations(stSrc));
    // The journal keeps the destination as the caller gave it, channel included, although the
    // channel plays no part in the matching.
    EXPECT_NE(Media().JournalText().find("SYS bind vpss 0:1 -> grp 4:4, "), std::string::npos);
}
