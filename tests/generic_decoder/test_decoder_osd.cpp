// The generic decoder's on-screen display on output device 1, in a decoder
// host: the engineering OSD (bottom right) and the PNG overlay (top left)
// as the controller's OSD bits move them, read back from the frame-buffer
// layer, with the controller's flags and its log steps.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "baselib/paramtable.h"
#include "mpp/mpp.h"

#include "common/osd_hifb.h"

#include "decoder/streamreceiveandwriter.h"

#include "decoder.h"
#include "decoderparamdefaults.h"
#include "logcapture.h"
#include "mediafb.h"
#include "mediaplatform.h"

using decoderapp::CDecoder;

namespace {

// The layer index that PngShown and PageShown hand to CMediaFb. It belongs with the device number
// 1 that SetUp starts and TearDown stops, so the two have to change together.
const int FB_OF_DEVICE_1 = 1;

// The controller's own OSD log texts, in the order a case may write them.
const char* const STEPS[] = {
    "Paint PNG when the OSD initialize",
    "Paint engineering OSD when OSD initialize",
    "Input changed, so cancel engineering OSD",
    "Input changed, and need re-paint PNG",
    "Input changed, re-paint engineering OSD",
    "Stream break, paint engineering OSD in OSD follow mode",
    "Stream resume, cancel engineering OSD in OSD follow mode",
    "Stream resume, re-paint PNG because osd canceled",
    "PNG event, cancel PNG first",
    "PNG event, paint PNG",
    "PNG event, paint osd",
    "OSD on event, re-paint engineering OSD",
    "OSD on event",
    "OSD off event, in OSD follow mode",
    "OSD off event, re-paint PNG, because OSD canceled",
    "OSD off event",
};

// Taking the array by reference lets N be deduced, so a value too long for its setting is cut and
// still terminated. A plain pointer does not match the template, which keeps a wrong size out.
template <size_t N> void SetSetting(char (&o_szBuffer)[N], const char* i_pszValue)
{
    snprintf(o_szBuffer, N, "%s", i_pszValue);
}

// A pipeline whose stream is there or not, as the test says.
class CFakePipeline : public CStreamReceiveAndWriter
{
public:
    // The pipeline keeps pointers to the decoder and its VDEC, so it has to be deleted before the
    // decoder; TearDown does that through SetStream(nullptr).
    CFakePipeline(CDecoder& i_objDecoder, bool i_bOn)
        : CStreamReceiveAndWriter(nullptr, &i_objDecoder.m_objVDEC, "224.16.0.5", nullptr, 0, &i_objDecoder, nullptr),
          m_bOn(i_bOn)
    {
    }
    Bool IsStreamOn() override { return m_bOn ? TRUE : FALSE; }
    void OnStreamTimeout() override {}
    // Open to change, so that a test can bring the stream back on the pipeline the decoder already
    // holds.
    bool m_bOn;
};

// SetUp brings up the device, the decoder and its video output, but no OSD object. Building that
// object paints according to the settings and the stream, so a test chooses those first and then
// calls InitOSDObject or Prepare. Results are checked twice, in the controller's flags and in the
// pixels of the layer.
class DecoderOsdTest : public testing::Test
{
protected:
    // gtest runs this once per suite and the table suite inherits it, so one run may write the
    // picture twice; -y lets ffmpeg overwrite the file.
    static void SetUpTestSuite()
    {
        // A red 64 x 64 overlay picture where the OSD loads it.
        ASSERT_EQ(system("ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=64x64 -frames:v 1 "
                         "/usr/local/share/image_overlay.png"),
                  0);
    }
    // The platform's state outlives a test, so it is reset before InitMPP builds on it, and the
    // device is started before the video output that shows on it. Overlay offsets of 0 put the 64
    // x 64 picture into the corner PngShown samples.
    void SetUp() override
    {
        CMediaPlatform::Instance().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 2));
        SelectParamDefaults(DECODER_PARAM_DEFAULTS);
        SetSetting(g_szch_select[0], "02000a000005");
        SetSetting(g_szOverlayPosH, "0");
        SetSetting(g_szOverlayPosV, "0");
        ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_1080P60, 6, FALSE, 0));
        m_pDec.reset(new CDecoder(0));
        m_pDec->m_objVO.m_stRect = RECT_S{0, 0, 1920, 1080};
        ASSERT_TRUE(m_pDec->m_objVO.Start());
        m_pLog.reset(new CLogCapture());
    }
    // Undoes SetUp from the top: the OSD object, the pipeline that points into the decoder, the
    // video output, then its device. The decoder is freed after all of these.
    void TearDown() override
    {
        m_pDec->DestroyOSDObject();
        SetStream(nullptr);
        m_pDec->m_objVO.Stop();
        CVO::StopDev(1);
        m_pLog.reset();
        m_pDec.reset();
        CMediaPlatform::Instance().Reset();
    }
    // i_pbOn: null for no pipeline, else whether its stream is there.
    void SetStream(const bool* i_pbOn)
    {
        // The fixture owns the pipeline behind the decoder's raw pointer, so the old one is
        // deleted before it is replaced; deleting null does nothing. The constructor copies
        // *i_pbOn, so a caller may pass the address of a local.
        delete m_pDec->m_pStreamReceiveAndWriter;
        m_pDec->m_pStreamReceiveAndWriter = i_pbOn ? new CFakePipeline(*m_pDec, *i_pbOn) : nullptr;
    }
    // The layer's pixels: the PNG's corner, and any pixel of the bottom
    // right quarter where the engineering OSD lies.
    static bool PngShown()
    {
        // Pixel (8, 8) lies inside the picture and outside the quarter PageShown scans, so PNG and
        // page cannot be mistaken for each other. A zero pixel counts as unpainted.
        return CMediaFb::Instance().Shown(FB_OF_DEVICE_1) && CMediaFb::Instance().PixelAt(FB_OF_DEVICE_1, 8, 8) != 0;
    }
    static bool PageShown()
    {
        if (!CMediaFb::Instance().Shown(FB_OF_DEVICE_1))
            return false;
        // A grid of every fourth pixel, 135 rows of 240, costs 32400 reads when no page is there;
        // the first non-zero pixel ends the scan.
        for (HI_U32 y = 540; y < 1080; y += 4) {
            for (HI_U32 x = 960; x < 1920; x += 4) {
                if (CMediaFb::Instance().PixelAt(FB_OF_DEVICE_1, x, y) != 0)
                    return true;
            }
        }
        return false;
    }
    std::string Steps()
    {
        std::string strOut;
        for (const CLogCapture::Line& l : m_pLog->Lines()) {
            // The first matching prefix wins, so a longer text must stand before its own beginning
            // in STEPS: "OSD on event, re-paint engineering OSD" would otherwise be reported as
            // "OSD on event". Log lines that match no step are left out.
            for (const char* pszStep : STEPS) {
                if (l.strText.compare(0, strlen(pszStep), pszStep) == 0) {
                    strOut += (strOut.empty() ? "" : "|") + std::string(pszStep);
                    break;
                }
            }
        }
        return strOut;
    }
    // The layers and flags as a case starts: the page as asked, the PNG
    // hidden (so a PNG seen afterwards was painted by the event).
    void Prepare(bool i_bPage, bool i_bOn)
    {
        // InitOSDObject may itself paint the page and the PNG, depending on the settings, so a
        // fresh object is built first and its layers are then forced into the state the case asks
        // for.
        m_pDec->DestroyOSDObject();
        m_pDec->InitOSDObject();
        ASSERT_NE(m_pDec->m_pOSDHifb, nullptr);
        // Painting sets the layer up, so that every conceal below works.
        ASSERT_EQ(m_pDec->m_pOSDHifb->display_fix_info(), 0);
        ASSERT_EQ(m_pDec->m_pOSDHifb->conceal_net_info(), 0);
        // The calls on m_pOSDHifb go past the controller, so its flags are set by hand to agree
        // with the layer.
        m_pDec->m_bPngDisplayed = FALSE;
        if (i_bPage) {
            ASSERT_EQ(m_pDec->m_pOSDHifb->display_fix_info(), 0);
        } else {
            ASSERT_EQ(m_pDec->m_pOSDHifb->conceal_fix_info(), 0);
        }
        m_pDec->m_bOSDDisplayed = i_bPage ? TRUE : FALSE;
        m_pDec->m_bOSDOn = i_bOn ? TRUE : FALSE;
        ASSERT_EQ(PageShown(), i_bPage);
        ASSERT_FALSE(PngShown());
    }
    CDecoder& Dec() { return *m_pDec; }

    std::unique_ptr<CDecoder> m_pDec;
    std::unique_ptr<CLogCapture> m_pLog;
};

