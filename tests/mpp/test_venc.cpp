// The encoder wrapper against the media stand-in: defaults, the attribute
// records word for word, the start and stop rules, fetching frames in a
// select() loop.
#include <cstring>

#include <sys/select.h>

#include "mpp/venc.h"

#include "mediavenc.h"
#include "mpi_venc.h"
#include "videotestutil.h"

namespace {
const VENC_CHN CHN = 2;

// Views a record as consecutive 32-bit words, so one comparison covers field order as well as
// values. The count must stay within the record, because nothing here checks it.
std::vector<HI_U32> Words(const void* i_pRecord, size_t i_u64Count)
{
    const HI_U32* pWords = static_cast<const HI_U32*>(i_pRecord);
    return std::vector<HI_U32>(pWords, pWords + i_u64Count);
}

// The encoder as the applications set up their main stream.
void Configure(CVENC& io_objVenc, MPP_PIC_SIZE_E i_ePicSize)
{
    // Sets no QP values and no VBR bit rate, so the 20000, 40, 10, 20 and 23 expected further down
    // are the encoder's own defaults.
    io_objVenc.SetEncAttr(VIDEO_ENCODING_MODE_NTSC, i_ePicSize, 1, 30, 60, 30, 1);
    io_objVenc.SetCBR(VENC_RC_MODE_H264CBR, 8000);
}
} // namespace

// The alias gives these tests a suite name of their own while they keep the shared fixture.
typedef VideoTest VencTest;

TEST_F(VencTest, SettersStoreTheirFieldsReachNoPlatformAndTheGroupMustBeTheChannel)
{
    CVENC objVenc(CHN, CHN);
    // The minimum comes before the maximum.
    objVenc.SetVBR(6, 8000, 10, 50);
    EXPECT_EQ(objVenc.m_RcMode, 6u);
    EXPECT_EQ(objVenc.m_MaxBitRate, 8000u);
    EXPECT_EQ(objVenc.m_MinQp, 10u);
    EXPECT_EQ(objVenc.m_MaxQp, 50u);
    objVenc.SetFixQp(4, 25, 28);
    EXPECT_EQ(objVenc.m_RcMode, 4u);
    EXPECT_EQ(objVenc.m_IQp, 25u);
    EXPECT_EQ(objVenc.m_PQp, 28u);
    EXPECT_TRUE(Journal().empty());
    // The threadsafe style starts the binary afresh for the child instead of only forking, which
    // matters once the process has other threads. The pattern must match the text of the failed
    // assertion.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(CVENC(0, 1), "m_VencGrp == m_VencChn");
}

