// Each appliance's state of the lower libraries, as its start-up applies it:
// every named setting of every program's profile, against the values the
// program has always run with, so that a change to one shows here. Settings
// are given by name only: a positional list no longer compiles. Applying a
// profile reaches the libraries, and the empty profile gives them back as
// they start; nothing else a program's start-up calls selects the streaming
// settings.
#include <cstring>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "mpp/mpp.h"

#include "decoder/avstreamwriter.h"
#include "decoder/streamreceiver.h"
#include "encoder/programbuild.h"

#include "decoderprofile.h"
#include "encoder_l.h"
#include "encoderliteprofile.h"
#include "encrecbuild.h"
#include "encrecparamdefaults.h"
#include "encrecprofile.h"
#include "ipdecoderapp.h"
#include "ipdecoderprofile.h"
#include "recordbuild.h"

namespace {

static_assert(!std::is_aggregate_v<T_ProgramBuild> && !std::is_aggregate_v<T_ProgramProfile>,
              "settings are set by name, never by position");
static_assert(!std::is_constructible_v<T_ProgramBuild, Bool, Bool>, "no positional settings");
static_assert(!std::is_aggregate_v<T_EncRecBuild>, "the encoder-recorder's builds are set by name");
static_assert(!std::is_constructible_v<T_EncRecBuild, E_ENCREC_BUILD, T_ProgramBuild>, "no positional build");

T_ProgramProfile EncRecProfileOf(E_ENCREC_BUILD i_eBuild)
{
    SelectEncRecBuild(i_eBuild);
    T_ProgramProfile stProfile = EncRecProfile(EncRecBuild());
    SelectEncRecBuild(E_ENCREC_BUILD_RECORD);
    return stProfile;
}

// The streaming settings, one letter each in the field order: recorder tee,
// raw only, main sends when enabled, audio hand-over, mix HDMI with mic,
// pass through, line-out gain ('-' off).
std::string StreamLetters(const T_ProgramBuild& i_stBuild)
{
    std::string str;
    str += i_stBuild.bRecorderTee ? 'T' : '-';
    str += i_stBuild.bRawStreamsOnly ? 'R' : '-';
    str += i_stBuild.bMainSendsWhenEnabled ? 'E' : '-';
    str += i_stBuild.bAudioHandOver ? 'H' : '-';
    str += i_stBuild.bMixHdmiWithMic ? 'M' : '-';
    str += i_stBuild.bMixPassThrough ? 'P' : '-';
    str += i_stBuild.bLineOutGain ? 'G' : '-';
    return str;
}

TEST(ProgramProfile, EachProgramKeepsItsSettings)
{
    const struct {
        const char* pszProgram;
        T_ProgramProfile stProfile;
        const char* pszStreams;
        UInt32 u32Tx, u32Rx;
        MPP_CHIP_E eChip;
        UInt32 u32StatItems;
        const char* pszFirstStatItem;
        SInt64 s64ScanPeriodMs, s64ScanMarginMs;
    } astCases[] = {
        {"none", T_ProgramProfile(), "-------", 13, 0, MPP_CHIP_HI3531, 0, nullptr, 0, 0},
        {"encrec", EncRecProfileOf(E_ENCREC_BUILD_RECORD), "T-EHM-G", 6, 0, MPP_CHIP_HI3531, 0, nullptr, 0, 0},
        {"encrec_hdcp", EncRecProfileOf(E_ENCREC_BUILD_HDCP), "--E--PG", 6, 0, MPP_CHIP_HI3531, 0, nullptr, 0, 0},
        {"encoderlite Corvan", EncoderLiteProfile(LITE_MODEL_CORVAN), "-R-----", 7, 0, MPP_CHIP_HI3520D, 9,
         "hdmi in active", 1000, 1000},
        {"encoderlite Merisk", EncoderLiteProfile(LITE_MODEL_MERISK), "-R-----", 11, 0, MPP_CHIP_HI3520D, 9,
         "hdmi in active", 1000, 1000},
        {"decoder type 3", DecoderProfile(RX_DEVICE_DECODER_B), "-------", 13, 3, MPP_CHIP_HI3531, 8, "hdmi out active",
         0, 0},
        {"ipdecoder", IpDecoderProfile(), "-------", 13, 0, MPP_CHIP_HI3531, 0, nullptr, 0, 0},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszProgram);
        const T_ProgramProfile& stProfile = stCase.stProfile;
        EXPECT_EQ(StreamLetters(stProfile.stStreams), stCase.pszStreams);
        EXPECT_EQ(stProfile.u32TxDeviceType, stCase.u32Tx);
        EXPECT_EQ(stProfile.u32RxDeviceType, stCase.u32Rx);
        EXPECT_EQ(stProfile.eChip, stCase.eChip);
        EXPECT_EQ(stProfile.u32StatItems, stCase.u32StatItems);
        if (stCase.pszFirstStatItem == nullptr)
            EXPECT_EQ(stProfile.pStatItems, nullptr) << "the statistics keep their full list";
        else if (stProfile.pStatItems != nullptr)
            EXPECT_STREQ(stProfile.pStatItems[0].pszName, stCase.pszFirstStatItem);
        else
            ADD_FAILURE() << "no status items";
        EXPECT_EQ(stProfile.s64ScanPeriodMs, stCase.s64ScanPeriodMs);
        EXPECT_EQ(stProfile.s64ScanMarginMs, stCase.s64ScanMarginMs);
    }
}