// m_bOSDOn and m_bOSDDisplayed are separate inputs: the first is what the on and off events
// switch, the second whether the page is on screen. In follow mode a lost stream can show the page
// while the switch is off.
struct OsdCase {
    const char* pszName;
    UInt32 u32Bit;
    const char* pszMode; // osd_disp_mode
    bool bOn;            // m_bOSDOn before
    bool bPage;          // m_bOSDDisplayed before
    const char* pszPng;  // png_overlay_enable
    int s32Stream;       // -1 no pipeline, 0 stream lost, 1 stream on
    bool bWantPage, bWantPng, bWantOn;
    // The expected result of Steps(), joined with "|" in the order logged; an empty text means
    // that no step may be logged.
    const char* pszSteps;
};

// The mode is matched in any letter case ("FOLLOW" acts like "follow"), while the PNG needs a
// small "y". As the PNG starts hidden, a row such as BackKeepsAPageSwitchedOn, with "y" but no PNG
// wanted, shows that the event painted none.
const OsdCase OSD_CASES[] = {
    {"InputChangeRepaintsAShownPage", CDecoder::EVENT_RECONNECT, "fixed", false, true, "y", 1, true, true, false,
     "Input changed, so cancel engineering OSD|Input changed, and need re-paint PNG|"
     "Input changed, re-paint engineering OSD"},
    {"InputChangeLeavesAHiddenPage", CDecoder::EVENT_RECONNECT, "follow", false, false, "y", 1, false, false, false,
     ""},
    {"LossShowsThePageInFollowMode", CDecoder::EVENT_STREAM_LOST, "FOLLOW", false, false, "n", 0, true, false, false,
     "Stream break, paint engineering OSD in OSD follow mode"},
    {"LossInAnotherModeShowsNothing", CDecoder::EVENT_STREAM_LOST, "fixed", false, false, "n", 0, false, false, false,
     ""},
    {"LossWithTheOsdSwitchedOnLeavesIt", CDecoder::EVENT_STREAM_LOST, "follow", true, false, "n", 0, false, false, true,
     ""},
    {"BackHidesThePageAndRepaintsThePng", CDecoder::EVENT_STREAM_RECOVER, "follow", false, true, "y", 1, false, true,
     false,
     "Stream resume, cancel engineering OSD in OSD follow mode|Stream resume, re-paint PNG because osd canceled"},
    {"BackKeepsAPageSwitchedOn", CDecoder::EVENT_STREAM_RECOVER, "follow", true, true, "y", 1, true, false, true, ""},
    {"BackWithThePngOffPaintsNoPng", CDecoder::EVENT_STREAM_RECOVER, "follow", false, true, "n", 1, false, false, false,
     "Stream resume, cancel engineering OSD in OSD follow mode"},
    {"PngEventPaintsThePngUnderThePage", CDecoder::EVENT_PNG_OVERLAY, "fixed", false, true, "y", 1, true, true, false,
     "PNG event, cancel PNG first|PNG event, paint PNG|PNG event, paint osd"},
    {"PngEventUpperCaseYPaintsNoPng", CDecoder::EVENT_PNG_OVERLAY, "fixed", false, false, "Y", 1, false, false, false,
     "PNG event, cancel PNG first"},
    {"OsdOnPaintsAndSwitchesOn", CDecoder::EVENT_OSD_ON, "fixed", false, false, "n", 1, true, false, true,
     "OSD on event|OSD on event, re-paint engineering OSD"},
    {"OsdOnWithThePageShown", CDecoder::EVENT_OSD_ON, "follow", false, true, "n", 0, true, false, true, "OSD on event"},
    {"OsdOffWithAStreamHidesThePage", CDecoder::EVENT_OSD_OFF, "follow", true, true, "y", 1, false, true, false,
     "OSD off event, in OSD follow mode|OSD off event|OSD off event, re-paint PNG, because OSD canceled"},
    {"OsdOffWithTheStreamLostKeepsThePage", CDecoder::EVENT_OSD_OFF, "follow", true, true, "y", 0, true, false, false,
     "OSD off event, in OSD follow mode"},
    {"OsdOffWithoutAPipelineKeepsThePage", CDecoder::EVENT_OSD_OFF, "follow", true, true, "n", -1, true, false, false,
     "OSD off event, in OSD follow mode"},
    {"OsdOffInAnotherModeHidesThePage", CDecoder::EVENT_OSD_OFF, "fixed", true, true, "n", 0, false, false, false,
     "OSD off event"},
    {"OsdOffInAnotherModeWithoutAPage", CDecoder::EVENT_OSD_OFF, "fixed", true, false, "y", 1, false, false, false, ""},
};

