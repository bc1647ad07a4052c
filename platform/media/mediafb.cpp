/*
 * Models the board's graphics layers: it answers the ioctls of the /dev/fb nodes and blends a
 * layer's ARGB pixels into a video picture. A node forwards its request to CMediaFb::Ioctl, which
 * takes the platform lock, applies an injected error or lets Handle do the work, and journals the
 * result. Requests that alter what a shown layer looks like end in Changed, which has the video
 * output recompose; Overlay then supplies the blending. Each layer keeps an ink box, the bounds of
 * its pixels with non-zero alpha, so that mostly empty layers blend quickly.
 */
#include "mediafb.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "deviceregistry.h"
#include "mediaplatform.h"
#include "mediavo.h"
#include "videopicture.h"

namespace {
typedef std::lock_guard<std::recursive_mutex> T_Guard;

// The nodes the board has; fb2 does not exist on it.
const int FB_NODES[] = {0, 1, 3};

// The name serves both the journal and the lookup of injected errors. A request without one cannot
// be given an injected error and ends as ENOTTY in Handle.
const char* RequestName(unsigned long i_u32Request)
{
    switch (i_u32Request) {
    case FBIOGET_VSCREENINFO: return "FBIOGET_VSCREENINFO";
    case FBIOPUT_VSCREENINFO: return "FBIOPUT_VSCREENINFO";
    case FBIOPUT_COMPRESSION_HIFB: return "FBIOPUT_COMPRESSION_HIFB";
    case FBIOPUT_ALPHA_HIFB: return "FBIOPUT_ALPHA_HIFB";
    case FBIOPUT_SCREEN_ORIGIN_HIFB: return "FBIOPUT_SCREEN_ORIGIN_HIFB";
    case FBIOGET_CAPABILITY_HIFB: return "FBIOGET_CAPABILITY_HIFB";
    case FBIOPUT_LAYER_INFO_HIFB: return "FBIOPUT_LAYER_INFO_HIFB";
    case FBIOPUT_SHOW_HIFB: return "FBIOPUT_SHOW_HIFB";
    case FBIO_REFRESH_HIFB: return "FBIO_REFRESH_HIFB";
    default: return nullptr;
    }
}

bool IsBitfield(const fb_bitfield& i_stField, HI_U32 i_u32Offset)
{
    return i_stField.offset == i_u32Offset && i_stField.length == 8 && i_stField.msb_right == 0;
}

// BT.601 studio range, as the video units carry pictures.
void RgbToYuv(HI_U32 i_u32Argb, int* o_pY, int* o_pU, int* o_pV)
{
    // Coefficients are scaled by 256 and 128 rounds the shift. White: (220 * 255 + 128) >> 8 =
    // 219, plus 16 gives luma 235; its chroma terms cancel to 128. Results stay within 16 to 240,
    // so they fit a byte.
    int r = (i_u32Argb >> 16) & 0xFF;
    int g = (i_u32Argb >> 8) & 0xFF;
    int b = i_u32Argb & 0xFF;
    *o_pY = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    *o_pU = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    *o_pV = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

int Blend(int i_s32Over, int i_s32Under, int i_s32Alpha)
{
    // Weighted mean rounded to nearest: alpha 255 gives exactly the upper value, 0 exactly the
    // lower. Example: 235 over 16 at alpha 128 is (30080 + 2032 + 127) / 255 = 126.
    return (i_s32Over * i_s32Alpha + i_s32Under * (255 - i_s32Alpha) + 127) / 255;
}
} // namespace

CMediaFb& CMediaFb::Instance()
{
    // Never destroyed: the registry keeps pointers to its nodes.
    static CMediaFb* s_pFb = new CMediaFb();
    return *s_pFb;
}

CMediaFb::CMediaFb()
{
    for (int s32Fb : FB_NODES) {
        // Set only here and left alone by PowerOn, so a reset does not change which nodes exist.
        m_astLayer[s32Fb].bExists = true;
        PowerOn(m_astLayer[s32Fb]);
        CNode* pNode = new CNode(s32Fb);
        m_vecNodes.push_back(pNode);
        CDeviceRegistry::Instance().RegisterModel("/dev/fb" + std::to_string(s32Fb), pNode);
    }
    CMediaPlatform::Instance().RegisterUnit(
        "frame buffers", [this](std::string& io_strOut) { Dump(io_strOut); }, [this] { Reset(); });
}

// State of a layer before any request: hidden, 720x576, ARGB8888. The size must be set before
// ClearPixels, which allocates the pixels from it.
void CMediaFb::PowerOn(T_Layer& o_stLayer)
{
    o_stLayer.u32Compression = 0;
    memset(&o_stLayer.stAlpha, 0, sizeof(o_stLayer.stAlpha));
    o_stLayer.stAlpha.u8GlobalAlpha = 255;
    o_stLayer.stOrigin = T_HifbPoint{0, 0};
    fb_var_screeninfo& stVar = o_stLayer.stVar;
    memset(&stVar, 0, sizeof(stVar));
    stVar.xres = stVar.xres_virtual = 720;
    stVar.yres = stVar.yres_virtual = 576;
    stVar.bits_per_pixel = 32;
    // Each field is offset, length, msb_right, so a pixel reads 0xAARRGGBB. FBIOPUT_VSCREENINFO
    // accepts just this layout.
    stVar.transp = fb_bitfield{24, 8, 0};
    stVar.red = fb_bitfield{16, 8, 0};
    stVar.green = fb_bitfield{8, 8, 0};
    stVar.blue = fb_bitfield{0, 8, 0};
    o_stLayer.u32BufMode = 0;
    o_stLayer.bShown = false;
    o_stLayer.u64Refreshes = 0;
    ClearPixels(o_stLayer);
}

void CMediaFb::ClearPixels(T_Layer& io_stLayer)
{
    // Also resizes the buffer: 720x576 gives 414720 pixels, all fully transparent. That is why the
    // ink box becomes empty with it.
    io_stLayer.vecPixels.assign(static_cast<size_t>(io_stLayer.stVar.xres) * io_stLayer.stVar.yres, 0);
    io_stLayer.u32InkLeft = io_stLayer.u32InkTop = io_stLayer.u32InkRight = io_stLayer.u32InkBottom = 0;
}

// The ink box again, after the pixels in [x0, x1) × [y0, y1) changed: only
// the old box and that rectangle can hold ink.
void CMediaFb::FindInk(T_Layer& io_stLayer, HI_U32 i_u32X0, HI_U32 i_u32Y0, HI_U32 i_u32X1, HI_U32 i_u32Y1)
{
    // An empty box is left out, because its corner at 0,0 would stretch the scan to the layer's
    // origin. The old box has to be scanned again, as the change may have erased the ink that
    // defined its edge.
    if (io_stLayer.u32InkRight > io_stLayer.u32InkLeft && io_stLayer.u32InkBottom > io_stLayer.u32InkTop) {
        i_u32X0 = std::min(i_u32X0, io_stLayer.u32InkLeft);
        i_u32Y0 = std::min(i_u32Y0, io_stLayer.u32InkTop);
        i_u32X1 = std::max(i_u32X1, io_stLayer.u32InkRight);
        i_u32Y1 = std::max(i_u32Y1, io_stLayer.u32InkBottom);
    }
    // Starts inverted, with left at the far end and right at the near one. The first ink pixel
    // puts both in place; without ink, right stays at or below left.
    HI_U32 u32Left = i_u32X1, u32Top = i_u32Y1, u32Right = i_u32X0, u32Bottom = i_u32Y0;
    for (HI_U32 y = i_u32Y0; y < i_u32Y1; ++y) {
        const HI_U32* pRow = &io_stLayer.vecPixels[static_cast<size_t>(y) * io_stLayer.stVar.xres];
        for (HI_U32 x = i_u32X0; x < i_u32X1; ++x) {
            if ((pRow[x] >> 24) == 0)
                continue;
            // Right and bottom are exclusive: a single ink pixel at x = 5 gives left 5, right 6.
            u32Left = std::min(u32Left, x);
            u32Right = std::max(u32Right, x + 1);
            u32Top = std::min(u32Top, y);
            // Rows are visited downwards, so the last row with ink wins without a max().
            u32Bottom = y + 1;
        }
    }
    if (u32Right <= u32Left) // no ink left
        u32Left = u32Top = u32Right = u32Bottom = 0;
    io_stLayer.u32InkLeft = u32Left;
    io_stLayer.u32InkTop = u32Top;
    io_stLayer.u32InkRight = u32Right;
    io_stLayer.u32InkBottom = u32Bottom;
}

int CMediaFb::CNode::Ioctl(int, unsigned long i_u32Request, void* io_pArg)
{
    return CMediaFb::Instance().Ioctl(m_s32Fb, i_u32Request, io_pArg);
}

int CMediaFb::Ioctl(int i_s32Fb, unsigned long i_u32Request, void* io_pArg)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    // Held over the whole request, including the recomposition that Changed starts, so no other
    // thread holding this lock sees a half-applied change.
    T_Guard objGuard(objMedia.Mutex());
    const char* pszName = RequestName(i_u32Request);
    std::string strKey = "fb" + std::to_string(i_s32Fb);
    char szCode[16];
    snprintf(szCode, sizeof(szCode), "0x%lx", i_u32Request);
    std::string strEntry = "FB " + strKey + " " + (pszName ? pszName : szCode);
    // Checked before the layer table is indexed. The refusal is journaled as well.
    if (i_s32Fb < 0 || i_s32Fb >= FB_COUNT || !m_astLayer[i_s32Fb].bExists) {
        objMedia.Record(strEntry, ENODEV);
        errno = ENODEV;
        return -1;
    }
    // An injected error takes the place of Handle, so the layer stays as it was and the journal
    // entry has no values.
    int s32Errno = pszName ? objMedia.Injected(pszName, strKey) : 0;
    if (s32Errno == 0)
        s32Errno = Handle(m_astLayer[i_s32Fb], i_s32Fb, i_u32Request, io_pArg, strEntry);
    // Journaled after Handle, which appends the request's values to the entry. errno is set last,
    // so that nothing done for the journal can overwrite it.
    objMedia.Record(strEntry, s32Errno);
    if (s32Errno != 0) {
        errno = s32Errno;
        return -1;
    }
    return 0;
}