TEST(ProgramProfile, ApplyReachesTheLibrariesAndTheEmptyOneGivesThemBack)
{
    ApplyProgramProfile(EncoderLiteProfile(LITE_MODEL_CORVEL));
    EXPECT_EQ(StreamLetters(ProgramBuild()), "-R-----");
    EXPECT_EQ(g_eTXDeviceType, static_cast<UInt32>(LITE_MODEL_CORVEL));
    EXPECT_EQ(CMPP::Chip(), MPP_CHIP_HI3520D);

    ApplyProgramProfile(DecoderProfile(RX_DEVICE_DECODER_B));
    EXPECT_EQ(StreamLetters(ProgramBuild()), "-------");
    EXPECT_EQ(g_eTXDeviceType, static_cast<UInt32>(TX_DEVICE_NONE));
    EXPECT_EQ(g_eRXDeviceType, static_cast<UInt32>(RX_DEVICE_DECODER_B));
    EXPECT_EQ(CMPP::Chip(), MPP_CHIP_HI3531);

    // The settings are the profile's copy: the caller's may go away.
    {
        T_ProgramProfile stProfile;
        stProfile.stStreams = T_ProgramBuild().RecorderTee().LineOutGain();
        ApplyProgramProfile(stProfile);
    }
    EXPECT_EQ(StreamLetters(ProgramBuild()), "T-----G");

    SelectProgramBuild(nullptr);
    EXPECT_EQ(StreamLetters(ProgramBuild()), "-------") << "no selection is the empty one";

    ApplyProgramProfile(EncoderLiteProfile(LITE_MODEL_CORVEL));
    ApplyProgramProfile(T_ProgramProfile());
    EXPECT_EQ(StreamLetters(ProgramBuild()), "-------");
    EXPECT_EQ(g_eTXDeviceType, static_cast<UInt32>(TX_DEVICE_NONE));
    EXPECT_EQ(g_eRXDeviceType, static_cast<UInt32>(RX_DEVICE_DECODER));
    EXPECT_EQ(CMPP::Chip(), MPP_CHIP_HI3531);
}

// The tests' copy of the record build's streaming settings (for the
// libraries' tests, which do not link the program) is the program's.
TEST(ProgramProfile, TestsRecordStreamsAreTheEncRecRecordBuilds)
{
    EXPECT_EQ(StreamLetters(RECORD_STREAMS), StreamLetters(EncRecProfileOf(E_ENCREC_BUILD_RECORD).stStreams));
}

