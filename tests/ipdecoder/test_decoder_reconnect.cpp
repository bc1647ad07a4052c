// Applying source_select in an IP decoder host with real pipelines: the
// reconnect in both modes (windows, pipelines, status keys, logs), the
// queued source switch from the event text, the video-wall change's small
// steps and fall-backs, the video-wall switch in the settings, re-encode
// following the reconnect and the base map's target group.
#include <cstring>

#include "baselib/osclock.h"
#include "baselib/xmlparamfile.h"

#include "decoder/switchoptlist.h"
#include "encoder/streamreadandsender.h"

#include "baseruntime.h"
#include "decodertestutil.h"
#include "mediabind.h"
#include "mediavo.h"
#include "mediavpss.h"
#include "mpi_sys.h"
#include "testpicture.h"
#include "testpicturecode.h"
#include "waitfor.h"

using ipdecoder::CDecoder;

namespace {
const char* const MAC[] = {"001122334455", "001122334466", "001122334477", "001122334488", "001122334499"};
const char* const GRID = "1920_1080_0_0_960_540;1920_1080_960_0_960_540;1920_1080_0_540_960_540;"
                         "1920_1080_960_540_960_540;";

std::string Join(std::initializer_list<int> i_lstIdx)
{
    std::string s;
    for (int i : i_lstIdx)
        s += std::string(MAC[i]) + ";";
    return s;
}

class ReconnectTest : public DecoderTest
{
protected:
    static void SetUpTestSuite() { StartBaseRuntime(); }
    void SetUp() override
    {
        DecoderTest::SetUp();
        SetSetting(g_szSrcOverlayPos, GRID);
        SetSetting(g_szSrcDisplayArea, "");
        SetSetting(g_szch_select_audio, "NULL");
        SetSetting(g_szBackgroundMapDisplay, "n");
        SetSetting(g_szVencEnable, "n");
        SetSetting(g_szHDStreamIP, "");
        SetSetting(g_szHDStreamPort, "");
        remove(DEVICE_INFO_FILE);
        {
            CMutexGuard objGuard(&g_objSwitchOptMutex);
            g_objSwitchOptList.clear();
        }
        ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
        Dec().FetchEvents();
    }
    void TearDown() override
    {
        // An empty wall list tears the windows down and starts nothing.
        SetSetting(g_szVencEnable, "n");
        SetSetting(g_szVideoOverlay, "y");
        SetSetting(g_szch_select[0], "NULL");
        Dec().ReconnectStreams();
        CDecoder::UnbindIfBound(HI_ID_VOU, CDecoder::VIRTUAL_VO_DEV, 0, HI_ID_VPSS, Dec().m_objVPSS.m_VpssGrp, 0);
        CVO::StopDev(CDecoder::VIRTUAL_VO_DEV);
        CVO::StopDev(1);
        Dec().m_objVPSS.Stop();
        DecoderTest::TearDown();
    }
    void Reconnect(const std::string& i_strList, const char* i_pszOverlay)
    {
        SetSetting(g_szch_select[0], i_strList.c_str());
        SetSetting(g_szVideoOverlay, i_pszOverlay);
        Dec().ReconnectStreams();
        // The windows' first frames read their display areas.
        if (Dec().m_s8SrcNum > 0 && Dec().m_eWorkMode == 1)
            Dec().GetSrcCropInfo(Dec().m_s8SrcNum, &Dec().m_as32SrcDisplayArea[0].s32RefWidth);
    }
    int Pipelines()
    {
        int n = 0;
        for (int e = 0; Dec().m_pStreamReceiver != nullptr && e < CDecoder::MAX_WINDOWS; ++e)
            n += Dec().m_pStreamReceiver[e] != nullptr;
        return n;
    }
    std::string Names()
    {
        std::string s;
        for (int p = 0; p < Dec().m_s8SrcNum; ++p)
            s += std::string(Dec().m_aszSrcName[p]) + ";";
        return s;
    }
};

TEST_F(ReconnectTest, WallReconnectTakesAtMostFourSourcesAndWritesTheStatus)
{
    Reconnect(Join({0, 1, 2, 3, 4}), "y");
    EXPECT_EQ(Log().Count(400, "src<5>!=ipNum<4> <" + Join({0, 1, 2, 3, 4}) + ">"), 1u);
    EXPECT_EQ(Dec().m_eWorkMode, 1);
    EXPECT_EQ(Dec().m_s8SrcNum, 4);
    EXPECT_EQ(Names(), Join({0, 1, 2, 3}));
    ASSERT_EQ(Pipelines(), 4);
    for (int i = 0; i < 4; ++i) {
        CStreamReceiveAndWriter* p = Dec().m_pStreamReceiver[i];
        EXPECT_EQ(p->m_u8VdecIdx, i);
        EXPECT_EQ(p->m_u8SrcIdx, i);
        EXPECT_TRUE(Dec().m_pVDEC[i]->m_bStarted && Dec().m_pVirtualVO[i]->m_bStarted) << i;
    }
    EXPECT_FALSE(Dec().m_pVDEC[4]->m_bStarted);
    EXPECT_EQ(DeviceChannels(CDecoder::VIRTUAL_VO_DEV).count(30 + 3), 1u);
    EXPECT_EQ(DeviceInfo("stream_number"), "4");
    EXPECT_EQ(DeviceInfo("stream_info_0"), "001122334455/224.19.68.85:12345");
    EXPECT_EQ(DeviceInfo("stream_info_3"), "001122334488/224.19.68.136:12345");
    EXPECT_EQ(DeviceInfo("stream_info_4"), "<none>");

    // The next reconnect starts from no pipelines: all four are new.
    CStreamReceiveAndWriter* pOld = Dec().m_pStreamReceiver[0];
    Reconnect(Join({2}), "y");
    EXPECT_EQ(Dec().m_s8SrcNum, 1);
    EXPECT_EQ(Pipelines(), 1);
    EXPECT_FALSE(Dec().m_pVDEC[1]->m_bStarted);
    EXPECT_NE(Dec().m_pStreamReceiver[0], pOld);
    EXPECT_EQ(DeviceInfo("stream_number"), "1");
    EXPECT_EQ(DeviceInfo("stream_info_0"), "001122334477/224.19.68.119:12345");
}

TEST_F(ReconnectTest, SingleSourceShowsTheFirstSourceOnlyOrReportsTheLoss)
{
    Reconnect("NULL", "n");
    EXPECT_EQ(Dec().m_eWorkMode, 0);
    EXPECT_EQ(Pipelines(), 0);
    EXPECT_TRUE(Dec().FetchEvents() & CDecoder::EVENT_STREAM_LOST);
    EXPECT_EQ(DeviceInfo("stream_number"), "0");

    SetSetting(g_szHDStreamIP, "224.9.9.1;224.9.9.2");
    SetSetting(g_szHDStreamPort, "5000;5002");
    SetSetting(g_szch_select_audio, MAC[1]);
    Reconnect(Join({0, 1}), "n");
    EXPECT_EQ(Dec().m_s8SrcNum, 2);
    ASSERT_EQ(Pipelines(), 1);
    EXPECT_EQ(Dec().m_pStreamReceiver[0]->m_pVDEC, &Dec().m_objVDEC);
    EXPECT_FALSE(Dec().FetchEvents() & CDecoder::EVENT_STREAM_LOST);
    // The address lists are cut to their first entry.
    EXPECT_EQ(Dec().m_objSrcAddr.stVideo.u8Valid, 1);
    EXPECT_EQ(Dec().m_objSrcAddr.stVideo.u8Count, 1);
    EXPECT_STREQ(Dec().m_objSrcAddr.stVideo.aszIp[0], "224.9.9.1");
    EXPECT_EQ(DeviceInfo("stream_number"), "1");
    EXPECT_EQ(DeviceInfo("stream_info_0"), "001122334455/224.19.68.85:12345");
    EXPECT_EQ(DeviceInfo("audio_stream_info_0"), "001122334466/224.51.68.102:12345");
    EXPECT_EQ(DeviceInfo("stream_info_1"), "<none>");
}

// The wall keeps the rate its windows settled on over its own reconnects;
// a single-source reconnect in between (which sets the rate from its one
// stream) makes the next wall start from the format's rate again.
TEST_F(ReconnectTest, WallRateStartsFromTheFormatAfterASingleSourceReconnect)
{
    SetSetting(g_szVirtualVoFmt, "1080P_30");
    // Outputs started to fit, so that no check asks for a re-output.
    auto fnFitting = [this](Bool i_bDouble, UInt32 i_u32Rate) {
        Dec().m_objVO.SetDoubleFrame(i_bDouble);
        Dec().m_objVO.SetLayerFrmRate(i_u32Rate);
    };
    fnFitting(TRUE, 30);
    Reconnect(Join({0, 1}), "y");
    EXPECT_EQ(Dec().m_u32VirtualVoFrameRate.load(), 30u);
    fnFitting(TRUE, 60);
    Dec().SetVoDispFrameRate(60);
    Reconnect(Join({0, 1}), "y");
    EXPECT_EQ(Dec().m_u32VirtualVoFrameRate.load(), 60u) << "kept over the wall's own reconnect";

    fnFitting(FALSE, 0);
    Reconnect(Join({0}), "n");
    Dec().SetVoDispFrameRate(25);
    EXPECT_EQ(Dec().m_u32VirtualVoFrameRate.load(), 25u);
    fnFitting(TRUE, 30);
    Reconnect(Join({0, 1}), "y");
    EXPECT_EQ(Dec().m_u32VirtualVoFrameRate.load(), 30u);
    Dec().SetVoDispFrameRate(25);
    EXPECT_EQ(Dec().m_u32VirtualVoFrameRate.load(), 30u) << "the rates of the earlier wall are forgotten too";
    EXPECT_EQ(Dec().FetchEvents() & CDecoder::EVENT_REOUTPUT_MASK, 0u);
}

struct T_SwitchCase {
    const char* pszText;
    bool bQueued;
    UInt32 u32Seq;
    const char* pszLeft; // the text kept afterwards
};
const T_SwitchCase SWITCH_CASES[] = {
    {"e_reconnect:TX:42", true, 42, ""},
    {"e_reconnect:TX", false, 0, "e_reconnect:TX"},
    {"e_reconnect:TX:7:99", true, 7, ""},
    {"e_reconnect:TX:abc", true, 0, ""},
    {"", false, 0, ""},
    {"no separator", false, 0, ""},
};

TEST_F(ReconnectTest, SwitchTextsQueueASwitchWithTheirSequence)
{
    for (const T_SwitchCase& c : SWITCH_CASES) {
        {
            CMutexGuard objGuard(&g_objSwitchOptMutex);
            g_objSwitchOptList.clear();
        }
        Dec().SetSwitchOptText(c.pszText);
        const SInt64 s64Before = GetMonotonicMs();
        Dec().QueueSwitchOpt();
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        ASSERT_EQ(g_objSwitchOptList.size(), c.bQueued ? 1u : 0u) << c.pszText;
        if (c.bQueued) {
            const T_SwitchOpt& s = g_objSwitchOptList.front();
            EXPECT_EQ(s.bSwitchOpt, 1) << c.pszText;
            EXPECT_EQ(s.bReqSent, 0) << c.pszText;
            EXPECT_EQ(s.u32SwitchSeq, c.u32Seq) << c.pszText;
            EXPECT_GE(static_cast<SInt64>(s.u64QueueTimeMs), s64Before) << c.pszText;
            EXPECT_LE(static_cast<SInt64>(s.u64QueueTimeMs), GetMonotonicMs()) << c.pszText;
        }
        EXPECT_EQ(Dec().m_strSwitchOpt, c.pszLeft) << c.pszText;
    }
    // A reconnect consumes the kept text once it is complete.
    Dec().SetSwitchOptText("e_reconnect:TX:5");
    Reconnect("NULL", "y");
    CMutexGuard objGuard(&g_objSwitchOptMutex);
    ASSERT_EQ(g_objSwitchOptList.size(), 1u);
    EXPECT_EQ(g_objSwitchOptList.front().u32SwitchSeq, 5u);
}

TEST_F(ReconnectTest, VideoWallChangeTakesOneStepOrFallsBack)
{
    Reconnect(Join({0, 1}), "y");
    ASSERT_EQ(Pipelines(), 2);
    CStreamReceiveAndWriter* apBefore[2] = {Dec().m_pStreamReceiver[0], Dec().m_pStreamReceiver[1]};

    // Unchanged list.
    Log().Clear();
    Dec().HandleVideoWallChange();
    EXPECT_EQ(Log().Count("vw overlay not change !"), 1u);
    EXPECT_EQ(Log().Count("vw changed ok status"), 1u);

    // One appended: one window more on top, the others untouched.
    Log().Clear();
    SetSetting(g_szch_select[0], Join({0, 1, 2}).c_str());
    Dec().HandleVideoWallChange();
    EXPECT_EQ(Log().Count(600, "open a window ok"), 1u);
    EXPECT_EQ(Dec().m_s8SrcNum, 3);
    EXPECT_EQ(Pipelines(), 3);
    EXPECT_EQ(Dec().m_pStreamReceiver[0], apBefore[0]);
    EXPECT_EQ(Dec().m_pStreamReceiver[1], apBefore[1]);
    EXPECT_EQ(Names(), Join({0, 1, 2}));
    EXPECT_FALSE(Dec().FetchEvents() & CDecoder::EVENT_RECONNECT);

    // The last removed: its window closes.
    Log().Clear();
    SetSetting(g_szch_select[0], Join({0, 1}).c_str());
    Dec().HandleVideoWallChange();
    EXPECT_EQ(Log().Count(600, "close a window ok"), 1u);
    EXPECT_EQ(Dec().m_s8SrcNum, 2);
    EXPECT_EQ(Pipelines(), 2);
    EXPECT_EQ(Names(), Join({0, 1}));

    // One inserted in the middle: names change, all windows are rebuilt.
    Log().Clear();
    SetSetting(g_szch_select[0], Join({0, 3, 1}).c_str());
    Dec().HandleVideoWallChange();
    EXPECT_EQ(Log().Count(300, std::string("idx1 <1> new mac <") + MAC[3] + "> old mac <" + MAC[1] +
                                   "> not match, change all windows"),
              1u);
    EXPECT_EQ(Log().Count("vw changed fail status"), 1u);
    EXPECT_EQ(Dec().m_s8SrcNum, 0);
    EXPECT_TRUE(Dec().FetchEvents() & CDecoder::EVENT_RECONNECT);

    // Five ids: refused.
    Reconnect(Join({0}), "y");
    Log().Clear();
    SetSetting(g_szch_select[0], Join({0, 1, 2, 3, 4}).c_str());
    Dec().HandleVideoWallChange();
    EXPECT_EQ(Log().Count(300, "mac num <5> <" + Join({0, 1, 2, 3, 4}) + ">"), 1u);
    EXPECT_EQ(Dec().m_s8SrcNum, 0);
    EXPECT_TRUE(Dec().FetchEvents() & CDecoder::EVENT_RECONNECT);

    // The only window removed: it closes and every chain is unbound.
    Reconnect(Join({0}), "y");
    Log().Clear();
    SetSetting(g_szch_select[0], "NULL");
    Dec().HandleVideoWallChange();
    EXPECT_EQ(Log().Count(600, "close a window ok"), 1u);
    EXPECT_EQ(Dec().m_s8SrcNum, 0);
    EXPECT_EQ(Pipelines(), 0);
    MPP_CHN_S stSrc = {HI_ID_VDEC, 0, Dec().m_pVDEC[0]->m_VdecChn};
    MPP_CHN_S stDest = {HI_ID_VPSS, Dec().m_pVPSS[0]->m_VpssGrp, 0};
    EXPECT_NE(HI_MPI_SYS_UnBind(&stSrc, &stDest), HI_SUCCESS) << "decoder 1 still bound";

    // Single-source mode: no small steps.
    Reconnect(Join({0}), "n");
    Dec().FetchEvents();
    Log().Clear();
    SetSetting(g_szch_select[0], Join({0, 1}).c_str());
    Dec().HandleVideoWallChange();
    EXPECT_EQ(Log().Count(400, "WORK MODE NORMAL, chang all"), 1u);
    EXPECT_EQ(Log().Count("vw changed fail status"), 0u);
    EXPECT_TRUE(Dec().FetchEvents() & CDecoder::EVENT_RECONNECT);
}

// The wall's first window, from none (its last window closed): the virtual
// output goes back into the main group, the base map onto its own channel
// under the window, and the window's picture reaches the virtual output and,
// through the main group, the physical one.
TEST_F(ReconnectTest, VideoWallChangeOpensTheFirstWindowOfAnEmptyWall)
{
    Reconnect(Join({0}), "y");
    SetSetting(g_szch_select[0], "NULL");
    Dec().HandleVideoWallChange();
    ASSERT_EQ(Dec().m_s8SrcNum, 0);
    ASSERT_EQ(Pipelines(), 0);
    // The physical output as the program sets it up.
    Dec().m_objVO.m_stRect = RECT_S{0, 0, 1920, 1080};
    ASSERT_TRUE(Dec().m_objVO.Start());
    BindVPSS2VO(&Dec().m_objVPSS, &Dec().m_objVO, 2);
    Dec().FetchEvents();

    Log().Clear();
    SetSetting(g_szch_select[0], Join({2}).c_str());
    Dec().HandleVideoWallChange();
    EXPECT_EQ(Log().Count(600, "open a window ok"), 1u);
    EXPECT_EQ(Log().Count("vw changed ok status"), 1u);
    EXPECT_FALSE(Dec().FetchEvents() & CDecoder::EVENT_RECONNECT);
    ASSERT_EQ(Dec().m_s8SrcNum, 1);
    ASSERT_EQ(Pipelines(), 1);
    EXPECT_EQ(Names(), Join({2}));

    // The chains the first window needs.
    MPP_CHN_S stSrc = {};
    ASSERT_TRUE(CMediaBind::Instance().SourceOf(MPP_CHN_S{HI_ID_VPSS, Dec().m_objVPSS.m_VpssGrp, 0}, &stSrc));
    EXPECT_EQ(stSrc.enModId, HI_ID_VOU);
    EXPECT_EQ(stSrc.s32DevId, CDecoder::VIRTUAL_VO_DEV);
    CVPSS* pBaseMap = Dec().m_pVPSS[CDecoder::BASE_MAP_SLOT];
    CVO* pBaseMapVo = Dec().m_pVirtualVO[CDecoder::BASE_MAP_SLOT];
    ASSERT_TRUE(
        CMediaBind::Instance().SourceOf(MPP_CHN_S{HI_ID_VOU, pBaseMapVo->m_VoDev, pBaseMapVo->m_VoChn}, &stSrc));
    EXPECT_EQ(stSrc.enModId, HI_ID_VPSS);
    EXPECT_EQ(stSrc.s32DevId, pBaseMap->m_VpssGrp);
    EXPECT_EQ(pBaseMap->m_stChnMode.enChnMode, VPSS_CHN_MODE_USER);
    EXPECT_EQ(pBaseMap->m_stChnMode.u32Width, static_cast<HI_U32>(CDecoder::BASE_MAP_WIDTH));

    // The window's picture, in its grid cell on both outputs.
    const int s32Slot = Dec().m_pStreamReceiver[0]->m_u8VdecIdx;
    auto pPic = std::make_shared<CVideoPicture>(640, 360);
    DrawTestPicture(*pPic, "W", 7, 40 + s32Slot);
    {
        std::lock_guard<std::recursive_mutex> objGuard(Media().Mutex());
        CMediaBind::Instance().Push(MPP_CHN_S{HI_ID_VPSS, Dec().m_pVPSS[s32Slot]->m_VpssGrp, 2}, pPic);
    }
    for (VO_DEV s32Dev : {static_cast<VO_DEV>(CDecoder::VIRTUAL_VO_DEV), static_cast<VO_DEV>(1)}) {
        T_FrameCode stCode = {};
        EXPECT_TRUE(WaitFor(
            [&] {
                CVideoPictureRef pShown = CMediaVo::Instance().Composed(s32Dev);
                return pShown &&
                       ReadFrameCode(pShown->Luma(), pShown->Stride(), pShown->Width(), pShown->Height(), 0, 0, 960,
                                     540, &stCode) &&
                       stCode.u32Id == static_cast<UInt32>(40 + s32Slot);
            },
            30000))
            << "device " << s32Dev << " shows code " << stCode.u32Id;
        EXPECT_EQ(stCode.u32Frame, 7u) << "device " << s32Dev;
    }
    UnBindVPSSFromVO(&Dec().m_objVPSS, &Dec().m_objVO, 2);
    Dec().m_objVO.Stop();
}

// A wall that never had a window (a fresh controller reconnected to no
// source) has no pipelines to add one to: the change falls back to a
// reconnect, which builds the wall whole.
TEST_F(ReconnectTest, VideoWallChangeOnAWallThatNeverHadAWindowFallsBack)
{
    Reconnect("NULL", "y");
    ASSERT_EQ(Dec().m_s8SrcNum, 0);
    Dec().FetchEvents();
    Log().Clear();
    SetSetting(g_szch_select[0], Join({2}).c_str());
    Dec().HandleVideoWallChange();
    EXPECT_EQ(Log().Count(300, "AddStream fail m_pStreamReceiver is NULL"), 1u);
    EXPECT_EQ(Log().Count("vw changed fail status"), 1u);
    EXPECT_EQ(Dec().m_s8SrcNum, 0);
    EXPECT_TRUE(Dec().FetchEvents() & CDecoder::EVENT_RECONNECT);
}

TEST_F(ReconnectTest, VideoOverlaySwitchIsSavedOnceAndAsksForAReconnect)
{
    {
        CXmlParamFile objFile(KIV_PARAM_FILE);
        objFile.Load();
        objFile.SetParam("CHANNEL_1", "vw_overlay", "string", "n");
        objFile.SetParam("CHANNEL_1", "source_select", "string", MAC[0]);
        ASSERT_EQ(objFile.Save(), 0);
    }
    SetSetting(g_szVideoOverlay, "n");
    EXPECT_TRUE(Dec().SetVideoOverlay(TRUE));
    EXPECT_STREQ(g_szVideoOverlay, "y");
    EXPECT_TRUE(Dec().FetchEvents() & CDecoder::EVENT_RECONNECT);
    char szValue[600] = "";
    {
        CXmlParamFile objFile(KIV_PARAM_FILE);
        objFile.Load();
        ASSERT_TRUE(objFile.GetParam("CHANNEL_1", "vw_overlay", szValue, sizeof szValue));
        EXPECT_STREQ(szValue, "y");
        ASSERT_TRUE(objFile.GetParam("CHANNEL_1", "source_select", szValue, sizeof szValue));
        EXPECT_STREQ(szValue, MAC[0]);
    }
    EXPECT_TRUE(Dec().SetVideoOverlay(TRUE));
    EXPECT_EQ(Dec().FetchEvents() & CDecoder::EVENT_RECONNECT, 0u);
}

// A parameter file that does not parse is never saved over: it stays byte
// for byte, no setting changes, no reconnect is asked for, and the failure
// is logged. Both directions of the switch.
TEST_F(ReconnectTest, VideoOverlaySwitchLeavesADamagedFileAndTheSettingsAlone)
{
    const struct {
        const char* pszName;
        const char* pszText;
        const char* pszOverlay; // the setting before
        Bool bOn;
    } CASES[] = {
        {"cut short", "<CONFIGURATION><CHANNEL_1><PARAM NAME=\"source_select\" TYPE=\"string\">0011", "N", FALSE},
        {"not closed", "<CONFIGURATION><CHANNEL_1></CONFIGURATION>\n", "n", TRUE},
        {"no XML", "source_select=001122334455\n<<<", "y", FALSE},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.pszName);
        {
            FILE* pFile = fopen(KIV_PARAM_FILE, "w");
            ASSERT_NE(pFile, nullptr);
            fputs(c.pszText, pFile);
            fclose(pFile);
        }
        SetSetting(g_szVideoOverlay, c.pszOverlay);
        SetSetting(g_szch_select[0], Join({0, 1}).c_str());
        Log().Clear();
        Dec().FetchEvents();
        EXPECT_FALSE(Dec().SetVideoOverlay(c.bOn));
        FILE* pFile = fopen(KIV_PARAM_FILE, "r");
        ASSERT_NE(pFile, nullptr);
        char szFile[512] = "";
        szFile[fread(szFile, 1, sizeof szFile - 1, pFile)] = '\0';
        fclose(pFile);
        EXPECT_STREQ(szFile, c.pszText);
        EXPECT_STREQ(g_szVideoOverlay, c.pszOverlay);
        EXPECT_EQ(std::string(g_szch_select[0]), Join({0, 1}));
        EXPECT_EQ(Dec().FetchEvents() & CDecoder::EVENT_RECONNECT, 0u);
        EXPECT_EQ(Log().Count(300, "parse the xml failed, vw_overlay"), 1u);
    }
    remove(KIV_PARAM_FILE);
}

