/*
 * Turns a requested output mode into timing, format, audio and InfoFrame register writes for an
 * HDMI transmitter. A request arrives as a sync number, passes through two lookup tables into a
 * code and a format type held in the shared VideoModeDescription, and ends by raising an enable
 * flag. The setup and send routines read that description, resolve it to one row of the timing
 * table and program the chip from that row. The lock guards the description, not the register
 * writes, and it must be recursive because the row lookup takes it again while its callers hold
 * it.
 */
#include "si9334_video.h"

#include <cstring>
#include <mutex>

#include "si9334_regs.h"
#include "si9334_state.h"

// Indexed by sync number; the value is a key into the first column of Output_Timing_Array, not a
// VIC. Sync 13 gives key 21, which selects mode row 73, 800x600. Syncs 1 and 12 share key 11, so
// both end in VIC 2. No row has key 0, so the zero entries select nothing.
const UInt32 g_eTimingConvertArray[SI9334_TIMING_SYNCS] = {
    0,  11, 5,  4,  3,  9,  8,  7,  6,  2,  1, 10, 11, // 0..12: NTSC .. 480P_60
    21, 22, 25, 26, 27, 24, 30, 31, 33, 20,            // 13..22: 800X600_60 .. 640X480_60
    0,  0,                                             // 23, 24: no timing of this chip
};

// Columns are key, code and format type. The type decides how the code is read: {11, 2, CEA} means
// VIC 2, while {21, 73, MODE_ROW} means row 73 of VModesTable directly. A code is therefore
// meaningless without its type, and the two must be stored together.
const UInt32 Output_Timing_Array[SI9334_TIMING_ROWS][3] = {
    {1, 16, SI9334_FORMAT_CEA},        {2, 31, SI9334_FORMAT_CEA},        {3, 115, SI9334_FORMAT_MODE_ROW},
    {4, 117, SI9334_FORMAT_MODE_ROW},  {5, 32, SI9334_FORMAT_CEA},        {6, 5, SI9334_FORMAT_CEA},
    {7, 20, SI9334_FORMAT_CEA},        {8, 4, SI9334_FORMAT_CEA},         {9, 19, SI9334_FORMAT_CEA},
    {10, 17, SI9334_FORMAT_CEA},       {11, 2, SI9334_FORMAT_CEA},        {20, 68, SI9334_FORMAT_MODE_ROW},
    {21, 73, SI9334_FORMAT_MODE_ROW},  {22, 77, SI9334_FORMAT_MODE_ROW},  {23, 4, SI9334_FORMAT_CEA},
    {24, 118, SI9334_FORMAT_MODE_ROW}, {25, 89, SI9334_FORMAT_MODE_ROW},  {26, 92, SI9334_FORMAT_MODE_ROW},
    {27, 113, SI9334_FORMAT_MODE_ROW}, {28, 101, SI9334_FORMAT_MODE_ROW}, {29, 119, SI9334_FORMAT_MODE_ROW},
    {30, 97, SI9334_FORMAT_MODE_ROW},  {31, 114, SI9334_FORMAT_MODE_ROW}, {32, 16, SI9334_FORMAT_CEA},
    {33, 105, SI9334_FORMAT_MODE_ROW},
};

