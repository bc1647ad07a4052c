/*
 * Puts the on-screen text and picture layer on a HiSilicon framebuffer: it opens the device,
 * allocates one ARGB8888 canvas and prepares the texts and images to be drawn on it. The screen
 * rectangle decides everything about size, so set-up refuses to run while it is empty and can be
 * repeated once it is known. Canvas size, font size and overlay scaling are all derived from it.
 * The network texts are rebuilt as a whole from the selected interface and the source list,
 * independently of the device. Descriptor and canvas are held together: both exist after a
 * successful set-up, neither after a failed one.
 */
#include "common/osd_hifb.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/runprogram.h"

#include "mpi_sys.h"

namespace {
// Must agree with the 32 bits per pixel and the ARGB8888 format that fb_init sets; canvas size and
// pitch are computed from it.
const UInt32 OSD_BYTES_PER_PIXEL = 4;

// An information line formatted into its slot: cut at the slot's size.
__attribute__((format(printf, 3, 4))) void FormatSlot(char* o_pszSlot, size_t i_u32Size, const char* i_pszFormat, ...)
{
    va_list args;
    va_start(args, i_pszFormat);
    // vsnprintf ends the slot with a NUL even when it cuts the text, so a slot is a valid string
    // whatever its input.
    vsnprintf(o_pszSlot, i_u32Size, i_pszFormat, args);
    va_end(args);
}
// The screen width at which the overlay picture is shown unscaled; LoadOverlayImage scales in
// proportion to it.
const UInt32 OVERLAY_DESIGN_WIDTH = 1920;

// Runs the image tool with an argument vector (no shell): the words are a
// number and fixed paths. Returns the wait status, -1 when it cannot run.
int RunConvert(UInt32 i_u32Width)
{
    char szGeometry[16];
    // A width of 640 gives "640x". The largest 32-bit width needs 10 digits, the x and the NUL, 12
    // of the 16 bytes.
    snprintf(szGeometry, sizeof(szGeometry), "%ux", i_u32Width);
    const char* apszArgv[] = {"convert", "-resize", szGeometry, OSD_OVERLAY_IMAGE, OSD_OVERLAY_SCALED, nullptr};
    return RunProgram(apszArgv);
}
} // namespace

COsdHifb::COsdHifb(SInt32 i_s32VoDev)
    : m_stScreenRect{0, 0, 0, 0}, m_eDevType(-1), m_pu32Canvas(nullptr), m_s32Fd(-1), m_bFbInited(0),
      m_s32VoDev(i_s32VoDev), m_u32RemoteCount(0), m_bTimeShown(0), m_u32OverlayPosV(0), m_u32OverlayPosH(0),
      m_u32OverlayHeight(0), m_u32OverlayWidth(0)
{
    memset(&m_stBuffer, 0, sizeof(m_stBuffer));
    memset(m_szVersion, 0, sizeof(m_szVersion));
    memset(m_szLocalIp, 0, sizeof(m_szLocalIp));
    memset(m_szLocalId, 0, sizeof(m_szLocalId));
    memset(m_aszRemoteId, 0, sizeof(m_aszRemoteId));
    memset(&m_stRecPlayInfo, 0, sizeof(m_stRecPlayInfo));
    memset(&m_stTimeInfo, 0, sizeof(m_stTimeInfo));
    // m_eDevType is still -1 here, so the version and local lines are filled but no remote line
    // is; those need another call once the type is set.
    UpdateNetInfo();
    // The screen rectangle is still 0x0 at this point, so fb_init stops at its size check and
    // m_bFbInited stays 0; the device is opened by a later call, after the rectangle is set.
    if (fb_init() == 0)
        m_bFbInited = 1;
    m_objFont.SetFontSize(18, 0xFFFFFFFF, 0);
}

COsdHifb::~COsdHifb()
{
    // The layer is hidden while the descriptor is still open, because CloseDevice takes away the
    // only handle for doing it.
    if (m_s32Fd >= 0) {
        UInt32 u32Show = 0;
        if (ioctl(m_s32Fd, FBIOPUT_SHOW_HIFB, &u32Show) < 0)
            LOG_ERROR("FBIOPUT_SHOW_HIFB failed!");
    }
    CloseDevice();
    m_objOverlay.Free();
    m_objFont.Release();
}

