// Processing-group wrapper against the media stand-in's journal: group
// start with its parameters, channel mode and crop, channel start and stop
// with partial failures, crop records and user pictures.
#include <unistd.h>

#include "mpp/vpss.h"

#include "mediavb.h"
#include "mediavpss.h"
#include "mpi_vpss.h"
#include "videotestutil.h"

namespace {
const HI_S32 FAULT = HI_ERR_VPSS_NOT_PERM;
const char* const CREATE_IE_OFF = "VPSS create 0 max 1920x1200 fmt 19 dr 0 db 0 ie 0 nr 0 hist 1 die 0";
// The stand-in's default strengths written back with only the last one changed.
const char* const PARAM_IE_OFF = "VPSS param 0 contrast 8 die 16 ie 32 sf 32 tf 8 cf 8 ctf 8 cvbs 0 dmb 0";

// Both ends are included and each entry brings its own leading comma, so the result can be
// appended directly to the group's start text. ChannelStarts(0, 1) gives the chnattr and enable
// entries of channel 0, then those of channel 1.
std::string ChannelStarts(int i_s32From, int i_s32To)
{
    std::string strOut;
    for (int c = i_s32From; c <= i_s32To; ++c)
        strOut += ", VPSS chnattr 0:" + std::to_string(c) + ", VPSS enable 0:" + std::to_string(c);
    return strOut;
}
} // namespace

// Start(TRUE) brings up channels 0 to 4 although the object was built for channel 2. The whole
// journal is compared, so the order counts too: create, parameters read and written back, group
// start, then the channels.
TEST_F(VideoTest, GroupStartsWithAllFiveChannels)
{
    // Group, own channel and largest picture come first. The last argument decides the
    // enhancement: 99 creates the group with "ie 0", while the 0 of the next test gives "ie 1".
    CVPSS objVpss(0, 2, MPP_PIC_1920x1200, 99);
    ASSERT_TRUE(objVpss.Start(TRUE));
    EXPECT_TRUE(objVpss.m_bStarted);
    EXPECT_EQ(Media().JournalText(), std::string(CREATE_IE_OFF) + ", VPSS get param 0, " + PARAM_IE_OFF +
                                         ", VPSS start 0" + ChannelStarts(0, 4));
    EXPECT_EQ(Log().Count(600, "start vpss group <0> ok."), 1u);
    EXPECT_EQ(Log().Count(700, "start vpss channel <0:4> ok."), 1u);

    Media().Journal().Clear();
    EXPECT_TRUE(objVpss.Stop());
    EXPECT_FALSE(objVpss.m_bStarted);
    // The reverse of the start: channels first, then the group, and destroy last, because the
    // platform refuses to destroy a running group.
    EXPECT_EQ(Media().JournalText(), "VPSS disable 0:0, VPSS disable 0:1, VPSS disable 0:2, VPSS disable 0:3, "
                                     "VPSS disable 0:4, VPSS stop 0, VPSS destroy 0");
    EXPECT_EQ(Log().Count(600, "stop vpss group <0> ok."), 1u);
    EXPECT_EQ(Log().Count(300, ""), 0u);
}

// Against PARAM_IE_OFF, ie and sf rise from 32 to 48 and tf from 8 to 24, while the other
// strengths keep their values. Start(FALSE) enables just the object's own channel, here 0.
TEST_F(VideoTest, GroupWithEnhancementOnUsesThePresetStrengths)
{
    CVPSS objVpss(1, 0, MPP_PIC_HD1080, 0);
    ASSERT_TRUE(objVpss.Start(FALSE));
    EXPECT_EQ(Media().JournalText(),
              "VPSS create 1 max 1920x1080 fmt 19 dr 0 db 0 ie 1 nr 0 hist 1 die 0, VPSS get param 1, "
              "VPSS param 1 contrast 8 die 16 ie 48 sf 48 tf 24 cf 8 ctf 8 cvbs 0 dmb 0, VPSS start 1, "
              "VPSS chnattr 1:0, VPSS enable 1:0");
}

