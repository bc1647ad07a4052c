// The decoder wrapper against the media stand-in: start modes, refusals,
// stop and reset rules, memory zones.
#include "mpp/vdec.h"

#include "mpi_vdec.h"
#include "videotestutil.h"

// Drives CVDEC through its life on the shared video fixture and compares the platform calls it
// makes with the journal, and its messages with the captured log. A decoder gets its picture size
// first, then Start creates the channel, applies the settings and begins reception. SendStream and
// Reset depend on the started flag, which Stop clears. Faults are armed just before the call they
// should hit. The alias gives these tests a suite name of their own.
typedef VideoTest VdecTest;

TEST_F(VdecTest, StartModesSetPreviewDisplayFramesAndInputMode)
{
    CVDEC objVdec(0);
    // Has to be set before Start, which derives the channel size and the stream buffer from it.
    // The buffer is width × height × 2: 1920 × 1200 × 2 = 4608000, and 1280 × 720 × 2 = 1843200
    // for the second decoder.
    objVdec.m_PicSize = MPP_PIC_1920x1200;
    // The first flag turns preview on and asks for 6 display frames instead of 0. The second
    // selects input mode 1 instead of 0, as the other decoder below shows.
    ASSERT_TRUE(objVdec.Start(TRUE, FALSE));
    EXPECT_TRUE(objVdec.m_bStarted);
    EXPECT_EQ(Calls("VDEC"), "VDEC create 0 type 96 buf 4608000 prio 1 1920x1200 ref 1 mode 0 bframes 1, "
                             "VDEC preview 1 0, VDEC get param 0, VDEC param display 6 of 0, VDEC get protocol 0, "
                             "VDEC protocol slices 100 sps 21 pps 22 of 0, VDEC start 0");
    EXPECT_EQ(Log().Count(600, "create vdec channel <0> ok."), 1u);
    EXPECT_EQ(Log().Count(700, "start vdec channel <0> receive stream ok."), 1u);
    ASSERT_TRUE(objVdec.Stop());
    EXPECT_FALSE(objVdec.m_bStarted);

    Media().Journal().Clear();
    CVDEC objFrames(1);
    objFrames.m_PicSize = MPP_PIC_HD720;
    ASSERT_TRUE(objFrames.Start(FALSE, TRUE));
    EXPECT_EQ(Calls("VDEC"), "VDEC create 1 type 96 buf 1843200 prio 1 1280x720 ref 1 mode 1 bframes 1, "
                             "VDEC preview 0 1, VDEC get param 1, VDEC param display 0 of 1, VDEC get protocol 1, "
                             "VDEC protocol slices 100 sps 21 pps 22 of 1, VDEC start 1");
    EXPECT_TRUE(objFrames.Stop());
}

TEST_F(VdecTest, CreateAttemptsEverySettingAfterAFailure)
{
    // No size: 0 × 0 and no buffer, which the platform refuses; the later
    // settings are still tried, and reception is not started.
    CVDEC objVdec(3);
    EXPECT_FALSE(objVdec.Start(FALSE, FALSE));
    EXPECT_FALSE(objVdec.m_bStarted);
    // The journal ends with the display setting: the protocol parameters are neither read nor
    // written once creation has failed. The first code is the refusal of the 0 × 0 size, the later
    // ones come from a channel that does not exist.
    EXPECT_EQ(Calls("VDEC"), "VDEC create 3 type 96 buf 0 prio 1 0x0 ref 1 mode 0 bframes 1 -> 0xa0058003, "
                             "VDEC preview 0 3 -> 0xa0058005, VDEC get param 3 -> 0xa0058005, "
                             "VDEC param display 0 of 3 -> 0xa0058005");
    EXPECT_EQ(Log().Count(300, "create vdec channel <3> failed <0xa0058003>."), 1u);
    EXPECT_EQ(Log().Count(300, "HI_MPI_VDEC_SetChnPrevMode <3> failed <0xa0058005>."), 1u);
    EXPECT_EQ(Log().Count(300, "HI_MPI_VDEC_GetChnParam <3> failed <0xa0058005>."), 1u);
    EXPECT_EQ(Log().Count(300, "HI_MPI_VDEC_SetChnParam <3> failed <0xa0058005>."), 1u);
    EXPECT_EQ(Log().Count(600, "create vdec channel"), 0u);

    // A refused protocol write stops the start after creation.
    objVdec.m_PicSize = MPP_PIC_QVGA;
    Media().Faults().FailNth("HI_MPI_VDEC_SetPrtclParam", HI_ERR_VDEC_NOT_PERM, 1);
    EXPECT_FALSE(objVdec.Start(FALSE, FALSE));
    EXPECT_EQ(Log().Count(300, "set vdec channel <3> pr control parameter failed <0xa0058009>."), 1u);
    EXPECT_FALSE(objVdec.m_bStarted);
    // Creation had succeeded before the protocol write was refused, so Stop is called and must
    // succeed although the started flag was never set.
    EXPECT_TRUE(objVdec.Stop());
}