void COsdHifb::CloseDevice()
{
    // The free needs the physical address kept in m_stBuffer as well as the pointer, so this must
    // run before m_stBuffer is cleared. Resetting both members afterwards makes a second call
    // harmless.
    if (m_pu32Canvas != nullptr)
        HI_MPI_SYS_MmzFree(m_stBuffer.stCanvas.u32PhyAddr, m_pu32Canvas);
    m_pu32Canvas = nullptr;
    if (m_s32Fd >= 0)
        close(m_s32Fd);
    m_s32Fd = -1;
}

UInt16 COsdHifb::NormalFontSize(UInt32 i_u32W)
{
    // Scales 18 at 1920 wide in whole numbers: 1280 gives 12. 1067 is the first width whose result
    // reaches 10 (19206 / 1920), so narrower screens get the floor of 10 directly.
    return static_cast<UInt16>(i_u32W > 1066 ? i_u32W * 18 / 1920 : 10);
}

void COsdHifb::CanvasSize(const T_HifbCapability& i_stCap, UInt32* o_pu32W, UInt32* o_pu32H) const
{
    // Each side is the smaller of what the layer supports and what the screen has. In fb_init no
    // canvas is held yet, so the limit below does not apply and a new canvas can be larger than
    // the last.
    UInt32 u32W = i_stCap.u32MaxWidth < m_stScreenRect.u32Width ? i_stCap.u32MaxWidth : m_stScreenRect.u32Width;
    UInt32 u32H = i_stCap.u32MaxHeight < m_stScreenRect.u32Height ? i_stCap.u32MaxHeight : m_stScreenRect.u32Height;
    // The canvas was allocated for the size at set-up: a screen that grew
    // since then must not take drawing past it.
    if (m_pu32Canvas != nullptr) {
        if (u32W > m_stBuffer.stCanvas.u32Width)
            u32W = m_stBuffer.stCanvas.u32Width;
        if (u32H > m_stBuffer.stCanvas.u32Height)
            u32H = m_stBuffer.stCanvas.u32Height;
    }
    *o_pu32W = u32W;
    *o_pu32H = u32H;
}

