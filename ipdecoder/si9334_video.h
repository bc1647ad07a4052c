// What the SI9334 driver writes into the transmitter when it turns the
// output on: the video description chosen by the controller's request, the
// mode tables that turn it into chip timings, and the routines that write
// the timing, format and data-enable generator registers, the AVI,
// vendor-specific and audio InfoFrames and the audio interface.
//
// Video description (VideoModeDescription, si9334_state.h), by byte:
//   0 code: CEA VIC, HDMI extended VIC or mode-row code (see byte 5)
//   1 picture aspect: 2 16:9, other 4:3
//   3 input colour depth index 0..3
//   4 HDCP wish (1 wanted)
//   5 format type: 0 CEA VIC, 1 HDMI extended VIC, 2 3D, 3 mode-row code
//   6, 7 3D structure and extra data
//   9 output colour space: 0 RGB, 1 YCbCr 4:4:4, 2 YCbCr 4:2:2
//   10 output colour depth: 0 8-bit, 1..3 deep-colour codes
//
// SI9334_SetOutputMode runs on the controller's thread and only records the
// request; the other routines run on the driver's thread.
#ifndef IPDECODER_SI9334_VIDEO_H
#define IPDECODER_SI9334_VIDEO_H

#include "baselib/ostypes.h"

class CSI9334;

// One chip timing. Clock in 10 kHz, vertical frequency in 0.01 Hz.
struct T_SI9334ModeRow {
    UInt8 u8Code;      // CEA VIC, HDMI VIC, or the row's own index
    UInt8 u8SecondVic; // the same timing with the other picture aspect, 0 if none
    UInt8 u8SubMode;   // 1..3 for the 240p/288p variants
    UInt32 u32PixelClock;
    UInt8 u8Flags; // bit 0 H sync positive, bit 1 V sync positive, bit 2 interlaced
    UInt16 u16VFreq;
    UInt16 u16HTotal;
    UInt16 u16VTotal;
    UInt16 u16HStart; // sync width + back porch
    UInt16 u16VStart;
    UInt16 u16HActive;
    UInt16 u16VActive;
    UInt8 u8Aspect; // 0 4:3, 1 4:3 with a 16:9 twin in u8SecondVic, 2 16:9
    UInt16 u16ModeWord;
    UInt16 u16HSyncWidth;
    UInt16 u16VSyncWidth;
    UInt16 u16VBackPorch;
    UInt16 u16HBackPorch;
    UInt16 u16HFrontPorch;
    UInt16 u16VFrontPorch;
    UInt16 u16Field2Offset;  // interlaced rows
    UInt8 u8PixelRepetition; // 0 none, 1 twice
    UInt8 au8ThreeDLines[5];
    UInt8 u8ThreeDStructure; // 0x0F for 2D rows
};

enum {
    SI9334_MODE_ROWS = 120,
    SI9334_TIMING_SYNCS = 25,
    SI9334_TIMING_ROWS = 30,
    SI9334_VICS = 60,
    SI9334_ASPECT_VICS = 59,
    SI9334_AUDIO_TYPES = 3,
    SI9334_FORMAT_CEA = 0,
    SI9334_FORMAT_HDMI_VIC = 1,
    SI9334_FORMAT_3D = 2,
    SI9334_FORMAT_MODE_ROW = 3,
    SI9334_NO_3D = 0x0F,
};

// Interface sync (VO_INTF_SYNC_E) to timing key; indexes 1..22 are used.
extern const UInt32 g_eTimingConvertArray[SI9334_TIMING_SYNCS];
// {timing key, code, format type}; the unfilled rows are zero.
extern const UInt32 Output_Timing_Array[SI9334_TIMING_ROWS][3];
extern const T_SI9334ModeRow VModesTable[SI9334_MODE_ROWS];
// CEA VIC to VModesTable row.
extern const UInt8 VIC2Index[SI9334_VICS];
// By VIC - 1: 0 for a 4:3 format, 2 for a 16:9 one.
extern const UInt8 AspectRatioTable[SI9334_ASPECT_VICS];
// {audio type, register 0x24, register 0x25}.
extern const UInt32 Audio_Array[SI9334_AUDIO_TYPES][3];

// The controller's output request (the object is not used): HDCP wish,
// timing of interface sync 1..22 (others leave it), audio type 3, colour
// space code (0 unchanged, 1 RGB, 2 YCbCr 4:2:2, 3 YCbCr 4:4:4); then the
// request flag for the driver's next poll.
void SI9334_SetOutputMode(CSI9334* i_pObject, UInt8 i_u8Hdcp, UInt32 i_u32Sync, UInt8 i_u8ColorSpace);
void SI9334_SelectTiming(UInt32 i_u32Key);
void SI9334_SetHdcpWish(UInt8 i_u8Hdcp);
void SI9334_SetOutputColorSpace(UInt8 i_u8Code);
void SI9334_SetAudioType(UInt8 i_u8Type);

// VModesTable row of the current video description (0 when none fits).
UInt32 SI9334_FindModeRow(void);
void SI9334_SetupVideo(UInt8 i_u8ClockRatio);
// 16: a 3D row, not written; 0 otherwise.
UInt8 SI9334_SetupDEGenerator(void);
void SI9334_SetFormatRegisters(UInt8 i_u8Input, UInt8 i_u8Output);
void SI9334_SendAVIInfoFrame(void);
void SI9334_SendVendorInfoFrame(void);
void SI9334_SetupAudio(void);
void SI9334_SendAudioInfoFrame(UInt8 i_u8ChannelCount, UInt8 i_u8CodingType, UInt8 i_u8SampleRate, UInt8 i_u8SampleSize,
                               UInt8 i_u8ChannelAllocation);

#endif
