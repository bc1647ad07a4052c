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
#ifndef EXTDRV_ADV7441_ADV7441_H
#define EXTDRV_ADV7441_ADV7441_H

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

// ---- Standard detection -------------------------------------------------
// Codes: VGA 0 no signal, 0x1000-0x1012 (0x1013 unsupported); YPbPr 0 no
// signal, 0x100-0x1C0, -1 no match; HDMI and DVI 0x100-0x1800 (their own
// numbering of the computer formats), -1 no signal or no match; CVBS 0x200
// (480i) and 0x400 (576i).
enum {
    ADV7441_VGA_NO_SIGNAL = 0,
    ADV7441_VGA_UNSUPPORTED = 0x1013,
    ADV7441_VGA_MATCH_ROWS = 18,
    ADV7441_YPBPR_MATCH_ROWS = 10,
    ADV7441_DIGITAL_MATCH_ROWS = 29,
};

// A VGA measurement (get_vgastd).
struct T_Adv7441VgaStd {
    unsigned int u32HFreq; // Hz
    unsigned int u32Lines; // per field
    float fVFreq;          // Hz
    unsigned char u8HPol;
    unsigned char u8VPol;
    unsigned char u8VsyncLen; // lines
    unsigned char u8Interlaced;
    unsigned int u32Std; // the match's code, 0x1013 before one
};
// A YPbPr measurement (i_pSignal).
struct T_Adv7441Signal {
    unsigned int u32HFreq;
    unsigned short u16Lines;
    unsigned short u16VsyncLen;
    unsigned short u16VFreq; // whole Hz
    short s16Interlaced;
};
// An HDMI or DVI measurement.
struct T_Adv7441NowTiming {
    unsigned short u16TotalPixels;
    unsigned short u16TotalLines;
    unsigned short u16ActivePixels;
    unsigned short u16ActiveLines;
    float fVFreq;
    short s16Interlaced;
};

// The match tables.
struct T_Adv7441VgaRow {
    unsigned int au32HFreq[2], au32Lines[2];
    float afVFreq[2];
    unsigned char u8HPol, u8VPol, u8Interlaced, u8Pad;
    unsigned int u32Std, u32PolarityStd; // full match; only the polarity differs
};
struct T_Adv7441YPbPrRow {
    unsigned int au32HFreq[2];
    unsigned short au16Lines[2], au16Vsync[2], au16VFreq[2];
    unsigned short u16Interlaced, u16Std, u16VsyncStd, u16Pad; // full match; only the vsync length differs
};
struct T_Adv7441DigitalRow {
    unsigned short au16TotalPixels[2], au16TotalLines[2], au16ActivePixels[2], au16ActiveLines[2];
    float afVFreq[2];
    unsigned short u16Interlaced, u16Std, u16SecondStd, u16Pad; // full match; frequency (HDMI: or totals) differs
};
extern const T_Adv7441VgaRow match_tab[ADV7441_VGA_MATCH_ROWS];
extern const T_Adv7441YPbPrRow aAdv7441YPbPrTable[ADV7441_YPBPR_MATCH_ROWS];
extern const T_Adv7441DigitalRow aAdv7441DviTable[ADV7441_DIGITAL_MATCH_ROWS];
extern const T_Adv7441DigitalRow aAdv7441HDMITable[ADV7441_DIGITAL_MATCH_ROWS];

const char* adv7441_vga_string(int std);
const char* adv7441_ypbpr_string(int std);
const char* adv7441_hdmi_string(int std);
const char* adv7441_dvi_string(int std);

// Matchers: 1 (VGA, DVI, HDMI) or 0 (YPbPr) with a code, -1 without one.
int adv7441_vga_match(T_Adv7441VgaStd* get_vgastd);
int Adv7441YPbPrMatch(const T_Adv7441Signal* i_pSignal, int* o_pStd);
int Adv7441DviMatch(const T_Adv7441NowTiming* i_pAdv7441DviNowTiming, int* std);
int Adv7441HDMIMatch(const T_Adv7441NowTiming* i_pAdv7441HDMINowTiming, int* std);

// Measurements: the code into the result parameter (see each for the cases
// that leave it alone).
int adv7441_vga_std_get(int fd, unsigned int chipno, int* std);
int Adv7441YPbPrStdGet(int fd, unsigned int chipno, int* o_pStd);
int adv7441_cvbs_std_get(int fd, unsigned int chipno, int* std);
int Adv7441DviStdGet(int fd, unsigned int chipno, int* std);
int adv7441_hdmi_std_get(int fd, unsigned int chipno, int* std);
int adv7441_std_get(int fd, unsigned int chipno, int type, int* std);
int adv7441_hdmi_vfreq_get(int fd, unsigned int chipno, unsigned short htotal, unsigned short vtotal, float* vfreq);

// ---- Per-standard set-up ------------------------------------------------
int adv7441_vga_mode_set(int fd, unsigned int chipno, int std);
int Adv7441YPbPrStdSet(int fd, unsigned int chipno, int std);
int Adv7441DviStdSet(int fd, unsigned int chipno, int std);
int adv7441_hdmi_std_set(int fd, unsigned int chipno, int std);
int adv7441_mode_set(int fd, unsigned int chipno, int type, int std);