// Returns 0 with descriptor and canvas held, or -1 with neither. The descriptor stays local until
// the last step, and the canvas is the last thing that can fail, so each error path has only the
// descriptor to close. A previous canvas is gone even when the new set-up fails.
SInt8 COsdHifb::fb_init()
{
    // Called again (a later retry), start from nothing held.
    CloseDevice();
    SInt32 s32Dev = m_s32VoDev;
    if (s32Dev != 0 && s32Dev != 1 && s32Dev != 3) {
        LOG_ERROR("fb_init vodev:%d error", m_s32VoDev);
        // An unknown device number falls back to /dev/fb0 for this call only; m_s32VoDev keeps its
        // value.
        s32Dev = 0;
    }
    if (m_stScreenRect.u32Width == 0 || m_stScreenRect.u32Height == 0) {
        LOG_INFO("screen [w:%d,h:%d] dev:%d fb_init fail", m_stScreenRect.u32Width, m_stScreenRect.u32Height,
                 m_s32VoDev);
        return -1;
    }
    const char* pszPath = s32Dev == 1 ? "/dev/fb1" : (s32Dev == 3 ? "/dev/fb3" : "/dev/fb0");
    // O_CLOEXEC keeps the device from being inherited by programs started later, such as the image
    // tool.
    int fd = open(pszPath, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        LOG_ERROR("open %s failed errno:%d,info:%s!", pszPath, errno, strerror(errno));
        return -1;
    }
    auto fnFail = [fd]() -> SInt8 {
        close(fd);
        return -1;
    };
    UInt32 u32On = 1;
    if (ioctl(fd, FBIOPUT_COMPRESSION_HIFB, &u32On) < 0) {
        LOG_ERROR("FBIOPUT_COMPRESSION_HIFB failed!");
        return fnFail();
    }
    T_HifbAlpha stAlpha;
    memset(&stAlpha, 0, sizeof(stAlpha));
    stAlpha.u32AlphaEnable = 1;
    stAlpha.u32AlphaChannel = 1;
    stAlpha.u8Alpha0 = 255;
    stAlpha.u8Alpha1 = 255;
    stAlpha.u8GlobalAlpha = 255;
    if (ioctl(fd, FBIOPUT_ALPHA_HIFB, &stAlpha) < 0) {
        puts("Set alpha failed!");
        return fnFail();
    }
    // The current settings are read first so that the fields not changed below go back to the
    // driver with its own values.
    fb_var_screeninfo stVar;
    if (ioctl(fd, FBIOGET_VSCREENINFO, &stVar) < 0) {
        puts("GET_VSCREENINFO failed!");
        return fnFail();
    }
    T_HifbPoint stOrigin = {0, 0};
    if (ioctl(fd, FBIOPUT_SCREEN_ORIGIN_HIFB, &stOrigin) < 0) {
        LOG_ERROR("set screen original show position failed!");
        return fnFail();
    }
    T_HifbCapability stCap;
    memset(&stCap, 0, sizeof(stCap));
    if (ioctl(fd, FBIOGET_CAPABILITY_HIFB, &stCap) < 0) {
        LOG_ERROR("FBIOGET_CAPABILITY_HIFB failed!");
        return fnFail();
    }
    LOG_INFO("Canvas capacity max[w:%d,h:%d] min[w:%d,h:%d] screen[w:%d,h:%d]#, support ARGB8888<%x>",
             stCap.u32MaxWidth, stCap.u32MaxHeight, stCap.u32MinWidth, stCap.u32MinHeight, m_stScreenRect.u32Width,
             m_stScreenRect.u32Height, stCap.au8ColorFormat[HIFB_FMT_ARGB8888]);
    UInt32 u32W = 0, u32H = 0;
    CanvasSize(stCap, &u32W, &u32H);
    m_objFont.SetFontSize(NormalFontSize(u32W), 0xFFFFFFFF, 0);
    // The virtual size equals the visible one: a single page, with no room for panning.
    stVar.xres = stVar.xres_virtual = u32W;
    stVar.yres = stVar.yres_virtual = u32H;
    stVar.bits_per_pixel = 32;
    // Offset and length of each channel: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7. The
    // font colour 0xFFFFFFFF is therefore opaque white.
    stVar.red = fb_bitfield{16, 8, 0};
    stVar.green = fb_bitfield{8, 8, 0};
    stVar.blue = fb_bitfield{0, 8, 0};
    stVar.transp = fb_bitfield{24, 8, 0};
    if (ioctl(fd, FBIOPUT_VSCREENINFO, &stVar) < 0) {
        LOG_ERROR("PUT_VSCREENINFO failed: %d: %s!", errno, strerror(errno));
        return fnFail();
    }
    if (!ShowLayer(fd))
        return fnFail();
    memset(&m_stBuffer, 0, sizeof(m_stBuffer));
    HI_U32 u32Phys = 0;
    HI_VOID* pVirt = nullptr;
    // Multiplied in 64 bits so that a size beyond 32 bits is refused instead of wrapping to a
    // small allocation. 1920x1080 needs 8294400 bytes.
    UInt64 u64Bytes = static_cast<UInt64>(u32W) * u32H * OSD_BYTES_PER_PIXEL;
    if (u64Bytes == 0 || u64Bytes > 0xFFFFFFFFu ||
        HI_MPI_SYS_MmzAlloc(&u32Phys, &pVirt, nullptr, nullptr, static_cast<HI_U32>(u64Bytes)) != HI_SUCCESS) {
        LOG_ERROR("allocate memory (maxW*maxH*HIFB_PIXCEL_BYTES bytes) failed");
        m_pu32Canvas = nullptr;
        return fnFail();
    }
    m_pu32Canvas = static_cast<UInt32*>(pVirt);
    m_stBuffer.stCanvas.u32PhyAddr = u32Phys;
    m_stBuffer.stCanvas.u32Width = u32W;
    m_stBuffer.stCanvas.u32Height = u32H;
    m_stBuffer.stCanvas.u32Pitch = u32W * OSD_BYTES_PER_PIXEL;
    m_stBuffer.stCanvas.u32Format = HIFB_FMT_ARGB8888;
    printf("w:%d,h:%d,stride:%d\n", u32W, u32H, u32W * OSD_BYTES_PER_PIXEL);
    // Zero means alpha 0 in every pixel, so the canvas starts fully transparent.
    memset(m_pu32Canvas, 0, static_cast<size_t>(u64Bytes));
    // From here the object owns the descriptor, and CloseDevice releases it.
    m_s32Fd = fd;
    return 0;
}

