// The frame-buffer display on a 1280 x 720 output: each region lands where
// the display puts it in the output's composed picture (video under the
// layer), measured with the renderer's own cell size; concealing gives the
// video back untouched; simctl saves video and display as one PNG. Runs in
// the sandbox: its eth0, its board file, its /usr/local/share and /dev/fb*.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/paramtable.h"
#include "mpp/mpp.h"
#include "mpp/userpic.h"
#include "mpp/vo.h"

#include "common/osd_hifb.h"

#include "boardtestutil.h"
#include "logcapture.h"
#include "mediafb.h"
#include "mediaplatform.h"
#include "mediavo.h"
#include "osdtestutil.h"
#include "pngfile.h"

namespace {
// Starts a 1280 x 720 output with a patterned picture on it, keeps the composed result as a
// baseline, and then lets each test draw with COsdHifb and compare the new composition with that
// baseline. Drawing is judged by the bounding box of the changed luma, concealing by equality of
// every luma and chroma byte. Expected places are worked out from the font's cell width and line
// height, so they follow the renderer. The baseline has to be taken after the picture is shown and
// before a display object draws. Several tests also set global text settings, which the display
// reads on its next update or load.
const UInt32 W = 1280, H = 720;
const char* const BACKGROUND_YUV = "/var/tmpfs/background.yuv";
// The sandbox's eth0 (HOST_ARGS of the test).
const char* const HOST_IP = "10.0.0.31";
const char* const HOST_ID = "020000001F01";

// Right and bottom edges are exclusive, so width is x1 - x0. The signed 64-bit type lets an edge
// worked out left of or above the screen go negative instead of wrapping.
struct T_Rect {
    SInt64 x0, y0, x1, y1; // [x0, x1) x [y0, y1)
};

// Luma of the composed picture of output 0.
std::vector<UInt8> ComposedLuma()
{
    CVideoPictureRef pPic = CMediaVo::Instance().Composed(0);
    std::vector<UInt8> vecLuma;
    if (!pPic)
        return vecLuma;
    for (UInt32 y = 0; y < pPic->Height(); ++y)
        for (UInt32 x = 0; x < pPic->Width(); ++x)
            vecLuma.push_back(pPic->LumaAt(x, y));
    return vecLuma;
}

// Whole composed picture (luma and chroma) for exact comparisons.
std::vector<UInt8> ComposedBytes()
{
    CVideoPictureRef pPic = CMediaVo::Instance().Composed(0);
    // Reads DataSize() bytes from the luma pointer on, so this relies on the chroma following the
    // luma in one block. A missing picture gives an empty vector.
    return pPic ? std::vector<UInt8>(pPic->Luma(), pPic->Luma() + pPic->DataSize()) : std::vector<UInt8>();
}

// Bounding box and count of the pixels whose luma differs.
T_Rect Changed(const std::vector<UInt8>& i_vecBefore, const std::vector<UInt8>& i_vecAfter, size_t* o_pu32Count)
{
    // Starts inside out, so the first differing pixel sets all four edges. If nothing differs, x0
    // stays 1280 and x1 stays 0, and Within() reports a failure for such a box. Both inputs must
    // hold W * H values, since they are indexed without a size check.
    T_Rect stBox = {W, H, 0, 0};
    *o_pu32Count = 0;
    for (UInt32 y = 0; y < H; ++y) {
        for (UInt32 x = 0; x < W; ++x) {
            if (i_vecBefore[y * W + x] == i_vecAfter[y * W + x])
                continue;
            ++*o_pu32Count;
            stBox.x0 = std::min<SInt64>(stBox.x0, x);
            stBox.y0 = std::min<SInt64>(stBox.y0, y);
            // One past the pixel, to keep the edge exclusive: a single change at x = 5 gives [5,
            // 6).
            stBox.x1 = std::max<SInt64>(stBox.x1, x + 1);
            stBox.y1 = std::max<SInt64>(stBox.y1, y + 1);
        }
    }
    return stBox;
}

::testing::AssertionResult Within(const T_Rect& i_stGot, const T_Rect& i_stArea)
{
    // The last condition rejects an empty box, so a display that drew nothing cannot pass as being
    // inside its area.
    if (i_stGot.x0 >= i_stArea.x0 && i_stGot.y0 >= i_stArea.y0 && i_stGot.x1 <= i_stArea.x1 &&
        i_stGot.y1 <= i_stArea.y1 && i_stGot.x0 < i_stGot.x1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "changed [" << i_stGot.x0 << "," << i_stGot.y0 << " - " << i_stGot.x1 << ","
                                         << i_stGot.y1 << ") not inside [" << i_stArea.x0 << "," << i_stArea.y0 << " - "
                                         << i_stArea.x1 << "," << i_stArea.y1 << ")";
}

// Cell width C and line height L in pixels. Being signed 64-bit, they also turn expressions with
// the unsigned W and H into signed ones.
struct T_Metrics {
    SInt64 C, L;
};

T_Metrics FontMetrics(UInt16 i_u16Size)
{
    COsdFont objFont;
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(objFont.SetFontSize(i_u16Size, 0xFFFFFFFF, 0));
    return T_Metrics{objFont.CellWidth(), objFont.LineHeight()};
}

// BT.601 studio-range luma, as the output carries pictures.
int LumaOf(UInt32 i_u32Argb)
{
    int r = (i_u32Argb >> 16) & 0xFF, g = (i_u32Argb >> 8) & 0xFF, b = i_u32Argb & 0xFF;
    // White gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235; black gives 16. The alpha byte is
    // ignored, so the result fits opaque pixels only.
    return ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
}

class OsdDisplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Drops whatever state an earlier test left in the simulated platform before the output is
        // set up again.
        CMediaPlatform::Instance().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 2));
        ASSERT_TRUE(CVO::StartDev(0, VO_INTF_HDMI, VO_OUTPUT_720P60, 3, FALSE, 0));
        m_pVo.reset(new CVO(0, 0));
        // The channel covers the whole output, so a background pixel and a composed pixel share
        // the same coordinates.
        m_pVo->m_stRect = RECT_S{0, 0, W, H};
        ASSERT_TRUE(m_pVo->Start());
        // A patterned picture, so every translucent or white pixel differs.
        std::vector<UInt8> vecYuv(W * H * 3 / 2, 128);
        // Luma runs from 60 to 209, for example 60 + (100 + 2 * 50) % 150 = 110 at (100, 50). No
        // background pixel therefore has 235, the luma of white, and a white pixel drawn over it
        // is always seen as a change.
        for (UInt32 y = 0; y < H; ++y)
            for (UInt32 x = 0; x < W; ++x)
                vecYuv[y * W + x] = static_cast<UInt8>(60 + (x + 2 * y) % 150);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before SetUserPic2VO is given the path.
        std::ofstream(BACKGROUND_YUV, std::ios::binary)
            .write(reinterpret_cast<const char*>(vecYuv.data()), vecYuv.size());
        SetUserPic2VO(0, 0, BACKGROUND_YUV, W, H, W);
        // Has to follow the picture and precede any display object; every later comparison is made
        // against this copy.
        m_vecBackground = ComposedBytes();
        ASSERT_EQ(m_vecBackground.size(), W * H * 3 / 2);
        m_vecBackgroundLuma = ComposedLuma();
        // Cleared last, so that a journal search in a test finds only what the test itself caused
        // and not the set-up above.
        CMediaPlatform::Instance().Journal().Clear();
        m_pLog.reset(new CLogCapture());
    }
    void TearDown() override
    {
        // The log capture ends first, and the channel is destroyed while the platform it was
        // started on still has its state.
        m_pLog.reset();
        m_pVo.reset();
        CMediaPlatform::Instance().Reset();
        unlink(BACKGROUND_YUV);
    }
    // The object is built without a screen size, which is filled in only afterwards. It is
    // therefore not initialised when returned; the first display call does the set-up with the
    // size given here.
    std::unique_ptr<COsdHifb> NewOsd(SInt32 i_s32Dev, SInt32 i_s32DevType)
    {
        std::unique_ptr<COsdHifb> pOsd(new COsdHifb(i_s32Dev));
        pOsd->m_stScreenRect.u32Width = W;
        pOsd->m_stScreenRect.u32Height = H;
        pOsd->m_eDevType = i_s32DevType;
        return pOsd;
    }
    std::unique_ptr<CVO> m_pVo;
    std::vector<UInt8> m_vecBackground;
    std::vector<UInt8> m_vecBackgroundLuma;
    std::unique_ptr<CLogCapture> m_pLog;
};
} // namespace

