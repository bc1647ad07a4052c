// The generic decoder's local events and signals in-process, in a decoder
// host: what each event text leaves for the controller (request bits, the
// reconnect text, the forced-output check against the parameter file) and
// what the signal callback does with each number it can get.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "baselib/globals.h"
#include "baselib/paramtable.h"

#include "decoder.h"
#include "decoderevents.h"
#include "decoderparamdefaults.h"
#include "eventtext.h"
#include "logcapture.h"

using decoderapp::CDecoder;
using decoderapp::g_objDecoder;

namespace {

void WriteParams(const char* i_pszFmt, const char* i_pszCS)
{
    FILE* pFile = fopen(KIV_PARAM_FILE, "w");
    ASSERT_NE(pFile, nullptr);
    fprintf(pFile,
            "<CONFIGURATION><CHANNEL_1><PARAM NAME=\"fource_output_format\" TYPE=\"string\">%s</PARAM>"
            "<PARAM NAME=\"fource_output_color_space\" TYPE=\"string\">%s</PARAM></CHANNEL_1></CONFIGURATION>\n",
            i_pszFmt, i_pszCS);
    fclose(pFile);
}

class DecoderEventsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SelectParamDefaults(DECODER_PARAM_DEFAULTS);
        WriteParams("AUTO", "auto");
        snprintf(g_szLastForceOutputFmt, sizeof(g_szLastForceOutputFmt), "AUTO");
        snprintf(g_szLastForceOutputCS, sizeof(g_szLastForceOutputCS), "auto");
        g_objDecoder.FetchEvents();
        g_objDecoder.SetReconnectText("");
        m_pLog.reset(new CLogCapture());
    }
    std::unique_ptr<CLogCapture> m_pLog;
};

struct EventCase {
    const char* pszText;
    UInt32 u32Bits;      // left in the controller's event word
    const char* pszKept; // the stored reconnect text afterwards
    bool bUnsupported;   // logged as unsupported
};

const EventCase EVENT_CASES[] = {
    {"e_reconnect", CDecoder::EVENT_RECONNECT, "", false},
    {"E_RECONNECT", CDecoder::EVENT_RECONNECT, "", false},
    {"e_ReLoad", CDecoder::EVENT_RECONNECT, "", false},
    {"e_reconnect:02000a000005:7", CDecoder::EVENT_RECONNECT, "e_reconnect:02000a000005:7", false},
    {"xxE_RECONNECT:02000a000005:7", CDecoder::EVENT_RECONNECT, "xxE_RECONNECT:02000a000005:7", false},
    {"e_png_overlay", CDecoder::EVENT_PNG_OVERLAY, "", false},
    {"E_OPEN_OSD", CDecoder::EVENT_OSD_ON, "", false},
    {"e_close_osd", CDecoder::EVENT_OSD_OFF, "", false},
    {"e_adjust_audio", CDecoder::EVENT_AUDIO, "", false},
    {"e_reselect", CDecoder::EVENT_AUDIO, "", false},
    {"e_adjust_dec_mode", CDecoder::EVENT_RESTART, "", false},
    // Unchanged forced output: no request.
    {"e_reoutput", 0, "", false},
    // Whole-text names: a trailing blank, a prefix or a line end is unknown.
    {"e_reconnect ", 0, "", true},
    {"e_reload\n", 0, "", true},
    {"xe_open_osd", 0, "", true},
    {"e_reconnect;", 0, "", true},
    {"", 0, "", true},
};

TEST_F(DecoderEventsTest, EachTextLeavesItsRequest)
{
    for (const EventCase& c : EVENT_CASES) {
        SCOPED_TRACE(std::string("text <") + c.pszText + ">");
        m_pLog->Clear();
        EventCallback(c.pszText);
        EXPECT_EQ(g_objDecoder.FetchEvents(), c.u32Bits);
        EXPECT_EQ(g_objDecoder.GetReconnectText(), c.pszKept);
        EXPECT_EQ(m_pLog->Count(300, std::string("receive a unsupport message:") + c.pszText + "."),
                  c.bUnsupported ? 1u : 0u);
        g_objDecoder.SetReconnectText("");
    }
}

TEST_F(DecoderEventsTest, ReoutputRequestsOnlyAChangeAndKeepsTheLastSeen)
{
    const struct {
        const char* pszFmt;
        const char* pszCS;
        bool bRequest;
    } aSteps[] = {
        {"auto", "AUTO", false},     // letter case alone is no change
        {"720P_60", "auto", true},   // the format
        {"720P_60", "auto", false},  // the same again: the last copy moved on
        {"720P_60", "yuv444", true}, // the colour space
        {"AUTO", "auto", true},
    };
    for (const auto& s : aSteps) {
        SCOPED_TRACE(std::string(s.pszFmt) + " " + s.pszCS);
        WriteParams(s.pszFmt, s.pszCS);
        EventCallback("e_reoutput");
        EXPECT_EQ(g_objDecoder.FetchEvents(), s.bRequest ? static_cast<UInt32>(CDecoder::EVENT_REOUTPUT) : 0u);
        EXPECT_STREQ(g_szLastForceOutputFmt, s.pszFmt);
        EXPECT_STREQ(g_szLastForceOutputCS, s.pszCS);
    }
}

TEST_F(DecoderEventsTest, SignalsAskForAReconnectOrWarn)
{
    decoderapp::HandleSig(SIGUSR1);
    EXPECT_EQ(g_objDecoder.FetchEvents(), static_cast<UInt32>(CDecoder::EVENT_RECONNECT));
    for (int i = 1; i <= 2; ++i) {
        decoderapp::HandleSig(SIGIO);
        EXPECT_EQ(m_pLog->Count(400, "(SIGIO) received and ignored"), static_cast<size_t>(i));
    }
    EXPECT_TRUE(g_bRunFlag);
    EXPECT_EQ(g_objDecoder.FetchEvents(), 0u);
    decoderapp::HandleSig(SIGTERM);
    EXPECT_FALSE(g_bRunFlag);
    g_bRunFlag = TRUE;
    EXPECT_DEATH(decoderapp::HandleSig(SIGHUP), "unexpected signal");
}

} // namespace