// 0 or the errno of the failed request; adds the request's values to the
// journal entry.
int CMediaFb::Handle(T_Layer& io_stLayer, int i_s32Fb, unsigned long i_u32Request, void* io_pArg,
                     std::string& o_strEntry)
{
    char szText[96];
    // Each known request needs an argument and gives EFAULT for null. Requests that can be refused
    // are copied to a local first, so a refusal leaves the layer's settings unchanged.
    switch (i_u32Request) {
    case FBIOGET_VSCREENINFO:
        if (io_pArg == nullptr)
            return EFAULT;
        memcpy(io_pArg, &io_stLayer.stVar, sizeof(io_stLayer.stVar));
        return 0;
    case FBIOPUT_VSCREENINFO: {
        if (io_pArg == nullptr)
            return EFAULT;
        fb_var_screeninfo stVar;
        memcpy(&stVar, io_pArg, sizeof(stVar));
        // Added before the checks, so the journal also shows the values of a refused request.
        snprintf(szText, sizeof(szText), " %ux%u virtual %ux%u %ubpp", stVar.xres, stVar.yres, stVar.xres_virtual,
                 stVar.yres_virtual, stVar.bits_per_pixel);
        o_strEntry += szText;
        // The layers show ARGB8888 only, within the driver's size range.
        if (stVar.bits_per_pixel != 32 || !IsBitfield(stVar.transp, 24) || !IsBitfield(stVar.red, 16) ||
            !IsBitfield(stVar.green, 8) || !IsBitfield(stVar.blue, 0) || stVar.xres < MIN_WIDTH ||
            stVar.yres < MIN_HEIGHT || stVar.xres > MAX_WIDTH || stVar.yres > MAX_HEIGHT ||
            stVar.xres_virtual < stVar.xres || stVar.yres_virtual < stVar.yres || stVar.xres_virtual > MAX_WIDTH ||
            stVar.yres_virtual > MAX_HEIGHT)
            return EINVAL;
        // Only the visible size counts, as the pixel buffer is xres by yres; the virtual size is
        // merely stored. Setting the same size again keeps the picture.
        bool bResized = stVar.xres != io_stLayer.stVar.xres || stVar.yres != io_stLayer.stVar.yres;
        io_stLayer.stVar = stVar;
        if (bResized) {
            ClearPixels(io_stLayer);
            Changed(i_s32Fb);
        }
        return 0;
    }
    case FBIOPUT_COMPRESSION_HIFB:
        if (io_pArg == nullptr)
            return EFAULT;
        // Kept and journaled only. Overlay does not use it, so nothing has to be recomposed.
        memcpy(&io_stLayer.u32Compression, io_pArg, sizeof(HI_U32));
        o_strEntry += " " + std::to_string(io_stLayer.u32Compression);
        return 0;
    case FBIOPUT_ALPHA_HIFB:
        if (io_pArg == nullptr)
            return EFAULT;
        memcpy(&io_stLayer.stAlpha, io_pArg, sizeof(io_stLayer.stAlpha));
        snprintf(szText, sizeof(szText), " enable %u channel %u global %u", io_stLayer.stAlpha.u32AlphaEnable,
                 io_stLayer.stAlpha.u32AlphaChannel, io_stLayer.stAlpha.u8GlobalAlpha);
        o_strEntry += szText;
        Changed(i_s32Fb);
        return 0;
    case FBIOPUT_SCREEN_ORIGIN_HIFB: {
        if (io_pArg == nullptr)
            return EFAULT;
        T_HifbPoint stOrigin;
        memcpy(&stOrigin, io_pArg, sizeof(stOrigin));
        snprintf(szText, sizeof(szText), " %d,%d", stOrigin.s32X, stOrigin.s32Y);
        o_strEntry += szText;
        // Overlay converts the origin to unsigned and relies on it not being negative. An origin
        // beyond the picture's edge is accepted and simply shows nothing.
        if (stOrigin.s32X < 0 || stOrigin.s32Y < 0 || stOrigin.s32X > MAX_WIDTH || stOrigin.s32Y > MAX_HEIGHT)
            return EINVAL;
        io_stLayer.stOrigin = stOrigin;
        Changed(i_s32Fb);
        return 0;
    }
    case FBIOGET_CAPABILITY_HIFB: {
        if (io_pArg == nullptr)
            return EFAULT;
        T_HifbCapability stCap;
        // Zeroed first, so every format and feature not set below is reported as absent.
        memset(&stCap, 0, sizeof(stCap));
        stCap.au8ColorFormat[HIFB_FMT_ARGB8888] = 1;
        stCap.u32MaxWidth = MAX_WIDTH;
        stCap.u32MaxHeight = MAX_HEIGHT;
        stCap.u32MinWidth = MIN_WIDTH;
        stCap.u32MinHeight = MIN_HEIGHT;
        memcpy(io_pArg, &stCap, sizeof(stCap));
        return 0;
    }
    case FBIOPUT_LAYER_INFO_HIFB: {
        if (io_pArg == nullptr)
            return EFAULT;
        T_HifbLayerInfo stInfo;
        memcpy(&stInfo, io_pArg, sizeof(stInfo));
        snprintf(szText, sizeof(szText), " mode %u mask 0x%x", stInfo.u32BufMode, stInfo.u32Mask);
        o_strEntry += szText;
        // Without the mask bit the mode is journaled but not applied, and the request still
        // succeeds. A new mode affects only later refreshes, so no recomposition follows.
        if (stInfo.u32Mask & HIFB_LAYERMASK_BUFMODE) {
            // Modes 0 to 3 (none, one, two, two immediate) exist.
            if (stInfo.u32BufMode > 3)
                return EINVAL;
            io_stLayer.u32BufMode = stInfo.u32BufMode;
        }
        return 0;
    }
    case FBIOPUT_SHOW_HIFB: {
        if (io_pArg == nullptr)
            return EFAULT;
        HI_U32 u32Show = 0;
        memcpy(&u32Show, io_pArg, sizeof(u32Show));
        o_strEntry += " " + std::to_string(u32Show);
        // Any non-zero value means shown. Repeating the current state costs no recomposition.
        if (io_stLayer.bShown != (u32Show != 0)) {
            io_stLayer.bShown = u32Show != 0;
            Changed(i_s32Fb);
        }
        return 0;
    }
    case FBIO_REFRESH_HIFB: {
        if (io_pArg == nullptr)
            return EFAULT;
        T_HifbBuffer stBuffer;
        memcpy(&stBuffer, io_pArg, sizeof(stBuffer));
        snprintf(szText, sizeof(szText), " %d,%d %ux%u", stBuffer.stUpdateRect.s32X, stBuffer.stUpdateRect.s32Y,
                 stBuffer.stUpdateRect.u32Width, stBuffer.stUpdateRect.u32Height);
        o_strEntry += szText;
        int s32Errno = Refresh(io_stLayer, stBuffer);
        // A refresh whose rectangle clips to nothing also succeeds, and so counts and recomposes.
        if (s32Errno == 0) {
            ++io_stLayer.u64Refreshes;
            Changed(i_s32Fb);
        }
        return s32Errno;
    }
    default: return ENOTTY;
    }
}