class DecoderOsdTableTest : public DecoderOsdTest, public testing::WithParamInterface<OsdCase>
{
};

// Settings and pipeline come before Prepare because building the OSD object depends on them. The
// log is cleared after it, or the steps of the build would stand in front of those of the event.
TEST_P(DecoderOsdTableTest, LayersFollowTheBit)
{
    const OsdCase& c = GetParam();
    SetSetting(g_szOSDDispMode, c.pszMode);
    SetSetting(g_szDisplayImageOverlay, c.pszPng);
    const bool bOn = c.s32Stream == 1;
    SetStream(c.s32Stream < 0 ? nullptr : &bOn);
    Prepare(c.bPage, c.bOn);
    m_pLog->Clear();

    Dec().HandleOSDEvents(c.u32Bit);

    // Flag and pixels are compared separately, so a flag that moves without its layer, or a layer
    // without its flag, fails the case.
    EXPECT_EQ(static_cast<bool>(Dec().m_bOSDDisplayed), c.bWantPage);
    EXPECT_EQ(PageShown(), c.bWantPage);
    EXPECT_EQ(static_cast<bool>(Dec().m_bPngDisplayed), c.bWantPng);
    EXPECT_EQ(PngShown(), c.bWantPng);
    EXPECT_EQ(static_cast<bool>(Dec().m_bOSDOn), c.bWantOn);
    EXPECT_EQ(Steps(), c.pszSteps);
}

