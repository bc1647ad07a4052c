// The binding functions: identifiers they take from the objects, the
// own-channel rules, and which of them stop the process or only log.
#include "mpp/mpp_bind.h"
#include "mpp/vdec.h"
#include "mpp/venc.h"
#include "mpp/vi.h"
#include "mpp/vo.h"
#include "mpp/vpss.h"

#include "mediabind.h"
#include "videotestutil.h"

// Calls the bind and unbind functions on unit objects and compares the system calls in the media
// journal, and the log lines, with fixed text. A case builds its objects, binds, unbinds and then
// reads Calls(), which narrows the journal to entries such as "SYS bind". None of the objects is
// started, so the numbers in the expected links come from the constructors and the channel
// arguments alone. Links persist in the platform between calls, so within a test the order
// matters: a destination that still has a source refuses another one.
typedef VideoTest BindTest;

TEST_F(BindTest, EachPairBindsAndUnbindsTheUnitsItsObjectsName)
{
    // The constructor numbers become the endpoints: CVI(4) is vi 0:4, CVPSS(1, 2, ...) is group 1
    // with own channel 2, CVO(1, 3) is device 1 channel 3.
    CVI objVi(4);
    CVPSS objVpss(1, 2, MPP_PIC_1920x1200, 99);
    CVO objVo(1, 3);
    CVDEC objVdec(5);
    CVPSS objPlayback(6, 0, MPP_PIC_1920x1200, 99);
    CVO objLoop(0, 0);
    CVPSS objLoopGroup(7, 0, MPP_PIC_1920x1200, 99);
    CVO objWindow(2, 1);
    BindVI2VPSS(&objVi, &objVpss);
    BindVPSS2VO(&objVpss, &objVo, -1); // the group object's own channel 2
    BindVDEC2VPSS(&objVdec, &objPlayback);
    BindVO2VPSS(&objLoop, &objLoopGroup);
    BindVDEC2VO(&objVdec, &objWindow);
    EXPECT_EQ(Calls("SYS bind"), "SYS bind vi 0:4 -> vpss 1:0, SYS bind vpss 1:2 -> vo 1:3, "
                                 "SYS bind vdec 0:5 -> vpss 6:0, SYS bind vo 0:0 -> vpss 7:0, "
                                 "SYS bind vdec 0:5 -> vo 2:1");
    EXPECT_EQ(Log().Count(700, "bind vi channel <4> to vpss group <1> ok."), 1u);
    EXPECT_EQ(Log().Count(700, "bind vpss <1:2> to vo <1:3> ok."), 1u);
    EXPECT_EQ(Log().Count(700, "bind vdec channel <5> to vpss group <6> ok."), 1u);
    EXPECT_EQ(Log().Count(600, "bind vo dev <0> to vpss group <7> ok."), 1u);
    // objVo has channel 3 and objWindow channel 1; the zero count proves that the message names
    // the window actually bound.
    EXPECT_EQ(Log().Count(700, "bind vdec channel <5> to vo device <2> channel <3> ok."), 0u);
    EXPECT_EQ(Log().Count(700, "bind vdec channel <5> to vo device <2> channel <1> ok."), 1u);

    UnBindVIFromVPSS(&objVi, &objVpss);
    UnBindVPSSFromVO(&objVpss, &objVo, -1);
    UnBindVDECFromVpss(&objVdec, &objPlayback);
    UnBindVOFromVPSS(&objLoop, &objLoopGroup);
    UnBindVDECFromVO(&objVdec, &objWindow);
    EXPECT_EQ(Calls("SYS unbind"), "SYS unbind vi 0:4 -> vpss 1:0, SYS unbind vpss 1:2 -> vo 1:3, "
                                   "SYS unbind vdec 0:5 -> vpss 6:0, SYS unbind vo 0:0 -> vpss 7:0, "
                                   "SYS unbind vdec 0:5 -> vo 2:1");
    EXPECT_EQ(Log().Count(700, "unbind vi channel <4> from vpss group <1> ok."), 1u);
    EXPECT_EQ(Log().Count(700, "unbind vpss <1:2> to vo <1:3> ok."), 1u);
    EXPECT_EQ(Log().Count(700, "unbind vdec channel <5> to vpss group <6> ok."), 1u);
    EXPECT_EQ(Log().Count(600, "unbind vo dev <0> to vpss group <7> ok."), 1u);
    EXPECT_EQ(Log().Count(700, "unbind vdec channel <5> to from device <2> channel <1> ok."), 1u);
    EXPECT_EQ(Log().Count(300, ""), 0u);
}