TEST_F(VencTest, AttributeRecordsHoldTheMembersWordForWord)
{
    CVENC objVenc(CHN, CHN);
    Configure(objVenc, MPP_PIC_HD1080);
    VENC_CHN_ATTR_S stAttr;
    // A non-zero fill makes a word the builder forgets show up as 0xABABABAB, so the zeros
    // expected below must really have been written.
    memset(&stAttr, 0xAB, sizeof(stAttr));
    objVenc.GetH264VENCChnAttr(&stAttr);
    // The fourth word is the buffer size, two bytes per pixel: 1920 * 1080 * 2 = 4147200.
    EXPECT_EQ(Words(&stAttr.stVeAttr, 12),
              (std::vector<HI_U32>{96, 1920, 1080, 4147200, 1, 1, 0, 1, 0, 0, 1920, 1080}));
    EXPECT_EQ(Words(&stAttr.stRcAttr, 7), (std::vector<HI_U32>{1, 30, 1, 60, 30, 8000, 0}));
    EXPECT_EQ(stAttr.stRcAttr.pRcAttr, nullptr);
    // The rest of the record is cleared.
    EXPECT_EQ(stAttr.stRcAttr.stAttrH264Vbr.u32MinQp, 0u);

    // The other modes: mode word, then the mode's parameters; the variable
    // and fixed modes log their values.
    struct T_Case {
        UInt32 u32Mode;
        std::vector<HI_U32> vecRc;
        const char* pszLog;
    };
    // Variable modes put the maximum QP before the minimum, the reverse of SetVBR's arguments. The
    // fixed mode has one word fewer ahead of its QPs: the 1 that follows the GOP in the other
    // modes is absent.
    const T_Case astCases[] = {
        {13, {13, 30, 1, 60, 30, 8000, 0}, nullptr},
        {2, {2, 30, 1, 60, 30, 20000, 40, 10}, "VBR maxbitrate:20000,maxqp:40,minqp:10"},
        {14, {14, 30, 1, 60, 30, 20000, 40, 10}, "VBR maxbitrate:20000,maxqp:40,minqp:10"},
        {4, {4, 30, 60, 30, 20, 23}, "FIXQP: iqp:20, pqp:23"},
    };
    for (const T_Case& stCase : astCases) {
        // Modes 2 and 14 log the same text, so without clearing, the second of them would count
        // two entries instead of one.
        Log().Clear();
        objVenc.m_RcMode = stCase.u32Mode;
        objVenc.GetH264VENCChnAttr(&stAttr);
        EXPECT_EQ(stAttr.stVeAttr.enType, PT_H264);
        EXPECT_EQ(Words(&stAttr.stRcAttr, stCase.vecRc.size()), stCase.vecRc) << stCase.u32Mode;
        if (stCase.pszLog != nullptr) {
            EXPECT_EQ(Log().Count(700, stCase.pszLog), 1u) << stCase.u32Mode;
        }
    }

    // These records carry no GOP word. Fixed mode 8 stores a single quality value, 20, although
    // its log line still names both QPs.
    const T_Case astJpeg[] = {
        {5, {5, 1, 60, 30, 8000, 0}, nullptr},
        {6, {6, 1, 60, 30, 20000, 40, 10}, "VBR maxbitrate:20000,maxqp:40,minqp:10"},
        {8, {8, 60, 30, 20}, "FIXQP: iqp:20, pqp:23"},
    };
    objVenc.m_PicSize = MPP_PIC_VGA;
    for (const T_Case& stCase : astJpeg) {
        Log().Clear();
        objVenc.m_RcMode = stCase.u32Mode;
        objVenc.GetMJPGVENCChnAttr(&stAttr);
        // Ten words here against twelve for H.264; the buffer again takes two bytes per pixel, 640
        // * 480 * 2 = 614400.
        EXPECT_EQ(Words(&stAttr.stVeAttr, 10), (std::vector<HI_U32>{1002, 640, 480, 614400, 1, 1, 0, 0, 640, 480}));
        EXPECT_EQ(Words(&stAttr.stRcAttr, stCase.vecRc.size()), stCase.vecRc) << stCase.u32Mode;
        if (stCase.pszLog != nullptr) {
            EXPECT_EQ(Log().Count(700, stCase.pszLog), 1u) << stCase.u32Mode;
        }
    }

    // No size: 0 × 0 and no buffer, after the lookup's own error.
    objVenc.m_PicSize = MPP_PIC_BUTT;
    // The loop above leaves mode 8 behind, so a mode the H.264 builder is known to accept is put
    // back before the size lookup is tested.
    objVenc.m_RcMode = 1;
    objVenc.GetH264VENCChnAttr(&stAttr);
    EXPECT_EQ(Words(&stAttr.stVeAttr, 4), (std::vector<HI_U32>{96, 0, 0, 0}));
    // A mode neither builder takes is a programming error.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    objVenc.m_RcMode = 7;
    EXPECT_DEATH(objVenc.GetMJPGVENCChnAttr(&stAttr), "false");
    objVenc.m_RcMode = 3;
    EXPECT_DEATH(objVenc.GetH264VENCChnAttr(&stAttr), "false");
}