// Every field of a build by name: the flags that are on, the numbers.
std::string EncRecBuildText(const T_EncRecBuild& i_stBuild)
{
    std::string str;
    const struct {
        const char* pszName;
        Bool bOn;
    } FLAGS[] = {{"recorder", i_stBuild.bRecorder},
                 {"plug-enable", i_stBuild.bPlugDetectEnable},
                 {"work-modes", i_stBuild.bWorkModes},
                 {"standby", i_stBuild.bStandbyMonitor},
                 {"port-notice", i_stBuild.bSendPortNotice},
                 {"single-hdmi", i_stBuild.bSingleHdmiInput},
                 {"separate-mic", i_stBuild.bSeparateMicAudio},
                 {"main-switch", i_stBuild.bMainEncoderSwitch},
                 {"detector-hdcp", i_stBuild.bDetectorHdcpFlag}};
    for (const auto& stFlag : FLAGS) {
        if (stFlag.bOn)
            str += std::string(stFlag.pszName) + " ";
    }
    const struct {
        const char* pszName;
        UInt32 u32Value;
    } NUMBERS[] = {{"switch-delay", i_stBuild.u32SwitchTaskDelayMs},
                   {"points", i_stBuild.u32AudioPoints},
                   {"ai", i_stBuild.u32AiFrames},
                   {"ao", i_stBuild.u32AoFrames},
                   {"idle-ao", i_stBuild.u32IdleAoFrames},
                   {"polls", i_stBuild.u32UnstablePolls},
                   {"sleep", i_stBuild.u32PassSleepMs}};
    for (const auto& stNumber : NUMBERS)
        str += std::string(stNumber.pszName) + "=" + std::to_string(stNumber.u32Value) + " ";
    return str;
}

TEST(ProgramProfile, EncRecBuildsKeepTheirSettings)
{
    const struct {
        E_ENCREC_BUILD eBuild;
        const T_ParamDefault* pDefaults;
        const char* pszStreams;
        const char* pszText;
    } astCases[] = {
        {E_ENCREC_BUILD_RECORD, ENCREC_PARAM_DEFAULTS, "T-EHM-G",
         "recorder plug-enable work-modes standby port-notice "
         "switch-delay=2000 points=240 ai=5 ao=4 idle-ao=4 polls=10 sleep=380 "},
        {E_ENCREC_BUILD_HDCP, ENCREC_HDCP_PARAM_DEFAULTS, "--E--PG",
         "single-hdmi separate-mic main-switch detector-hdcp "
         "switch-delay=0 points=480 ai=30 ao=30 idle-ao=30 polls=40 sleep=100 "},
    };
    for (const auto& stCase : astCases) {
        SelectEncRecBuild(stCase.eBuild);
        const T_EncRecBuild& stBuild = EncRecBuild();
        EXPECT_EQ(stBuild.eBuild, stCase.eBuild);
        EXPECT_EQ(stBuild.pParamDefaults, stCase.pDefaults);
        EXPECT_EQ(StreamLetters(stBuild.stStreams), stCase.pszStreams);
        EXPECT_EQ(EncRecBuildText(stBuild), stCase.pszText);
    }
    SelectEncRecBuild(E_ENCREC_BUILD_RECORD);
    EXPECT_EQ(EncRecBuildText(T_EncRecBuild()), "switch-delay=0 points=0 ai=0 ao=0 idle-ao=0 polls=0 sleep=0 ")
        << "the empty build has every feature off";
}

// Each program's own start-up steps around its profile (the encoder-
// recorder's build selection, the IP decoder's hooks into the reception
// library) leave the streaming settings the profile applied.
TEST(ProgramProfile, OnlyTheProfileSelectsTheStreamingSettings)
{
    const struct {
        const char* pszStep;
        void (*pfnStep)();
    } astSteps[] = {
        {"encrec build", [] { SelectEncRecBuild(E_ENCREC_BUILD_RECORD); }},
        {"encrec_hdcp build", [] { SelectEncRecBuild(E_ENCREC_BUILD_HDCP); }},
        {"ipdecoder hooks", [] { ipdecoder::InstallStreamHooks(); }},
    };
    for (const auto& stStep : astSteps) {
        SCOPED_TRACE(stStep.pszStep);
        ApplyProgramProfile(EncoderLiteProfile(LITE_MODEL_CORVEL));
        stStep.pfnStep();
        EXPECT_EQ(StreamLetters(ProgramBuild()), "-R-----");
    }
    SelectEncRecBuild(E_ENCREC_BUILD_RECORD);
    CStreamReceiver::SetHooks(nullptr);
    CAVStreamWriter::SetHooks(nullptr);
    ApplyProgramProfile(T_ProgramProfile());
}

} // namespace
