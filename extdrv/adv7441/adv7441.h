// Driver of the lite encoder's ADV7441 capture chip: plain functions without
// state over an open descriptor of "/dev/i2c-0".
//
// Registers are named by 8-bit slave addresses (the bus address shifted left
// by one): 0x42 main map, 0x46 interrupt map, 0x62, 0x66 EDID control, 0x6A
// HDMI map; a second chip answers at 0x40, 0x44, 0x60, 0x64, 0x68. chipno 0
// and 1 address the chip at the primary addresses (HDMI port A and B), 2 and
// 3 a chip at the alternate ones. The EDID memory (0xA0) and the board
// FPGA's interrupt registers (0x84) are never remapped.
//
// Register tables are {slave, register, value} byte rows ended by a row whose
// slave byte is 0xFF. Every function returns a negative value on failure
// (the I2C access's result) and prints its text; out-parameters are then
// left alone unless said otherwise. Null pointers are programming errors.
// One caller at a time drives the chip; the only state is the EDID settle
// delay.
#ifndef EXTDRV_ADV7441_H
#define EXTDRV_ADV7441_H

enum {
    ADV7441_MAIN = 0x42,
    ADV7441_INTR = 0x46,
    ADV7441_MAP62 = 0x62,
    ADV7441_EDIDCTL = 0x66,
    ADV7441_HDMI = 0x6A,
    ADV7441_EDID = 0xA0,
    ADV7441_FPGA = 0x84,
    ADV7441_TABLE_END = 0xFF,
    ADV7441_TABLE_MAX_ROWS = 254,
    ADV7441_WRITE_TRIES = 7,
    ADV7441_EDID_REWRITES = 6,
    ADV7441_EDID_LEN = 256,
};

// Input types.
enum {
    ADV7441_INPUT_YPBPR = 0,
    ADV7441_INPUT_HDMI = 1,
    ADV7441_INPUT_HDBT = 2,
    ADV7441_INPUT_CVBS = 3,
    ADV7441_INPUT_SDI = 4,
    ADV7441_INPUT_VGA = 5,
    ADV7441_INPUT_DVI = 6,
    ADV7441_INPUT_TOTAL = 7,
};

// Register access: info is one {slave, register, value} row; a read puts the
// value into info[2]. The result is the transfer's (negative on failure).
int adv7441_write_byte(int fd, unsigned char* info);
int adv7441_read_byte(int fd, unsigned char* info);
// Writes a table (alternate slaves for chipno 2 and 3); the last write's result.
int adv7441_write_bytes(int fd, unsigned int chipno, const unsigned char* info);

// The set-up tables.
extern const unsigned char vga_init[];
extern const unsigned char aYPbPrInit[];
extern const unsigned char cvbs_init[];
extern const unsigned char hdmi_init_regs1[];
extern const unsigned char hdmi_init_regs2[];
extern const unsigned char hdmi_init_regs3[];
extern const unsigned char aDviInit[];
extern const unsigned char adv7441_regs_info_hdmi_audio[];

// Input set-up.
int adv7441_reset(int fd, unsigned int chipno);
int adv7441_vga_init(int fd, unsigned int chipno);
int adv7441_ypbpr_init(int fd, unsigned int chipno);
int adv7441_cvbs_init(int fd, unsigned int chipno);
int adv7441_hdmi_audio_init(int fd, unsigned int chipno);
int adv7441_video_hmdi_init(int fd, unsigned int chipno); // chipno 0 or 1
int Adv7441VideoDviInit(int fd, unsigned int chipno);     // chipno 0 or 1
int adv7441_input_init(int fd, unsigned int chipno, int type);
int adv7441_input_init_verbose(int fd, unsigned int chipno, int type);
// on == 1 selects the chip's internal EDID (6 to EDID control 0x73), anything else 0.
int adv7441_select_edid(int fd, unsigned int chipno, int on);

// EDID load into the EDID memory (chipno is ignored).
int adv7441_edid_w(int fd, unsigned int chipno, const unsigned char* buf, unsigned int len);
int adv7441_edid_r(int fd, unsigned int chipno, unsigned char* buf, unsigned int len);
int Adv7441EdidRead(int fd, unsigned int chipno, unsigned char* buf, unsigned int len);
int Adv7441CheckEdid(int fd, unsigned int chipno, const unsigned char* i_pBuf, unsigned char* i_pReadBack,
                     unsigned int len);
int adv7441_edid_write(int fd, unsigned int chipno, const unsigned char* edid, unsigned int len);
int adv7441_edid_init(int fd, unsigned int chipno, const unsigned char* edid, unsigned int len);
// The pause after a successful adv7441_edid_init (250 ms unless set).
void adv7441_edid_settle_ms_set(unsigned int ms);
unsigned int adv7441_edid_settle_ms_get(void);

// The EDID tables, ADV7441_EDID_LEN bytes each.
extern const unsigned char adv7441_edid_only_861_table[];
extern const unsigned char adv7441_edid_dvi_861_table[];
extern const unsigned char adv7441_edid_table[];
extern const unsigned char adv7441_edid_vga_table[];
extern const unsigned char adv7441_edid_vga[];

// HDCP and HDMI status.
int adv7441_hdcp_enable_set(int fd, unsigned int chipno, int enable);
int adv7441_hdcp_status_get(int fd, unsigned int chipno, int* status);
int adv7441_hdmi_signal_detect(int fd, unsigned int chipno);
int adv7441_hdmi_audio_detect(int fd, unsigned int chipno);
int adv7441_hdmi_audio_samplerate_get(int fd, unsigned int chipno, unsigned int* sample_rate);
void adv7441_audio_hdmi_channel_get(int fd, unsigned int chipno, unsigned int* channel);
void adv7441_audio_hdmi_framebit_get(int fd, unsigned int chipno, unsigned int* framebit);
int adv7441_hdmi_reg5a_set(int fd, unsigned int chipno);

// By input type: the HDMI function for type 1, 0 for the others.
int adv7441_audio_samplerate_get(int fd, unsigned int chipno, int type, unsigned int* sample_rate);
int adv7441_audio_detect(int fd, unsigned int chipno, int type);
int adv7441_signal_detect(int fd, unsigned int chipno, int type);

// Interrupts.
int adv7441_fpga_int_init(int fd);
int adv7441_fpga_int_status(int fd, unsigned char* status);
int adv7441_hdmi_int_clear(int fd, unsigned int chipno);
int adv7441_hdmi_int_enable(int fd, unsigned int chipno);
int adv7441_int_status(int fd, unsigned int chipno, unsigned char* status);

const char* adv7441_input_string(int type);

#endif