// Copies the update rectangle from the caller's canvas into the layer's own pixels. The canvas can
// therefore change afterwards without effect until the next refresh. Returns 0 or an errno; all
// checks come before the first pixel is written.
int CMediaFb::Refresh(T_Layer& io_stLayer, const T_HifbBuffer& i_stBuffer)
{
    const T_HifbSurface& stCanvas = i_stBuffer.stCanvas;
    // One-buffer mode only: the driver copies from the caller's canvas.
    if (io_stLayer.u32BufMode != HIFB_LAYER_BUF_ONE || stCanvas.u32Format != HIFB_FMT_ARGB8888 ||
        stCanvas.u32Width == 0 || stCanvas.u32Height == 0 || stCanvas.u32Width > MAX_WIDTH ||
        stCanvas.u32Height > MAX_HEIGHT || stCanvas.u32Pitch < stCanvas.u32Width * 4 || stCanvas.u32Pitch % 4 != 0)
        return EINVAL;
    // Multiplied in 64 bits, because the length is narrowed to 32 bits for the lookup below and
    // must not lose its top.
    HI_U64 u64Bytes = static_cast<HI_U64>(stCanvas.u32Pitch) * stCanvas.u32Height;
    if (u64Bytes > 0xFFFFFFFFu)
        return EINVAL;
    // Asks for the canvas's whole range, not just the rectangle, so each row read below lies
    // inside it.
    const HI_U8* pCanvas =
        CMediaPlatform::Instance().PhysMemory().Host(stCanvas.u32PhyAddr, static_cast<HI_U32>(u64Bytes));
    if (pCanvas == nullptr)
        return EFAULT;
    // The rectangle clipped to the canvas and to the layer, in signed
    // 64-bit arithmetic so no corner can wrap.
    const T_HifbRect& stRect = i_stBuffer.stUpdateRect;
    // The right and bottom edges are computed from the unclipped corner. Example: x = -10 with
    // width 100 gives columns 0 to 89, not 0 to 99.
    HI_S64 s64X0 = std::max<HI_S64>(stRect.s32X, 0);
    HI_S64 s64Y0 = std::max<HI_S64>(stRect.s32Y, 0);
    HI_S64 s64X1 = std::min<HI_S64>(
        {static_cast<HI_S64>(stRect.s32X) + stRect.u32Width, stCanvas.u32Width, io_stLayer.stVar.xres});
    HI_S64 s64Y1 = std::min<HI_S64>(
        {static_cast<HI_S64>(stRect.s32Y) + stRect.u32Height, stCanvas.u32Height, io_stLayer.stVar.yres});
    for (HI_S64 y = s64Y0; y < s64Y1; ++y) {
        for (HI_S64 x = s64X0; x < s64X1; ++x) {
            HI_U32 u32Pixel;
            // Source rows step by the canvas's pitch, layer rows by xres. The pixel replaces the
            // old one, alpha included; blending waits for Overlay.
            memcpy(&u32Pixel, pCanvas + y * stCanvas.u32Pitch + x * 4, sizeof(u32Pixel));
            io_stLayer.vecPixels[static_cast<size_t>(y) * io_stLayer.stVar.xres + static_cast<size_t>(x)] = u32Pixel;
        }
    }
    // The casts to unsigned need this test: a rectangle wholly left of the canvas has a negative
    // right edge, which would become a huge number.
    if (s64X1 > s64X0 && s64Y1 > s64Y0)
        FindInk(io_stLayer, static_cast<HI_U32>(s64X0), static_cast<HI_U32>(s64Y0), static_cast<HI_U32>(s64X1),
                static_cast<HI_U32>(s64Y1));
    return 0;
}