// A stored channel mode overrides the TRUE given to Start: channel 2 alone is enabled, and Stop
// disables that one alone instead of walking all five.
TEST_F(VideoTest, GroupWithChannelModeStartsAndStopsOnlyItsOwnChannel)
{
    CVPSS objVpss(0, 2, MPP_PIC_1920x1200, 99);
    VPSS_CHN_MODE_S stMode = {VPSS_CHN_MODE_USER, 1280, 720, HI_FALSE, PIXEL_FORMAT_YUV_SEMIPLANAR_420};
    // FALSE merely stores the mode, hence the empty journal. It reaches the platform during Start,
    // after the parameters and before the group starts.
    objVpss.SetChnMode(stMode, FALSE);
    EXPECT_EQ(Media().JournalText(), "");
    ASSERT_TRUE(objVpss.Start(TRUE));
    EXPECT_EQ(Media().JournalText(), std::string(CREATE_IE_OFF) + ", VPSS get param 0, " + PARAM_IE_OFF +
                                         ", VPSS get mode 0:2, VPSS mode 0:2 user 1280x720 double 0 fmt 19"
                                         ", VPSS start 0, VPSS chnattr 0:2, VPSS enable 0:2");
    Media().Journal().Clear();
    EXPECT_TRUE(objVpss.Stop());
    EXPECT_EQ(Media().JournalText(), "VPSS disable 0:2, VPSS stop 0, VPSS destroy 0");
}

// StartGrp returns false when the mode cannot be set but starts the group all the same, so a false
// result does not mean that nothing is running.
TEST_F(VideoTest, GroupChannelModeFailuresOnlySpoilTheResult)
{
    CVPSS objVpss(0, 1, MPP_PIC_1920x1200, 99);
    VPSS_CHN_MODE_S stMode = {VPSS_CHN_MODE_USER, 720, 576, HI_FALSE, PIXEL_FORMAT_YUV_SEMIPLANAR_420};
    objVpss.SetChnMode(stMode, FALSE);
    Media().Faults().FailNth("HI_MPI_VPSS_SetChnMode", FAULT, 1);
    EXPECT_FALSE(objVpss.StartGrp(0));
    EXPECT_EQ(Calls("VPSS start"), "VPSS start 0");
    EXPECT_EQ(Log().Count(300, "set vpss chn mode <0> parameter failed <" + Hex(FAULT) + ">."), 1u);

    // Applied to the running group: read, change and write back.
    Media().Journal().Clear();
    stMode.u32Width = 640;
    stMode.u32Height = 480;
    objVpss.SetChnMode(stMode, TRUE);
    EXPECT_EQ(Media().JournalText(), "VPSS get mode 0:1, VPSS mode 0:1 user 640x480 double 0 fmt 19");
    Media().Faults().FailNth("HI_MPI_VPSS_GetChnMode", FAULT, 1);
    objVpss.SetChnMode(stMode, TRUE);
    EXPECT_EQ(Log().Count(300, "get vpss grp <0> chn <1> mode parameter failed <" + Hex(FAULT) + ">."), 1u);
    // Still the single write from before: when the current mode cannot be read, nothing is written
    // back.
    EXPECT_EQ(Calls("VPSS mode"), "VPSS mode 0:1 user 640x480 double 0 fmt 19");
}

// Channels 0 and 1 stay enabled, 2 is refused, and 3 and 4 are not tried. Start returns false yet
// leaves m_bStarted set, so the caller still has a group to stop.
TEST_F(VideoTest, GroupChannelFailureKeepsTheEarlierChannels)
{
    CVPSS objVpss(0, 0, MPP_PIC_1920x1200, 99);
    // The last argument limits the failure to channel 2 of group 0; the other channels are enabled
    // normally.
    Media().Faults().FailAlways("HI_MPI_VPSS_EnableChn", FAULT, "vpss 0:2");
    EXPECT_FALSE(objVpss.Start(TRUE));
    EXPECT_TRUE(objVpss.m_bStarted);
    EXPECT_EQ(Calls("VPSS enable"), "VPSS enable 0:0, VPSS enable 0:1, VPSS enable 0:2 -> " + Hex(FAULT));
    EXPECT_EQ(Log().Count(300, "enable vpss channel <0:2> failed <" + Hex(FAULT) + ">."), 1u);
}

TEST_F(VideoTest, GroupStopTriesEveryChannelAndTheGroup)
{
    // Started with its own channel only: the stop still walks channels 0 to 4.
    CVPSS objVpss(0, 3, MPP_PIC_1920x1200, 99);
    ASSERT_TRUE(objVpss.Start(FALSE));
    Media().Journal().Clear();
    // False because four channels refused, even though the group itself is stopped and destroyed.
    EXPECT_FALSE(objVpss.Stop());
    std::string strRefused = " -> " + Hex(HI_ERR_VPSS_NOT_PERM);
    EXPECT_EQ(Media().JournalText(), "VPSS disable 0:0" + strRefused + ", VPSS disable 0:1" + strRefused +
                                         ", VPSS disable 0:2" + strRefused + ", VPSS disable 0:3, VPSS disable 0:4" +
                                         strRefused + ", VPSS stop 0, VPSS destroy 0");
    // Channels 0, 1, 2 and 4 were never enabled and refuse; channel 3 does not. The level 700 line
    // below appears for all five, refused or not.
    EXPECT_EQ(Log().Count(300, "disable vpss channel <0:"), 4u);
    EXPECT_EQ(Log().Count(700, "stop vpss channel <0:"), 5u);
    EXPECT_FALSE(objVpss.m_bStarted);

    // A group that does not stop is still asked to go, which the platform
    // refuses for a running group: both failures are logged.
    ASSERT_TRUE(objVpss.Start(FALSE));
    Media().Faults().FailNth("HI_MPI_VPSS_StopGrp", FAULT, 1);
    EXPECT_FALSE(objVpss.StopGrp(0));
    EXPECT_EQ(Log().Count(300, "stop vpss group <0> failed <" + Hex(FAULT) + ">."), 1u);
    EXPECT_EQ(Log().Count(300, "destroy vpss group <0> failed <" + Hex(HI_ERR_VPSS_NOT_PERM) + ">."), 1u);
    // One line comes from the Stop above and one from this StopGrp, where both platform calls
    // failed: the "ok" line is no proof of success.
    EXPECT_EQ(Log().Count(600, "stop vpss group <0> ok."), 2u);
}