TEST_F(OsdDisplayTest, NetworkTextsComeFromEth0AndTheDeviceTypeRules)
{
    // Mixes both separators and ends with a five-digit entry, which is too short to be an
    // identifier, so two remain.
    snprintf(g_szch_select[0], sizeof(g_szch_select[0]), "0011223344AA,a1b2c3d4e5f6;12345");
    snprintf(g_szch_remote[0], sizeof(g_szch_remote[0]), "%s", std::string(200, 'R').c_str());
    // The remote text is cut to fit the 48-character line.
    const std::string strRemote = "Remote id:" + std::string(38, 'R');
    struct T_Case {
        SInt32 s32DevType;
        std::string astrLines[3];
    } astCases[] = {
        {0, {"Remote id-01:0011223344AA", "Remote id-02:a1b2c3d4e5f6", ""}},
        {5, {"Remote id-01:0011223344AA", "Remote id-02:a1b2c3d4e5f6", ""}},
        {2, {strRemote, "", ""}},
        {3, {strRemote, "", ""}},
        {4, {"", "", ""}},
    };
    for (const T_Case& stCase : astCases) {
        std::unique_ptr<COsdHifb> pOsd = NewOsd(0, stCase.s32DevType);
        pOsd->UpdateNetInfo();
        EXPECT_STREQ(pOsd->LocalIpText(), (std::string("Local  ip:") + HOST_IP).c_str());
        EXPECT_STREQ(pOsd->LocalIdText(), (std::string("Local  id:") + HOST_ID).c_str());
        EXPECT_STREQ(pOsd->VersionText(), "2014 04 16 V1.07");
        // The count follows the selection list for each device type here, even for type 4, which
        // shows no remote line.
        EXPECT_EQ(pOsd->RemoteCount(), 2u) << stCase.s32DevType;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pOsd->RemoteIdText(i), stCase.astrLines[i]) << stCase.s32DevType << " line " << i;
    }
    // An interface without an address.
    snprintf(g_szEthSelect, sizeof(g_szEthSelect), "lo9");
    std::unique_ptr<COsdHifb> pOsd = NewOsd(0, 0);
    pOsd->UpdateNetInfo();
    // The interface name is global, so it is put back as soon as the one update that needs the
    // other name is done.
    snprintf(g_szEthSelect, sizeof(g_szEthSelect), "eth0");
    EXPECT_STREQ(pOsd->LocalIpText(), "Local  ip: lo9 no ip");
    EXPECT_STREQ(pOsd->LocalIdText(), "Local  id:");
    EXPECT_TRUE(m_pLog->Contains("get 0 match local ip"));
    EXPECT_TRUE(m_pLog->Contains("ioctl SIOCGIFHWADDR failed"));
}

