// Each appliance's state of the lower libraries, as its start-up applies it:
// every named setting of every program's profile, against the values the
// program has always run with, so that a change to one shows here. Settings
// are given by name only: a positional list no longer compiles. Applying a
// profile reaches the libraries, and the empty profile gives them back as
// they start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "baselib/globals.h"
#include "encoder/programbuild.h"
#include "mpp/mpp.h"

#include "decoderprofile.h"
#include "encoder_l.h"
#include "encoderliteprofile.h"
#include "encrecbuild.h"
#include "encrecprofile.h"
#include "ipdecoderprofile.h"

namespace {

static_assert(!std::is_aggregate_v<T_ProgramBuild> && !std::is_aggregate_v<T_ProgramProfile>,
              "settings are set by name, never by position");
static_assert(!std::is_constructible_v<T_ProgramBuild, Bool, Bool>, "no positional settings");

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
        {"decoder type 3", DecoderProfile(3), "-------", 13, 3, MPP_CHIP_HI3531, 8, "hdmi out active", 0, 0},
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

    ApplyProgramProfile(DecoderProfile(3));
    EXPECT_EQ(StreamLetters(ProgramBuild()), "-------");
    EXPECT_EQ(g_eTXDeviceType, 13u);
    EXPECT_EQ(g_eRXDeviceType, 3u);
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
    EXPECT_EQ(g_eTXDeviceType, 13u);
    EXPECT_EQ(g_eRXDeviceType, 0u);
    EXPECT_EQ(CMPP::Chip(), MPP_CHIP_HI3531);
}

} // namespace