TEST_F(VideoTest, GroupCropFollowsTheLastRequest)
{
    CVPSS objVpss(0, 0, MPP_PIC_1920x1200, 99);
    ASSERT_TRUE(objVpss.Start(TRUE));
    Media().Journal().Clear();
    RECT_S stRect = {0, 0, 960, 540};
    EXPECT_TRUE(objVpss.EnableCrop(&stRect));
    // The group stands before the dash, then x, y, width and height.
    EXPECT_EQ(Log().Count(600, "begin EnableCrop <0-0,0,960,540>."), 1u);
    EXPECT_EQ(Media().JournalText(), "VPSS get crop 0, VPSS crop 0 abs 0,0 960x540");
    // Filled with ones so that a call that leaves the rectangle alone cannot pass for one that
    // fills it.
    RECT_S stGot = {1, 1, 1, 1};
    EXPECT_TRUE(objVpss.GetCropRect(&stGot));
    EXPECT_EQ(stGot.u32Width, 960u);
    EXPECT_EQ(stGot.u32Height, 540u);
    EXPECT_TRUE(objVpss.m_bCropEnabled);

    // Refused by the platform: the record still follows the request.
    RECT_S stOther = {100, 50, 640, 360};
    Media().Faults().FailNth("HI_MPI_VPSS_SetCropCfg", FAULT, 1);
    EXPECT_FALSE(objVpss.EnableCrop(&stOther));
    EXPECT_EQ(Log().Count(300, "set EnableCrop <0> parameter failed <" + Hex(FAULT) + ">."), 1u);
    objVpss.GetCropRect(&stGot);
    EXPECT_EQ(stGot.s32X, 100);
    // Unreadable crop: nothing changes.
    Media().Faults().FailNth("HI_MPI_VPSS_GetCropCfg", FAULT, 1);
    EXPECT_FALSE(objVpss.EnableCrop(&stRect));
    EXPECT_EQ(Log().Count(300, "get EnableCrop <0> parameter failed <" + Hex(FAULT) + ">."), 1u);
    objVpss.GetCropRect(&stGot);
    // X tells the two requests apart: had the record followed stRect, it would be 0 here.
    EXPECT_EQ(stGot.s32X, 100);

    Media().Journal().Clear();
    EXPECT_TRUE(objVpss.DisableCrop());
    // Switching off writes straight away, without the read that EnableCrop does first.
    EXPECT_EQ(Media().JournalText(), "VPSS crop 0 off");
    objVpss.GetCropRect(&stGot);
    EXPECT_EQ(stGot.s32X, 0);
    EXPECT_EQ(stGot.u32Width, 0u);
    EXPECT_FALSE(objVpss.m_bCropEnabled);

    // Stop forgets the crop too.
    objVpss.EnableCrop(&stRect);
    EXPECT_TRUE(objVpss.Stop());
    EXPECT_FALSE(objVpss.m_bCropEnabled);
}