TEST_F(VdecTest, SendStreamAndResetRefuseUnlessStarted)
{
    CVDEC objVdec(0);
    objVdec.m_PicSize = MPP_PIC_QVGA;
    HI_U8 au8Data[] = {0, 0, 0, 1, 0x09, 0xF0};
    VDEC_STREAM_S stStream = {au8Data, sizeof(au8Data), 40000};
    EXPECT_FALSE(objVdec.SendStream(&stStream));
    EXPECT_FALSE(objVdec.Reset());
    EXPECT_EQ(Log().Count(300, "SendStream to channel <0> err, dec channel not start"), 1u);
    EXPECT_EQ(Log().Count(300, "Reset vdec channel <0> err, dec channel not start"), 1u);
    // Both refusals are decided in the wrapper by its flag, before any platform call.
    EXPECT_TRUE(Journal().empty());

    ASSERT_TRUE(objVdec.Start(FALSE, FALSE));
    EXPECT_TRUE(objVdec.SendStream(&stStream));
    // The count begins when the fault is armed, not with the first call of the test: the earlier
    // successful send does not use it up.
    Media().Faults().FailNth("HI_MPI_VDEC_SendStream", HI_ERR_VDEC_BUF_FULL, 1);
    EXPECT_FALSE(objVdec.SendStream(&stStream));
    EXPECT_EQ(Log().Count(300, "vdec channel <0> send stream failed <0xa005800f>."), 1u);

    Media().Journal().Clear();
    EXPECT_TRUE(objVdec.Reset());
    // Reception is stopped before the channel is reset and started again after it. Reset does all
    // three, so the send below works without another Start.
    EXPECT_EQ(Calls("VDEC"), "VDEC stop 0, VDEC reset 0, VDEC start 0");
    EXPECT_TRUE(objVdec.SendStream(&stStream));
    Media().Faults().FailNth("HI_MPI_VDEC_ResetChn", HI_ERR_VDEC_NOT_PERM, 1);
    Media().Journal().Clear();
    EXPECT_FALSE(objVdec.Reset());
    // A refused reset ends the sequence there; the start call is not made.
    EXPECT_EQ(Calls("VDEC"), "VDEC stop 0, VDEC reset 0 -> 0xa0058009");
    EXPECT_EQ(Log().Count(300, "stop vdec channel <0> stop receive stream failed <0xa0058009>."), 1u);
    EXPECT_TRUE(objVdec.m_bStarted);

    // Stop clears the flag even when the platform refuses both steps.
    Media().Faults().FailNth("HI_MPI_VDEC_StopRecvStream", HI_ERR_VDEC_NOT_PERM, 1);
    // Arming both faults shows that Stop goes on to destroy the channel after the first step has
    // failed, since each failure must leave its own message.
    Media().Faults().FailNth("HI_MPI_VDEC_DestroyChn", HI_ERR_VDEC_NOT_PERM, 1);
    EXPECT_FALSE(objVdec.Stop());
    EXPECT_FALSE(objVdec.m_bStarted);
    EXPECT_EQ(Log().Count(300, "stop vdec channel <0> receive stream failed <0xa0058009>."), 1u);
    EXPECT_EQ(Log().Count(300, "destroy vdec channel <0> failed <0xa0058009>."), 1u);
    EXPECT_FALSE(objVdec.SendStream(&stStream));
}

TEST_F(VdecTest, MemoryConfigPlacesAllChannelsByParity)
{
    // Needs no decoder object: one static call places all 32 channels, even numbers in default and
    // odd ones in ddr1. Only the two ends of the list are checked.
    ASSERT_TRUE(CVDEC::SetMemConfig());
    std::vector<std::string> vecCalls = Media().Journal().EntriesStartingWith("SYS memconf");
    ASSERT_EQ(vecCalls.size(), 32u);
    EXPECT_EQ(vecCalls[0], "SYS memconf vdec 0:0 default");
    EXPECT_EQ(vecCalls[31], "SYS memconf vdec 0:31 ddr1");
    // Counted from here, the second call is channel 1, so channel 0 is still placed. Unlike the
    // input and processing messages, this one names neither the channel nor the code.
    Media().Faults().FailNth("HI_MPI_SYS_SetMemConf", HI_ERR_SYS_ILLEGAL_PARAM, 2);
    EXPECT_FALSE(CVDEC::SetMemConfig());
    EXPECT_EQ(Log().Count(300, "HI_MPI_SYS_SetMemConf ERR !\n"), 1u);
}
