// Driver of the encoder-recorder's two ADV7844 HDMI/VGA receivers: plain
// functions without state over an open descriptor of "/dev/i2c-0".
//
// Ports 0-3 are the first receiver, reached through the PCA9547 at 0xE0 with
// control 8; ports 4-7 the second, control 9 (any other index counts as the
// first receiver). Within a receiver the port's position is port mod 4.
// Device addresses are 8-bit. The receiver's register maps, by 8-bit address
// as adv784x_init places them: 0x40 IO, 0x44 CP, 0x48, 0x4C AFE, 0x64
// repeater/EDID control, 0x68 HDMI, 0x6C EDID memory, 0x7C, 0x80, 0x82, 0x90,
// 0x94. The front-end FPGA (0x92) and the receiver's interrupt status (device
// 0x44 register 0x42) are read directly, without a multiplexer selection.
//
// Every function returns a negative value on an I2C failure (the I2C
// routine's result) and prints one line to standard error; out-parameters
// are then left alone. Null pointers are programming errors (asserted). The
// bus and multiplexer are serialised by the PCA9547 routines' semaphore, one
// register transfer at a time, so two threads may call in at once.
#ifndef EXTDRV_ADV7844_ADV784X_H
#define EXTDRV_ADV7844_ADV784X_H

#include "baselib/ostypes.h"

// One register record: {8-bit device address, register, value}. Tables are
// arrays of them ended by a row whose device byte is ADV784X_TABLE_END.
struct T_I2cReg {
    UInt8 u8Dev;
    UInt8 u8Reg;
    UInt8 u8Value;
};

enum {
    ADV784X_TABLE_END = 0xFF,
    ADV784X_TABLE_MAX_ROWS = 254,
    ADV784X_MUX = 0xE0,
    ADV784X_MUX_CHIP1 = 8,
    ADV784X_MUX_CHIP2 = 9,
    ADV784X_IO = 0x40,
    ADV784X_CP = 0x44,
    ADV784X_AFE = 0x4C,
    ADV784X_REP = 0x64,
    ADV784X_HDMI = 0x68,
    ADV784X_EDID = 0x6C,
    ADV784X_FPGA = 0x92,
    ADV784X_CVBS = 0x40, // the analogue decoder's status, read directly
    ADV784X_HDMI_EDID_LEN = 256,
    ADV784X_VGA_EDID_LEN = 128,
};

// Kinds of adv784x_video_init and the *_by_mode functions.
enum { ADV784X_KIND_HDMI = 1, ADV784X_KIND_VGA = 2, ADV784X_KIND_CVBS = 3 };

// Results of Adv7844AudioHdmiCheck; Adv7844AudioHdmiInfoGet gives 161, a
// negative value, or after a change the info read's own result (0 or more).
enum { ADV7844_AUDIO_CHANGED = 160, ADV7844_AUDIO_UNCHANGED = 161 };
// Sample-rate code for a rate the stream does not indicate.
enum { ADV7844_AUDIO_RATE_UNKNOWN = 193 };

// VGA standard codes beside 0x1000-0x1013.
enum { ADV784X_VGA_NO_SIGNAL = 0, ADV784X_VGA_UNSUPPORTED = 0x1014 };

// Measured HDMI timing; the total height is the half-lines of both fields
// added, then halved.
struct T_Adv7844HdmiTiming {
    UInt16 u16TotalWidth;
    UInt16 u16TotalHeight;
    UInt16 u16Width;
    UInt16 u16Height;
    float fVFreq; // Hz
    UInt16 u16Interlaced;
};

// Measured VGA sync.
struct T_Adv784xVgaSync {
    UInt32 u32HFreq; // Hz
    UInt32 u32Lines; // per field
    float fVFreq;    // Hz
    UInt8 u8FlagA;
    UInt8 u8FlagB;
    UInt8 u8VsyncLines;
    UInt8 u8Interlaced;
    UInt32 u32Code;
};

// HDMI audio: sample-rate codes are the rate in kHz cut to an integer (32,
// 44, 48, 88, 96, 176, 192), 193 when not indicated or unknown.
struct T_Adv7844AudioInfo {
    UInt16 u16Channels;
    UInt16 u16SampleRate;
    UInt16 u16WordLength;
};

// Register tables and EDIDs.
extern const T_I2cReg adv784x_init[];
extern const T_I2cReg hdmi_init_regs1[];
extern const T_I2cReg adv784x_regs_info_hdmi_audio[];
extern const T_I2cReg vga_init[];
extern const T_I2cReg cvbs_init[];
extern const UInt8 adv784x_edid_table[ADV784X_HDMI_EDID_LEN];
extern const UInt8 adv784x_edid_vga[ADV784X_VGA_EDID_LEN];

// Direct access without the multiplexer: one transfer of a register write
// then a one-byte read, or one two-byte write.
int adv784x_read_byte(int fd, T_I2cReg* io_pReg);
int adv784x_write_byte(int fd, const T_I2cReg* i_pReg);