TEST_F(VideoTest, GroupCropIsAppliedAtStart)
{
    CVPSS objVpss(0, 0, MPP_PIC_1920x1200, 99);
    // Set directly in the record because EnableCrop asks for absolute coordinates, and this case
    // needs a ratio crop to reach the platform unchanged.
    objVpss.m_stGrpCrop.bEnable = HI_TRUE;
    objVpss.m_stGrpCrop.enCropCoordinate = VPSS_CROP_RATIO_COOR;
    objVpss.m_stGrpCrop.stCropRect = RECT_S{0, 0, 500, 500};
    ASSERT_TRUE(objVpss.StartGrp(0));
    EXPECT_EQ(Calls("VPSS get crop"), "VPSS get crop 0");
    EXPECT_EQ(Calls("VPSS crop"), "VPSS crop 0 ratio 0,0 500x500");
    EXPECT_TRUE(objVpss.StopGrp(0));

    // An unreadable crop ends the start: the group stays created, not started.
    Media().Journal().Clear();
    Media().Faults().FailNth("HI_MPI_VPSS_GetCropCfg", FAULT, 1);
    // Unlike a failed channel mode, which lets the start go on, this failure returns before the
    // group is started.
    EXPECT_FALSE(objVpss.StartGrp(0));
    EXPECT_EQ(Log().Count(300, "get vpss cropcfg <0> parameter failed <" + Hex(FAULT) + ">."), 1u);
    EXPECT_EQ(Calls("VPSS start"), "");
    EXPECT_EQ(Calls("VPSS create"), "VPSS create 0 max 1920x1200 fmt 19 dr 0 db 0 ie 0 nr 0 hist 1 die 0");
}

TEST_F(VideoTest, GroupUserPicturesCountTheirFrames)
{
    CVPSS objVpss(0, 0, MPP_PIC_1920x1200, 99);
    ASSERT_TRUE(objVpss.Start(FALSE));
    Media().Journal().Clear();
    objVpss.SetUserPic("/nonexistent/picture.yuv", 4, 2, 4);
    EXPECT_EQ(Log().Count(300, "open file </nonexistent/picture.yuv> failed <No such file or directory>."), 1u);
    EXPECT_EQ(Media().JournalText(), "");

    // A writable array, since mkstemp puts the real name in place of the X characters.
    char szPath[] = "/tmp/kivuserpic.XXXXXX";
    int fd = mkstemp(szPath);
    ASSERT_GE(fd, 0);
    // One 4x2 picture in 4:2:0 takes 4 * 2 * 3 / 2 = 12 bytes: 8 of luma, then 4 of chroma.
    const unsigned char au8Pic[12] = {0, 1, 2, 3, 4, 5, 6, 7, 0xA1, 0xB2, 0xC3, 0xD4};
    ASSERT_EQ(write(fd, au8Pic, sizeof(au8Pic)), static_cast<ssize_t>(sizeof(au8Pic)));
    close(fd);
    for (int i = 0; i < 3; ++i)
        objVpss.SetUserPic(szPath, 4, 2, 4);
    unlink(szPath);
    // The time reference grows by 2 with each picture and carries on between calls. It begins at
    // 2, so the file that could not be opened did not count.
    EXPECT_EQ(Calls("VPSS user"),
              "VPSS user frame 0 4x2 ref 2, VPSS user frame 0 4x2 ref 4, VPSS user frame 0 4x2 ref 6");
    EXPECT_EQ(Log().Count(700, std::string("set user pic done, yuvfile:") + szPath), 3u);
    // Each send has to give its block back, or repeated pictures would use up the pool.
    EXPECT_EQ(CMediaVb::Instance().UserHeldBlocks(), 0u);
    auto dqFrames = CMediaVpss::Instance().UserFrames(0);
    ASSERT_EQ(dqFrames.size(), 3u);
    EXPECT_EQ(dqFrames.back()->m_u32TimeRef, 6u);

    // A refused send is reported and the block still goes back.
    Media().Faults().FailNth("HI_MPI_VPSS_UserSendFrame", FAULT, 1);
    FILE* pFile = tmpfile();
    ASSERT_NE(pFile, nullptr);
    fwrite(au8Pic, 1, sizeof(au8Pic), pFile);
    // Writing left the position at the end of the file, and the picture is read from the current
    // position.
    rewind(pFile);
    VIDEO_FRAME_INFO_S stFrame;
    memset(&stFrame, 0, sizeof(stFrame));
    // Here failure is a nonzero result, the opposite of Start and Stop, which return false.
    EXPECT_NE(objVpss.SendUserFrame(pFile, 4, 2, 4, &stFrame), 0);
    fclose(pFile);
    EXPECT_EQ(Log().Count(300, "send user frame failed grp<0> <" + Hex(FAULT) + ">"), 1u);
    EXPECT_EQ(CMediaVb::Instance().UserHeldBlocks(), 0u);

    // No block to be had: logged, nothing sent.
    Media().Faults().FailNth("HI_MPI_VB_GetBlock", FAULT, 1);
    pFile = tmpfile();
    // The file can stay empty because the call already fails at the block, whose logged size is
    // again the 12 bytes of a 4x2 picture.
    EXPECT_NE(objVpss.SendUserFrame(pFile, 4, 2, 4, &stFrame), 0);
    fclose(pFile);
    EXPECT_EQ(Log().Count(300, "HI_MPI_VB_GetBlock err! size:12\n"), 1u);
}