TEST_F(OsdDisplayTest, IdentifierListsCountTwelveDigitRunsOnly)
{
    char aszSlots[16][COsdHifb::TEXT_SLOT];
    memset(aszSlots, 0, sizeof(aszSlots));
    EXPECT_EQ(COsdHifb::get_num_src(nullptr, 16, aszSlots), -1);
    // Thirteen and eleven digits are both refused, and the run after "x:" is still found. Accepted
    // entries are packed, so the last one lands in slot 1 rather than in the slot of its position
    // in the list.
    EXPECT_EQ(COsdHifb::get_num_src("0011223344AA;1234567890123;00112233445;x:AABBCCDDEEFF", 16, aszSlots), 2);
    EXPECT_STREQ(aszSlots[0], "0011223344AA");
    EXPECT_STREQ(aszSlots[1], "AABBCCDDEEFF");
    std::string strList;
    // Twenty identifiers for sixteen slots: the scan has to stop at the limit, leaving number 15
    // (hex F) in the last slot.
    for (int i = 0; i < 20; ++i) {
        char szId[16];
        snprintf(szId, sizeof(szId), "%012X,", i);
        strList += szId;
    }
    memset(aszSlots, 0, sizeof(aszSlots));
    EXPECT_EQ(COsdHifb::get_num_src(strList.c_str(), 16, aszSlots), 16);
    EXPECT_STREQ(aszSlots[15], "00000000000F");
}

