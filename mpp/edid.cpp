/*
 * Decodes a display's EDID, the 128-byte base block and one CEA-861 extension, into a T_EdidInfo.
 * ParseEDID checks the header and checksum, reads the identification fields itself and gives the
 * rest to one helper per section of the block, all of which write into the same structure.
 * Detailed timings of the base block and of the extension go through the same decoder. The
 * remaining public functions turn decoded codes into text, or fill g_aEDID from hexadecimal text.
 */
#include "mpp/edid.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Filled by LoadEDIDFromHexText. ParseEDID does not read it by itself; a caller has to pass it in.
UInt8 g_aEDID[128];

namespace {
// Base block layout (byte offsets).
const UInt32 EDID_BLOCK = 128;
// The last byte of a block is chosen so that all 128 bytes add up to a multiple of 256.
const UInt32 EDID_CHECKSUM = 127;
// Eight entries of two bytes each: 38 + 8 * 2 = 54, where the descriptors begin.
const UInt32 EDID_STANDARD = 38;
const UInt32 EDID_DESCRIPTORS = 54;
// Four descriptors of 18 bytes fill bytes 54 to 125, right up to the extension count at 126.
const UInt32 EDID_DESCRIPTOR_LEN = 18;
const UInt32 EDID_EXTENSION_COUNT = 126;
const UInt8 s_au8Header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// CEA-861 extension.
const UInt8 CEA_TAG = 2;
const UInt8 CEA_VIDEO_BLOCK = 2; // data block tag of short video descriptors

// Display descriptor tags (byte 3 of a descriptor whose first two bytes are 0).
const UInt8 DESC_SERIAL = 0xFF;
const UInt8 DESC_UNSPECIFIED_TEXT = 0xFE;
const UInt8 DESC_PRODUCT_NAME = 0xFC;

// Heights are those of the full frame, also for interlaced formats. Formats sent with doubled
// pixels have the plain width here (720) and the doubled one only in the text.
struct T_CeaFormat {
    SInt32 s32Width;
    SInt32 s32Height;
    SInt32 s32Refresh;
    Bool bInterlaced;
    Bool bAspect4x3;
    const char* pszText;
};

// Indexed by the CEA-861 video identification code; row 0 is the empty entry.
const T_CeaFormat s_astCeaFormats[65] = {
    {0, 0, 0, FALSE, FALSE, "none"},
    {640, 480, 60, FALSE, TRUE, "640x480p@60Hz - (4:3)"},                   // 1
    {720, 480, 60, FALSE, TRUE, "720x480p@60Hz - (4:3)"},                   // 2
    {720, 480, 60, FALSE, FALSE, "720x480p@60Hz - (16:9)"},                 // 3
    {1280, 720, 60, FALSE, FALSE, "1280x720p@60Hz - (16:9)"},               // 4
    {1920, 1080, 60, TRUE, FALSE, "1920x1080i@60Hz - (16:9)"},              // 5
    {720, 480, 60, TRUE, TRUE, "720(1440)x480i@60Hz - (4:3)"},              // 6
    {720, 480, 60, TRUE, FALSE, "720(1440)x480i@60Hz - (16:9)"},            // 7
    {720, 240, 60, FALSE, TRUE, "720(1440)x240p@60Hz - (4:3)"},             // 8
    {720, 240, 60, FALSE, FALSE, "720(1440)x240p@60Hz - (16:9)"},           // 9
    {2880, 480, 60, TRUE, TRUE, "2880x480i@60Hz - (4:3)"},                  // 10
    {2880, 480, 60, TRUE, FALSE, "2880x480i@60Hz - (16:9)"},                // 11
    {2880, 240, 60, FALSE, TRUE, "2880x240p@60Hz - (4:3)"},                 // 12
    {2880, 240, 60, FALSE, FALSE, "2880x240p@60Hz - (16:9)"},               // 13
    {1440, 480, 60, FALSE, TRUE, "1440x480p@60Hz - (4:3)"},                 // 14
    {1440, 480, 60, FALSE, FALSE, "1440x480p@60Hz - (16:9)"},               // 15
    {1920, 1080, 60, FALSE, FALSE, "1920x1080p@60Hz - (16:9)"},             // 16
    {720, 576, 50, FALSE, TRUE, "720x576p@50Hz - (4:3)"},                   // 17
    {720, 576, 50, FALSE, FALSE, "720x576p@50Hz - (16:9)"},                 // 18
    {1280, 720, 50, FALSE, FALSE, "1280x720p@50Hz - (16:9)"},               // 19
    {1920, 1080, 50, TRUE, FALSE, "1920x1080i@50Hz - (16:9)"},              // 20
    {720, 576, 50, TRUE, TRUE, "720(1440)x576i@50Hz - (4:3)"},              // 21
    {720, 576, 50, TRUE, FALSE, "720(1440)x576i@50Hz - (16:9)"},            // 22
    {720, 288, 50, FALSE, TRUE, "720(1440)x288p@50Hz - (4:3)"},             // 23
    {720, 288, 50, FALSE, FALSE, "720(1440)x288p@50Hz - (16:9)"},           // 24
    {2880, 576, 50, TRUE, TRUE, "2880x576i@50Hz - (4:3)"},                  // 25
    {2880, 576, 50, TRUE, FALSE, "2880x576i@50Hz - (16:9)"},                // 26
    {2880, 288, 50, FALSE, TRUE, "2880x288p@50Hz - (4:3)"},                 // 27
    {2880, 288, 50, FALSE, FALSE, "2880x288p@50Hz - (16:9)"},               // 28
    {1440, 576, 50, FALSE, TRUE, "1440x576p@50Hz - (4:3)"},                 // 29
    {1440, 576, 50, FALSE, FALSE, "1440x576p@50Hz - (16:9)"},               // 30
    {1920, 1080, 50, FALSE, FALSE, "1920x1080p@50Hz - (16:9)"},             // 31
    {1920, 1080, 24, FALSE, FALSE, "1920x1080p@24Hz - (16:9)"},             // 32
    {1920, 1080, 25, FALSE, FALSE, "1920x1080p@25Hz - (16:9)"},             // 33
    {1920, 1080, 30, FALSE, FALSE, "1920x1080p@30Hz - (16:9)"},             // 34
    {2880, 480, 60, FALSE, TRUE, "2880x480p@60Hz - (4:3)"},                 // 35
    {2880, 480, 60, FALSE, FALSE, "2880x480p@60Hz - (16:9)"},               // 36
    {2880, 576, 50, FALSE, TRUE, "2880x576p@50Hz - (4:3)"},                 // 37
    {2880, 576, 50, FALSE, FALSE, "2880x576p@50Hz - (16:9)"},               // 38
    {1920, 1080, 50, TRUE, FALSE, "1920x1080i@50Hz - (1250 total) (16:9)"}, // 39
    {1920, 1080, 100, TRUE, FALSE, "1920x1080i@100Hz - (16:9)"},            // 40
    {1280, 720, 100, FALSE, FALSE, "1280x720p@100Hz - (16:9)"},             // 41
    {720, 576, 100, FALSE, TRUE, "720x576p@100Hz - (4:3)"},                 // 42
    {720, 576, 100, FALSE, FALSE, "720x576p@100Hz - (16:9)"},               // 43
    {720, 576, 100, TRUE, TRUE, "720(1440)x576i@100Hz - (4:3)"},            // 44
    {720, 576, 100, TRUE, FALSE, "720(1440)x576i@100Hz - (16:9)"},          // 45
    {1920, 1080, 120, TRUE, FALSE, "1920x1080i@120Hz - (16:9)"},            // 46
    {1280, 720, 120, FALSE, FALSE, "1280x720p@120Hz - (16:9)"},             // 47
    {720, 480, 120, FALSE, TRUE, "720x480p@120Hz - (4:3)"},                 // 48
    {720, 480, 120, FALSE, FALSE, "720x480p@120Hz - (16:9)"},               // 49
    {720, 480, 120, TRUE, TRUE, "720(1440)x480i@120Hz - (4:3)"},            // 50
    {720, 480, 120, TRUE, FALSE, "720(1440)x480i@120Hz - (16:9)"},          // 51
    {720, 576, 200, FALSE, TRUE, "720x576p@200Hz - (4:3)"},                 // 52
    {720, 576, 200, FALSE, FALSE, "720x576p@200Hz - (16:9)"},               // 53
    {720, 576, 200, TRUE, TRUE, "720(1440)x576i@200Hz - (4:3)"},            // 54
    {720, 576, 200, TRUE, FALSE, "720(1440)x576i@200Hz - (16:9)"},          // 55
    {720, 480, 240, FALSE, TRUE, "720x480p@240Hz - (4:3)"},                 // 56
    {720, 480, 240, FALSE, FALSE, "720x480p@240Hz - (16:9)"},               // 57
    {720, 480, 240, TRUE, TRUE, "720(1440)x480i@240Hz - (4:3)"},            // 58
    {720, 480, 240, TRUE, FALSE, "720(1440)x480i@240Hz - (16:9)"},          // 59
    {1280, 720, 24, FALSE, FALSE, "1280x720p@24Hz - (16:9)"},               // 60
    {1280, 720, 25, FALSE, FALSE, "1280x720p@25Hz - (16:9)"},               // 61
    {1280, 720, 30, FALSE, FALSE, "1280x720p@30Hz - (16:9)"},               // 62
    {1920, 1080, 120, FALSE, FALSE, "1920x1080p@120Hz - (16:9)"},           // 63
    {1920, 1080, 100, FALSE, FALSE, "1920x1080p@100Hz - (16:9)"},           // 64
};

// In the order of the bits: byte 35 bit 7 first, byte 37 bit 7 last.
const T_EdidTiming s_astEstablished[17] = {
    {720, 400, 70, FALSE, "720x400@70Hz (IBM, VGA)"},
    {720, 400, 88, FALSE, "720x400@88Hz (IBM, XGA2)"},
    {640, 480, 60, FALSE, "640x480@60Hz (IBM, VGA)"},
    {640, 480, 67, FALSE, "640x480@67Hz (Apple, Mac II)"},
    {640, 480, 72, FALSE, "640x480@72Hz (VESA)"},
    {640, 480, 75, FALSE, "640x480@75Hz (VESA)"},
    {800, 600, 56, FALSE, "800x600@56Hz (VESA)"},
    {800, 600, 60, FALSE, "800x600@60Hz (VESA)"},
    {800, 600, 72, FALSE, "800x600@72Hz (VESA)"},
    {800, 600, 75, FALSE, "800x600@75Hz (VESA)"},
    {832, 624, 75, FALSE, "832x624@75Hz (Apple, Mac II)"},
    {1024, 768, 87, TRUE, "1024x768@87Hz (IBM - Interlaced)"},
    {1024, 768, 60, FALSE, "1024x768@60Hz (VESA)"},
    {1024, 768, 70, FALSE, "1024x768@70Hz (VESA)"},
    {1024, 768, 75, FALSE, "1024x768@75Hz (VESA)"},
    {1280, 1024, 75, FALSE, "1280x1024@75Hz (VESA)"},
    {1152, 870, 75, FALSE, "1152x870@75Hz (Apple, Mac II)"},
};

// Indexed by the top two bits of the second byte of a standard timing.
const char* const s_apszAspectText[4] = {"16:10 Aspect Ratio", "4:3 Aspect Ratio", "5:4 Aspect Ratio",
                                         "16:9 Aspect Ratio"};

// The parser stores 0 to 5 only; the last text is reached by passing 6.
const char* const s_apszDigitalInterface[7] = {"Digital Interface is not defined",
                                               "DVI is supported",
                                               "HDMI-a is supported",
                                               "HDMI-b is supported",
                                               "MDDI is supported",
                                               "DisplayPort is supported",
                                               "Reserved"};

const char* const s_apszColorEncoding[4] = {"RGB 4:4:4", "RGB 4:4:4 & YCrCb 4:4:4", "RGB 4:4:4 & YCrCb 4:2:2",
                                            "RGB 4:4:4 & YCrCb 4:4:4 & YCrCb 4:2:2"};

// Indexed by s32StereoMode, which ParseDetailedTiming has already reordered from the raw bits. The
// escaped bytes are a dash in UTF-8.
const char* const s_apszStereoMode[7] = {"Normal Display \xE2\x80\x93 No Stereo.",
                                         "Field sequential stereo, right image when stereo sync signal = 1",
                                         "Field sequential stereo, left image when stereo sync signal = 1",
                                         "2-way interleaved stereo, right image on even lines",
                                         "2-way interleaved stereo, left image on even lines",
                                         "4-way interleaved stereo",
                                         "Side-by-Side interleaved stereo"};

const char* const s_pszNoText = "Error";

Bool Bit(UInt8 i_u8Byte, UInt32 i_u32Bit)
{
    return (i_u8Byte >> i_u32Bit) & 1;
}

// Reads bytes 20 to 24. bDigital decides which half of unInput is filled, so a reader must test it
// before touching the union. Version and revision must already be set, because the digital branch
// depends on them.
void ParseBasicDisplayParams(const UInt8* i_pu8B, T_EdidInfo* io_pInfo)
{
    UInt8 u8Input = i_pu8B[20];
    UInt8 u8Features = i_pu8B[24];
    io_pInfo->bDigital = Bit(u8Input, 7);
    if (io_pInfo->bDigital) {
        // Indexed by bits 6 to 4; -1 stands for an undefined or reserved depth. Input byte 0xA5,
        // for example, is digital, gives index 2 and so 8 bits, and interface 5, DisplayPort.
        static const SInt32 s_as32Depth[8] = {-1, 6, 8, 10, 12, 14, 16, -1};
        T_EdidDigitalInput& stIn = io_pInfo->unInput.stDigital;
        stIn.s32ColorBitDepth = s_as32Depth[(u8Input >> 4) & 7];
        // Interface codes above 5 are stored as 0, not defined.
        stIn.s32Interface = (u8Input & 0x0F) > 5 ? 0 : (u8Input & 0x0F);
        stIn.bRGB444 = TRUE;
        // The colour encodings in the feature byte exist from E-EDID 1.4 on.
        if (io_pInfo->s32Version > 0 && io_pInfo->s32Revision > 3) {
            stIn.bYCrCb444 = Bit(u8Features, 3);
            stIn.bYCrCb422 = Bit(u8Features, 4);
        }
    } else {
        // Video level, sync level and total in volts, by bits 6 and 5. Input byte 0x0E gives the
        // first row, with separate sync, composite sync and sync on green.
        static const double s_adLevels[4][3] = {{0.7, 0.3, 1.0}, {0.714, 0.286, 1.0}, {1.0, 0.4, 1.4}, {0.7, 0.0, 0.7}};
        // Moves the code 3, undefined, to 0 and the other codes up by one.
        static const SInt32 s_as32DisplayType[4] = {1, 2, 3, 0};
        T_EdidAnalogInput& stIn = io_pInfo->unInput.stAnalog;
        UInt32 u32Level = (u8Input >> 5) & 3;
        stIn.dVideoLevel = s_adLevels[u32Level][0];
        stIn.dSyncLevel = s_adLevels[u32Level][1];
        stIn.dTotal = s_adLevels[u32Level][2];
        stIn.bBlankToBlackSetup = Bit(u8Input, 4);
        stIn.bSeparateSync = Bit(u8Input, 3);
        stIn.bCompositeSync = Bit(u8Input, 2);
        stIn.bSyncOnGreen = Bit(u8Input, 1);
        stIn.bSerrations = Bit(u8Input, 0);
        stIn.s32DisplayType = s_as32DisplayType[(u8Features >> 3) & 3];
    }
    UInt8 u8H = i_pu8B[21];
    UInt8 u8V = i_pu8B[22];
    // With both bytes set they are a size in centimetres, stored in millimetres: 52 becomes 520.
    // With one byte zero, the other holds an aspect ratio instead and the sizes become -1.
    if (u8H != 0 && u8V != 0) {
        io_pInfo->s32ScreenWidth = u8H * 10;
        io_pInfo->s32ScreenHeight = u8V * 10;
        io_pInfo->dAspectRatio = 0;
    } else {
        io_pInfo->s32ScreenWidth = -1;
        io_pInfo->s32ScreenHeight = -1;
        // Landscape ratio: a byte of 79 gives (79 + 99) / 100 = 1.78. The portrait case below is
        // the reciprocal, so 79 gives 0.56.
        if (u8H != 0)
            io_pInfo->dAspectRatio = (u8H + 99) / 100.0;
        else if (u8V != 0)
            io_pInfo->dAspectRatio = 100.0 / (u8V + 99);
        else
            io_pInfo->dAspectRatio = -1;
    }
    // Gamma is stored as hundredths above 1.00: 120 gives 2.2. The value 255 means that it is not
    // given here, stored as -1.
    io_pInfo->dGamma = i_pu8B[23] == 255 ? -1 : (i_pu8B[23] + 100) / 100.0;
    io_pInfo->bStandby = Bit(u8Features, 7);
    io_pInfo->bSuspend = Bit(u8Features, 6);
    io_pInfo->bActiveOff = Bit(u8Features, 5);
    io_pInfo->bSRGBDefault = Bit(u8Features, 2);
    io_pInfo->bPreferredTimingMode = Bit(u8Features, 1);
    io_pInfo->bContinuousFrequency = Bit(u8Features, 0);
}

void ParseChromaticity(const UInt8* i_pu8B, T_EdidInfo* io_pInfo)
{
    // The low two bits of the eight coordinates are packed into two bytes, red and green in byte
    // 25, blue and white in byte 26, from the top bits down. The high eight bits follow in bytes
    // 27 to 34.
    UInt8 u8Low1 = i_pu8B[25];
    UInt8 u8Low2 = i_pu8B[26];
    io_pInfo->dRedX = DecodeChromaticity(i_pu8B[27], (u8Low1 >> 6) & 3);
    io_pInfo->dRedY = DecodeChromaticity(i_pu8B[28], (u8Low1 >> 4) & 3);
    io_pInfo->dGreenX = DecodeChromaticity(i_pu8B[29], (u8Low1 >> 2) & 3);
    io_pInfo->dGreenY = DecodeChromaticity(i_pu8B[30], u8Low1 & 3);
    io_pInfo->dBlueX = DecodeChromaticity(i_pu8B[31], (u8Low2 >> 6) & 3);
    io_pInfo->dBlueY = DecodeChromaticity(i_pu8B[32], (u8Low2 >> 4) & 3);
    io_pInfo->dWhiteX = DecodeChromaticity(i_pu8B[33], (u8Low2 >> 2) & 3);
    io_pInfo->dWhiteY = DecodeChromaticity(i_pu8B[34], u8Low2 & 3);
}

void ParseEstablishedTimings(const UInt8* i_pu8B, T_EdidInfo* io_pInfo)
{
    memset(io_pInfo->astEstablished, 0, sizeof(io_pInfo->astEstablished));
    // 17 bits: all of bytes 35 and 36, then bit 7 of byte 37 (its other
    // bits are manufacturer timings without a table entry).
    UInt32 u32Bits = (UInt32(i_pu8B[35]) << 9) | (UInt32(i_pu8B[36]) << 1) | (i_pu8B[37] >> 7);
    UInt32 u32Count = 0;
    // Table row 0 belongs to bit 16. If only byte 35 is set, to 0x20, the word is 0x4000, bit 14,
    // which is row 2, 640x480 at 60 Hz. Found timings are packed at the front of the list and the
    // rest stays zero.
    for (UInt32 i = 0; i < 17; ++i) {
        if (u32Bits & (1u << (16 - i)))
            io_pInfo->astEstablished[u32Count++] = s_astEstablished[i];
    }
}

// Each timing keeps the position of its slot, so the list can have gaps where slots are unused;
// readers must go over all of it.
void ParseStandardTimings(const UInt8* i_pu8B, T_EdidInfo* io_pInfo)
{
    for (UInt32 i = 0; i < EDID_STANDARD_MAX; ++i) {
        UInt8 u8X = i_pu8B[EDID_STANDARD + 2 * i];
        UInt8 u8Y = i_pu8B[EDID_STANDARD + 2 * i + 1];
        if (u8X == 1 || u8Y == 1) // 01 01 marks an unused slot
            continue;
        T_EdidTiming& stT = io_pInfo->astStandard[i];
        // Bytes 0xD1 0xC0 give (209 + 31) * 8 = 1920 wide, 0 + 60 Hz and aspect 3, so 1920 / 16 *
        // 9 = 1080 high.
        stT.s32Width = (u8X + 31) * 8;
        stT.s32Refresh = (u8Y & 63) + 60;
        UInt32 u32Aspect = u8Y >> 6;
        switch (u32Aspect) {
        case 0: stT.s32Height = (stT.s32Width / 16) * 10; break;
        case 1: stT.s32Height = (stT.s32Width / 4) * 3; break;
        case 2: stT.s32Height = (stT.s32Width / 5) * 4; break;
        default: stT.s32Height = (stT.s32Width / 16) * 9; break;
        }
        stT.bInterlaced = FALSE;
        stT.pszText = s_apszAspectText[u32Aspect];
    }
}

// Decodes an 18-byte detailed timing. Most values are split into a low byte and some high bits
// that share a byte with another value. The caller must have made sure that 18 bytes can be read.
void ParseDetailedTiming(const UInt8* i_pu8D, T_EdidDetailedTiming* o_pTiming)
{
    static const SInt32 s_as32Stereo[8] = {0, 0, 1, 3, 2, 4, 5, 6};
    T_EdidDetailedTiming& stT = *o_pTiming;
    const UInt8* b = i_pu8D;
    // The clock is stored low byte first in units of 10 kHz: 0x02 0x3A is 14850, so 148500000 Hz.
    stT.s32PixelClock = (b[0] + 256 * b[1]) * 10000;
    // The high nibble of byte 4 belongs to the active width and the low one to the blanking: 0x80
    // with 0x70 gives 128 + 7 * 256 = 1920.
    stT.s32HActive = b[2] + 256 * (b[4] >> 4);
    stT.s32HBlank = b[3] + 256 * (b[4] & 0x0F);
    // Byte 11 holds the top two bits of four values, from bit 7 down: horizontal offset,
    // horizontal width, vertical offset, vertical width.
    stT.s32HSyncWidth = b[9] + 256 * ((b[11] >> 4) & 3);
    stT.s32HSyncOffset = b[8] + 256 * (b[11] >> 6);
    stT.s32VActive = b[5] + 256 * (b[7] >> 4);
    stT.s32VBlank = b[6] + 256 * (b[7] & 0x0F);
    // The vertical sync values have only four low bits each, hence the factor 16. A byte 10 of
    // 0x45 with no high bits is offset 4 and width 5.
    stT.s32VSyncWidth = (b[10] & 0x0F) + 16 * (b[11] & 3);
    stT.s32VSyncOffset = (b[10] >> 4) + 16 * ((b[11] >> 2) & 3);
    stT.s32HImageSize = b[12] + 256 * (b[14] >> 4);
    stT.s32VImageSize = b[13] + 256 * (b[14] & 0x0F);
    stT.s32HBorder = b[15];
    stT.s32VBorder = b[16];
    UInt8 u8F = b[17];
    stT.bInterlaced = Bit(u8F, 7);
    // The index is made of bits 6 and 5, then bit 0. The first two entries are both 0, since
    // without stereo bit 0 does not matter. Flags 0x40 give index 4, mode 2.
    stT.s32StereoMode = s_as32Stereo[2 * ((u8F >> 5) & 3) + (u8F & 1)];
    stT.bDigitalSync = Bit(u8F, 4);
    // The meaning of the four sync flags depends on bDigitalSync. For separate digital syncs,
    // flags 3 and 4 are TRUE for a negative vertical and horizontal polarity: 0x1E leaves both
    // FALSE, 0x18 sets both.
    if (stT.bDigitalSync) {
        Bool bComposite = !Bit(u8F, 3);
        stT.bSyncFlag1 = bComposite;
        stT.bSyncFlag2 = bComposite && Bit(u8F, 2);
        stT.bSyncFlag3 = !bComposite && !Bit(u8F, 2);
        stT.bSyncFlag4 = !Bit(u8F, 1);
    } else {
        stT.bSyncFlag1 = Bit(u8F, 3);
        stT.bSyncFlag2 = Bit(u8F, 2);
        stT.bSyncFlag3 = !Bit(u8F, 1);
        stT.bSyncFlag4 = FALSE;
    }
}

// Bytes 5..17 of a display descriptor: 0x0A ends the text, 0x00 reads as a space.
void CopyDescriptorText(const UInt8* i_pu8D, char* o_pszText)
{
    UInt32 i = 0;
    // The limit leaves room for the terminator when the text has no 0x0A.
    for (; i < EDID_TEXT_LEN - 1; ++i) {
        UInt8 u8C = i_pu8D[5 + i];
        if (u8C == 0x0A)
            break;
        o_pszText[i] = u8C == 0x00 ? ' ' : char(u8C);
    }
    o_pszText[i] = '\0';
}

void ParseDescriptors(const UInt8* i_pu8B, T_EdidInfo* io_pInfo)
{
    for (UInt32 i = 0; i < 4; ++i) {
        const UInt8* pu8D = i_pu8B + EDID_DESCRIPTORS + i * EDID_DESCRIPTOR_LEN;
        // The first two bytes would be the pixel clock, which is never zero in a timing; two zeros
        // therefore mark a tagged descriptor.
        if (pu8D[0] != 0 || pu8D[1] != 0) {
            // Timings are stored without gaps, whatever descriptors lie between them, and the
            // count can reach four at most.
            ParseDetailedTiming(pu8D, &io_pInfo->astDetailed[io_pInfo->s32DetailedCount++]);
            continue;
        }
        // If a tag occurs twice, the later text replaces the earlier one.
        switch (pu8D[3]) {
        case DESC_SERIAL: CopyDescriptorText(pu8D, io_pInfo->szSerialText); break;
        case DESC_PRODUCT_NAME: CopyDescriptorText(pu8D, io_pInfo->szProductName); break;
        case DESC_UNSPECIFIED_TEXT: CopyDescriptorText(pu8D, io_pInfo->szUnspecifiedText); break;
        default: break;
        }
    }
}

// Each descriptor byte has the format code in its low seven bits and the native mark in bit 7:
// 0x90 is code 16, 1920x1080p at 60 Hz, native. An entry keeps its position in the block, so a
// skipped code leaves its slot untouched.
void ParseCEAVideoBlock(const UInt8* i_pu8Payload, UInt32 i_u32Length, T_EdidInfo* io_pInfo)
{
    for (UInt32 i = 0; i < i_u32Length && i < EDID_CEA_VIDEO_MAX; ++i) {
        UInt32 u32Vic = i_pu8Payload[i] & 0x7F;
        Bool bNative = Bit(i_pu8Payload[i], 7);
        // The upper bound is the last row of s_astCeaFormats and has to change with the table.
        if (u32Vic < 1 || u32Vic > 64)
            continue;
        const T_CeaFormat& stF = s_astCeaFormats[u32Vic];
        T_EdidTiming& stT = io_pInfo->astCEAVideo[i];
        stT.s32Width = stF.s32Width;
        stT.s32Height = stF.s32Height;
        stT.s32Refresh = stF.s32Refresh;
        stT.bInterlaced = stF.bInterlaced;
        stT.pszText = stF.pszText;
        // Keeps the native progressive format with the highest refresh rate. The size is not
        // compared, and among equal rates the first one stays.
        if (bNative && !stT.bInterlaced && stT.s32Refresh > io_pInfo->stCEANative.s32Refresh)
            io_pInfo->stCEANative = stT;
    }
}

Bool SumsToZero(const UInt8* i_pu8Block)
{
    // The sum is at most 128 * 255 = 32640, so it cannot overflow before the low byte is tested.
    UInt32 u32Sum = 0;
    for (UInt32 i = 0; i < EDID_BLOCK; ++i)
        u32Sum += i_pu8Block[i];
    return (u32Sum & 0xFF) == 0;
}

// Returns FALSE when the extension makes the EDID unusable.
Bool ParseCEAExtension(const UInt8* i_pu8E, T_EdidInfo* io_pInfo)
{
    if (i_pu8E[0] != CEA_TAG || !SumsToZero(i_pu8E))
        return FALSE;
    io_pInfo->s32CEARevision = i_pu8E[1];
    io_pInfo->s32CEADetailedOffset = i_pu8E[2];
    io_pInfo->u8ExtensionChecksum = i_pu8E[EDID_CHECKSUM];
    // Offset d inside the extension is both the end of the data blocks and the start of the
    // detailed timings. A d of 4 means that there are no data blocks, and 0 that there are no
    // detailed timings either.
    UInt32 u32D = i_pu8E[2];
    // Byte 3 is only read as flags from revision 2 on, and data blocks only from revision 3 on;
    // otherwise the fields keep their initial values.
    if (io_pInfo->s32CEARevision >= 2) {
        io_pInfo->bCEAUnderscan = Bit(i_pu8E[3], 7);
        io_pInfo->bCEABasicAudio = Bit(i_pu8E[3], 6);
        io_pInfo->bCEAYCbCr444 = Bit(i_pu8E[3], 5);
        io_pInfo->bCEAYCbCr422 = Bit(i_pu8E[3], 4);
        io_pInfo->s32CEANativeDetailedCount = i_pu8E[3] & 0x0F;
    }
    if (io_pInfo->s32CEARevision >= 3 && u32D > 4) {
        // The data block collection ends at d, which a damaged block may
        // put past the checksum byte; a block that would run past either
        // end stops the walk.
        UInt32 u32End = u32D < EDID_CHECKSUM ? u32D : EDID_CHECKSUM;
        UInt32 u32Off = 4;
        while (u32Off < u32End) {
            // The header byte has the tag in its top three bits and the payload length in the
            // other five: 0x47 is a video block of seven descriptors.
            UInt32 u32Tag = i_pu8E[u32Off] >> 5;
            UInt32 u32Len = i_pu8E[u32Off] & 0x1F;
            if (u32Off + 1 + u32Len > u32End)
                break;
            if (u32Tag == CEA_VIDEO_BLOCK)
                ParseCEAVideoBlock(i_pu8E + u32Off + 1, u32Len, io_pInfo);
            // The step includes the header byte, so even a block of length 0 moves the walk
            // forward and the loop ends.
            u32Off += u32Len + 1;
        }
    }
    if (u32D > 0) {
        for (UInt32 i = 0; i < EDID_CEA_DETAILED_MAX; ++i) {
            UInt32 u32Off = u32D + i * EDID_DESCRIPTOR_LEN;
            // A timing may not reach into the checksum byte. With d at 35 the last one that fits
            // starts at 107 and ends before 125. Zero padding decodes to a pixel clock of 0.
            if (u32Off + EDID_DESCRIPTOR_LEN > EDID_CHECKSUM)
                break;
            ParseDetailedTiming(i_pu8E + u32Off, &io_pInfo->astCEADetailed[i]);
        }
    }
    return TRUE;
}
} // namespace