// Writes the rows of a table through the port's multiplexer channel, at most
// 254, stopping at the first failure ("Call WriteByte Error!").
int adv784x_write_bytes(int fd, int port, const T_I2cReg* i_pTable);

int adv784x_chip_init(int fd, int port);
// Clears the FPGA's hot-plug bits 2-5 of register 0x04 (going on when that
// fails), then resets the receiver (IO 0xFF := 0x80); callers wait 5 ms.
int adv784x_chip_reset(int fd, int port);
// Kind 1 HDMI, 2 VGA, 3 CVBS; any other kind -1 without touching the chip.
int adv784x_video_init(int fd, int port, int kind);
int adv784x_video_hmdi_init(int fd, int port);
int adv784x_video_vga_init(int fd, int port);
int adv784x_video_cvbs_init(int fd, int port);
int adv784x_hdmi_audio_init(int fd, int port);
int adv7844_hdmi_init_finish(int fd, int port);
int adv7844_hdmi_hdcp_enable_set(int fd, int port, Bool enable);

int adv7844SelectEdid(int fd, int port, int on);
int adv784x_edid_write(int fd, int port, const UInt8* i_pBytes, int n);
int adv784x_edid_read(int fd, int port, UInt8* o_pBuf, int n);
int adv784x_hdmi_edid_load(int fd, int port);
int adv784x_hdmi_edid_init(int fd, int port);

// Standard detection: the code is written only on a match (the caller
// presets it); -1 when the input cannot be matched.
int adv784x_hdmi_std_get(int fd, int port, SInt32* o_ps32Code);
int adv784x_vga_std_get(int fd, int port, SInt32* o_ps32Code);
int adv784x_cvbs_std_get(int fd, int port, SInt32* o_ps32Code);
int adv784x_hdmi_blank_check(int fd, int port);
int adv784x_hdmi_vfreq_get(int fd, int port, UInt16 i_u16TotalWidth, UInt16 i_u16TotalHeight, UInt16 i_u16IsInterlaced,
                           float* o_pfFreq);
// 1 and the code on a match (the last size-only match when no row matches
// the frequency too), -1 when no row fits.
int Adv7844HDMIMatch(const T_Adv7844HdmiTiming* i_pTiming, SInt32* o_ps32Code);
int adv784x_vga_match(T_Adv784xVgaSync* io_pSync);

// Capture registers of a standard. A code without a table writes nothing.
int adv784x_hdmi_mode_set(int fd, int port, SInt32 code);
int adv784x_vga_mode_set(int fd, int port, SInt32 code);

// HDMI 0x04 bits: 0/1, or the negative I2C result (callers take only 1 as locked).
int adv784x_hdmi_video_is_locked(int fd, int port);
int adv784x_hdmi_is_present(int fd, int port);
int adv784x_hdmi_audio_is_locked(int fd, int port);
int adv784x_hdmi_video_locked_get(int fd, int port, int kind);
int adv784x_hdmi_audio_locked_get(int fd, int port, int kind);
int adv784x_hdmi_std_get_by_mode(int fd, int port, int kind, SInt32* o_ps32Code);
int adv784x_hdmi_mode_set_by_mode(int fd, int port, int kind, SInt32 code);

int adv784x_hdmi_is_HDCP_encrypted(int fd, int port, UInt8* o_pu8Encrypted);
int adv7844_hdmi_hdcp_encrypt(int fd, int port, UInt8* o_pu8Encrypted);
int adv7844_hdmi_port_hdcp_encrypt(int fd, int port, UInt8* o_pu8Encrypted);
int adv7844_hdmi_tmds_clock_detect(int fd, int port, UInt8* o_pu8Raw);
int adv7844_hdmi_tmds_clock_get(int fd, int port, UInt8* o_pu8Clock);
int adv7844_hdmi_5v_cable_detect(int fd, int port, UInt8* o_pu8Raw);
int adv7844_hdmi_cable_detect_get(int fd, int port, UInt8* o_pu8Cable);
// Bits 0-3 of the mask: ports 0-3 with a TMDS clock.
int adv7844_hdmi_connected_port_get(int fd, UInt32* io_pu32Mask);

int Adv7844AudioHdmiCheck(int fd, int port);
int Adv7844AudioHdmiInfoGet(int fd, int port, T_Adv7844AudioInfo* o_pInfo);
int Adv7844AudioHdmiInfo(int fd, int port, T_Adv7844AudioInfo* o_pInfo);
int adv784x_audio_hdmi_channel_get(int fd, int port, UInt16* o_pu16Channels);

int adv784x_fpga_int_status(int fd, UInt8* o_pu8Status);
int adv784x_int_status(int fd, UInt8* o_pu8Status);
int adv784x_int_init(int fd);
int adv784x_int_clear(int fd);
// Diagnostic over its own descriptor of "/dev/i2c-0".
int adv784x_int_dump();

const char* adv784x_hdmi_std_name(SInt32 code);
const char* adv784x_vga_std_name(SInt32 code);

#endif