TEST_F(VencTest, StartStopsAtTheFirstFailureAndStopTearsDownWhatever)
{
    CVENC objVenc(CHN, CHN);
    Configure(objVenc, MPP_PIC_QVGA);
    // A count of 1 means the next call fails. Registration comes after creation and before
    // receiving starts, so the failed Start leaves a group and a channel behind, and no start call
    // in the journal.
    Media().Faults().FailNth("HI_MPI_VENC_RegisterChn", HI_ERR_VENC_BUSY, 1);
    EXPECT_FALSE(objVenc.Start());
    EXPECT_FALSE(objVenc.m_bStarted);
    EXPECT_EQ(Log().Count(300, "register venc channel <2> to vnenc group <2> failed <0xa0078012>."), 1u);
    EXPECT_EQ(Calls("VENC start"), "");
    // The partly built encoder comes down cleanly.
    Media().Journal().Clear();
    EXPECT_TRUE(objVenc.Stop());
    // Teardown does not look at how far Start got: all four steps are issued in order, ending with
    // the group.
    EXPECT_EQ(Calls(), "VENC stop 2, VENC unregister 2, VENC destroy 2, VENC destroy grp 2");

    // A channel that was never created: "does not exist" counts as done.
    Media().Faults().FailNth("HI_MPI_VENC_CreateChn", HI_ERR_VENC_NOMEM, 1);
    EXPECT_FALSE(objVenc.Start());
    EXPECT_EQ(Log().Count(300, "create venc channel <2> failed <0xa007800c>."), 1u);
    Log().Clear();
    EXPECT_TRUE(objVenc.Stop());
    EXPECT_EQ(Log().Count(300, ""), 0u);
    EXPECT_EQ(Log().Count(700, "stop venc channel <2> ok."), 1u);

    // A full start, then a stop whose first step is refused: every step
    // still runs and the result is false.
    ASSERT_TRUE(objVenc.Start());
    EXPECT_TRUE(objVenc.m_bStarted);
    EXPECT_EQ(Log().Count(700, "start receive picture venc channel <2> ok."), 1u);
    Media().Faults().FailNth("HI_MPI_VENC_StopRecvPic", HI_ERR_VENC_BUSY, 1);
    Media().Journal().Clear();
    EXPECT_FALSE(objVenc.Stop());
    // The flag drops even though Stop reports failure, so it does not tell whether the platform
    // really let go of the channel.
    EXPECT_FALSE(objVenc.m_bStarted);
    EXPECT_EQ(Log().Count(300, "stop receive picture venc channel <2> failed <0xa0078012>."), 1u);
    // Only the first code is injected. The three 0xa0078009 refusals follow from the channel still
    // receiving, which blocks each later step in turn.
    EXPECT_EQ(Calls(), "VENC stop 2 -> 0xa0078012, VENC unregister 2 -> 0xa0078009, VENC destroy 2 -> 0xa0078009, "
                       "VENC destroy grp 2 -> 0xa0078009");
}

TEST_F(VencTest, SelectLoopFetchesKeyFramesAndRequestedIdr)
{
    // At 30 frames a second the queue of 32 frames gives a slow reader a
    // second before frames are dropped.
    T_VencSynthetic stSynth;
    stSynth.u32Fps = 30;
    CMediaVenc::Instance().SetSynthetic(CHN, &stSynth);
    CVENC objVenc(CHN, CHN);
    Configure(objVenc, MPP_PIC_QVGA); // GOP 30
    ASSERT_TRUE(objVenc.Start());
    SInt32 s32Fd = objVenc.GetFd();
    ASSERT_GE(s32Fd, 0);
    std::vector<std::string> vecFrames;
    size_t u64Requested = 0;
    // Twenty frames stay below the GOP of 30, so no second scheduled key frame falls in the range;
    // the expected ones are frame 0 and the requested one.
    while (vecFrames.size() < 20) {
        // select() overwrites the set and may change the timeout, so both are rebuilt each round.
        // A silent source ends in a failed assertion after ten seconds instead of a hang.
        fd_set stRead;
        FD_ZERO(&stRead);
        FD_SET(s32Fd, &stRead);
        struct timeval stWait = {10, 0};
        ASSERT_EQ(select(s32Fd + 1, &stRead, nullptr, nullptr, &stWait), 1);
        VENC_STREAM_S stStream;
        memset(&stStream, 0, sizeof(stStream));
        ASSERT_TRUE(objVenc.GetStream(&stStream));
        std::string strTypes;
        // Joins the NAL unit types of one frame: "785" is SPS, PPS and IDR slice, "1" a single
        // non-IDR slice. This has to happen before ReleaseStream, which clears the pack pointer.
        for (HI_U32 k = 0; k < stStream.u32PackCount; ++k)
            strTypes += std::to_string(stStream.pstPack[k].DataType.enH264EType);
        vecFrames.push_back(strTypes);
        EXPECT_TRUE(objVenc.ReleaseStream(&stStream));
        EXPECT_EQ(stStream.pstPack, nullptr);
        if (vecFrames.size() == 3) {
            // Frames coded before the request may still be queued: pause
            // the source to count them.
            ASSERT_EQ(HI_MPI_VENC_StopRecvPic(CHN), HI_SUCCESS);
            VENC_CHN_STAT_S stStat;
            ASSERT_EQ(HI_MPI_VENC_Query(CHN, &stStat), HI_SUCCESS);
            // Index of the next frame to be coded. With three fetched and, say, two queued, those
            // take indices 0 to 4 and the IDR must be frame 5. The request is made while paused so
            // that no frame slips in between.
            u64Requested = vecFrames.size() + stStat.u32LeftStreamFrames;
            ASSERT_EQ(HI_MPI_VENC_RequestIDR(CHN), HI_SUCCESS);
            ASSERT_EQ(HI_MPI_VENC_StartRecvPic(CHN), HI_SUCCESS);
        }
    }
    // The index arithmetic holds only without losses, since one dropped frame would shift every
    // later one.
    EXPECT_EQ(CMediaVenc::Instance().Dropped(CHN), 0u);
    EXPECT_EQ(vecFrames[0], "785");
    for (size_t i = 1; i < vecFrames.size(); ++i)
        EXPECT_EQ(vecFrames[i], i == u64Requested ? "785" : "1") << i;
    EXPECT_TRUE(objVenc.Stop());
}