// Bring-up printouts: detect, set up and print one input type. The DVI
// routine ends the process when its detection fails.
void adv7441_show(int fd, unsigned int chipno, int type);
void adv7441_vga_show(int fd, unsigned int chipno);
void Adv7441YPbPrShow(int fd, unsigned int chipno);
void Adv7441DviShow(int fd, unsigned int chipno);
void adv7441_hdmi_show(int fd, unsigned int chipno);

// The per-standard tables.
extern const unsigned char aAdv7441RegsDvi480p[];
extern const unsigned char aAdv7441RegsDvi576p[];
extern const unsigned char aAdv7441RegsDvi720p30[];
extern const unsigned char aAdv7441RegsDvi720p60[];
extern const unsigned char aAdv7441RegsDvi1080i50[];
extern const unsigned char aAdv7441RegsDvi1080i60[];
extern const unsigned char aAdv7441RegsDvi1080p30[];
extern const unsigned char aAdv7441RegsDvi1080p60[];
extern const unsigned char aAdv7441RegsDvi1200p60[];
extern const unsigned char aAdv7441RegsDvi640X480X60[];
extern const unsigned char aAdv7441RegsDvi800X600X60[];
extern const unsigned char aAdv7441RegsDvi1024X768X60[];
extern const unsigned char aAdv7441RegsDvi1280X768X60[];
extern const unsigned char aAdv7441RegsDvi1280X800X60[];
extern const unsigned char aAdv7441RegsDvi1280X1024X60[];
extern const unsigned char aAdv7441RegsDvi1360X768X60[];
extern const unsigned char aAdv7441RegsDvi1366X768X60[];
extern const unsigned char aAdv7441RegsDvi1400X1050X60[];
extern const unsigned char aAdv7441RegsDvi1440X900X60[];
extern const unsigned char aAdv7441RegsDvi1600X1200X60[];
extern const unsigned char aAdv7441RegsDvi1680X1050X60[];
extern const unsigned char adv7441_regs_info_hdmi_480p[];
extern const unsigned char adv7441_regs_info_hdmi_576p[];
extern const unsigned char adv7441_regs_info_hdmi_720p30[];
extern const unsigned char adv7441_regs_info_hdmi_720p60[];
extern const unsigned char adv7441_regs_info_hdmi_1080i50[];
extern const unsigned char adv7441_regs_info_hdmi_1080i60[];
extern const unsigned char adv7441_regs_info_hdmi_1080p30[];
extern const unsigned char adv7441_regs_info_hdmi_1080p60[];
extern const unsigned char adv7441_regs_info_hdmi_1200p60[];
extern const unsigned char aAdv7441RegsHDMI640X480X60[];
extern const unsigned char aAdv7441RegsHDMI800X600X60[];
extern const unsigned char aAdv7441RegsHDMI1024X768X60[];
extern const unsigned char aAdv7441RegsHDMI1280X768X60[];
extern const unsigned char aAdv7441RegsHDMI1280X800X60[];
extern const unsigned char aAdv7441RegsHDMI1280X1024X60[];
extern const unsigned char aAdv7441RegsHDMI1360X768X60[];
extern const unsigned char aAdv7441RegsHDMI1366X768X60[];
extern const unsigned char aAdv7441RegsHDMI1400X1050X60[];
extern const unsigned char aAdv7441RegsHDMI1440X900X60[];
extern const unsigned char aAdv7441RegsHDMI1600X1200X60[];
extern const unsigned char aAdv7441RegsHDMI1680X1050X60[];
extern const unsigned char aAdv7441YPbPr720X480I60[];
extern const unsigned char aAdv7441YPbPr720X480P60[];
extern const unsigned char aAdv7441YPbPr720X576I50[];
extern const unsigned char aAdv7441YPbPr720X576P50[];
extern const unsigned char aAdv7441YPbPr1280X720P50[];
extern const unsigned char aAdv7441YPbPr1280X720P60[];
extern const unsigned char aAdv7441YPbPr1920X1080I50[];
extern const unsigned char aAdv7441YPbPr1920X1080I60[];
extern const unsigned char aAdv7441YPbPr1920X1080P50[];
extern const unsigned char aAdv7441YPbPr1920X1080P60[];
extern const unsigned char adv7441_vga_640x480[];
extern const unsigned char adv7441_vga_800x600[];
extern const unsigned char adv7441_vga_1024x768[];
extern const unsigned char adv7441_vga_1280x720_qt[];
extern const unsigned char adv7441_vga_1280x720[];
extern const unsigned char adv7441_vga_1280x768[];
extern const unsigned char adv7441_vga_1280x800_red_vt[];
extern const unsigned char adv7441_vga_1280x800[];
extern const unsigned char adv7441_vga_1280x1024[];
extern const unsigned char adv7441_vga_1360x768[];
extern const unsigned char adv7441_vga_1366x768[];
extern const unsigned char adv7441_vga_1400x1050[];
extern const unsigned char adv7441_vga_1440x900[];
extern const unsigned char adv7441_vga_1600x1200[];
extern const unsigned char adv7441_vga_1680x1050[];
extern const unsigned char adv7441_vga_1920x1080[];
extern const unsigned char adv7441_vga_1920x1080_dell[];
extern const unsigned char adv7441_vga_1920x1200[];

#endif