TEST_F(ReconnectTest, ReencodeFollowsTheReconnect)
{
    SetSetting(g_szVencEnable, "y");
    SetSetting(g_szVencH264Profile[0], "hp");
    SetSetting(g_szRCMode[0], "cbr");
    SetSetting(g_szVencHDCBRBitrate_Kbps[0], "4000");
    SetSetting(g_szVencTargetFramerate[0], "30");
    SetSetting(g_szVencGOP[0], "30");
    Reconnect(Join({0}), "n");
    ASSERT_NE(Dec().m_pSender, nullptr);
    EXPECT_TRUE(Dec().m_objVENC.m_bStarted);
    // The next reconnect without re-encode stops them and unbinds channel 3.
    SetSetting(g_szVencEnable, "n");
    Reconnect(Join({0}), "n");
    EXPECT_EQ(Dec().m_pSender, nullptr);
    EXPECT_FALSE(Dec().m_objVENC.m_bStarted);
    MPP_CHN_S stSrc = {HI_ID_VPSS, Dec().m_objVPSS.m_VpssGrp, 3};
    MPP_CHN_S stDest = {HI_ID_GROUP, Dec().m_objVENC.m_VencGrp, 0};
    EXPECT_NE(HI_MPI_SYS_UnBind(&stSrc, &stDest), HI_SUCCESS) << "encoder still bound";
}