void CMediaFb::Changed(int i_s32Fb)
{
    // The layer number is passed as the output device, the same pairing that Overlay uses.
    CMediaVo::Instance().Recompose(i_s32Fb);
}

// Blends the layer of output i_s32Dev into the picture, luma first and then chroma. It takes no
// lock itself, so the caller must hold the platform lock while the layer is read.
void CMediaFb::Overlay(int i_s32Dev, CVideoPicture& io_objPicture) const
{
    if (i_s32Dev < 0 || i_s32Dev >= FB_COUNT)
        return;
    const T_Layer& stLayer = m_astLayer[i_s32Dev];
    if (!stLayer.bExists || !stLayer.bShown)
        return;
    HI_U32 u32W = stLayer.stVar.xres;
    HI_U32 u32H = stLayer.stVar.yres;
    HI_U32 u32OX = static_cast<HI_U32>(stLayer.stOrigin.s32X);
    HI_U32 u32OY = static_cast<HI_U32>(stLayer.stOrigin.s32Y);
    // With the origin inside the picture, the subtractions below cannot wrap. Example: a 720 wide
    // layer at x = 100 on a 720 wide picture shows 620 columns.
    if (u32OX >= io_objPicture.Width() || u32OY >= io_objPicture.Height())
        return;
    u32W = std::min(u32W, io_objPicture.Width() - u32OX);
    u32H = std::min(u32H, io_objPicture.Height() - u32OY);
    // The global alpha counts only while alpha is enabled; otherwise the layer's own strength is
    // full.
    HI_U32 u32Global = stLayer.stAlpha.u32AlphaEnable ? stLayer.stAlpha.u8GlobalAlpha : 255;
    if (u32Global == 0)
        return;
    // Effective alpha, 0 to 255: pixel alpha times global alpha, rounded. 128 with 128 gives
    // (16384 + 127) / 255 = 64. With the alpha channel off, each pixel counts as 255, so even
    // cleared ones cover the video with black.
    auto fnAlpha = [&](HI_U32 i_u32Pixel) -> int {
        HI_U32 u32A = stLayer.stAlpha.u32AlphaChannel ? (i_u32Pixel >> 24) : 255;
        return static_cast<int>((u32A * u32Global + 127) / 255);
    };
    // With the alpha channel, pixels outside the ink box blend nothing.
    HI_U32 u32X0 = 0, u32Y0 = 0, u32X1 = u32W, u32Y1 = u32H;
    if (stLayer.stAlpha.u32AlphaChannel) {
        // The box is in layer coordinates and may reach past the visible part, hence the limits.
        // With the channel off, zero pixels cover too, so the whole visible layer has to be
        // walked.
        u32X0 = std::min(stLayer.u32InkLeft, u32W);
        u32Y0 = std::min(stLayer.u32InkTop, u32H);
        u32X1 = std::min(stLayer.u32InkRight, u32W);
        u32Y1 = std::min(stLayer.u32InkBottom, u32H);
        if (u32X1 <= u32X0 || u32Y1 <= u32Y0)
            return;
    }
    HI_U32 u32Stride = io_objPicture.Stride();
    HI_U8* pLuma = io_objPicture.Luma();
    HI_U8* pChroma = io_objPicture.Chroma();
    for (HI_U32 y = u32Y0; y < u32Y1; ++y) {
        const HI_U32* pRow = &stLayer.vecPixels[static_cast<size_t>(y) * stLayer.stVar.xres];
        HI_U8* pLumaRow = pLuma + static_cast<size_t>(u32OY + y) * u32Stride + u32OX;
        for (HI_U32 x = u32X0; x < u32X1; ++x) {
            int s32A = fnAlpha(pRow[x]);
            if (s32A == 0)
                continue;
            int s32Y, s32U, s32V;
            RgbToYuv(pRow[x], &s32Y, &s32U, &s32V);
            pLumaRow[x] = static_cast<HI_U8>(Blend(s32Y, pLumaRow[x], s32A));
        }
    }
    // Chroma pairs cover 2 x 2 pixels: a pair that any layer pixel touches
    // takes the mean of its pixels' blended chroma.
    HI_U32 u32CX0 = (u32OX + u32X0) / 2, u32CY0 = (u32OY + u32Y0) / 2;
    // Start rounds down and end rounds up, to include pairs touched only in part. Example: origin
    // 1 with layer columns 0 to 2 covers picture columns 1 to 3, so pairs 0 and 1.
    HI_U32 u32CX1 = (u32OX + u32X1 + 1) / 2, u32CY1 = (u32OY + u32Y1 + 1) / 2;
    for (HI_U32 cy = u32CY0; cy < u32CY1; ++cy) {
        for (HI_U32 cx = u32CX0; cx < u32CX1; ++cx) {
            // A chroma row has the luma stride but half as many rows; each pair holds V, then U.
            HI_U8* pPair = pChroma + static_cast<size_t>(cy) * u32Stride + cx * 2;
            int s32SumV = 0, s32SumU = 0, s32Count = 0;
            bool bTouched = false;
            for (HI_U32 dy = 0; dy < 2; ++dy) {
                for (HI_U32 dx = 0; dx < 2; ++dx) {
                    HI_U32 u32PX = cx * 2 + dx, u32PY = cy * 2 + dy;
                    // At the edge of a picture with an odd size a pair has fewer than four pixels;
                    // the mean is then taken over those that exist.
                    if (u32PX >= io_objPicture.Width() || u32PY >= io_objPicture.Height())
                        continue;
                    // A pixel the layer does not cover adds the old chroma. One opaque red pixel
                    // (V 240) in a pair of V 128 gives (240 + 3 * 128 + 2) / 4 = 156.
                    int s32V = pPair[0], s32U = pPair[1];
                    // The lower bounds are tested first, so the unsigned differences cannot wrap.
                    // The visible size is enough here: pixels outside the ink box have alpha 0 and
                    // drop out below.
                    if (u32PX >= u32OX && u32PY >= u32OY && u32PX - u32OX < u32W && u32PY - u32OY < u32H) {
                        HI_U32 u32Pixel =
                            stLayer
                                .vecPixels[static_cast<size_t>(u32PY - u32OY) * stLayer.stVar.xres + (u32PX - u32OX)];
                        int s32A = fnAlpha(u32Pixel);
                        if (s32A != 0) {
                            int s32Y, s32OU, s32OV;
                            RgbToYuv(u32Pixel, &s32Y, &s32OU, &s32OV);
                            s32V = Blend(s32OV, s32V, s32A);
                            s32U = Blend(s32OU, s32U, s32A);
                            bTouched = true;
                        }
                    }
                    s32SumV += s32V;
                    s32SumU += s32U;
                    ++s32Count;
                }
            }
            // The pair is written only after all its pixels have read the old value. Untouched
            // pairs keep their exact bytes.
            if (bTouched && s32Count > 0) {
                pPair[0] = static_cast<HI_U8>((s32SumV + s32Count / 2) / s32Count);
                pPair[1] = static_cast<HI_U8>((s32SumU + s32Count / 2) / s32Count);
            }
        }
    }
}

