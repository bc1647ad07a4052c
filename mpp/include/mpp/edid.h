// EDID parser: a display's 128-byte base block (E-EDID 1.3/1.4) and an
// optional CEA-861 extension turned into one record of the fields the HDMI
// output and the decoders use. The parser is pure: it reads only the bytes
// it is given and returns a new record, which the caller deletes.
#ifndef MPP_EDID_H
#define MPP_EDID_H

#include "baselib/ostypes.h"

// One established, standard or CEA short-video timing; refresh 0 marks an
// unused entry.
struct T_EdidTiming {
    SInt32 s32Width;
    SInt32 s32Height;
    SInt32 s32Refresh; // field rate, Hz
    Bool bInterlaced;
    const char* pszText; // constant description
};

// One 18-byte detailed timing descriptor.
struct T_EdidDetailedTiming {
    SInt32 s32PixelClock; // Hz
    SInt32 s32HActive;
    SInt32 s32HBlank;
    SInt32 s32HSyncWidth;
    SInt32 s32HSyncOffset;
    SInt32 s32VActive;
    SInt32 s32VBlank;
    SInt32 s32VSyncWidth;
    SInt32 s32VSyncOffset;
    SInt32 s32HImageSize; // mm
    SInt32 s32VImageSize; // mm
    SInt32 s32HBorder;
    SInt32 s32VBorder;
    Bool bInterlaced;
    SInt32 s32StereoMode; // index for GetStereoModeString
    Bool bDigitalSync;
    // Meaning depends on the sync kind: digital composite (serrations in
    // flag 2), digital separate (negative vertical sync in flag 3) or
    // analog (bipolar, serrations, sync on green only).
    Bool bSyncFlag1;
    Bool bSyncFlag2;
    Bool bSyncFlag3;
    Bool bSyncFlag4;
};

struct T_EdidDigitalInput {
    SInt32 s32ColorBitDepth; // bits per primary, -1 undefined
    SInt32 s32Interface;     // index for GetDigitalInterfaceString
    Bool bRGB444;
    Bool bYCrCb444;
    Bool bYCrCb422;
};

struct T_EdidAnalogInput {
    double dVideoLevel; // volts above blank
    double dSyncLevel;
    double dTotal;
    Bool bBlankToBlackSetup;
    Bool bSeparateSync;
    Bool bCompositeSync;
    Bool bSyncOnGreen;
    Bool bSerrations;
    SInt32 s32DisplayType; // 0 undefined, 1 monochrome, 2 RGB colour, 3 non-RGB colour
};

union U_EdidInputDetails {
    T_EdidDigitalInput stDigital;
    T_EdidAnalogInput stAnalog;
};

enum {
    EDID_ESTABLISHED_MAX = 24,
    EDID_STANDARD_MAX = 8,
    EDID_DETAILED_MAX = 4,
    EDID_TEXT_LEN = 14,
    EDID_CEA_VIDEO_MAX = 32,
    EDID_CEA_DETAILED_MAX = 6,
};

struct T_EdidInfo {
    char szManufacturer[4];
    UInt32 u32ProductCode;
    UInt32 u32SerialNumber;
    SInt32 s32Week;      // -1 when not given
    SInt32 s32Year;      // year of manufacture, -1 when a model year is given
    SInt32 s32ModelYear; // -1 when a year of manufacture is given
    SInt32 s32Version;
    SInt32 s32Revision;
    Bool bDigital;
    U_EdidInputDetails unInput;
    SInt32 s32ScreenWidth;  // mm, -1 unknown
    SInt32 s32ScreenHeight; // mm, -1 unknown
    double dAspectRatio;    // landscape > 1, portrait < 1, 0 size given, -1 unknown
    double dGamma;          // -1 not given
    Bool bStandby;
    Bool bSuspend;
    Bool bActiveOff;
    Bool bSRGBDefault;
    Bool bPreferredTimingMode;
    Bool bContinuousFrequency;
    double dRedX, dRedY, dGreenX, dGreenY, dBlueX, dBlueY, dWhiteX, dWhiteY;
    T_EdidTiming astEstablished[EDID_ESTABLISHED_MAX]; // packed from the front
    T_EdidTiming astStandard[EDID_STANDARD_MAX];       // by slot
    SInt32 s32DetailedCount;
    T_EdidDetailedTiming astDetailed[EDID_DETAILED_MAX];
    char szSerialText[EDID_TEXT_LEN];
    char szProductName[EDID_TEXT_LEN];
    char szUnspecifiedText[EDID_TEXT_LEN];
    UInt8 u8ExtensionCount;
    UInt8 u8Checksum;
    // CEA-861 extension (all zero without one).
    SInt32 s32CEARevision;
    SInt32 s32CEADetailedOffset;
    Bool bCEAUnderscan;
    Bool bCEABasicAudio;
    Bool bCEAYCbCr444;
    Bool bCEAYCbCr422;
    SInt32 s32CEANativeDetailedCount;
    T_EdidTiming astCEAVideo[EDID_CEA_VIDEO_MAX];
    T_EdidTiming stCEANative;
    T_EdidDetailedTiming astCEADetailed[EDID_CEA_DETAILED_MAX];
    UInt8 u8ExtensionChecksum;
};

// A new record, or nullptr when the input is no usable EDID (shorter than
// 128 bytes, wrong header or checksum, or an announced extension that is
// not a sound CEA-861 block when 256 or more bytes are given).
T_EdidInfo* ParseEDID(const UInt8* i_pu8Edid, UInt32 i_u32Length);

// The 10-bit binary fraction (high << 2 | low) / 1024; low has two bits.
double DecodeChromaticity(UInt8 i_u8High, UInt8 i_u8Low);

const char* GetDigitalInterfaceString(SInt32 i_s32Interface);
const char* GetColorEncodingString(SInt32 i_s32Code);
const char* GetStereoModeString(SInt32 i_s32Mode);

// Target of LoadEDIDFromHexText.
extern UInt8 g_aEDID[128];
// Reads successive hexadecimal numbers of i_pszText into g_aEDID from byte
// 0 on; stops at the first text that is no number, after 128 bytes, or at a
// value above 0xFF (stored as 0). Later bytes keep their contents.
void LoadEDIDFromHexText(const char* i_pszText);

#endif
