// The read-and-send objects of a device of type 6 (HDMI and microphone) in
// a sandboxed host whose eth0 has the MAC 00:11:22:33:44:55: the audio task
// that the encoder-recorder installs, what it gets per program build and
// transport, and what its mix sends.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aud2tsstreamproxysender.h"
#include "audiocardmixer.h"
#include "audiohdmimixer.h"
#include "hdmimicmixer.h"
#include "logcapture.h"
#include "readandsendertestutil.h"
#include "testselect.h"
#include "tsstreamsender.h"

namespace {

// The read tasks' runtime, and the record build's streaming modules.
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CReadTaskTestEnv);
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);

CAudioStreamReadAndSendTask* MakeHdmiMicMixer()
{
    return new CHdmiMicMixer;
}

// The HDMI-only mixer, noting what its owner gives it: a microphone input
// and where its Init points the mix sender's TS audio.
class CNotedHdmiMixer : public CAudioHdmiMixer
{
public:
    using CAudioHdmiMixer::Init;
    void SetMixAI(CAI* i_pMixAI) override
    {
        s_bMicGiven = i_pMixAI != nullptr;
        CAudioHdmiMixer::SetMixAI(i_pMixAI);
    }
    SInt32 Init(CAI* i_pAI, CAO** i_ppLineOuts, CStreamSender* i_pSender, SInt32 i_s32ChnIdx) override
    {
        s_strTarget = i_pSender == nullptr                                            ? "none"
                      : dynamic_cast<CAud2TSStreamProxySender*>(i_pSender) != nullptr ? "hand-over"
                      : dynamic_cast<CTSStreamSender*>(i_pSender) != nullptr          ? "main sender"
                                                                                      : "other";
        return CAudioHdmiMixer::Init(i_pAI, i_ppLineOuts, i_pSender, i_s32ChnIdx);
    }
    static CAudioStreamReadAndSendTask* Make() { return new CNotedHdmiMixer; }
    static bool s_bMicGiven;
    static std::string s_strTarget;
};
bool CNotedHdmiMixer::s_bMicGiven = false;
std::string CNotedHdmiMixer::s_strTarget;

} // namespace

// Device type 6: the audio task comes from the installed maker; the mix
// sender sends this device's audio. Without a maker: one ERROR, no audio.
TEST_F(StreamReadAndSenderTest, DeviceTypeSixTakesItsAudioTaskFromTheMaker)
{
    g_eTXDeviceType = TX_DEVICE_HDMI_MIC;
    ASSERT_NO_FATAL_FAILURE(StartMedia());
    CAI objMic(1);
    objMic.m_SampleRate = 48000;
    objMic.m_BitWidth = 1;
    ASSERT_TRUE(objMic.Start());
    {
        CLogCapture objLog;
        CStreamReadAndSender* pObj =
            CreateStreamReadAndSender("raw", &m_objAi, &m_objMain, nullptr, nullptr, 1, 2, MPP_PIC_QVGA, 1);
        pObj->SetMixAI(&objMic);
        pObj->Start();
        EXPECT_TRUE(Quiet(RAWAUDIO, HD, 20));
        EXPECT_EQ(objLog.Count(300, "no hdmi/mic audio task for device type 6"), 1u);
        pObj->Stop();
        delete pObj;
    }

    CStreamReadAndSender::InstallMixTaskMaker(MakeHdmiMicMixer);
    // The mix sender keeps the outputs it is given for the life of the
    // process (Uninit does not forget them), as the program's are: later
    // tests that play through it must find them, stopped, not a dead frame.
    static CAO s_aobjAo[2] = {CAO(0), CAO(1)};
    static CAO* s_apOutputs[2] = {&s_aobjAo[0], &s_aobjAo[1]};
    CAO(&aobjAo)[2] = s_aobjAo;
    CAO** apOutputs = s_apOutputs;
    for (CAO& objAo : aobjAo) {
        objAo.m_SampleRate = 48000;
        objAo.m_BitWidth = 1;
        ASSERT_TRUE(objAo.Start());
    }
    g_objAudioMixSender.Init(apOutputs);
    g_objAudioMixSender.SetMixEnable(TRUE);
    size_t nFrom = Mark();
    CStreamReadAndSender* pObj =
        CreateStreamReadAndSender("raw", &m_objAi, &m_objMain, nullptr, apOutputs, 1, 2, MPP_PIC_QVGA, 1);
    pObj->SetMixAI(&objMic);
    pObj->Start();
    ASSERT_TRUE(Flows(RAWAUDIO, 10));
    for (const CUdpTap::T_Datagram& d : After(RAWAUDIO, 3))
        EXPECT_EQ(d.vecPayload.size(), 1956u);
    EXPECT_TRUE(From(nFrom, AUD2).empty());
    // Stop ends the mixer's thread: no mix leaves while the HDMI input's
    // frames wait unread.
    pObj->Stop();
    nFrom = Mark();
    EXPECT_TRUE(WaitFor([] { return AiChannelCount(0, "waiting") >= 5; }, 30000));
    EXPECT_EQ(SentBetween(nFrom, Mark()), 0u);
    delete pObj;
    g_objAudioMixSender.Uninit();
    for (CAO& objAo : aobjAo)
        objAo.Stop();
    objMic.Stop();
    StopMedia();
    CStreamReadAndSender::InstallMixTaskMaker(nullptr);
}

// Device type 6 per build and transport: the encoder-recorder's audio task
// gets the microphone, and on TS the hand-over; the IP decoder's and the
// encoder-recorder's HDCP build's get no microphone, and on TS the main
// sender itself.
TEST_F(StreamReadAndSenderTest, DeviceTypeSixAudioTaskFollowsTheProgramBuild)
{
    struct {
        const T_ProgramBuild* pBuild;
        const char* pszTransport;
        bool bMic;
        const char* pszTarget;
    } astCases[] = {
        {RECORD_BUILD, "raw", true, "none"},      {RECORD_BUILD, "ts", true, "hand-over"},
        {&IPDECODER_BUILD, "raw", false, "none"}, {&IPDECODER_BUILD, "ts", false, "main sender"},
        {&HDCP_BUILD, "raw", false, "none"},      {&HDCP_BUILD, "ts", false, "main sender"},
    };
    g_eTXDeviceType = TX_DEVICE_HDMI_MIC;
    CStreamReadAndSender::InstallMixTaskMaker(CNotedHdmiMixer::Make);
    ASSERT_NO_FATAL_FAILURE(StartMedia());
    CAI objMic(1);
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(std::string(BuildName(stCase.pBuild)) + " " + stCase.pszTransport);
        SelectProgramBuild(stCase.pBuild);
        CNotedHdmiMixer::s_bMicGiven = false;
        CNotedHdmiMixer::s_strTarget = "not made";
        CStreamReadAndSender* pObj = CreateStreamReadAndSender(stCase.pszTransport, &m_objAi, &m_objMain, nullptr,
                                                               nullptr, 1, 2, MPP_PIC_QVGA, 1);
        pObj->SetMixAI(&objMic);
        pObj->Start();
        EXPECT_EQ(CNotedHdmiMixer::s_bMicGiven, stCase.bMic);
        EXPECT_EQ(CNotedHdmiMixer::s_strTarget, stCase.pszTarget);
        pObj->Stop();
        delete pObj;
        g_objAudioMixSender.Uninit();
    }
    StopMedia();
    CStreamReadAndSender::InstallMixTaskMaker(nullptr);
}