TEST_F(OsdDisplayTest, FixedBlockSitsBottomRightAndConcealRestoresTheVideo)
{
    snprintf(g_szch_select[0], sizeof(g_szch_select[0]), "0011223344AA,a1b2c3d4e5f6");
    std::unique_ptr<COsdHifb> pOsd = NewOsd(0, 0);
    EXPECT_FALSE(pOsd->IsInited()); // built before its screen was known
    // 1 tells "nothing set up yet" apart from the -1 that a driver failure gives.
    EXPECT_EQ(pOsd->conceal_fix_info(), 1);
    EXPECT_TRUE(m_pLog->Contains("conceal_fix_info fail, fb no init !"));
    pOsd->UpdateNetInfo();
    ASSERT_EQ(pOsd->display_fix_info(), 0);
    EXPECT_TRUE(pOsd->IsInited());
    // The canvas is the screen: 1280 x 720 x 4 bytes.
    EXPECT_NE(CMediaPlatform::Instance().JournalText().find("SYS mmz alloc 3686400 default"), std::string::npos);

    // The font size scales with the screen width from 18 at 1920, here 1280 * 18 / 1920 = 12.
    const T_Metrics stM = FontMetrics(W * 18 / 1920);
    const SInt64 v = 2 + 4;
    const SInt64 m = strlen("Remote id-01:0011223344AA");
    // The left edge is 36 cells from the right border and the widest line has 25 characters, which
    // leaves 11 cells free on the right. With v = 6 the block reaches from six lines to two lines
    // above the bottom, four lines in height.
    const T_Rect stBlock = {W - 36 * stM.C, H - v * stM.L, W - 36 * stM.C + m * stM.C, H - 2 * stM.L};
    // The address line has 19 characters after UpdateNetInfo(); display_fix_info() has filled it
    // up to the 25 of the longest line, so the box has one width.
    EXPECT_EQ(strlen(pOsd->LocalIpText()), static_cast<size_t>(m)); // padded
    size_t u32Count = 0;
    T_Rect stGot = Changed(m_vecBackgroundLuma, ComposedLuma(), &u32Count);
    EXPECT_EQ(stGot.x0, stBlock.x0);
    EXPECT_EQ(stGot.y0, stBlock.y0);
    EXPECT_EQ(stGot.x1, stBlock.x1);
    EXPECT_EQ(stGot.y1, stBlock.y1);
    // The translucent box darkens every pixel of the block.
    EXPECT_GT(u32Count, static_cast<size_t>((stBlock.x1 - stBlock.x0) * (stBlock.y1 - stBlock.y0) * 98 / 100));

    // simctl, another process, saves video and display as one picture.
    CTempBoardDir objDir;
    std::string strPng = objDir.Board() + ".png";
    ASSERT_EQ(RunSimctl(getenv("KIV_BOARD"), "vo save 0 " + strPng), 0);
    T_RgbPicture stPic;
    ASSERT_TRUE(ReadPngFile(strPng, &stPic));
    unlink(strPng.c_str());
    ASSERT_EQ(stPic.u32Width, W);
    ASSERT_EQ(stPic.u32Height, H);
    const std::vector<UInt8>& vecRgb = stPic.vecRgb;
    // Video and display are grey (neutral chroma): the saved picture is
    // the composed luma, display included, back in full range.
    std::vector<UInt8> vecLuma = ComposedLuma();
    int s32Off = 0;
    for (size_t i = 0; i < vecLuma.size(); ++i) {
        // Inverse of the studio-range conversion: 235 gives (219 * 298 + 128) >> 8 = 255 and 16
        // gives 0. Values outside that range are clamped.
        int s32Want = std::min(255, std::max(0, ((vecLuma[i] - 16) * 298 + 128) >> 8));
        // Green alone is compared, since all three channels are equal in a grey picture. A
        // difference of up to 2 allows for rounding, and counting the misses gives one result
        // instead of 921600 separate checks.
        s32Off += abs(vecRgb[i * 3 + 1] - s32Want) > 2;
    }
    EXPECT_EQ(s32Off, 0);
    ASSERT_EQ(pOsd->conceal_fix_info(), 0);
    EXPECT_EQ(ComposedBytes(), m_vecBackground);
}

