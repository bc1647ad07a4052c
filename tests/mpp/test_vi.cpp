// Video input wrapper against the media stand-in's journal: device of a
// channel, component masks, channel attributes and the failure rules.
#include "mpp/vi.h"

#include "mpi_vi.h"
#include "videotestutil.h"

namespace {
const HI_S32 FAULT = HI_ERR_VI_NOT_PERM;

struct T_MaskCase {
    SInt32 s32Chn;
    SInt32 s32IntfMode;
    // The first journal entry expected from Start; it also labels the case when Start fails.
    const char* pszDevAttr;
};
} // namespace

TEST_F(VideoTest, InputStartsTheChannelsDeviceWithItsLaneMasks)
{
    // Mode 5 leaves the second mask at zero, while mode 3 fills both. The masks belong to the
    // device and do not follow its parity: devices 1 and 2 share 0x0000ff00.
    const T_MaskCase astCases[] = {
        {0, 5, "VI devattr 0 mode 5 masks 0xff000000 0x00000000 scan 2"},
        {2, 5, "VI devattr 1 mode 5 masks 0x0000ff00 0x00000000 scan 2"},
        {5, 5, "VI devattr 2 mode 5 masks 0x0000ff00 0x00000000 scan 2"},
        {0, 3, "VI devattr 0 mode 3 masks 0xff000000 0x00ff0000 scan 2"},
        {3, 3, "VI devattr 1 mode 3 masks 0x0000ff00 0x000000ff scan 2"},
        {9, 3, "VI devattr 4 mode 3 masks 0xff000000 0x00ff0000 scan 2"},
    };
    for (const T_MaskCase& stCase : astCases) {
        Media().Journal().Clear();
        CVI objVi(stCase.s32Chn);
        objVi.m_IntfMode = stCase.s32IntfMode;
        objVi.m_PicSize = MPP_PIC_HD1080;
        ASSERT_TRUE(objVi.Start()) << stCase.pszDevAttr;
        std::string strChn = std::to_string(stCase.s32Chn);
        // Integer division pairs the channels: 5 / 2 gives device 2, 9 / 2 gives device 4.
        std::string strDev = std::to_string(stCase.s32Chn / 2);
        // Comparing the whole journal fixes the order too: device attributes, device enable,
        // channel attributes, channel enable.
        EXPECT_EQ(Media().JournalText(), std::string(stCase.pszDevAttr) + ", VI enable dev " + strDev +
                                             ", VI chnattr " + strChn +
                                             " cap 0,0 1920x1080 dest 1920x1080 sel 2 fmt 19 rate -1/-1"
                                             ", VI enable chn " +
                                             strChn);
        Media().Journal().Clear();
        EXPECT_TRUE(objVi.Stop());
        EXPECT_EQ(Media().JournalText(), "VI disable chn " + strChn + ", VI disable dev " + strDev);
    }
    // Only channel 9 maps to device 4, and only channel 5 to device 2, hence one entry each over
    // the whole loop.
    EXPECT_EQ(Log().Count(600, "initialize vi device <4> and enable it ok."), 1u);
    EXPECT_EQ(Log().Count(700, "start vi channel <9> and enable it ok."), 1u);
    EXPECT_EQ(Log().Count(600, "deinitialize vi device <2> ok."), 1u);
    EXPECT_EQ(Log().Count(300, ""), 0u);
}

TEST_F(VideoTest, InputWithoutPictureSizeLeavesTheChannelAlone)
{
    CVI objVi(0);
    EXPECT_EQ(objVi.m_PicSize, MPP_PIC_BUTT);
    // The picture size is looked up only for the channel, after the device is already configured
    // and enabled, so this failure leaves device 0 on.
    EXPECT_FALSE(objVi.Start());
    EXPECT_EQ(Media().JournalText(), "VI devattr 0 mode 5 masks 0xff000000 0x00000000 scan 2, VI enable dev 0");
    EXPECT_EQ(Log().Count(300, "detected a unknown picture size (enum)<0x21>."), 1u);
    EXPECT_EQ(Log().Count(300, "StartVIChn err chn:0,imode:5,smode:2"), 1u);
    // The owner's stop cleans up the enabled device; the channel was never on.
    EXPECT_FALSE(objVi.Stop());
    EXPECT_EQ(Calls("VI disable"), "VI disable chn 0 -> " + Hex(HI_ERR_VI_NOT_PERM) + ", VI disable dev 0");
}

TEST_F(VideoTest, InputFailuresAreLoggedWithTheirCodes)
{
    CVI objVi(2);
    objVi.m_PicSize = MPP_PIC_HD720;
    Media().Faults().FailNth("HI_MPI_VI_EnableDev", FAULT, 1);
    EXPECT_FALSE(objVi.Start());
    EXPECT_EQ(Log().Count(300, "enable vi device <1> failed <" + Hex(FAULT) + ">."), 1u);
    EXPECT_EQ(Log().Count(300, "StartVIDev err chn:2,imode:5,smode:2"), 1u);
    // With the device refused, Start returns before it touches the channel.
    EXPECT_EQ(Calls("VI chnattr"), "");

    Media().Faults().FailNth("HI_MPI_VI_EnableChn", FAULT, 1);
    EXPECT_FALSE(objVi.Start());
    EXPECT_EQ(Log().Count(300, "enable vi channel <2> failed <" + Hex(FAULT) + ">."), 1u);
    EXPECT_EQ(Log().Count(300, "StartVIChn err chn:2,imode:5,smode:2"), 1u);

    // The device stays enabled until the owner stops it.
    EXPECT_FALSE(objVi.Start());
    EXPECT_FALSE(objVi.Stop());
    EXPECT_TRUE(objVi.Start());
    // Stop still disables the device when the channel refuses.
    Media().Journal().Clear();
    // The earlier Stop already logged a channel refusal and a device shutdown, so the counts below
    // need an empty log.
    Log().Clear();
    Media().Faults().FailNth("HI_MPI_VI_DisableChn", FAULT, 1, "vi 0:2");
    EXPECT_FALSE(objVi.Stop());
    EXPECT_EQ(Media().JournalText(), "VI disable chn 2 -> " + Hex(FAULT) + ", VI disable dev 1");
    EXPECT_EQ(Log().Count(300, "disable vi channel <2> failed <" + Hex(FAULT) + ">."), 1u);
    EXPECT_EQ(Log().Count(600, "deinitialize vi device <1> ok."), 1u);
}