// Rebuilds every line from nothing, so a value that has disappeared does not linger. The steps are
// independent: a failure in one leaves its own line empty or with only its label, and the others
// are still filled.
void COsdHifb::UpdateNetInfo()
{
    memset(m_szVersion, 0, sizeof(m_szVersion));
    memset(m_szLocalIp, 0, sizeof(m_szLocalIp));
    memset(m_szLocalId, 0, sizeof(m_szLocalId));
    memset(m_aszRemoteId, 0, sizeof(m_aszRemoteId));
    FormatSlot(m_szVersion, sizeof(m_szVersion), "%s", OSD_VERSION_TEXT);

    struct ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0) {
        LOG_ERROR("getifaddrs failed, errno:%d,info:%s!", errno, strerror(errno));
    } else {
        bool bFound = false;
        for (struct ifaddrs* p = pList; p != nullptr && !bFound; p = p->ifa_next) {
            // An interface without an address has a null ifa_addr, so that is tested before the
            // family is read.
            if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET || p->ifa_name == nullptr)
                continue;
            // An alias ("eth0:1") of the selected interface counts too.
            if (strncmp(p->ifa_name, g_szEthSelect, 4) != 0)
                continue;
            char szAddr[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in*>(p->ifa_addr)->sin_addr, szAddr, sizeof(szAddr));
            FormatSlot(m_szLocalIp, sizeof(m_szLocalIp), "Local  ip:%s", szAddr);
            bFound = true;
        }
        freeifaddrs(pList);
        if (!bFound) {
            LOG_WARN("get 0 match local ip");
            FormatSlot(m_szLocalIp, sizeof(m_szLocalIp), "Local  ip: %s no ip", g_szEthSelect);
        }
    }

    // The socket is never connected; the hardware address request just needs a descriptor to go
    // through.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LOG_ERROR("socket failed, errno:%d,info:%s!", errno, strerror(errno));
    } else {
        struct ifreq stReq;
        memset(&stReq, 0, sizeof(stReq));
        snprintf(stReq.ifr_name, sizeof(stReq.ifr_name), "%s", g_szEthSelect);
        if (ioctl(fd, SIOCGIFHWADDR, &stReq) == 0) {
            const unsigned char* pMac = reinterpret_cast<const unsigned char*>(stReq.ifr_hwaddr.sa_data);
            FormatSlot(m_szLocalId, sizeof(m_szLocalId), "Local  id:%02X%02X%02X%02X%02X%02X", pMac[0], pMac[1],
                       pMac[2], pMac[3], pMac[4], pMac[5]);
        } else {
            LOG_ERROR("ioctl SIOCGIFHWADDR failed, errno:%d,info:%s!", errno, strerror(errno));
            FormatSlot(m_szLocalId, sizeof(m_szLocalId), "Local  id:");
        }
        close(fd);
    }

    // Only the identifiers are needed here: the list itself is read from
    // the parameter's own buffer.
    char aszIds[REMOTE_LINES][TEXT_SLOT];
    // get_num_src copies 12 characters without a terminator, so the zeros set here are what end
    // each identifier.
    memset(aszIds, 0, sizeof(aszIds));
    m_u32RemoteCount = static_cast<UInt32>(static_cast<SInt32>(get_num_src(g_szch_select[0], REMOTE_LINES, aszIds)));
    // Types 0 and 5 list their sources numbered from 01; types 2 and 3 show one remote, taken from
    // g_szch_remote instead. For other types the remote lines stay empty.
    if ((m_eDevType == 0 || m_eDevType == 5) && m_u32RemoteCount != 0) {
        for (UInt32 i = 0; i < m_u32RemoteCount && i < REMOTE_LINES; ++i)
            FormatSlot(m_aszRemoteId[i], sizeof(m_aszRemoteId[i]), "Remote id-%02u:%s", i + 1, aszIds[i]);
    }
    if (m_eDevType == 2 || m_eDevType == 3) {
        FormatSlot(m_aszRemoteId[0], sizeof(m_aszRemoteId[0]), "Remote id:%s", g_szch_remote[0]);
    }
}