TEST_F(VencTest, FetchFailuresAreLoggedAndTheBufferIsAlwaysGivenBack)
{
    T_VencSynthetic stSynth;
    stSynth.u32Fps = 200;
    CMediaVenc::Instance().SetSynthetic(CHN, &stSynth);
    CVENC objVenc(CHN, CHN);
    Configure(objVenc, MPP_PIC_QVGA);
    ASSERT_TRUE(objVenc.Start());
    VENC_STREAM_S stStream;
    memset(&stStream, 0, sizeof(stStream));
    // The query comes first in GetStream, so this fault ends the fetch before the platform is
    // asked for a stream.
    Media().Faults().FailNth("HI_MPI_VENC_Query", HI_ERR_VENC_BUSY, 1);
    EXPECT_FALSE(objVenc.GetStream(&stStream));
    EXPECT_EQ(Log().Count(300, "query venc channel <2> failed <0xa0078012>."), 1u);
    Media().Faults().FailNth("HI_MPI_VENC_GetStream", HI_ERR_VENC_BUSY, 1);
    EXPECT_FALSE(objVenc.GetStream(&stStream));
    // The failed fetch must not leave a pack array with the caller, who would have no reason to
    // release it.
    EXPECT_EQ(stStream.pstPack, nullptr);
    EXPECT_EQ(Log().Count(300, "get h264 stream from venc channel <2> failed <0xa0078012>."), 1u);
    // As the read tasks do: fetch once the descriptor says a frame waits.
    fd_set stRead;
    FD_ZERO(&stRead);
    FD_SET(objVenc.GetFd(), &stRead);
    struct timeval stWait = {10, 0};
    ASSERT_EQ(select(objVenc.GetFd() + 1, &stRead, nullptr, nullptr, &stWait), 1);
    ASSERT_TRUE(objVenc.GetStream(&stStream));
    Media().Faults().FailNth("HI_MPI_VENC_ReleaseStream", HI_ERR_VENC_BUSY, 1);
    // A refused release is logged but still returns true, and the pack pointer is cleared all the
    // same.
    EXPECT_TRUE(objVenc.ReleaseStream(&stStream));
    EXPECT_EQ(stStream.pstPack, nullptr);
    EXPECT_EQ(Log().Count(300, "release h264 stream to venc channel <2> failed <0xa0078012>."), 1u);
    EXPECT_TRUE(objVenc.Stop());
}

TEST_F(VencTest, MemoryConfigAlternatesGroupsAndChannelsByParity)
{
    ASSERT_TRUE(CVENC::SetMemConfig());
    std::vector<std::string> vecCalls = Media().Journal().EntriesStartingWith("SYS memconf");
    // Six rounds of one group and one channel. Entry 11 is therefore channel 11 / 2 = 5, odd and
    // so on ddr1, while even numbers get the default memory.
    ASSERT_EQ(vecCalls.size(), 12u);
    EXPECT_EQ(vecCalls[0], "SYS memconf grp 0:0 default");
    EXPECT_EQ(vecCalls[1], "SYS memconf venc 0:0 default");
    EXPECT_EQ(vecCalls[2], "SYS memconf grp 1:0 ddr1");
    EXPECT_EQ(vecCalls[11], "SYS memconf venc 0:5 ddr1");
    // Counted from here, the calls are group 0, channel 0, group 1, channel 1, so the fourth
    // concerns channel 1. A journal of four entries shows that nothing follows the failure.
    Media().Faults().FailNth("HI_MPI_SYS_SetMemConf", HI_ERR_SYS_ILLEGAL_PARAM, 4);
    Media().Journal().Clear();
    EXPECT_FALSE(CVENC::SetMemConfig());
    EXPECT_EQ(Media().Journal().Size(), 4u);
    EXPECT_EQ(Log().Count(300, "set venc <1> memory config failed <0xa0028003>."), 1u);
}