TEST_F(BindTest, OwnChannelSubstitutionDiffersBetweenFunctions)
{
    CVPSS objVpss(0, 2, MPP_PIC_1920x1200, 99);
    CVO objVo(1, 0);
    // Negative: own channel; 0 is channel 0.
    BindVPSS2VO(&objVpss, &objVo, -1);
    UnBindVPSSFromVO(&objVpss, &objVo, -1);
    // The link made with -1 has to be gone by now, because vo 1:0 takes one source at a time.
    BindVPSS2VO(&objVpss, &objVo, 0);
    UnBindVoFromVpss(&objVpss, &objVo, 0); // never substitutes
    EXPECT_EQ(Calls("SYS"), "SYS bind vpss 0:2 -> vo 1:0, SYS unbind vpss 0:2 -> vo 1:0, "
                            "SYS bind vpss 0:0 -> vo 1:0, SYS unbind vpss 0:0 -> vo 1:0");

    // Encoders: binds name the encoder's channel and take the channel as
    // given, unbinds name channel 0 and take 0 as the own channel.
    CVPSS objGroup(1, 3, MPP_PIC_1920x1200, 99);
    CVENC objVenc(4, 4);
    Media().Journal().Clear();
    BindVPSS2VENC(&objGroup, &objVenc, 3);
    // The 0 becomes own channel 3, so this removes the link just made, although the bind named grp
    // 4:4 and the unbind names grp 4:0.
    UnBindVENCFromVpss(&objGroup, &objVenc, 0);
    // Here 0 is taken literally and links 1:0, which the next unbind misses because it looks for
    // 1:3.
    BindVPSS2VENC(&objGroup, &objVenc, 0);
    UnBindVENCFromVpss(&objGroup, &objVenc, 0); // own channel 3: no such link
    EXPECT_EQ(Calls("SYS"), "SYS bind vpss 1:3 -> grp 4:4, SYS unbind vpss 1:3 -> grp 4:0, "
                            "SYS bind vpss 1:0 -> grp 4:4, SYS unbind vpss 1:3 -> grp 4:0 -> 0xa0028009");
    EXPECT_EQ(Log().Count(700, "bind vpss <1:3> to venc <4:4> ok."), 1u);
    // A missing link is one ERROR line and nothing more.
    EXPECT_EQ(Log().Count(300, ""), 1u);
    EXPECT_EQ(Log().Count(300, "UnBindVENCFromVpss failed with 0xa0028009!\n"), 1u);
    UnBindVENCFromVpss(&objGroup, &objVenc, 1);
    EXPECT_EQ(Log().Count(300, ""), 2u); // channel 1 is not the link either
    Log().Clear();
    // The link 1:0 is still in place; an object whose own channel is 0 finally reaches it.
    CVPSS objOwnZero(1, 0, MPP_PIC_1920x1200, 99);
    UnBindVENCFromVpss(&objOwnZero, &objVenc);
    EXPECT_EQ(Log().Count(300, ""), 0u);
    EXPECT_FALSE(CMediaBind::Instance().SourceOf(MPP_CHN_S{HI_ID_GROUP, 4, 0}, nullptr));
}

TEST_F(BindTest, TwoEncoderFormSkipsNullEncoders)
{
    CVPSS objVpss(2, 0, MPP_PIC_1920x1200, 99);
    CVENC objMain(4, 4), objPreview(5, 5);
    BindVPSS2VENC(&objVpss, nullptr, nullptr);
    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(Log().Lines().empty());
    // The argument position picks the group channel: the first encoder gets channel 0, the second
    // channel 1, even when the other one is null.
    BindVPSS2VENC(&objVpss, nullptr, &objPreview);
    BindVPSS2VENC(&objVpss, &objMain, nullptr);
    EXPECT_EQ(Calls("SYS"), "SYS bind vpss 2:1 -> grp 5:5, SYS bind vpss 2:0 -> grp 4:4");
    EXPECT_EQ(Log().Count(700, "bind vpss <2:1> to venc <5:5> ok."), 1u);
}

TEST_F(BindTest, InputToEncoderOnlyLogsAndRefusedAssertingBindsStopTheProcess)
{
    CVI objVi(0);
    CVENC objVenc(1, 1);
    BindVI2VENC(&objVi, &objVenc);
    BindVI2VENC(&objVi, &objVenc); // the group has its source already
    EXPECT_EQ(Calls("SYS"), "SYS bind vi 0:0 -> venc 1:0, SYS bind vi 0:0 -> venc 1:0 -> 0xa0028009");
    EXPECT_EQ(Log().Count(300, ""), 0u);
    // Counted before the unbinds, since the refused second unbind logs the same code again.
    EXPECT_EQ(Log().Count(700, "0xa0028009"), 1u);
    UnBindVIFromVENC(&objVi, &objVenc);
    UnBindVIFromVENC(&objVi, &objVenc);
    EXPECT_EQ(Log().Count(700, "unbind vi channel <0> from venc group <1> ok."), 1u);
    EXPECT_EQ(Log().Count(700, "unbind vi channel <0> from venc group <1> failed <0xa0028009>."), 1u);
    EXPECT_EQ(Log().Count(300, ""), 0u);

    // In this style the child process runs the test again from its start, so the fault set inside
    // the death statement never reaches the parent.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    CVPSS objVpss(0, 0, MPP_PIC_1920x1200, 99);
    // The pattern is the text of the failed assert, including its local variable names; renaming
    // those variables breaks the match.
    EXPECT_DEATH(
        {
            Media().Faults().FailAlways("HI_MPI_SYS_Bind", HI_ERR_SYS_NOT_PERM);
            BindVI2VPSS(&objVi, &objVpss);
        },
        "0 == HI_MPI_SYS_Bind\\(&stSrcChn, &stDestChn\\)");
    // No fault is needed: this input was never bound to the group here, so the platform refuses
    // the unbind by itself.
    EXPECT_DEATH(UnBindVIFromVPSS(&objVi, &objVpss), "0 == HI_MPI_SYS_UnBind\\(&stSrcChn, &stDestChn\\)");
}