TEST_F(OsdDisplayTest, TimeLineIsTheMonoBitmapCentredBelowThreeFifths)
{
    std::unique_ptr<COsdHifb> pOsd = NewOsd(0, 4);
    // Unlike the fixed block, concealing a time that was never shown counts as success and is only
    // logged.
    EXPECT_EQ(pOsd->conceal_time_info(), 0);
    EXPECT_TRUE(m_pLog->Contains("time info not display"));
    T_OsdInfo stTime;
    memset(&stTime, 0, sizeof(stTime));
    snprintf(stTime.szText, sizeof(stTime.szText), "12:34:56");
    ASSERT_EQ(pOsd->display_time_info(&stTime), 0);

    COsdFont objFont;
    // The time is drawn at twice the normal size, 24 on this screen. The same text is rendered
    // here separately to get the expected bits.
    ASSERT_TRUE(objFont.SetFontSize(2 * (W * 18 / 1920), 0xFFFFFFFF, 0));
    const T_OsdBitmap* pBitmap = objFont.RenderMono("12:34:56");
    ASSERT_NE(pBitmap, nullptr);
    const SInt64 L = objFont.LineHeight();
    // Three fifths of 720 is 432, and the text starts one line below that. The cast keeps the
    // centring signed, in case the bitmap is wider than the screen.
    const SInt64 y0 = H * 3 / 5 + L, x0 = (static_cast<SInt64>(W) - pBitmap->u16Width) / 2;
    std::vector<UInt8> vecLuma = ComposedLuma();
    size_t u32Count = 0;
    T_Rect stGot = Changed(m_vecBackgroundLuma, vecLuma, &u32Count);
    EXPECT_TRUE(Within(stGot, T_Rect{x0, y0, x0 + pBitmap->u16Width, y0 + L}));
    size_t u32Set = 0;
    for (SInt64 r = 0; r < pBitmap->u16Rows; ++r) {
        for (SInt64 c = 0; c < pBitmap->u16Width; ++c) {
            // Each row starts on a new pitch and its leftmost pixel is the top bit: column 10 is
            // in byte 1 under mask 0x20.
            bool bSet = pBitmap->pu8Data[r * pBitmap->u16Pitch + c / 8] & (0x80 >> (c % 8));
            u32Set += bSet;
            if (bSet) {
                ASSERT_EQ(vecLuma[(y0 + r) * W + x0 + c], 235) << c << "," << r;
            }
        }
    }
    // Every set bit was found at 235, which the background never has, so equal counts prove that
    // no clear bit and no pixel elsewhere changed.
    EXPECT_EQ(u32Count, u32Set);

    // A new time replaces the old one; an empty text shows "300".
    memset(&stTime, 0, sizeof(stTime));
    ASSERT_EQ(pOsd->display_time_info(&stTime), 0);
    // The replacement text is written back into the caller's structure as well as into the
    // object's own copy.
    EXPECT_STREQ(stTime.szText, "300");
    EXPECT_STREQ(pOsd->TimeInfo().szText, "300");
    ASSERT_EQ(pOsd->display_time_info(nullptr), -1);
    EXPECT_TRUE(m_pLog->Contains("display_time_info param err!"));
    // No conceal was called, yet after the refused null pointer the output shows the bare video
    // again.
    EXPECT_EQ(ComposedBytes(), m_vecBackground);
}