// Returns a new structure that the caller must delete, or nullptr for a null or short buffer, a
// wrong header or checksum, or an extension that cannot be used. The helpers run without checks of
// their own on the base block, so the tests here must come first.
T_EdidInfo* ParseEDID(const UInt8* i_pu8Edid, UInt32 i_u32Length)
{
    if (i_pu8Edid == nullptr || i_u32Length < EDID_BLOCK)
        return nullptr;
    T_EdidInfo* pInfo = new T_EdidInfo();
    const UInt8* b = i_pu8Edid;
    pInfo->u8Checksum = b[EDID_CHECKSUM];
    if (memcmp(b, s_au8Header, sizeof(s_au8Header)) != 0 || !SumsToZero(b)) {
        delete pInfo;
        return nullptr;
    }
    // Three letters of five bits each, with 1 for A, packed over two bytes with the high byte
    // first: 0x04 0x43 holds 1, 2, 3 and reads ABC.
    pInfo->szManufacturer[0] = char(((b[8] >> 2) & 31) + 64);
    pInfo->szManufacturer[1] = char((((b[8] & 3) << 3) | (b[9] >> 5)) + 64);
    pInfo->szManufacturer[2] = char((b[9] & 31) + 64);
    pInfo->szManufacturer[3] = '\0';
    pInfo->u32ProductCode = b[10] + 256u * b[11];
    pInfo->u32SerialNumber = b[12] | (UInt32(b[13]) << 8) | (UInt32(b[14]) << 16) | (UInt32(b[15]) << 24);
    // Week 0 means that none is given. Week 255 turns the year byte into a model year, so exactly
    // one of s32Year and s32ModelYear is set and the other is -1; a byte of 30 stands for 2020.
    pInfo->s32Week = (b[16] == 0 || b[16] == 255) ? -1 : b[16];
    pInfo->s32Year = b[16] == 255 ? -1 : b[17] + 1990;
    pInfo->s32ModelYear = b[16] == 255 ? b[17] + 1990 : -1;
    // Must be set before ParseBasicDisplayParams, which looks at both numbers to decide whether
    // the colour encoding bits count.
    pInfo->s32Version = b[18];
    pInfo->s32Revision = b[19];
    ParseBasicDisplayParams(b, pInfo);
    ParseChromaticity(b, pInfo);
    ParseEstablishedTimings(b, pInfo);
    ParseStandardTimings(b, pInfo);
    ParseDescriptors(b, pInfo);

    // A buffer that holds only the base block is accepted even if the display announces
    // extensions; u8ExtensionCount then stays at its initial value.
    if (i_u32Length < 2 * EDID_BLOCK)
        return pInfo;
    pInfo->u8ExtensionCount = b[EDID_EXTENSION_COUNT];
    if (pInfo->u8ExtensionCount == 0)
        return pInfo;
    // One extension of another kind, or a damaged one, makes the whole EDID
    // unusable.
    if (!ParseCEAExtension(b + EDID_BLOCK, pInfo)) {
        delete pInfo;
        return nullptr;
    }
    return pInfo;
}

