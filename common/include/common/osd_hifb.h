// On-screen display of one video-output device, drawn into the graphics
// layer that the frame-buffer driver lays over that device's video
// ("/dev/fb0", "/dev/fb1", "/dev/fb3"). The object owns the device, an
// ARGB8888 canvas in media memory that the driver copies onto the layer at
// each refresh, the information texts, a text renderer and an overlay
// picture. Each screen region has a display and a conceal operation
// (osd_hifb_regions.cpp); every one of them sets the device up on first use.
//
// No internal lock: the owner serialises all calls on one object.
#ifndef COMMON_OSD_HIFB_H
#define COMMON_OSD_HIFB_H

#include "baselib/ostypes.h"

#include "common/osdfont.h"
#include "common/osdpicture.h"

#include "hifb.h"

// One information line given by the owner.
struct T_OsdInfo {
    UInt16 u16Show; // the owner sets 1
    UInt16 u16Reserved;
    UInt32 u32Color; // printed only: text is always white
    UInt16 u16Reserved2;
    char szText[82]; // NUL-terminated, at most 81 characters used
};

#define OSD_OVERLAY_IMAGE "/usr/local/share/image_overlay.png"
#define OSD_OVERLAY_SCALED "/var/tmpfs/image_overlay.png"
#define OSD_VERSION_TEXT "2014 04 16 V1.07"

class COsdHifb
{
public:
    enum { TEXT_SLOT = 49, REMOTE_LINES = 16 };

    explicit COsdHifb(SInt32 i_s32VoDev);
    ~COsdHifb();
    COsdHifb(const COsdHifb&) = delete;
    COsdHifb& operator=(const COsdHifb&) = delete;

    // 0 when the device and canvas are set up, -1 otherwise (nothing held).
    SInt8 fb_init();
    // Version, address, hardware-address and remote-source texts.
    void UpdateNetInfo();
    // Identifiers (runs of exactly 12 hexadecimal digits) of a list: copies
    // the first i_s32Max into the slots, returns min(found, max); -1 for a
    // null list.
    static SInt8 get_num_src(const char* i_pszList, SInt32 i_s32Max, char (*o_aszSlots)[TEXT_SLOT]);
    // The overlay picture, scaled to the screen width first when it was
    // made for a 1920-wide screen.
    void LoadOverlayImage();
    void SetTimeInfo(const T_OsdInfo* i_pstInfo);
    void SetRecPlayInfo(const T_OsdInfo* i_pstInfo);
    // Expands a one-byte-per-row glyph into one byte per pixel, i_s32Scale
    // times larger; each output row holds CellWidth() × scale bytes.
    Bool ExpandGlyphRows(const UInt8* i_pu8Rows, SInt32 i_s32Rows, UInt8** o_ppu8Rows, SInt32 i_s32Scale) const;

    // Screen regions: 0 on success (results per region in the sources).
    SInt32 display_fix_info();
    SInt32 conceal_fix_info();
    SInt32 display_time_info(T_OsdInfo* io_pstInfo);
    SInt32 conceal_time_info();
    SInt32 display_rec_play_info(SInt32 i_s32Pos);
    SInt32 conceal_rec_play_info(SInt32 i_s32Pos);
    SInt32 display_var_info();
    SInt32 conceal_var_info();
    SInt32 display_net_info();
    SInt32 conceal_net_info();

    // Read access for the owner and for tests.
    const char* VersionText() const { return m_szVersion; }
    const char* LocalIpText() const { return m_szLocalIp; }
    const char* LocalIdText() const { return m_szLocalId; }
    const char* RemoteIdText(UInt32 i_u32Line) const
    {
        return i_u32Line < REMOTE_LINES ? m_aszRemoteId[i_u32Line] : "";
    }
    UInt32 RemoteCount() const { return m_u32RemoteCount; }
    Bool IsInited() const { return m_bFbInited; }
    const T_OsdInfo& RecPlayInfo() const { return m_stRecPlayInfo; }
    const T_OsdInfo& TimeInfo() const { return m_stTimeInfo; }
    Bool IsTimeShown() const { return m_bTimeShown != 0; }
    const COsdPicture& Overlay() const { return m_objOverlay; }