TEST_F(OsdDisplayTest, RecPlayLineAtEveryPlace)
{
    std::unique_ptr<COsdHifb> pOsd = NewOsd(0, 4);
    const T_Metrics stM = FontMetrics(W * 18 / 1920);
    struct T_Case {
        SInt32 s32Pos;
        const char* pszText;
    } astCases[] = {{0, "REC"}, {1, "PLAY"}, {2, "REC"}, {3, "PLAY"}, {4, "REC"}, {7, "PLAY"}, {-1, ""}};
    for (const T_Case& stCase : astCases) {
        T_OsdInfo stInfo;
        memset(&stInfo, 0, sizeof(stInfo));
        stInfo.u16Show = 1;
        stInfo.u32Color = 0xFC00;
        snprintf(stInfo.szText, sizeof(stInfo.szText), "%s", stCase.pszText);
        pOsd->SetRecPlayInfo(&stInfo);
        ASSERT_EQ(pOsd->display_rec_play_info(stCase.s32Pos), 0);
        // An empty text is replaced by a default, so the expected width has to come from the
        // replacement and not from the table.
        std::string strText = stCase.pszText[0] ? stCase.pszText : "REC/PLAY";
        EXPECT_STREQ(pOsd->RecPlayInfo().szText, strText.c_str());
        const SInt64 tw = strText.size() * stM.C;
        // Starts with the place used for any position without a case of its own, here 7 and -1:
        // centred, two lines down.
        SInt64 x = (W - tw) / 2, y = 2 * stM.L;
        switch (stCase.s32Pos) {
        case 0: x = 2 * stM.C; break;
        case 1: x = W - 8 * stM.C - tw; break;
        case 2:
            x = 2 * stM.C;
            y = H - stM.L;
            break;
        case 3:
            x = W - 2 * stM.C - tw;
            y = H - stM.L;
            break;
        case 4: y = H / 2; break;
        default: break;
        }
        size_t u32Count = 0;
        T_Rect stGot = Changed(m_vecBackgroundLuma, ComposedLuma(), &u32Count);
        EXPECT_TRUE(Within(stGot, T_Rect{x, y, x + tw, y + stM.L})) << "position " << stCase.s32Pos;
        // More than four changed pixels per character, so a stray dot inside the right area does
        // not pass as text.
        EXPECT_GT(u32Count, strText.size() * 4);
        // Concealed with the same position it was shown at, and compared before the next case, so
        // a remnant is blamed on the position that left it.
        ASSERT_EQ(pOsd->conceal_rec_play_info(stCase.s32Pos), 0);
        EXPECT_EQ(ComposedBytes(), m_vecBackground) << "position " << stCase.s32Pos;
    }
}

TEST_F(OsdDisplayTest, VariableLineFourTimesCentred)
{
    std::unique_ptr<COsdHifb> pOsd = NewOsd(0, 4);
    ASSERT_EQ(pOsd->display_var_info(), 0);
    // No text was set beforehand, so the display fills in this one, whose six characters give the
    // width below.
    EXPECT_STREQ(pOsd->RecPlayInfo().szText, "123456");
    const T_Metrics stM = FontMetrics(W * 18 / 1920);
    const SInt64 tw = 6 * stM.C, x = (W - tw) / 2;
    size_t u32Count = 0;
    T_Rect stGot = Changed(m_vecBackgroundLuma, ComposedLuma(), &u32Count);
    EXPECT_TRUE(Within(stGot, T_Rect{x, 2 * stM.L, x + tw, 6 * stM.L}));
    // The area check alone would accept a single line. These two bounds make the text start within
    // the first line and reach at least to the end of the third.
    EXPECT_LT(stGot.y0, 3 * stM.L);
    EXPECT_GE(stGot.y1, 5 * stM.L);
    ASSERT_EQ(pOsd->conceal_var_info(), 0);
    EXPECT_EQ(ComposedBytes(), m_vecBackground);
}

TEST_F(OsdDisplayTest, OverlayPictureIsScaledThroughConvertAndPlaced)
{
    // Made for a 1920-wide screen: 640 x 360 becomes 1280 * 640 / 1920 wide.
    ASSERT_TRUE(WriteTestPng(OSD_OVERLAY_IMAGE, 640, 360, PNG_COLOR_TYPE_RGB, 8,
                             [](unsigned x, unsigned y, int c) { return c == 0 ? x / 3 : (c == 1 ? y / 2 : 200); }));
    // A scaled file from an earlier run would satisfy the access check below without any
    // conversion having taken place.
    unlink(OSD_OVERLAY_SCALED);
    snprintf(g_szOverlayPosV, sizeof(g_szOverlayPosV), "540");
    snprintf(g_szOverlayPosH, sizeof(g_szOverlayPosH), "960");
    std::unique_ptr<COsdHifb> pOsd = NewOsd(0, 0);
    pOsd->LoadOverlayImage();
    ASSERT_EQ(access(OSD_OVERLAY_SCALED, F_OK), 0) << "convert did not run";
    const COsdPicture& objPicture = pOsd->Overlay();
    // 1280 * 640 / 1920 is 426.67, cut to 426; the height is 360 * 1280 / 1920 = 240.
    ASSERT_EQ(objPicture.m_u16Width, 426);
    ASSERT_EQ(objPicture.m_u16Height, 240);
    ASSERT_EQ(pOsd->display_net_info(), 0);
    // 960 x 540 on a 1920 x 1080 screen is (640, 360) on this one.
    size_t u32Count = 0;
    std::vector<UInt8> vecLuma = ComposedLuma();
    T_Rect stGot = Changed(m_vecBackgroundLuma, vecLuma, &u32Count);
    EXPECT_TRUE(Within(stGot, T_Rect{640, 360, 640 + 426, 360 + 240}));
    // Steps of 17 and 13 sample 15 x 33 = 495 pixels across the whole picture, enough to show a
    // shift, a wrong row width or swapped colours.
    for (UInt32 y = 0; y < 240; y += 17)
        for (UInt32 x = 0; x < 426; x += 13)
            ASSERT_NEAR(vecLuma[(360 + y) * W + 640 + x], LumaOf(objPicture.m_pu32Pixels[y * 426 + x]), 1)
                << x << "," << y;
    ASSERT_EQ(pOsd->conceal_net_info(), 0);
    EXPECT_EQ(ComposedBytes(), m_vecBackground);
    // Both paths are fixed names that other tests' display objects would also load from.
    unlink(OSD_OVERLAY_IMAGE);
    unlink(OSD_OVERLAY_SCALED);
}