// Joins the two parts to a 10-bit fraction of 1024: 163 and 2 give (163 * 4 + 2) / 1024 = 0.639.
// The result stays below 1.
double DecodeChromaticity(UInt8 i_u8High, UInt8 i_u8Low)
{
    return ((UInt32(i_u8High) << 2) | (i_u8Low & 3)) / 1024.0;
}

// Like the two functions after it, returns a constant string that must not be freed, and "Error"
// instead of nullptr for a code outside its table.
const char* GetDigitalInterfaceString(SInt32 i_s32Interface)
{
    return (i_s32Interface >= 0 && i_s32Interface <= 6) ? s_apszDigitalInterface[i_s32Interface] : s_pszNoText;
}

const char* GetColorEncodingString(SInt32 i_s32Code)
{
    return (i_s32Code >= 0 && i_s32Code <= 3) ? s_apszColorEncoding[i_s32Code] : s_pszNoText;
}

const char* GetStereoModeString(SInt32 i_s32Mode)
{
    return (i_s32Mode >= 0 && i_s32Mode <= 6) ? s_apszStereoMode[i_s32Mode] : s_pszNoText;
}

// Reads up to 128 hexadecimal numbers separated by white space. Bytes need a separator, since
// "00FF" is read as one number. Whatever stops the reading early leaves the remaining bytes of
// g_aEDID as they were, and the caller is not told.
void LoadEDIDFromHexText(const char* i_pszText)
{
    if (i_pszText == nullptr)
        return;
    const char* pszPos = i_pszText;
    for (UInt32 i = 0; i < sizeof(g_aEDID); ++i) {
        char* pEnd = nullptr;
        // strtoul sets errno on overflow but does not reset it, so an old error would otherwise
        // end the loop.
        errno = 0;
        unsigned long u32Value = strtoul(pszPos, &pEnd, 16);
        if (pEnd == pszPos || errno != 0)
            return;
        // A number too large for a byte, such as 1FF, stores 0 in its place and ends the reading.
        if (u32Value > 0xFF) {
            g_aEDID[i] = 0;
            return;
        }
        g_aEDID[i] = UInt8(u32Value);
        pszPos = pEnd;
    }
}