// The raw ARGB value, before any global alpha and whether the layer is shown or not. 0 stands for
// an unknown layer or position, but also for a cleared pixel.
HI_U32 CMediaFb::PixelAt(int i_s32Fb, HI_U32 i_u32X, HI_U32 i_u32Y) const
{
    T_Guard objGuard(CMediaPlatform::Instance().Mutex());
    if (i_s32Fb < 0 || i_s32Fb >= FB_COUNT)
        return 0;
    const T_Layer& stLayer = m_astLayer[i_s32Fb];
    if (i_u32X >= stLayer.stVar.xres || i_u32Y >= stLayer.stVar.yres || stLayer.vecPixels.empty())
        return 0;
    return stLayer.vecPixels[static_cast<size_t>(i_u32Y) * stLayer.stVar.xres + i_u32X];
}

bool CMediaFb::Shown(int i_s32Fb) const
{
    T_Guard objGuard(CMediaPlatform::Instance().Mutex());
    return i_s32Fb >= 0 && i_s32Fb < FB_COUNT && m_astLayer[i_s32Fb].bShown;
}

void CMediaFb::LayerSize(int i_s32Fb, HI_U32* o_pu32Width, HI_U32* o_pu32Height) const
{
    T_Guard objGuard(CMediaPlatform::Instance().Mutex());
    // A number without a layer gives 0 x 0. Both output pointers are written in either case, so
    // neither may be null.
    bool bOk = i_s32Fb >= 0 && i_s32Fb < FB_COUNT && m_astLayer[i_s32Fb].bExists;
    *o_pu32Width = bOk ? m_astLayer[i_s32Fb].stVar.xres : 0;
    *o_pu32Height = bOk ? m_astLayer[i_s32Fb].stVar.yres : 0;
}