TEST_F(OsdDisplayTest, OverlayScalingRule)
{
    // The second row is exactly at the limit and is still scaled: 1280 * 1280 / 1920 = 853 and 720
    // * 1280 / 1920 = 480, both rounded down.
    struct T_Case {
        unsigned u32W, u32H, u32Screen, u32WantW, u32WantH;
    } astCases[] = {
        {1920, 1080, 1280, 1920, 1080}, // larger than 1280 x 720: never scaled
        {1280, 720, 1280, 853, 480},
        {640, 360, 1920, 640, 360}, // a 1920-wide screen takes it as it is
    };
    for (const T_Case& stCase : astCases) {
        ASSERT_TRUE(WriteTestPng(OSD_OVERLAY_IMAGE, stCase.u32W, stCase.u32H, PNG_COLOR_TYPE_GRAY, 8,
                                 [](unsigned x, unsigned, int) { return x; }));
        // Removed for each case, so that no case can pick up the scaled picture of the one before.
        unlink(OSD_OVERLAY_SCALED);
        std::unique_ptr<COsdHifb> pOsd(new COsdHifb(0));
        pOsd->m_stScreenRect.u32Width = stCase.u32Screen;
        pOsd->m_stScreenRect.u32Height = stCase.u32Screen * 9 / 16;
        pOsd->LoadOverlayImage();
        EXPECT_EQ(pOsd->Overlay().m_u16Width, stCase.u32WantW) << stCase.u32W << " on " << stCase.u32Screen;
        EXPECT_EQ(pOsd->Overlay().m_u16Height, stCase.u32WantH) << stCase.u32W << " on " << stCase.u32Screen;
    }
    unlink(OSD_OVERLAY_IMAGE);
    unlink(OSD_OVERLAY_SCALED);
}

