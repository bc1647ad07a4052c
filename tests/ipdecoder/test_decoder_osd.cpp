// The IP decoder's on-screen display on output device 1 in an IP decoder
// host: the engineering page and PNG overlay as the OSD events and the
// streams move them (a table of start state and event against the end state
// and the controller's steps), the page's pixels on the composed picture, and
// the no-source or background picture on the main group at a stream loss.
#include "common/osd_hifb.h"

#include "decodertestutil.h"
#include "mediavo.h"
#include "mediavpss.h"
#include "testpicturecode.h"

using ipdecoder::CDecoder;

namespace {
// The controller's own OSD log texts, in the order a case may write them.
const char* const STEPS[] = {
    "Paint PNG when the OSD initialize",
    "Paint engineering OSD when OSD initialize",
    "Input changed, so cancel engineering OSD",
    "Input changed, and need re-paint PNG",
    "Input changed, re-paint engineering OSD",
    "Stream break, paint engineering OSD in OSD follow mode",
    "All streams break, paint engineering OSD in OSD follow mode",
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

// A pipeline whose receiver gets data.
class CReceivingPipeline : public CStreamReceiveAndWriter
{
public:
    explicit CReceivingPipeline(CDecoder& i_objDecoder)
        : CStreamReceiveAndWriter(nullptr, &i_objDecoder.m_objVDEC, "224.1.1.1", nullptr, 0, &i_objDecoder, nullptr)
    {
    }
    // Stands in for incoming data: no test here starts the pipeline, so this answer alone makes a
    // filled receiver slot count as a stream that is on, while a null slot counts as a stream that
    // is down.
    Bool IsStreamOn() override { return TRUE; }
    // Does nothing, so that a timeout cannot change the state a case has set up while its event is
    // being checked.
    void OnStreamTimeout() override {}
};

// One row: the settings and state to bring about, a single event, then the state and log texts
// wanted after it. The names follow that order, so the initialisers in CASES depend on it.
struct T_OsdCase {
    const char* pszName;
    const char* pszMode;
    const char* pszPng; // png_overlay_enable
    bool bForced;
    bool bPageShown; // before the event
    bool bReceiving; // a stream comes in
    UInt32 u32Event;
    // bWantPng is not the whole rule for the PNG: one painted at creation may also remain, which
    // the test adds when it compares.
    bool bWantPage, bWantPng, bWantForced;
    // Compared as one exact string, so order and repeats count; an empty string means the event
    // must log none of the STEPS texts.
    const char* pszSteps; // the controller's texts, '|' between
};
const T_OsdCase CASES[] = {
    {"loss in follow mode shows the page", "follow", "n", false, false, false, CDecoder::EVENT_STREAM_LOST, true, false,
     false, "Stream break, paint engineering OSD in OSD follow mode"},
    {"upper-case FOLLOW follows too", "FOLLOW", "n", false, false, false, CDecoder::EVENT_STREAM_LOST, true, false,
     false, "Stream break, paint engineering OSD in OSD follow mode"},
    {"another mode does not follow", "fixed", "n", false, false, false, CDecoder::EVENT_STREAM_LOST, false, false,
     false, ""},
    {"recovery hides the page and paints the PNG", "follow", "y", false, true, true, CDecoder::EVENT_STREAM_RECOVER,
     false, true, false,
     "Stream resume, cancel engineering OSD in OSD follow mode|Stream resume, re-paint PNG because osd canceled"},
    {"a forced page stays through the loss", "follow", "n", true, true, false, CDecoder::EVENT_STREAM_LOST, true, false,
     true, ""},
    {"a forced page stays through the recovery", "follow", "n", true, true, true, CDecoder::EVENT_STREAM_RECOVER, true,
     false, true, ""},
    {"OSD on shows and forces", "fixed", "n", false, false, true, CDecoder::EVENT_OSD_ON, true, false, true,
     "OSD on event|OSD on event, re-paint engineering OSD"},
    {"OSD off with every stream down keeps the page", "follow", "n", true, true, false, CDecoder::EVENT_OSD_OFF, true,
     false, false, "OSD off event, in OSD follow mode"},
    {"OSD off with a stream hides the page", "follow", "y", true, true, true, CDecoder::EVENT_OSD_OFF, false, true,
     false, "OSD off event, in OSD follow mode|OSD off event|OSD off event, re-paint PNG, because OSD canceled"},
    {"OSD off without a page in another mode", "fixed", "n", true, false, true, CDecoder::EVENT_OSD_OFF, false, false,
     false, ""},
    {"PNG event with the PNG off draws the page again", "fixed", "n", false, true, true, CDecoder::EVENT_PNG_OVERLAY,
     true, false, false, "PNG event, cancel PNG first|PNG event, paint osd"},
    {"PNG event with the PNG on", "fixed", "y", false, false, true, CDecoder::EVENT_PNG_OVERLAY, false, true, false,
     "PNG event, cancel PNG first|PNG event, paint PNG"},
    {"an input change redraws a shown page", "fixed", "y", false, true, true, CDecoder::EVENT_RECONNECT, true, true,
     false,
     "Input changed, so cancel engineering OSD|Input changed, and need re-paint PNG|Input changed, re-paint "
     "engineering OSD"},
    {"an input change leaves a hidden page", "fixed", "n", false, false, true, CDecoder::EVENT_VW_CHANGE, false, false,
     false, ""},
};

// Brings up output device 1 at 1920x1080 with the main VPSS group bound to it, and gives the
// decoder a receiver array whose first slot decides whether a stream comes in. The controller's
// methods are then called directly from the test, so each result can be checked as soon as the
// call returns.
class OsdTest : public DecoderTest
{
protected:
    void SetUp() override
    {
        DecoderTest::SetUp();
        // With "n" a stream loss gives the no-source picture; tests that want the background
        // picture turn this to "y" themselves.
        SetSetting(g_szBackgroundMapDisplay, "n");
        Dec().m_objVO.m_stRect = RECT_S{0, 0, 1920, 1080};
        ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
        ASSERT_TRUE(Dec().m_objVO.Start());
        ASSERT_TRUE(Dec().m_objVPSS.Start(TRUE));
        BindVPSS2VO(&Dec().m_objVPSS, &Dec().m_objVO, -1);
        // The trailing parentheses set every slot to null. SetReceiving deletes what slot 0 holds,
        // and the cases without a stream need the other slots empty too.
        Dec().m_pStreamReceiver = new CStreamReceiveAndWriter*[CDecoder::MAX_WINDOWS]();
    }
    void TearDown() override
    {
        // The page and the PNG are closed first, while the output they are drawn on still runs.
        Dec().CloseOSD();
        // Deletes the pipeline in slot 0; the delete[] that follows frees just the array of
        // pointers, not the objects they point to.
        SetReceiving(false);
        delete[] Dec().m_pStreamReceiver;
        Dec().m_pStreamReceiver = nullptr;
        // The binding is removed before either of its two ends is stopped.
        UnBindVPSSFromVO(&Dec().m_objVPSS, &Dec().m_objVO, -1);
        Dec().m_objVO.Stop();
        CVO::StopDev(1);
        Dec().m_objVPSS.Stop();
        DecoderTest::TearDown();
    }
    void SetReceiving(bool i_bOn)
    {
        // Deleting a null slot is harmless, so this can be called repeatedly with the same or the
        // other value. The other slots stay null, which makes slot 0 alone decide between a stream
        // coming in and every stream down.
        delete Dec().m_pStreamReceiver[0];
        Dec().m_pStreamReceiver[0] = i_bOn ? new CReceivingPipeline(Dec()) : nullptr;
    }
    // The controller's steps logged since the last clear.
    std::string Steps()
    {
        std::string strOut;
        for (const CLogCapture::Line& l : Log().Lines()) {
            for (const char* pszStep : STEPS) {
                // Matches the start of the line and takes the first hit, so in STEPS a longer text
                // must stand before one that begins it. "OSD on event, re-paint engineering OSD"
                // would otherwise be returned as "OSD on event". Lines that match no text are
                // skipped.
                if (l.strText.compare(0, strlen(pszStep), pszStep) == 0) {
                    strOut += (strOut.empty() ? "" : "|") + std::string(pszStep);
                    break;
                }
            }
        }
        return strOut;
    }
    static CVideoPictureRef Shown() { return CMediaVo::Instance().Composed(1); }
};

// Each row gets a new OSD object, is put into its start state by hand, receives one event and is
// closed again.
TEST_F(OsdTest, PageAndPngFollowTheEvents)
{
    for (const T_OsdCase& c : CASES) {
        SCOPED_TRACE(c.pszName);
        SetSetting(g_szOSDDispMode, c.pszMode);
        SetSetting(g_szDisplayImageOverlay, c.pszPng);
        SetReceiving(c.bReceiving);
        // Closing the OSD keeps the forced flag, and creation shows the page when it is set, so a
        // forced row would otherwise leak into the creation of the next one. The row's own value
        // is set further down.
        Dec().m_bOsdForcedOn = FALSE;
        Dec().InitOSDObject();
        ASSERT_NE(Dec().m_pOsd, nullptr);
        // Creation may already have shown or hidden the page by its own rule. The first row,
        // "follow" without a stream, comes out of InitOSDObject with the page shown but wants it
        // hidden, so it is concealed here. These calls go straight to the OSD object, so the
        // decoder's flag has to be set along with them.
        if (c.bPageShown && !Dec().m_bEngOsdShown) {
            ASSERT_EQ(Dec().m_pOsd->display_fix_info(), 0);
            Dec().m_bEngOsdShown = TRUE;
        } else if (!c.bPageShown && Dec().m_bEngOsdShown) {
            ASSERT_EQ(Dec().m_pOsd->conceal_fix_info(), 0);
            Dec().m_bEngOsdShown = FALSE;
        }
        Dec().m_bOsdForcedOn = c.bForced ? TRUE : FALSE;
        const bool bPngBefore = Dec().m_bPngShown;
        // Drops the texts that creation logged, leaving those of the event.
        Log().Clear();
        Dec().HandleOSDEvents(c.u32Event);
        EXPECT_EQ(Dec().m_bEngOsdShown, c.bWantPage);
        // A PNG event cancels the PNG first, so after it the row's value alone counts. After other
        // events a PNG painted at creation is expected to be still there, whatever the row says.
        EXPECT_EQ(Dec().m_bPngShown, c.bWantPng || (bPngBefore && c.u32Event != CDecoder::EVENT_PNG_OVERLAY));
        EXPECT_EQ(Dec().m_bOsdForcedOn, c.bWantForced);
        EXPECT_EQ(Steps(), c.pszSteps);
        Dec().CloseOSD();
    }
}

TEST_F(OsdTest, CreationShowsThePageWhenForcedOrEveryStreamIsDown)
{
    SetSetting(g_szDisplayImageOverlay, "y");
    const struct {
        const char* pszMode;
        bool bForced, bReceiving, bWantPage;
    } aCases[] = {{"follow", false, false, true},
                  {"follow", false, true, false},
                  {"off", false, false, false},
                  {"off", true, true, true}};
    for (const auto& c : aCases) {
        SetSetting(g_szOSDDispMode, c.pszMode);
        SetReceiving(c.bReceiving);
        Dec().m_bOsdForcedOn = c.bForced ? TRUE : FALSE;
        Log().Clear();
        // There is no CloseOSD between the rows, so a repeated call must reach the new row's state
        // by itself: the second row wants the page hidden right after the first one showed it.
        Dec().InitOSDObject();
        EXPECT_EQ(Dec().m_bEngOsdShown, c.bWantPage) << c.pszMode << c.bForced << c.bReceiving;
        EXPECT_TRUE(Dec().m_bPngShown);
        // The PNG is painted before the page. For "follow" without a stream both texts are wanted;
        // for "off" without a stream and not forced, the PNG's alone.
        EXPECT_EQ(Steps(), std::string("Paint PNG when the OSD initialize") +
                               (c.bWantPage ? "|Paint engineering OSD when OSD initialize" : ""));
    }
    // Closing hides both and keeps the forced flag.
    Dec().CloseOSD();
    EXPECT_EQ(Dec().m_pOsd, nullptr);
    EXPECT_FALSE(Dec().m_bEngOsdShown || Dec().m_bPngShown);
    // The last row forced the page, so the flag was TRUE before closing and this shows that it
    // survives.
    EXPECT_TRUE(Dec().m_bOsdForcedOn);
}

TEST_F(OsdTest, StreamLossShowsTheNoSourcePictureUnderThePage)
{
    SetSetting(g_szOSDDispMode, "follow");
    SetSetting(g_szDisplayImageOverlay, "n");
    // With a stream in, creation leaves the page hidden, so it is the loss event below that has to
    // show it.
    SetReceiving(true);
    Dec().InitOSDObject();
    ASSERT_FALSE(Dec().m_bEngOsdShown);
    SetReceiving(false);
    Dec().HandleOSDEvents(CDecoder::EVENT_STREAM_LOST);
    ASSERT_TRUE(Dec().m_bEngOsdShown);
    EXPECT_EQ(UserFrameId(Dec().m_objVPSS.m_VpssGrp), 250);

    // On the composed output the page's text lies over the no-source
    // picture: hiding the page changes it.
    CVideoPictureRef pWithPage = Shown();
    ASSERT_TRUE(pWithPage);
    // A copy of the brightness plane, so the comparison does not depend on what the next
    // composition does with the first picture's memory.
    std::vector<UInt8> vecWith(pWithPage->Luma(), pWithPage->Luma() + pWithPage->Width() * pWithPage->Height());
    // Conceals the page behind the controller's back: m_bEngOsdShown stays TRUE until the test
    // resets it before the next event.
    ASSERT_EQ(Dec().m_pOsd->conceal_fix_info(), 0);
    CVideoPictureRef pWithout = Shown();
    ASSERT_TRUE(pWithout);
    ASSERT_EQ(pWithout->Width() * pWithout->Height(), vecWith.size());
    size_t nText = 0;
    for (size_t i = 0; i < vecWith.size(); ++i)
        nText += vecWith[i] != pWithout->Luma()[i];
    EXPECT_GT(nText, 1000u) << "no page over the no-source picture";
    // Under the page: the no-source picture, code and all.
    T_FrameCode stCode;
    ASSERT_TRUE(ReadFrameCode(pWithout->Luma(), pWithout->Stride(), pWithout->Width(), pWithout->Height(), 0, 0,
                              pWithout->Width(), pWithout->Height(), &stCode));
    EXPECT_EQ(stCode.u32Id, 250u);
    // Brings the flag back in line with the page concealed above, so the second loss starts from a
    // hidden page.
    Dec().m_bEngOsdShown = FALSE;

    SetSetting(g_szBackgroundMapDisplay, "y");
    // The same event again with the setting changed: the picture is chosen at each loss, 250 for
    // "n" and 251 for "y".
    Dec().HandleOSDEvents(CDecoder::EVENT_STREAM_LOST);
    EXPECT_EQ(UserFrameId(Dec().m_objVPSS.m_VpssGrp), 251);
}
} // namespace

namespace {
TEST_F(OsdTest, AllStreamsBreakAndResumeReactions)
{
    SetSetting(g_szOSDDispMode, "follow");
    SetSetting(g_szDisplayImageOverlay, "y");
    SetReceiving(true);
    Dec().InitOSDObject();
    ASSERT_FALSE(Dec().m_bEngOsdShown);

    // Some stream still in: nothing in single-source mode.
    Dec().m_eWorkMode = 0;
    // The number of frames is compared rather than the newest id, since sending the same picture
    // again would leave the id unchanged.
    const size_t nFrames = CMediaVpss::Instance().UserFrames(Dec().m_objVPSS.m_VpssGrp).size();
    Log().Clear();
    Dec().OnAllStreamsBreak();
    EXPECT_EQ(CMediaVpss::Instance().UserFrames(Dec().m_objVPSS.m_VpssGrp).size(), nFrames);
    EXPECT_FALSE(Dec().m_bEngOsdShown);

    // Every stream gone: the picture as background_image_display says, the
    // page shown.
    SetReceiving(false);
    // The log is not cleared between the two rounds. The first shows the page; the second finds it
    // shown and changes just the picture, which is why a single text is expected after the loop.
    for (const char* pszBg : {"n", "y"}) {
        SetSetting(g_szBackgroundMapDisplay, pszBg);
        Dec().OnAllStreamsBreak();
        EXPECT_EQ(UserFrameId(Dec().m_objVPSS.m_VpssGrp), pszBg[0] == 'y' ? 251 : 250);
        EXPECT_TRUE(Dec().m_bEngOsdShown);
    }
    EXPECT_EQ(Steps(), "All streams break, paint engineering OSD in OSD follow mode");

    // Back: the page goes, the PNG comes; in the wall the base map is the
    // background picture again (the main group without windows).
    Dec().m_eWorkMode = 1;
    Dec().m_s8SrcNum = 0;
    Log().Clear();
    // Slot 0 is still null here: the call itself is taken as the news that a stream is back.
    Dec().OnStreamResume();
    EXPECT_FALSE(Dec().m_bEngOsdShown);
    EXPECT_TRUE(Dec().m_bPngShown);
    EXPECT_EQ(UserFrameId(Dec().m_objVPSS.m_VpssGrp), 251);
    EXPECT_EQ(
        Steps(),
        "Stream resume, cancel engineering OSD in OSD follow mode|Stream resume, re-paint PNG because osd canceled");
}
} // namespace