HI_U64 CMediaFb::Refreshes(int i_s32Fb) const
{
    T_Guard objGuard(CMediaPlatform::Instance().Mutex());
    // Successful refreshes since the last PowerOn, which sets the count back to 0.
    return (i_s32Fb >= 0 && i_s32Fb < FB_COUNT) ? m_astLayer[i_s32Fb].u64Refreshes : 0;
}

void CMediaFb::Dump(std::string& io_strOut) const
{
    char szLine[160];
    for (int s32Fb = 0; s32Fb < FB_COUNT; ++s32Fb) {
        const T_Layer& stLayer = m_astLayer[s32Fb];
        if (!stLayer.bExists)
            continue;
        snprintf(szLine, sizeof(szLine), "  fb%d: %s, %ux%u at %d,%d, buffer mode %u, %llu refreshes\n", s32Fb,
                 stLayer.bShown ? "shown" : "hidden", stLayer.stVar.xres, stLayer.stVar.yres, stLayer.stOrigin.s32X,
                 stLayer.stOrigin.s32Y, stLayer.u32BufMode, static_cast<unsigned long long>(stLayer.u64Refreshes));
        io_strOut += szLine;
    }
}

// Puts the existing layers back to their first state. The nodes stay registered, and no
// recomposition is requested from here.
void CMediaFb::Reset()
{
    for (T_Layer& stLayer : m_astLayer) {
        if (stLayer.bExists)
            PowerOn(stLayer);
    }
}