    // Written by the owner: the output's screen (only the size is used;
    // it must not grow while the device is set up) and the device kind
    // that selects the remote-source lines (0 or 5 numbered, 2 or 3 one).
    struct {
        SInt32 s32X;
        SInt32 s32Y;
        UInt32 u32Width;
        UInt32 u32Height;
    } m_stScreenRect;
    SInt32 m_eDevType;

private:
    // Canvas size from the capability record and the screen, never more
    // than the canvas that was allocated.
    void CanvasSize(const T_HifbCapability& i_stCap, UInt32* o_pu32W, UInt32* o_pu32H) const;
    static UInt16 NormalFontSize(UInt32 i_u32W);
    // Steps of every drawing operation: lazy set-up (display) or the
    // set-up check (conceal), capability query, layer information and show,
    // refresh. Each logs its own failure.
    SInt32 EnsureInit(const char* i_pszFailText);
    Bool CheckInit(const char* i_pszFailText) const;
    Bool QueryCapability(T_HifbCapability* o_pstCap);
    // One buffer, then show: the layer information and show requests.
    static Bool ShowLayer(SInt32 i_s32Fd);
    // The frame's start: capability query and its log line, canvas size,
    // the region's font (none, normal or large size) and the layer shown.
    // False when a request failed; with i_bStopOnFail the first failure
    // ends it.
    enum E_FrameLog { FRAME_LOG_INFO, FRAME_LOG_DEBUG, FRAME_LOG_SIZES };
    enum E_FrameFont { FRAME_FONT_NONE, FRAME_FONT_NORMAL, FRAME_FONT_LARGE };
    Bool BeginFrame(E_FrameLog i_eLog, E_FrameFont i_eFont, UInt32 i_u32BgColor, Bool i_bStopOnFail, UInt32* o_pu32W,
                    UInt32* o_pu32H);
    Bool Refresh(SInt64 i_s64X, SInt64 i_s64Y, SInt64 i_s64W, SInt64 i_s64H);
    // Clears the canvas pixels of a rectangle, cut at the canvas edges.
    void ClearRect(SInt64 i_s64X, SInt64 i_s64Y, SInt64 i_s64W, SInt64 i_s64H);
    // Place of the REC/PLAY line for a position; stores the default text.
    void RecPlayPlace(SInt32 i_s32Pos, UInt32 i_u32W, UInt32 i_u32H, SInt64* o_ps64X, SInt64* o_ps64Y);
    // Width of a text line in the current font, and the left edge that
    // centres it on a screen of width i_u32W.
    SInt64 TextWidth(const char* i_pszText) const;
    static SInt64 CentredLeft(UInt32 i_u32W, SInt64 i_s64TextWidth);
    // A text line centred on a screen of width i_u32W: left edge, width and
    // the font's line height.
    struct T_TextLine {
        SInt64 s64X;
        SInt64 s64Width;
        SInt64 s64Height;
    };
    T_TextLine CentredLine(UInt32 i_u32W, const char* i_pszText) const;
    void CloseDevice();

    UInt32* m_pu32Canvas;
    T_HifbBuffer m_stBuffer;
    SInt32 m_s32Fd;
    char m_szVersion[TEXT_SLOT];
    char m_szLocalIp[TEXT_SLOT];
    char m_szLocalId[TEXT_SLOT];
    char m_aszRemoteId[REMOTE_LINES][TEXT_SLOT];
    UInt8 m_bFbInited;
    T_OsdInfo m_stRecPlayInfo;
    SInt32 m_s32VoDev;
    UInt32 m_u32RemoteCount;
    T_OsdInfo m_stTimeInfo;
    UInt8 m_bTimeShown;
    COsdFont m_objFont;
    COsdPicture m_objOverlay;
    UInt32 m_u32OverlayPosV;
    UInt32 m_u32OverlayPosH;
    UInt32 m_u32OverlayHeight;
    UInt32 m_u32OverlayWidth;
};

#endif