// The published CEA-861 timings of the VICs and the VESA DMT (CVT) timings
// of the PC formats. Rows of the 240p/288p sub-modes and of the 3D formats
// keep only their codes: no interface sync of this program reaches them.
// Fields: code, second VIC, sub-mode, clock, flags, V freq, H/V total,
// H/V start, H/V active, aspect, mode word, H/V sync width, V/H back porch,
// H/V front porch, field-2 offset, repetition, 3D lines, 3D structure.
const T_SI9334ModeRow VModesTable[SI9334_MODE_ROWS] = {
    {1,   0, 0, 2517, 0, 6000, 800, 525, 144, 35, 640, 480, 0, 0, 96, 2, 33, 48, 16, 10, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 0: VIC 1
    {2,   3, 0, 2700, 0, 6000, 858, 525, 122, 36, 720, 480, 1, 0, 62, 6, 30, 60, 16, 9, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 1: VIC 2/3
    {4,   0, 0, 7425, 3, 6000, 1650, 750, 260, 25, 1280, 720, 2, 0, 40, 5, 20, 220, 110, 5, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 2: VIC 4
    {5,   0, 0, 7425, 7, 6000, 2200, 1125, 192, 20, 1920, 1080, 2, 0, 44, 5, 15, 148, 88, 2, 1100, 0, {0, 0, 0, 0, 0},
     0x0F}, // 3: VIC 5
    {6,   7, 0, 2700, 4, 6000, 1716, 264, 119, 18, 720, 480, 1, 0, 62, 3, 15, 114, 17, 5, 429, 1, {0, 0, 0, 0, 0},
     0x0F}, // 4: VIC 6/7, 720 pixels sent twice
    {8, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 5: VIC 8/9 sub-mode 1
    {8, 9, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 6: VIC 8/9 sub-mode 2
    {10,  11, 0, 5400, 4, 6000, 3432, 525, 476, 18, 2880, 480, 1, 0, 248, 3, 15, 228, 76, 4, 1716, 0, {0, 0, 0, 0, 0},
     0x0F}, // 7: VIC 10/11
    {12,  13, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 8: VIC 12/13 sub-mode 1
    {12,  13, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 9: VIC 12/13 sub-mode 2
    {14,  15, 0, 5400, 0, 6000, 1716, 525, 244, 36, 1440, 480, 1, 0, 124, 6, 30, 120, 32, 9, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 10: VIC 14/15
    {16, 0, 0, 14835,           3,   6000, 2200, 1125, 192, 41, 1920, 1080, 2, 0, 44, 5, 36, 148, 88,
     4,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 11: VIC 16 (148.35 MHz clock)
    {17,  18, 0, 2700, 0, 5000, 864, 625, 132, 44, 720, 576, 2, 0, 64, 5, 39, 68, 12, 5, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 12: VIC 17/18
    {19,  0, 0, 7425, 3, 5000, 1980, 750, 260, 25, 1280, 720, 2, 0, 40, 5, 20, 220, 440, 5, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 13: VIC 19
    {20,  0, 0, 7425, 7, 5000, 2640, 1125, 192, 20, 1920, 1080, 2, 0, 44, 5, 15, 148, 528, 2, 1320, 0, {0, 0, 0, 0, 0},
     0x0F}, // 14: VIC 20
    {21,  22, 0, 2700, 4, 5000, 1728, 625, 264, 22, 1440, 576, 1, 0, 126, 3, 19, 138, 24, 2, 864, 1, {0, 0, 0, 0, 0},
     0x0F}, // 15: VIC 21/22
    {23,  24, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 16: VIC 23/24 sub-mode 1
    {23,  24, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 17: VIC 23/24 sub-mode 2
    {23,  24, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 18: VIC 23/24 sub-mode 3
    {25,  26, 0, 5400, 4, 5000, 3456, 625, 528, 22, 2880, 576, 1, 0, 252, 3, 19, 276, 48, 2, 1728, 0, {0, 0, 0, 0, 0},
     0x0F}, // 19: VIC 25/26
    {27,  28, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 20: VIC 27/28 sub-mode 1
    {27,  28, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 21: VIC 27/28 sub-mode 2
    {27,  28, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 22: VIC 27/28 sub-mode 3
    {29,  30, 0, 5400, 0, 5000, 1728, 625, 264, 44, 1440, 576, 1, 0, 128, 5, 39, 136, 24, 5, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 23: VIC 29/30
    {31, 0, 0, 14850,           3,   5000, 2640, 1125, 192, 41, 1920, 1080, 2, 0, 44, 5, 36, 148, 528,
     4,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 24: VIC 31
    {32,  0, 0, 7425, 3, 2400, 2750, 1125, 192, 41, 1920, 1080, 2, 0, 44, 5, 36, 148, 638, 4, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 25: VIC 32
    {33,  0, 0, 7425, 3, 2500, 2640, 1125, 192, 41, 1920, 1080, 2, 0, 44, 5, 36, 148, 528, 4, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 26: VIC 33
    {34,  0, 0, 7425, 3, 3000, 2200, 1125, 192, 41, 1920, 1080, 2, 0, 44, 5, 36, 148, 88, 4, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 27: VIC 34
    {35, 36, 0, 10800,           0,   6000, 3432, 525, 488, 36, 2880, 480, 1, 0, 248, 6, 30, 240, 64,
     9,  0,  0, {0, 0, 0, 0, 0}, 0x0F}, // 28: VIC 35/36
    {37, 38, 0, 10800,           0,   5000, 3456, 625, 528, 44, 2880, 576, 1, 0, 256, 5, 39, 272, 48,
     5,  0,  0, {0, 0, 0, 0, 0}, 0x0F}, // 29: VIC 37/38
    {39,  0, 0, 7200, 5, 5000, 2304, 1251, 352, 62, 1920, 1080, 2, 0, 168, 5, 57, 184, 32, 23, 1152, 0, {0, 0, 0, 0, 0},
     0x0F}, // 30: VIC 39
    {40,  0,   0, 14850, 7, 10000,           2640, 1125, 192, 20, 1920, 1080, 2, 0, 44, 5, 15,
     148, 528, 2, 1320,  0, {0, 0, 0, 0, 0}, 0x0F}, // 31: VIC 40
    {41,  0,   0, 14850, 3, 10000,           1980, 750, 260, 25, 1280, 720, 2, 0, 40, 5, 20,
     220, 440, 5, 0,     0, {0, 0, 0, 0, 0}, 0x0F}, // 32: VIC 41
    {42, 43, 0, 5400, 0, 10000,           864, 625, 132, 44, 720, 576, 1, 0, 64, 5, 39,
     68, 12, 5, 0,    0, {0, 0, 0, 0, 0}, 0x0F}, // 33: VIC 42/43
    {44,  45, 0, 5400, 4, 10000,           1728, 625, 264, 22, 1440, 576, 1, 0, 126, 3, 19,
     138, 24, 2, 864,  1, {0, 0, 0, 0, 0}, 0x0F}, // 34: VIC 44/45
    {46,  0,  0, 14850, 7, 12000,           2200, 1125, 192, 20, 1920, 1080, 2, 0, 44, 5, 15,
     148, 88, 2, 1100,  0, {0, 0, 0, 0, 0}, 0x0F}, // 35: VIC 46
    {47,  0,   0, 14850, 3, 12000,           1650, 750, 260, 25, 1280, 720, 2, 0, 40, 5, 20,
     220, 110, 5, 0,     0, {0, 0, 0, 0, 0}, 0x0F}, // 36: VIC 47
    {48, 49, 0, 5400, 0, 12000,           858, 525, 122, 36, 720, 480, 1, 0, 62, 6, 30,
     60, 16, 9, 0,    0, {0, 0, 0, 0, 0}, 0x0F}, // 37: VIC 48/49
    {50,  51, 0, 5400, 4, 12000,           1716, 525, 238, 18, 1440, 480, 1, 0, 124, 3, 15,
     114, 38, 4, 858,  1, {0, 0, 0, 0, 0}, 0x0F}, // 38: VIC 50/51
    {52, 53, 0, 10800, 0, 20000,           864, 625, 132, 44, 720, 576, 1, 0, 64, 5, 39,
     68, 12, 5, 0,     0, {0, 0, 0, 0, 0}, 0x0F}, // 39: VIC 52/53
    {54,  55, 0, 10800, 4, 20000,           1728, 625, 264, 22, 1440, 576, 1, 0, 126, 3, 19,
     138, 24, 2, 864,   1, {0, 0, 0, 0, 0}, 0x0F}, // 40: VIC 54/55
    {56, 57, 0, 10800, 0, 24000,           858, 525, 122, 36, 720, 480, 1, 0, 62, 6, 30,
     60, 16, 9, 0,     0, {0, 0, 0, 0, 0}, 0x0F}, // 41: VIC 56/57
    {58,  59, 0, 10800, 4, 24000,           1716, 525, 238, 18, 1440, 480, 1, 0, 124, 3, 15,
     114, 38, 4, 858,   1, {0, 0, 0, 0, 0}, 0x0F}, // 42: VIC 58/59
    {1, 0, 0, 29700,           3,   3000, 4400, 2250, 384, 82, 3840, 2160, 2, 0, 88, 10, 72, 296, 176,
     8, 0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 43: HDMI VIC 1
    {2, 0, 0, 29700,           3,   2500, 5280, 2250, 384, 82, 3840, 2160, 2, 0, 88, 10, 72, 296, 1056,
     8, 0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 44: HDMI VIC 2
    {3, 0, 0, 29700,           3,   2400, 5500, 2250, 384, 82, 3840, 2160, 2, 0, 88, 10, 72, 296, 1276,
     8, 0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 45: HDMI VIC 3
    {4, 0, 0, 29700,           3,   2400, 5500, 2250, 384, 82, 4096, 2160, 2, 0, 88, 10, 72, 296, 1020,
     8, 0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 46: HDMI VIC 4
    {2,   3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x08}, // 47: VIC 2 3D structure 8
    {4,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x00}, // 48: VIC 4 3D structure 0
    {5,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x00}, // 49: VIC 5 3D structure 0
    {5,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x01}, // 50: VIC 5 3D structure 1
    {16,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x00}, // 51: VIC 16 3D structure 0
    {16,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x02}, // 52: VIC 16 3D structure 2
    {16,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x03}, // 53: VIC 16 3D structure 3
    {16,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x08}, // 54: VIC 16 3D structure 8
    {19,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x00}, // 55: VIC 19 3D structure 0
    {19,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x04}, // 56: VIC 19 3D structure 4
    {19,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x05}, // 57: VIC 19 3D structure 5
    {20,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x00}, // 58: VIC 20 3D structure 0
    {20,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x01}, // 59: VIC 20 3D structure 1
    {31,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x00}, // 60: VIC 31 3D structure 0
    {31,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x02}, // 61: VIC 31 3D structure 2
    {31,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x03}, // 62: VIC 31 3D structure 3
    {32,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0},
     0x00}, // 63: VIC 32 3D structure 0
    {64,  0, 0, 3150, 1, 8508, 832, 445, 160, 63, 640, 350, 0, 0, 64, 3, 60, 96, 32, 32, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 64: 640x350 85.08 (DMT 0x01)
    {65,  0, 0, 3150, 2, 8508, 832, 445, 160, 44, 640, 400, 0, 0, 64, 3, 41, 96, 32, 1, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 65: 640x400 85.08 (DMT 0x02)
    {66,  0, 0, 2832, 2, 7008, 900, 449, 162, 28, 720, 400, 0, 0, 108, 2, 26, 54, 18, 21, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 66: 720x400 70.08 (IBM 720x400 70)
    {67,  0, 0, 3550, 2, 8504, 936, 446, 180, 45, 720, 400, 0, 0, 72, 3, 42, 108, 36, 1, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 67: 720x400 85.04 (DMT 0x03)
    {68,  0, 0, 2517, 0, 5994, 800, 525, 144, 35, 640, 480, 0, 0, 96, 2, 33, 48, 16, 10, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 68: 640x480 59.94 (as VIC 1)
    {69,  0, 0, 3150, 0, 7281, 832, 520, 168, 31, 640, 480, 0, 0, 40, 3, 28, 128, 24, 9, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 69: 640x480 72.81 (DMT 0x05)
    {70,  0, 0, 3150, 0, 7500, 840, 500, 184, 19, 640, 480, 0, 0, 64, 3, 16, 120, 16, 1, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 70: 640x480 75.00 (DMT 0x06)
    {71,  0, 0, 3600, 0, 8501, 832, 509, 136, 28, 640, 480, 0, 0, 56, 3, 25, 80, 56, 1, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 71: 640x480 85.01 (DMT 0x07)
    {72,  0, 0, 3600, 3, 5625, 1024, 625, 200, 24, 800, 600, 0, 0, 72, 2, 22, 128, 24, 1, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 72: 800x600 56.25 (DMT 0x08)
    {73,  0, 0, 4000, 3, 6032, 1056, 628, 216, 27, 800, 600, 0, 0, 128, 4, 23, 88, 40, 1, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 73: 800x600 60.32 (DMT 0x09)
    {74,  0, 0, 5000, 3, 7219, 1040, 666, 184, 29, 800, 600, 0, 0, 120, 6, 23, 64, 56, 37, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 74: 800x600 72.19 (DMT 0x0a)
    {75,  0, 0, 4950, 3, 7500, 1056, 625, 240, 24, 800, 600, 0, 0, 80, 3, 21, 160, 16, 1, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 75: 800x600 75.00 (DMT 0x0b)
    {76,  0, 0, 5625, 3, 8506, 1048, 631, 216, 30, 800, 600, 0, 0, 64, 3, 27, 152, 32, 1, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 76: 800x600 85.06 (DMT 0x0c)
    {77,  0, 0, 6500, 0, 6000, 1344, 806, 296, 35, 1024, 768, 0, 0, 136, 6, 29, 160, 24, 3, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 77: 1024x768 60.00 (DMT 0x10)
    {78,  0, 0, 7500, 0, 7007, 1328, 806, 280, 35, 1024, 768, 0, 0, 136, 6, 29, 144, 24, 3, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 78: 1024x768 70.07 (DMT 0x11)
    {79,  0, 0, 7875, 3, 7503, 1312, 800, 272, 31, 1024, 768, 0, 0, 96, 3, 28, 176, 16, 1, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 79: 1024x768 75.03 (DMT 0x12)
    {80,  0, 0, 9450, 3, 8500, 1376, 808, 304, 39, 1024, 768, 0, 0, 96, 3, 36, 208, 48, 1, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 80: 1024x768 85.00 (DMT 0x13)
    {81, 0, 0, 10800,           3,   7500, 1600, 900, 384, 35, 1152, 864, 0, 0, 128, 3, 32, 256, 64,
     1,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 81: 1152x864 75.00 (DMT 0x15)
    {82, 0, 0, 16200,           3,   6000, 2160, 1250, 496, 49, 1600, 1200, 0, 0, 192, 3, 46, 304, 64,
     1,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 82: 1600x1200 60.00 (DMT 0x33)
    {83,  0, 0, 6825, 1, 5999, 1440, 790, 112, 19, 1280, 768, 2, 0, 32, 7, 12, 80, 48, 3, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 83: 1280x768 59.99 (DMT 0x16)
    {84,  0, 0, 7950, 2, 5987, 1664, 798, 320, 27, 1280, 768, 2, 0, 128, 7, 20, 192, 64, 3, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 84: 1280x768 59.87 (DMT 0x17)
    {85, 0, 0, 10225,           2,   7489, 1696, 805, 336, 34, 1280, 768, 2, 0, 128, 7, 27, 208, 80,
     3,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 85: 1280x768 74.89 (DMT 0x18)
    {86, 0, 0, 11750,           2,   8484, 1712, 809, 352, 38, 1280, 768, 2, 0, 136, 7, 31, 216, 80,
     3,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 86: 1280x768 84.84 (DMT 0x19)
    {87, 0, 0, 10800,           3,   6000, 1800, 1000, 424, 39, 1280, 960, 0, 0, 112, 3, 36, 312, 96,
     1,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 87: 1280x960 60.00 (DMT 0x20)
    {88, 0, 0, 14850,           3,   8500, 1728, 1011, 384, 50, 1280, 960, 0, 0, 160, 3, 47, 224, 64,
     1,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 88: 1280x960 85.00 (DMT 0x21)
    {89, 0, 0, 10800,           3,   6002, 1688, 1066, 360, 41, 1280, 1024, 0, 0, 112, 3, 38, 248, 48,
     1,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 89: 1280x1024 60.02 (DMT 0x23)
    {90, 0, 0, 13500,           3,   7502, 1688, 1066, 392, 41, 1280, 1024, 0, 0, 144, 3, 38, 248, 16,
     1,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 90: 1280x1024 75.02 (DMT 0x24)
    {91, 0, 0, 15750,           3,   8502, 1728, 1072, 384, 47, 1280, 1024, 0, 0, 160, 3, 44, 224, 64,
     1,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 91: 1280x1024 85.02 (DMT 0x25)
    {92,  0, 0, 8550, 3, 5979, 1792, 798, 356, 27, 1366, 768, 2, 0, 143, 3, 24, 213, 70, 3, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 92: 1366x768 59.79 (DMT 0x51)
    {93, 0, 0, 10100,           1,   5995, 1560, 1080, 112, 27, 1400, 1050, 0, 0, 32, 4, 23, 80, 48,
     3,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 93: 1400x1050 59.95 (DMT 0x29)
    {94, 0, 0, 12175,           2,   5998, 1864, 1089, 376, 36, 1400, 1050, 0, 0, 144, 4, 32, 232, 88,
     3,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 94: 1400x1050 59.98 (DMT 0x2a)
    {95, 0, 0, 15600,           2,   7487, 1896, 1099, 392, 46, 1400, 1050, 0, 0, 144, 4, 42, 248, 104,
     3,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 95: 1400x1050 74.87 (DMT 0x2b)
    {96, 0, 0, 17950,           2,   8496, 1912, 1105, 408, 52, 1400, 1050, 0, 0, 152, 4, 48, 256, 104,
     3,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 96: 1400x1050 84.96 (DMT 0x2c)
    {97, 0, 0, 16200,           3,   6000, 2160, 1250, 496, 49, 1600, 1200, 0, 0, 192, 3, 46, 304, 64,
     1,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 97: 1600x1200 60.00 (DMT 0x33)
    {98, 0, 0, 18900,           3,   7000, 2160, 1250, 496, 49, 1600, 1200, 0, 0, 192, 3, 46, 304, 64,
     1,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 98: 1600x1200 70.00 (DMT 0x35)
    {99, 0, 0, 20250,           3,   7500, 2160, 1250, 496, 49, 1600, 1200, 0, 0, 192, 3, 46, 304, 64,
     1,  0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 99: 1600x1200 75.00 (DMT 0x36)
    {100, 0, 0, 22950,           3,   8500, 2160, 1250, 496, 49, 1600, 1200, 0, 0, 192, 3, 46, 304, 64,
     1,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 100: 1600x1200 85.00 (DMT 0x37)
    {101, 0, 0, 20475,           2,   6000, 2448, 1394, 528, 49, 1792, 1344, 0, 0, 200, 3, 46, 328, 128,
     1,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 101: 1792x1344 60.00 (DMT 0x3e)
    {102, 0, 0, 26100,           2,   7500, 2456, 1417, 568, 72, 1792, 1344, 0, 0, 216, 3, 69, 352, 96,
     1,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 102: 1792x1344 75.00 (DMT 0x3f)
    {103, 0, 0, 21825,           2,   6000, 2528, 1439, 576, 46, 1856, 1392, 0, 0, 224, 3, 43, 352, 96,
     1,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 103: 1856x1392 60.00 (DMT 0x41)
    {104, 0, 0, 28800,           2,   7500, 2560, 1500, 576, 107, 1856, 1392, 0, 0, 224, 3, 104, 352, 128,
     1,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 104: 1856x1392 75.00 (DMT 0x42)
    {105, 0, 0, 15400,           1,   5995, 2080, 1235, 112, 32, 1920, 1200, 2, 0, 32, 6, 26, 80, 48,
     3,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 105: 1920x1200 59.95 (DMT 0x44)
    {106, 0, 0, 19325,           2,   5988, 2592, 1245, 536, 42, 1920, 1200, 2, 0, 200, 6, 36, 336, 136,
     3,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 106: 1920x1200 59.88 (DMT 0x45)
    {107, 0, 0, 24525,           2,   7493, 2608, 1255, 552, 52, 1920, 1200, 2, 0, 208, 6, 46, 344, 136,
     3,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 107: 1920x1200 74.93 (DMT 0x46)
    {108, 0, 0, 28125,           2,   8493, 2624, 1262, 560, 59, 1920, 1200, 2, 0, 208, 6, 53, 352, 144,
     3,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 108: 1920x1200 84.93 (DMT 0x47)
    {109, 0, 0, 23400,           2,   6000, 2600, 1500, 552, 59, 1920, 1440, 0, 0, 208, 3, 56, 344, 128,
     1,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 109: 1920x1440 60.00 (DMT 0x49)
    {110, 0, 0, 29700,           2,   7500, 2640, 1500, 576, 59, 1920, 1440, 0, 0, 224, 3, 56, 352, 144,
     1,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 110: 1920x1440 75.00 (DMT 0x4a)
    {111, 0, 0, 24150,           1,   5995, 2720, 1481, 112, 38, 2560, 1440, 2, 0, 32, 5, 33, 80, 48,
     3,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 111: 2560x1440 59.95 (CVT-RB)
    {112, 0, 0, 2700, 4, 6000, 1716, 525, 238, 18, 1440, 480, 0, 0, 124, 3, 15, 114, 38, 4, 858, 0, {0, 0, 0, 0, 0},
     0x0F}, // 112: 1440x480i 59.94 (as VIC 6)
    {113, 0, 0, 10650,           2,   5989, 1904, 934, 384, 31, 1440, 900, 2, 0, 152, 6, 25, 232, 80,
     3,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 113: 1440x900 59.89 (DMT 0x2f)
    {114, 0, 0, 14625,           2,   5995, 2240, 1089, 456, 36, 1680, 1050, 2, 0, 176, 6, 30, 280, 104,
     3,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 114: 1680x1050 59.95 (DMT 0x3a)
    {115, 0, 0, 7425, 3, 3000, 2200, 1125, 192, 41, 1920, 1080, 2, 0, 44, 5, 36, 148, 88, 4, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 115: 1920x1080 30.00 (as VIC 34)
    {116, 0, 0, 16200,           3,   6000, 2160, 1250, 496, 49, 1600, 1200, 0, 0, 192, 3, 46, 304, 64,
     1,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 116: 1600x1200 60.00 (DMT 0x33)
    {117, 0, 0, 7425, 3, 2500, 2640, 1125, 192, 41, 1920, 1080, 2, 0, 44, 5, 36, 148, 528, 4, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 117: 1920x1080 25.00 (as VIC 33)
    {118, 0, 0, 7100, 3, 5991, 1440, 823, 112, 21, 1280, 800, 2, 0, 32, 6, 15, 80, 48, 2, 0, 0, {0, 0, 0, 0, 0},
     0x0F}, // 118: 1280x800 59.91 (DMT 0x1b, V sync positive, front porch 2)
    {119, 0, 0, 10800,           3,   6000, 1800, 1000, 176, 99, 1600, 900, 2, 0, 80, 3, 96, 96, 24,
     1,   0, 0, {0, 0, 0, 0, 0}, 0x0F}, // 119: 1600x900 60.00 (DMT 0x53)
};

// Indexed by VIC and yields a row of VModesTable, so moving a row there means renumbering here.
// Both VICs of a pair share a row: 2 and 3 give row 1. A VIC with several sub-modes points at the
// first one, so VIC 23 gives row 16. Entry 0 belongs to no VIC and falls on row 0.
const UInt8 VIC2Index[SI9334_VICS] = {
    0,  0,  1,  1,  2,  3,  4,  4,  5,  5,  7,  7,  8,  8,  10, 10, 11, 12, 12, 13,
    14, 15, 15, 16, 16, 19, 19, 20, 20, 23, 23, 24, 25, 26, 27, 28, 28, 29, 29, 30,
    31, 32, 33, 33, 34, 34, 35, 36, 37, 37, 38, 38, 39, 39, 40, 40, 41, 41, 42, 42,
};

// Indexed by VIC minus 1, with 0 for 4:3 and 2 for 16:9. VIC 6 sits at index 5 and holds 0, its
// twin VIC 7 at index 6 holds 2. The AVI InfoFrame uses it to find codes that may step up to a
// 16:9 twin.
const UInt8 AspectRatioTable[SI9334_ASPECT_VICS] = {
    0, 0, 2, 2, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 2, 0, 2, 2, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2,
    2, 2, 2, 2, 0, 2, 0, 2, 2, 2, 2, 0, 2, 0, 2, 2, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2,
};

// Each row is an audio type followed by the values for registers 0x24 and 0x25.
const UInt32 Audio_Array[SI9334_AUDIO_TYPES][3] = {{1, 0x03, 0x25}, {2, 0x00, 0x25}, {3, 0x02, 0x25}};

namespace {
// Block writes run over consecutive registers, so these starts and their lengths belong together:
// 14 bytes from 0x0C end at 0x19, 12 bytes from 0x62 end at 0x6D, and 31 bytes from 0xC0 end at
// 0xDE.
enum : UInt8 {
    REG_TIMING = 0x00, // 8 bytes: clock, V freq, H total, V total
    REG_INPUT_BUS = 0x08,
    REG_INPUT_FORMAT = 0x09,
    REG_OUTPUT_FORMAT = 0x0A,
    REG_AVI = 0x0C, // 14 bytes: checksum, PB1..PB13
    REG_AVI_LAST = 0x19,
    REG_OUTPUT = 0x1A,
    REG_AUDIO_I2S = 0x1F,
    REG_AUDIO_MODE = 0x20,
    REG_AUDIO_STATUS = 0x21, // .. 0x25
    REG_AUDIO_TYPE_A = 0x24,
    REG_AUDIO_TYPE_B = 0x25,
    REG_AUDIO_IF = 0x26,
    REG_AUDIO_LAYOUT = 0x27,
    REG_DEEP_COLOR = 0x40,
    REG_SYNC_GEN = 0x60,
    REG_DE_GEN = 0x62, // 12 bytes
    REG_SLOT = 0xBF,
    REG_SLOT_DATA = 0xC0,
    REG_SLOT_LAST = 0xDE,
};
// Slot numbers select which InfoFrame the data window at 0xC0 refers to. They are combined with
// SLOT_ENABLE by OR, so they must stay clear of the top two bits.
enum : UInt8 {
    OUTPUT_MODE_MASK = 0xA5, // bit 0 HDMI; bits 2, 5, 7 cleared with it
    SLOT_AVI = 0x00,
    SLOT_AUDIO = 0x02,
    SLOT_VENDOR = 0x06,
    SLOT_ENABLE = 0xC0, // enable and repeat
    VENDOR_BYTES = 31,
    INFOFRAME_BYTES = 14,
    // The header bytes are already subtracted here and in the audio constant below. Taking the
    // payload sum away from the base then makes header, checksum and payload add up to 0 modulo
    // 256. A changed header byte needs a changed base.
    AVI_CHECKSUM_BASE = 0x6F,   // 0x100 - (0x82 + 0x02 + 0x0D): type, version, length
    AUDIO_CHECKSUM_BASE = 0x71, // 0x100 - (0x84 + 0x01 + 0x0A)
};

// Stores the low byte first, whatever the byte order of the host, and drops bits above 15. 7425 is
// 0x1D01 and is stored as 0x01, 0x1D.
void PutLe16(UInt8* o_p, UInt32 i_u32Value)
{
    o_p[0] = UInt8(i_u32Value);
    o_p[1] = UInt8(i_u32Value >> 8);
}

// Reads the flag afresh on each call, so a sink change is picked up at the next format write.
bool HdmiSink()
{
    return EDID_Data[EDID_DATA_HDMI_SINK] != 0;
}
} // namespace

// Finds the key by linear search and stores code and format type under one lock, so a reader
// holding the lock can't pair a new code with an old type. An unknown key leaves the previous
// timing in force and reports nothing.
void SI9334_SelectTiming(UInt32 i_u32Key)
{
    std::lock_guard<std::recursive_mutex> objGuard(g_objSi9334ModeLock);
    for (const auto& row : Output_Timing_Array) {
        if (row[0] == i_u32Key) {
            VideoModeDescription[VMD_CODE] = UInt8(row[1]);
            VideoModeDescription[VMD_FORMAT_TYPE] = UInt8(row[2]);
            return;
        }
    }
}

// Any non-zero argument is stored as 1. This only records the wish; no register is touched here.
void SI9334_SetHdcpWish(UInt8 i_u8Hdcp)
{
    std::lock_guard<std::recursive_mutex> objGuard(g_objSi9334ModeLock);
    VideoModeDescription[VMD_HDCP] = i_u8Hdcp ? 1 : 0;
}

// Code 0 means no change and keeps the colour space chosen earlier.
void SI9334_SetOutputColorSpace(UInt8 i_u8Code)
{
    if (i_u8Code == 0)
        return;
    std::lock_guard<std::recursive_mutex> objGuard(g_objSi9334ModeLock);
    // Translates the request code into the value SI9334_SetupVideo tests: 3 becomes 1, 2 stays 2,
    // and the remaining codes become 0, which sets neither colour space bit in the output format.
    VideoModeDescription[VMD_OUTPUT_SPACE] = i_u8Code == 3 ? 1 : (i_u8Code == 2 ? 2 : 0);
}

// Writes the chip at once, unlike the other setters, which only change the shared description. An
// unknown type leaves both registers as they were.
void SI9334_SetAudioType(UInt8 i_u8Type)
{
    for (const auto& row : Audio_Array) {
        if (row[0] == i_u8Type) {
            SI9334_RegWrite(REG_AUDIO_TYPE_A, UInt8(row[1]));
            SI9334_RegWrite(REG_AUDIO_TYPE_B, UInt8(row[2]));
            return;
        }
    }
}

// Records a complete output request and then signals it. Each setter locks on its own, so the
// description passes through mixed states during the call; the flag at the end is what marks the
// request as complete.
void SI9334_SetOutputMode(CSI9334* i_pObject, UInt8 i_u8Hdcp, UInt32 i_u32Sync, UInt8 i_u8ColorSpace)
{
    (void)i_pObject;
    SI9334_SetHdcpWish(i_u8Hdcp);
    // The bound keeps the index inside the convert array and skips its zero entries. With a sync
    // outside 1..22 the previous timing stays, but the rest of the request still takes effect.
    if (i_u32Sync >= 1 && i_u32Sync <= 22)
        SI9334_SelectTiming(g_eTimingConvertArray[i_u32Sync]);
    // The type is fixed: row 3 of Audio_Array puts 0x02 into register 0x24 and 0x25 into register
    // 0x25.
    SI9334_SetAudioType(3);
    // The whole request, colour space included, is in place before the
    // driver may pick it up.
    SI9334_SetOutputColorSpace(i_u8ColorSpace);
    // The release order keeps the writes above from moving past the flag, so a thread that reads 1
    // with acquire order also sees the whole request. Storing it earlier would break that.
    SI9334_Output_Enable.store(1, std::memory_order_release);
}

// Resolves the description to an index into VModesTable. Each path is bounded, so callers can
// index with the result unchecked. Row 0, 640x480, is both the answer for VIC 1 and the fallback
// for an unusable code, and the caller can't tell the two apart.
UInt32 SI9334_FindModeRow(void)
{
    // SI9334_SetupVideo and SI9334_SendAVIInfoFrame call in with this lock already held, so a
    // plain mutex would deadlock here. Taking it also serves SI9334_SetupDEGenerator, which calls
    // without it.
    std::lock_guard<std::recursive_mutex> objGuard(g_objSi9334ModeLock);
    UInt8 u8Code = VideoModeDescription[VMD_CODE];
    switch (VideoModeDescription[VMD_FORMAT_TYPE]) {
    // VIC 16 gives row 11. A code at or above SI9334_VICS would read past the index table, so it
    // falls back to row 0.
    case SI9334_FORMAT_CEA: return u8Code < SI9334_VICS ? VIC2Index[u8Code] : 0;
    // HDMI VICs 1 to 4 occupy rows 43 to 46, hence the offset of 42. They are numbered apart from
    // the CEA VICs, so code 1 means row 43 here but row 0 under the CEA type.
    case SI9334_FORMAT_HDMI_VIC: return u8Code >= 1 && u8Code <= 4 ? u8Code + 42u : 0;
    case SI9334_FORMAT_3D:
        // Rows 47 to 63 hold the 3D formats, where a VIC can appear several times with different
        // structures, so both must match. VIC 20 with structure 1 gives row 59, with structure 0
        // row 58. The bounds must follow the table if 3D rows are added.
        for (UInt32 u32Row = 47; u32Row <= 63; ++u32Row) {
            if (VModesTable[u32Row].u8Code == u8Code &&
                VModesTable[u32Row].u8ThreeDStructure == VideoModeDescription[VMD_3D_STRUCTURE])
                return u32Row;
        }
        return 0;
    // The code is the row number itself. This works for the PC formats because rows from 64 on
    // carry their own index as code.
    case SI9334_FORMAT_MODE_ROW: return u8Code < SI9334_MODE_ROWS ? u8Code : 0;
    default: return 0;
    }
}

// Programs timing, data enable generator and pixel formats for the current description. The clock
// ratio is a two-bit code that ends up in bits 7 and 6 of the input bus register.
void SI9334_SetupVideo(UInt8 i_u8ClockRatio)
{
    UInt8 u8InputDepth, u8OutputSpace, u8OutputDepth;
    UInt32 u32Row;
    {
        // Row, depths and colour space are copied under one lock so they belong to the same
        // request. The register writes below then run on the copies without holding it.
        std::lock_guard<std::recursive_mutex> objGuard(g_objSi9334ModeLock);
        u32Row = SI9334_FindModeRow();
        u8InputDepth = VideoModeDescription[VMD_INPUT_DEPTH];
        u8OutputSpace = VideoModeDescription[VMD_OUTPUT_SPACE];
        u8OutputDepth = VideoModeDescription[VMD_OUTPUT_DEPTH];
    }
    const T_SI9334ModeRow& stRow = VModesTable[u32Row];
    // Moves the two low bits of the ratio to bits 7 and 6; higher bits are dropped. Ratio 1 gives
    // 0x40.
    UInt8 u8Ratio = UInt8((i_u8ClockRatio << 6) & 0xC0);
    SI9334_RegModify(REG_INPUT_BUS, u8Ratio, u8Ratio);

    UInt8 au8Timing[8];
    // The table keeps the clock in units of 10 kHz and the frame rate in hundredths of a hertz.
    // Row 2, 720p, has 7425, 6000, 1650 and 750, sent as 01 1D 70 17 72 06 EE 02. As a check,
    // 74250000 / (1650 * 750) is 60 Hz.
    PutLe16(au8Timing + 0, stRow.u32PixelClock & 0xFFFF);
    PutLe16(au8Timing + 2, stRow.u16VFreq);
    PutLe16(au8Timing + 4, stRow.u16HTotal);
    PutLe16(au8Timing + 6, stRow.u16VTotal);
    SI9334_RegWriteBlock(REG_TIMING, au8Timing, sizeof(au8Timing));
    // Rewrites the whole register, so the ratio has to be included again. With ratio 1 and row 4,
    // whose repetition is 1, the value is 0x01 | 0x20 | 0x40 = 0x61. The mask 0xEF keeps bit 4
    // clear.
    SI9334_RegWrite(REG_INPUT_BUS, UInt8((stRow.u8PixelRepetition | 0x20 | i_u8ClockRatio << 6) & 0xEF));
    // Bit 7 must be cleared before the next call: SI9334_SetupDEGenerator reads it back and
    // returns without writing anything while it is set.
    SI9334_RegModify(REG_SYNC_GEN, 0x80, 0x00);
    SI9334_SetupDEGenerator();

    static const UInt8 au8InputDepth[4] = {0x00, 0x80, 0xC0, 0x40};
    // The depth code picks bits 7 and 6 from the table, and its order is not a plain shift: code 1
    // gives 0x80, 2 gives 0xC0 and 3 gives 0x40. A code above 3 is treated as 0 rather than read
    // past the table.
    UInt8 u8Input = UInt8(0x02 | (u8InputDepth <= 3 ? au8InputDepth[u8InputDepth] : 0));
    UInt8 u8Output = 0x10;
    static const UInt8 au8OutputDepth[4] = {0x00, 0x80, 0xC0, 0x40};
    // Output depths 1 to 3 also switch on bit 2 of the deep colour register. The other branch
    // clears that bit, so a depth left from an earlier mode does not linger.
    if (u8OutputDepth >= 1 && u8OutputDepth <= 3) {
        u8Output |= au8OutputDepth[u8OutputDepth];
        SI9334_RegModify(REG_DEEP_COLOR, 0x04, 0x04);
    } else {
        SI9334_RegModify(REG_DEEP_COLOR, 0x04, 0x00);
    }
    // The colour space goes into the two low bits beside the depth. Depth 2 with colour space 1
    // gives 0x10 | 0xC0 | 0x01 = 0xD1.
    if (u8OutputSpace == 1)
        u8Output |= 0x01;
    else if (u8OutputSpace == 2)
        u8Output |= 0x02;
    SI9334_SetFormatRegisters(u8Input, u8Output);
    SI9334_RegModify(REG_SYNC_GEN, 0x04, 0x00);
}

// Programs the 12 data enable registers from the row of the current description, which it looks up
// again for itself. The return value is 16 for a 3D row and 0 otherwise, and 0 does not prove that
// the registers were written.
UInt8 SI9334_SetupDEGenerator(void)
{
    const T_SI9334ModeRow& stRow = VModesTable[SI9334_FindModeRow()];
    // The 3D rows carry codes but zero timings, so programming them would load an empty picture
    // area.
    if (stRow.u8ThreeDStructure != SI9334_NO_3D)
        return 16;
    if (SI9334_RegRead(REG_SYNC_GEN) & 0x80)
        return 0;
    // Flag bit 2 marks an interlaced row. Its active height is stored per frame, while the
    // generator is given lines per field: 1080 becomes 540.
    UInt32 u32VActive = (stRow.u8Flags & 0x04) ? stRow.u16VActive / 2u : stRow.u16VActive;
    // Values wider than a byte go out low byte first, with 12 bits for horizontal and 11 for
    // vertical sizes. Sync polarity is inverted: flags 3, both positive, leave bits 4 and 5 clear,
    // and flags 0 set both. Row 3, 1080i, gives C0 40 14 00 80 07 1C 02 98 08 65 04.
    UInt8 au8De[12] = {
        UInt8(stRow.u16HStart),
        UInt8(0x40 | ((~stRow.u8Flags) & 3) << 4 | ((stRow.u16HStart >> 8) & 3)),
        UInt8(stRow.u16VStart & 0x7F),
        0,
        UInt8(stRow.u16HActive),
        UInt8((stRow.u16HActive >> 8) & 0x0F),
        UInt8(u32VActive),
        UInt8((u32VActive >> 8) & 0x07),
        UInt8(stRow.u16HTotal),
        UInt8((stRow.u16HTotal >> 8) & 0x0F),
        UInt8(stRow.u16VTotal),
        UInt8((stRow.u16VTotal >> 8) & 0x07),
    };
    SI9334_RegWriteBlock(REG_DE_GEN, au8De, sizeof(au8De));
    return 0;
}

// Writes both format registers and sets the sink type bit in the output register. The order
// depends on the sink: HDMI mode is switched on before the formats are written, while for another
// sink it is switched off after them.
void SI9334_SetFormatRegisters(UInt8 i_u8Input, UInt8 i_u8Output)
{
    // Sets bit 0 and clears bits 2, 5 and 7 in the same step, as all four are in the mask.
    if (HdmiSink())
        SI9334_RegModify(REG_OUTPUT, OUTPUT_MODE_MASK, 0x01);
    SI9334_RegWrite(REG_INPUT_FORMAT, i_u8Input);
    SI9334_RegWrite(REG_OUTPUT_FORMAT, i_u8Output);
    // The AVI frame built below also has 0 in this last byte, so the write does not alter the
    // content of a frame sent earlier.
    SI9334_RegWrite(REG_AVI_LAST, 0);
    if (!HdmiSink())
        SI9334_RegModify(REG_OUTPUT, OUTPUT_MODE_MASK, 0x00);
}

// Builds the checksum and 13 payload bytes of the AVI InfoFrame and writes them to their own
// registers at 0x0C. Type, version and length are not sent, only counted in the checksum. It may
// also change the stored video code.
void SI9334_SendAVIInfoFrame(void)
{
    SI9334_RegWrite(REG_SLOT, SLOT_AVI);
    UInt8 au8Frame[INFOFRAME_BYTES] = {};
    // The colour space comes from g_CommData, not from VMD_OUTPUT_SPACE, so the two sources have
    // to agree for the frame to describe the pixels being sent.
    UInt8 u8Space = g_CommData[5] & 0x03;
    // Bits 6 and 5 hold the CEA-861 colour format: 0x50 is YCbCr 4:4:4, 0x30 is YCbCr 4:2:2 and
    // 0x10 is RGB. The common 0x10 says that the active format field in the next byte is valid.
    au8Frame[1] = u8Space == 1 ? 0x50 : (u8Space == 2 ? 0x30 : 0x10);
    UInt8 u8Colorimetry = g_CommData[9];
    // Bits 3 and 2 select the colorimetry. 3 means extended, and only then do bits 6 to 4 go into
    // the third byte: 0x1C gives 0xC0 there and 0x10 in the third byte. 2 stands for BT.709 and 1
    // for BT.601.
    switch ((u8Colorimetry >> 2) & 0x03) {
    case 3:
        au8Frame[2] = 0xC0;
        au8Frame[3] = UInt8((u8Colorimetry >> 4) & 0x07) << 4;
        break;
    case 2: au8Frame[2] = 0x80; break;
    case 1: au8Frame[2] = 0x40; break;
    default: break;
    }
    {
        std::lock_guard<std::recursive_mutex> objGuard(g_objSi9334ModeLock);
        UInt8 u8Code = VideoModeDescription[VMD_CODE];
        // Lookup and code change stay under one lock, and the chosen row is also published in
        // VModeTblIndex.
        VModeTblIndex = SI9334_FindModeRow();
        const T_SI9334ModeRow& stRow = VModesTable[VModeTblIndex];
        // Aspect 2 is 16:9. The row aspect is tested along with the table because VIC 1 also has
        // table entry 0 but no twin; row 0 has aspect 0, which stops VIC 1 from turning into VIC
        // 2.
        if (VideoModeDescription[VMD_ASPECT] == 2) {
            au8Frame[2] |= 0x20;
            // A 4:3 VIC with a 16:9 twin goes out as the twin.
            if (stRow.u8Aspect == 1 && u8Code >= 1 && u8Code <= SI9334_ASPECT_VICS &&
                AspectRatioTable[u8Code - 1] == 0) {
                // VIC 2 becomes 3, and the new code is stored for later readers. A repeated call
                // does not step again, since the table entry for VIC 3 is 2. The row already found
                // stays right because both codes share row 1.
                ++u8Code;
                VideoModeDescription[VMD_CODE] = u8Code;
            }
        } else {
            au8Frame[2] |= 0x10;
        }
        au8Frame[4] = u8Code;
        au8Frame[5] = stRow.u8PixelRepetition;
    }
    // Active format 8 means the picture has the same aspect ratio as the coded frame. It needs the
    // validity bit set in the first byte.
    au8Frame[2] |= 0x08;
    UInt8 u8Sum = 0;
    for (int i = 1; i < INFOFRAME_BYTES; ++i)
        u8Sum = UInt8(u8Sum + au8Frame[i]);
    // For RGB, no colorimetry, 16:9 and VIC 4 the payload is 0x10 + 0x28 + 0x04 = 0x3C and the
    // checksum 0x6F - 0x3C = 0x33. With the header sum 0x91 that makes 0x100.
    au8Frame[0] = UInt8(AVI_CHECKSUM_BASE - u8Sum);
    SI9334_RegWriteBlock(REG_AVI, au8Frame, sizeof(au8Frame));
}

// Sends the HDMI vendor-specific InfoFrame through the shared slot window. For a CEA mode the
// frame stays all zero but is still written, so it replaces the content of an earlier 3D or HDMI
// VIC mode.
void SI9334_SendVendorInfoFrame(void)
{
    SI9334_RegWrite(REG_SLOT, SLOT_VENDOR);
    UInt8 au8Frame[VENDOR_BYTES] = {};
    UInt8 u8Type, u8Code, u8Structure, u8Extra;
    {
        // The four fields are copied together so the frame can't mix two requests; the register
        // writes follow without the lock.
        std::lock_guard<std::recursive_mutex> objGuard(g_objSi9334ModeLock);
        u8Type = VideoModeDescription[VMD_FORMAT_TYPE];
        u8Code = VideoModeDescription[VMD_CODE];
        u8Structure = VideoModeDescription[VMD_3D_STRUCTURE];
        u8Extra = VideoModeDescription[VMD_3D_EXTRA];
    }
    if (u8Type != SI9334_FORMAT_CEA) {
        // HDMI vendor-specific InfoFrame: type 0x81, version 1, IEEE 00-0C-03.
        au8Frame[0] = 0x81;
        au8Frame[1] = 0x01;
        au8Frame[4] = 0x03;
        au8Frame[5] = 0x0C;
        au8Frame[6] = 0x00;
        // The format type doubles as the HDMI video format field in the top three bits, so the
        // values of the SI9334_FORMAT constants reach the wire and can't be renumbered freely.
        au8Frame[7] = UInt8(u8Type << 5);
        UInt8 u8Length = 0;
        if (u8Type == SI9334_FORMAT_HDMI_VIC) {
            au8Frame[8] = u8Code;
        } else if (u8Type == SI9334_FORMAT_3D) {
            au8Frame[8] = UInt8(u8Structure << 4);
            // Structure 8 shifted left by four is 0x80. The length counts the bytes after the
            // checksum: three for the IEEE code, one for the video format and one for the
            // structure make 5, and the extra data byte makes 6.
            if (au8Frame[8] == 0x80) { // side-by-side (half) carries its extra data
                au8Frame[9] = UInt8(u8Extra << 4);
                u8Length = 6;
            } else {
                u8Length = 5;
            }
        }
        au8Frame[2] = u8Length;
        UInt8 u8Sum = UInt8(au8Frame[0] + au8Frame[1] + au8Frame[2]);
        // The sum skips index 3, the checksum's own place, and runs over the unused tail too,
        // which is zero and adds nothing.
        for (int i = 4; i < VENDOR_BYTES; ++i)
            u8Sum = UInt8(u8Sum + au8Frame[i]);
        au8Frame[3] = UInt8(-u8Sum);
    }
    // The slot is selected again, now with the enable bits, before the data goes out. The audio
    // frame uses the same window, so writing data without selecting the slot first could overwrite
    // the wrong frame.
    SI9334_RegWrite(REG_SLOT, SLOT_ENABLE | SLOT_VENDOR);
    SI9334_RegWriteBlock(REG_SLOT_DATA, au8Frame, sizeof(au8Frame));
    // The frame's last byte is 0 on every path, so this second write to 0xDE repeats the value the
    // block has just put there.
    SI9334_RegWrite(REG_SLOT_LAST, 0);
}

void SI9334_SetupAudio(void)
{
    // I2S, two channels.
    SI9334_RegWrite(REG_AUDIO_IF, 0x80);
    // This value lasts only until the same register gets 0x02 further down.
    SI9334_RegWrite(REG_AUDIO_TYPE_B, 0x0B);
    SI9334_RegModify(REG_AUDIO_IF, 0x20, 0x00);
    SI9334_RegWrite(REG_AUDIO_I2S, 0x80);
    SI9334_RegWrite(REG_AUDIO_STATUS, 0x00);
    SI9334_RegWrite(REG_AUDIO_STATUS + 1, 0x00);
    SI9334_RegWrite(REG_AUDIO_STATUS + 2, 0x00);
    // Registers 0x24 and 0x25 are also the ones SI9334_SetAudioType writes, so whichever routine
    // runs last decides their content.
    SI9334_RegWrite(REG_AUDIO_TYPE_A, 0x02);
    SI9334_RegWrite(REG_AUDIO_TYPE_B, 0x02);
    SI9334_RegWrite(REG_AUDIO_MODE, 0x90);
    SI9334_RegWrite(REG_AUDIO_LAYOUT, 0x01);
    // The first argument is the channel count code, which is the number of channels minus one, so
    // 1 announces two channels. The zeros refer the sink to the stream header and to the default
    // speaker layout.
    SI9334_SendAudioInfoFrame(1, 0, 0, 0, 0);
}

// Builds the audio InfoFrame with its header, unlike the AVI frame, and sends it through the slot
// window. Arguments are packed without masking, so they must already fit their fields.
void SI9334_SendAudioInfoFrame(UInt8 i_u8ChannelCount, UInt8 i_u8CodingType, UInt8 i_u8SampleRate, UInt8 i_u8SampleSize,
                               UInt8 i_u8ChannelAllocation)
{
    SI9334_RegWrite(REG_SLOT, SLOT_AUDIO);
    UInt8 au8Frame[INFOFRAME_BYTES] = {0x84, 0x01, 0x0A};
    // The coding type takes the upper four bits and the channel count code the low three; a larger
    // count would spill into the neighbouring bits.
    au8Frame[4] = UInt8(i_u8ChannelCount | i_u8CodingType << 4);
    au8Frame[5] = UInt8(i_u8SampleRate >> 6 | i_u8SampleSize >> 1);
    au8Frame[7] = i_u8ChannelAllocation;
    UInt8 u8Sum = 0;
    for (int i = 4; i < INFOFRAME_BYTES; ++i)
        u8Sum = UInt8(u8Sum + au8Frame[i]);
    // For the call from SI9334_SetupAudio the payload sum is 1, so the checksum is 0x71 - 0x01 =
    // 0x70. The value is also kept in g_audio_Checksum.
    au8Frame[3] = UInt8(AUDIO_CHECKSUM_BASE - u8Sum);
    g_audio_Checksum = au8Frame[3];
    // Selecting the audio slot has to come right before the data, as the vendor frame goes through
    // the same window. Only the first 14 of its 31 bytes are written here.
    SI9334_RegWrite(REG_SLOT, SLOT_ENABLE | SLOT_AUDIO);
    SI9334_RegWriteBlock(REG_SLOT_DATA, au8Frame, sizeof(au8Frame));
}