TEST_F(OsdDisplayTest, SetUpAndDriverFailures)
{
    // Device 2 has no layer of its own: it is logged and uses fb0.
    std::unique_ptr<COsdHifb> pOsd(new COsdHifb(2));
    EXPECT_TRUE(m_pLog->Contains("screen [w:0,h:0] dev:2 fb_init fail"));
    pOsd->m_stScreenRect.u32Width = W;
    pOsd->m_stScreenRect.u32Height = H;
    // With a size set, the same object now succeeds although its device number is still logged as
    // an error; the refresh count shows that it drew on layer 0.
    ASSERT_EQ(pOsd->display_var_info(), 0);
    EXPECT_TRUE(m_pLog->Contains("fb_init vodev:2 error"));
    EXPECT_GT(CMediaFb::Instance().Refreshes(0), 0u);
    pOsd.reset();
    EXPECT_FALSE(CMediaFb::Instance().Shown(0)); // hidden again

    // A failing refresh ends the fixed block with -1 but not the others.
    CFaultInjector& objFaults = CMediaPlatform::Instance().Faults();
    pOsd = NewOsd(0, 4);
    // The fault stays on for both displays below, so the different results come from the
    // operations and not from the driver.
    objFaults.FailAlways("FBIO_REFRESH_HIFB", EIO, "fb0");
    EXPECT_EQ(pOsd->display_fix_info(), -1);
    EXPECT_TRUE(m_pLog->Contains("REFRESH failed!"));
    EXPECT_EQ(pOsd->display_rec_play_info(0), 0);
    objFaults.Clear();
    // The earlier fault is cleared first, which leaves this single failing query as the only
    // possible cause of the -1.
    objFaults.FailNth("FBIOGET_CAPABILITY_HIFB", EIO, 1, "fb0");
    EXPECT_EQ(pOsd->conceal_fix_info(), -1);
    objFaults.Clear();

    // A set-up that fails part-way holds nothing, and the next display
    // operation tries again.
    std::unique_ptr<COsdHifb> pOther = NewOsd(1, 4);
    // Only the first show request on fb1 fails, so the second display call below meets a working
    // driver and can complete the set-up.
    objFaults.FailNth("FBIOPUT_SHOW_HIFB", EIO, 1, "fb1");
    EXPECT_EQ(pOther->display_var_info(), -1);
    EXPECT_TRUE(m_pLog->Contains("display_var_info fb_init failed!"));
    EXPECT_FALSE(pOther->IsInited());
    EXPECT_EQ(pOther->display_var_info(), 0);
    EXPECT_TRUE(pOther->IsInited());
}

// On a small screen every line is wider than the canvas: each is cut at the
// canvas edges (the AddressSanitizer build checks that nothing lands past
// the canvas block), and what lies inside is still drawn.
TEST_F(OsdDisplayTest, LinesWiderThanASmallScreenAreClipped)
{
    snprintf(g_szch_select[0], sizeof(g_szch_select[0]), "0011223344AA,a1b2c3d4e5f6,00000000000F");
    std::unique_ptr<COsdHifb> pOsd(new COsdHifb(1));
    pOsd->m_stScreenRect.u32Width = 320;
    pOsd->m_stScreenRect.u32Height = 240;
    pOsd->m_eDevType = 0;
    pOsd->UpdateNetInfo();
    T_OsdInfo stInfo;
    memset(&stInfo, 0, sizeof(stInfo));
    memset(stInfo.szText, 'W', sizeof(stInfo.szText)); // not terminated: 81 characters are used
    pOsd->SetRecPlayInfo(&stInfo);
    // Positions 0 to 4 have places of their own and 5 takes the default one, so clipping is tried
    // at the left, right and bottom edges and on both sides at once.
    for (SInt32 s32Pos = 0; s32Pos <= 5; ++s32Pos)
        ASSERT_EQ(pOsd->display_rec_play_info(s32Pos), 0);
    ASSERT_EQ(pOsd->display_var_info(), 0);
    ASSERT_EQ(pOsd->display_time_info(&stInfo), 0);
    ASSERT_EQ(pOsd->display_fix_info(), 0);
    HI_U32 u32W = 0, u32H = 0;
    CMediaFb::Instance().LayerSize(1, &u32W, &u32H);
    ASSERT_EQ(u32W, 320u);
    ASSERT_EQ(u32H, 240u);
    // The centred lines run off both sides: their rows carry text at the
    // first and the last column.
    const T_Metrics stM = FontMetrics(10);
    int s32Left = 0, s32Right = 0;
    // The rows from 2 L to 3 L are where position 5 draws its centred line. A non-zero top byte,
    // the alpha, marks a drawn pixel in the layer, which is read directly instead of through the
    // composed picture.
    for (HI_U32 y = 2 * stM.L; y < 3 * stM.L; ++y) {
        s32Left += (CMediaFb::Instance().PixelAt(1, 0, y) >> 24) != 0;
        s32Right += (CMediaFb::Instance().PixelAt(1, 319, y) >> 24) != 0;
    }
    EXPECT_GT(s32Left, 0);
    EXPECT_GT(s32Right, 0);
    // Concealing has to cope with the same oversized areas as drawing did, since each of them also
    // extends past the canvas.
    EXPECT_EQ(pOsd->conceal_rec_play_info(1), 0);
    EXPECT_EQ(pOsd->conceal_time_info(), 0);
    EXPECT_EQ(pOsd->conceal_fix_info(), 0);
}