// Finds the runs of exactly 12 hexadecimal digits in a text, whatever separates them:
// "001122334455,AABBCCDDEEFF" gives 2. Returns the number found, at most i_s32Max, or -1 for a
// null list. With null slots it only counts.
SInt8 COsdHifb::get_num_src(const char* i_pszList, SInt32 i_s32Max, char (*o_aszSlots)[TEXT_SLOT])
{
    if (i_pszList == nullptr) {
        puts("get_num_src para err");
        return -1;
    }
    SInt32 s32Count = 0;
    const char* p = i_pszList;
    while (*p != '\0') {
        if (!isxdigit(static_cast<unsigned char>(*p))) {
            ++p;
            continue;
        }
        const char* pStart = p;
        while (*p != '\0' && isxdigit(static_cast<unsigned char>(*p)))
            ++p;
        // The whole run has been consumed, so one of 13 digits is skipped entirely and not taken
        // as an identifier with a digit left over.
        if (p - pStart != 12)
            continue;
        if (s32Count < i_s32Max && o_aszSlots != nullptr)
            memcpy(o_aszSlots[s32Count], pStart, 12);
        ++s32Count;
    }
    SInt32 s32Max = i_s32Max < 0 ? 0 : i_s32Max;
    SInt32 s32Result = s32Count < s32Max ? s32Count : s32Max;
    // The result type holds no more than 127, so a larger count is limited before the cast.
    return static_cast<SInt8>(s32Result > 127 ? 127 : s32Result);
}

void COsdHifb::LoadOverlayImage()
{
    // Loaded once at its own size, since the scaling below needs the picture's width. On a
    // 1280-wide screen a 960-wide picture becomes 1280 * 960 / 1920 = 640 wide, and the scaled
    // file then replaces it.
    m_objOverlay.Load(OSD_OVERLAY_IMAGE);
    if (m_objOverlay.m_u16Width <= 1280 && m_objOverlay.m_u16Height <= 720 &&
        m_stScreenRect.u32Width != OVERLAY_DESIGN_WIDTH) {
        // The picture is made for a 1920-wide screen: the tool keeps its
        // aspect ratio when given only the width.
        UInt64 u64Width = static_cast<UInt64>(m_stScreenRect.u32Width) * m_objOverlay.m_u16Width / OVERLAY_DESIGN_WIDTH;
        RunConvert(static_cast<UInt32>(u64Width));
        m_objOverlay.Load(OSD_OVERLAY_SCALED);
    }
}

void COsdHifb::SetTimeInfo(const T_OsdInfo* i_pstInfo)
{
    // Clearing first makes a null pointer mean "no information"; otherwise the caller's record is
    // copied.
    memset(&m_stTimeInfo, 0, sizeof(m_stTimeInfo));
    if (i_pstInfo != nullptr)
        m_stTimeInfo = *i_pstInfo;
}

void COsdHifb::SetRecPlayInfo(const T_OsdInfo* i_pstInfo)
{
    memset(&m_stRecPlayInfo, 0, sizeof(m_stRecPlayInfo));
    if (i_pstInfo != nullptr)
        m_stRecPlayInfo = *i_pstInfo;
}

// Enlarges a glyph of one byte per row into one byte per pixel, 1 for set and 0 for clear.
// o_ppu8Rows must offer i_s32Rows * i_s32Scale rows of CellWidth() * i_s32Scale bytes. The result
// is 1 even when the arguments leave nothing to do.
Bool COsdHifb::ExpandGlyphRows(const UInt8* i_pu8Rows, SInt32 i_s32Rows, UInt8** o_ppu8Rows, SInt32 i_s32Scale) const
{
    SInt64 s64OutRows = static_cast<SInt64>(i_s32Rows) * i_s32Scale;
    // The scale is tested on its own because two negative factors give a positive row count, and
    // it is the divisor below.
    if (s64OutRows <= 0 || i_s32Scale <= 0 || i_pu8Rows == nullptr || o_ppu8Rows == nullptr)
        return 1;
    SInt64 s64OutCols = static_cast<SInt64>(m_objFont.CellWidth()) * i_s32Scale;
    for (SInt64 i = 0; i < s64OutRows; ++i) {
        UInt8 u8Glyph = i_pu8Rows[i / i_s32Scale];
        for (SInt64 j = 0; j < s64OutCols; ++j) {
            SInt64 s64Bit = j / i_s32Scale;
            // The top bit is the leftmost pixel. At scale 2, a row of 0x80 sets columns 0 and 1 in
            // two output rows. Columns past the eighth source bit are cleared, as a wider cell has
            // no bits for them.
            o_ppu8Rows[i][j] = (s64Bit < 8 && (u8Glyph & (0x80 >> s64Bit))) ? 1 : 0;
        }
    }
    return 1;
}