TEST_F(ReconnectTest, BaseMapGoesBehindTheWindowsOrToTheMainGroup)
{
    Log().Clear();
    EXPECT_FALSE(Dec().UpdateBaseMap(2));
    EXPECT_EQ(Log().Count(300, "UpdateBaseMap type<2> err"), 1u);

    // No window: the main group; windows: the base-map slot's group. The
    // pictures carry their own codes.
    ASSERT_TRUE(Dec().m_objVPSS.Start(TRUE));
    Dec().m_s8SrcNum = 0;
    EXPECT_TRUE(Dec().UpdateBaseMap(1));
    EXPECT_EQ(UserFrameId(Dec().m_objVPSS.m_VpssGrp), 250);
    SetSetting(g_szBackgroundMapDisplay, "Y");
    Reconnect(Join({0}), "y");
    EXPECT_EQ(UserFrameId(Dec().m_pVPSS[5]->m_VpssGrp), 251);

    CDecoder objBare(0);
    Log().Clear();
    EXPECT_FALSE(objBare.CloseBaseMap());
    EXPECT_EQ(Log().Count(300, "CloseBaseMap m_pVPSS is NULL"), 1u);
    objBare.m_pVPSS = new CVPSS*[CDecoder::MAX_WINDOWS]();
    EXPECT_FALSE(objBare.CloseBaseMap());
    EXPECT_EQ(Log().Count(300, "CloseBaseMap m_pVPSS[5] is NULL"), 1u);
    delete[] objBare.m_pVPSS;
    objBare.m_pVPSS = nullptr;
}
} // namespace