INSTANTIATE_TEST_SUITE_P(Table, DecoderOsdTableTest, testing::ValuesIn(OSD_CASES),
                         [](const testing::TestParamInfo<OsdCase>& i_info) { return i_info.param.pszName; });

// In follow mode no pipeline (-1) counts like a lost stream, so the page is painted; with a stream
// it stays hidden. In fixed mode the page depends on m_bOSDOn, even while a stream is on.
TEST_F(DecoderOsdTest, BuildingPaintsThePngAndThePageWhenDue)
{
    const struct {
        const char* pszMode;
        const char* pszPng;
        bool bOn;
        int s32Stream;
        bool bWantPage, bWantPng;
    } aCases[] = {
        {"follow", "y", false, -1, true, true}, {"follow", "y", false, 0, true, true},
        {"follow", "y", false, 1, false, true}, {"fixed", "Y", false, -1, false, false},
        {"fixed", "n", true, 1, true, false},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(std::string(c.pszMode) + " png " + c.pszPng + " on " + std::to_string(c.bOn) + " stream " +
                     std::to_string(c.s32Stream));
        SetSetting(g_szOSDDispMode, c.pszMode);
        SetSetting(g_szDisplayImageOverlay, c.pszPng);
        const bool bOn = c.s32Stream == 1;
        SetStream(c.s32Stream < 0 ? nullptr : &bOn);
        Dec().m_bOSDOn = c.bOn ? TRUE : FALSE;
        Dec().InitOSDObject();
        EXPECT_EQ(static_cast<bool>(Dec().m_bOSDDisplayed), c.bWantPage);
        EXPECT_EQ(PageShown(), c.bWantPage);
        EXPECT_EQ(static_cast<bool>(Dec().m_bPngDisplayed), c.bWantPng);
        EXPECT_EQ(PngShown(), c.bWantPng);
        EXPECT_EQ(Dec().m_stOSDRect.u32Width, 1920u);
        EXPECT_EQ(Dec().m_stOSDRect.u32Height, 1080u);
        Dec().DestroyOSDObject();
        EXPECT_EQ(Dec().m_pOSDHifb, nullptr);
        EXPECT_FALSE(Dec().m_bOSDDisplayed || Dec().m_bPngDisplayed);
        EXPECT_FALSE(PageShown() || PngShown());
        // Destroying the OSD object clears both displayed flags but keeps the on switch, so a page
        // that was switched on comes back with the next InitOSDObject.
        EXPECT_EQ(static_cast<bool>(Dec().m_bOSDOn), c.bOn);
    }
}

// The page is already up because the stream is lost, so the on event merely sets the switch and
// the off event clears it again without hiding the page.
TEST_F(DecoderOsdTest, OpenThenCloseWhileTheStreamIsLostKeepsThePage)
{
    SetSetting(g_szOSDDispMode, "follow");
    SetSetting(g_szDisplayImageOverlay, "n");
    const bool bLost = false;
    SetStream(&bLost);
    Dec().InitOSDObject();
    ASSERT_TRUE(PageShown());
    Dec().HandleOSDEvents(CDecoder::EVENT_OSD_ON);
    Dec().HandleOSDEvents(CDecoder::EVENT_OSD_OFF);
    EXPECT_TRUE(PageShown());
    EXPECT_TRUE(Dec().m_bOSDDisplayed);
    EXPECT_FALSE(Dec().m_bOSDOn);
    // The stream comes back: follow mode hides it.
    static_cast<CFakePipeline*>(Dec().m_pStreamReceiveAndWriter)->m_bOn = true;
    // The page goes because the off event cleared m_bOSDOn; with the switch still on it would
    // stay, as in the row BackKeepsAPageSwitchedOn.
    Dec().HandleOSDEvents(CDecoder::EVENT_STREAM_RECOVER);
    EXPECT_FALSE(PageShown());
}

} // namespace
