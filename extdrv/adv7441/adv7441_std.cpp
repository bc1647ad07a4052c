// Standard detection (measure the selected input, match the measurement
// against the timing tables, name the code), the per-standard setters that
// pick a set-up table for a code, and the bring-up printouts.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "baselib/fatalcheck.h"

#include "extdrv_adv7441/adv7441.h"

namespace {
// Finds out which video standard arrives at the selected input and sets the chip up for it. The
// get functions check the primary mode in register 0x05, read measurement or status registers and
// derive a code, mostly by looking up line and field rates in range tables. The set functions
// check the mode again and write the register table listed for the code; the show functions join
// detection and printing. A code belongs to its input: the same number can mean different formats
// for DVI and HDMI, so it must go to the matching setter.
const double STDI_CLOCK_HZ = 28636360.0;
// One step of the 8-bit count that adv7441_hdmi_vfreq_get reads, about 1.06 MHz; a count of 140
// stands for about 148.5 MHz.
const float TMDS_STEP_HZ = 1060605.875f; // 28636360 / 27 as a float
const unsigned int SIGNAL_WAIT_US = 100 * 1000;

// Chips 2 and 3 use other addresses for the main and HDMI maps, so these two are replaced for
// them; a different slave value passes through. ReadReg applies this to its reads, which lets
// callers name a map the same way for every chip.
unsigned char Slave(unsigned int chipno, unsigned char slave)
{
    if (chipno != 2 && chipno != 3)
        return slave;
    return slave == ADV7441_MAIN ? 0x40 : slave == ADV7441_HDMI ? 0x68 : slave;
}

// One register; a failure prints i_pszText (when given) as it stands.
int ReadReg(int fd, unsigned int chipno, unsigned char slave, unsigned char reg, unsigned char* o_pu8Value,
            const char* i_pszText)
{
    // The row carries slave, register and data, and the value read is taken from the third byte.
    // On failure the caller's variable keeps its old content.
    unsigned char au8Row[3] = {Slave(chipno, slave), reg, 0};
    int s32Ret = adv7441_read_byte(fd, au8Row);
    if (s32Ret < 0) {
        if (i_pszText)
            fputs(i_pszText, stderr);
        return s32Ret;
    }
    *o_pu8Value = au8Row[2];
    return s32Ret;
}

struct T_Name {
    int s32Std;
    const char* pszName;
};
// A linear search that returns the first row with the code, or the fallback text for a code
// without a row. The name functions pass string literals, so their callers must not free the
// result.
template <size_t N> const char* Find(const T_Name (&i_astNames)[N], int i_s32Std, const char* i_pszOther)
{
    for (const T_Name& n : i_astNames) {
        if (n.s32Std == i_s32Std)
            return n.pszName;
    }
    return i_pszOther;
}

// The STDI block length and field length as frequencies.
unsigned int LineFrequency(unsigned int i_u32Block)
{
    // The block count covers eight lines: 7280 clocks give 28636360 / 7280 * 8 = 31468.5, cut to
    // 31468 Hz. A zero count gives 0, which no match row accepts.
    return i_u32Block ? (unsigned int)(STDI_CLOCK_HZ / i_u32Block * 8) : 0;
}
double FieldFrequency(unsigned int i_u32Field)
{
    // The field count is in units of 256 clocks: 1864 gives 28636360 / 1864 / 256 = 60.01 Hz. Zero
    // is caught before the division.
    return i_u32Field ? STDI_CLOCK_HZ / i_u32Field / 256 : 0;
}

// Both ends belong to the range, so two rows that share a limit can both accept it; then another
// column or the row order decides.
template <typename T> bool In(T i_value, const T (&i_aRange)[2])
{
    return i_value >= i_aRange[0] && i_value <= i_aRange[1];
}

// The STDI registers of the main map shared by VGA and YPbPr: false (with
// the read's result) when one failed.
struct T_Stdi {
    // The caller reads u8B1 first, because its top bit says whether the other three are worth
    // reading; ReadStdi fills only those three.
    unsigned char u8B1, u8B2, u8B3, u8B4;
};
int ReadStdi(int fd, unsigned int chipno, T_Stdi& o_stStdi)
{
    // The reads form a chain that stops at the first failure and returns its negative result; the
    // fields not reached keep the caller's values.
    int s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0xB2, &o_stStdi.u8B2, "RB_STANDARD_IDENTIFICATION_2 err !\n");
    if (s32Ret >= 0)
        s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0xB3, &o_stStdi.u8B3, "RB_STANDARD_IDENTIFICATION_3 err !\n");
    if (s32Ret >= 0)
        s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0xB4, &o_stStdi.u8B4, "RB_STANDARD_IDENTIFICATION_4 err !\n");
    return s32Ret;
}
int ReadFieldLength(int fd, unsigned int chipno, unsigned int& o_u32Field)
{
    unsigned char u8High = 0, u8Low = 0;
    int s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0xCA, &u8High, "RB_FCHH err !\n");
    if (s32Ret >= 0)
        s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0xCB, &u8Low, "RB_FCHL err !\n");
    // Five bits of the high byte and the whole low byte make a 13-bit count: 0x07 and 0x48 give
    // 0x748 = 1864. After a failed read the value is incomplete, so callers test the result before
    // they use it.
    o_u32Field = (unsigned int)(u8High & 0x1F) << 8 | u8Low;
    return s32Ret;
}

// HDMI and DVI: measure, then match with i_fnMatch.
int DigitalStdGet(int fd, unsigned int chipno, int* std, int (*i_fnMatch)(const T_Adv7441NowTiming*, int*))
{
    KIV_ASSERT(std);
    unsigned char u8Mode = 0;
    int s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0x05, &u8Mode, "read primary mode failed\n");
    if (s32Ret < 0)
        return s32Ret;
    // In another mode the good result of the read is returned and *std is left alone, so a caller
    // must preset *std to recognise this case.
    if ((u8Mode & 0x0F) != 5 && (u8Mode & 0x0F) != 6)
        return s32Ret;
    // The order matters, since the values are picked by index below. The pairs are high and low
    // byte of active pixels, active lines, total pixels and total lines, then active and total
    // lines of the second field. Index 8 has to come before 9 to 11 because it carries the
    // interlace bit.
    struct {
        unsigned char u8Reg;
        const char* pszText;
    } const astReads[] = {
        {0x07, "read width1 failed\n"},   {0x08, "read width2 failed\n"},   {0x09, "read height1 failed!\n"},
        {0x0A, "read height2 failed!\n"}, {0x1E, "read htotal1 failed!\n"}, {0x1F, "read htotal2 failed!\n"},
        {0x26, "read vtotal1 failed!\n"}, {0x27, "read vtotal2 failed!\n"}, {0x0B, "read height2 failed!\n"},
        {0x0C, "read height2 failed!\n"}, {0x28, "read vtotal2 failed!\n"}, {0x29, "read vtotal2 failed!\n"}};
    // Zeroed so that entries 9 to 11 are 0 when the loop stops early for a progressive signal.
    unsigned char au8Value[12] = {};
    for (int i = 0; i < 12; ++i) {
        // Field 1 is read for interlaced signals only.
        if (i == 9 && !(au8Value[8] & 0x10))
            break;
        s32Ret = ReadReg(fd, chipno, ADV7441_HDMI, astReads[i].u8Reg, &au8Value[i], astReads[i].pszText);
        if (s32Ret < 0)
            return s32Ret;
    }
    T_Adv7441NowTiming stTiming = {};
    bool bInterlaced = (au8Value[8] & 0x10) != 0;
    // The high bytes contribute four bits each, which makes 12-bit values; for index 8 the mask
    // also removes the interlace bit 0x10.
    unsigned int u32Total0 = (unsigned int)(au8Value[6] & 0x0F) << 8 | au8Value[7];
    unsigned int u32Total1 = (unsigned int)(au8Value[10] & 0x0F) << 8 | au8Value[11];
    unsigned int u32Active0 = (unsigned int)(au8Value[2] & 0x0F) << 8 | au8Value[3];
    unsigned int u32Active1 = (unsigned int)(au8Value[8] & 0x0F) << 8 | au8Value[9];
    stTiming.u16ActivePixels = (unsigned short)((au8Value[0] & 0x0F) << 8 | au8Value[1]);
    stTiming.u16TotalPixels = (unsigned short)((au8Value[4] & 0x0F) << 8 | au8Value[5]);
    stTiming.s16Interlaced = bInterlaced ? 1 : 0;
    // The line totals are counted in half lines. A progressive 1080-line signal gives 2250 / 2 =
    // 1125; an interlaced one gives 1125 for each field, and (1125 + 1125) / 2 is again 1125, the
    // lines of a full frame.
    stTiming.u16TotalLines = (unsigned short)(bInterlaced ? (u32Total0 + u32Total1) / 2 : u32Total0 / 2);
    // Active lines are whole lines of one field, so the two fields are added without halving: 540
    // + 540 = 1080.
    stTiming.u16ActiveLines = (unsigned short)(bInterlaced ? u32Active0 + u32Active1 : u32Active0);
    s32Ret = adv7441_hdmi_vfreq_get(fd, chipno, stTiming.u16TotalPixels, stTiming.u16TotalLines, &stTiming.fVFreq);
    if (s32Ret < 0) {
        fprintf(stderr, "read vfreq failed!\n");
        return s32Ret;
    }
    // Dividing by the frame total gives the frame rate, while the tables list the field rate for
    // interlaced formats: a 1080-line interlaced signal measured at 29.997 Hz is looked up as
    // 59.99 Hz.
    if (bInterlaced)
        stTiming.fVFreq *= 2;
    int s32Std = -1;
    // An unlisted timing is not reported as a failure: *std becomes -1 and the result is 0, so
    // callers have to look at the code as well as at the result.
    if (i_fnMatch(&stTiming, &s32Std) < 0) {
        fprintf(stderr, "get HDMI Std failure!\n");
        *std = -1;
        return 0;
    }
    *std = s32Std;
    return s32Ret;
}

// Searches the rows in order. A row that fits in active size and interlacing but not in rate (or
// in total pixels, when i_bTotals is set) leaves its second code as a fallback, which a later full
// match replaces. For 1280x720 progressive at 24 Hz no rate fits, so the fallback 0x502 of the
// last such row is the answer. Total lines are not compared. Returns 1 for a code of either kind
// and -1 when no row fitted.
int DigitalMatch(const T_Adv7441DigitalRow (&i_astTable)[ADV7441_DIGITAL_MATCH_ROWS],
                 const T_Adv7441NowTiming* i_pTiming, bool i_bTotals, int* o_pStd)
{
    KIV_ASSERT(i_pTiming && o_pStd);
    int s32Std = -1;
    for (const T_Adv7441DigitalRow& r : i_astTable) {
        if (!In(i_pTiming->u16ActivePixels, r.au16ActivePixels) || !In(i_pTiming->u16ActiveLines, r.au16ActiveLines) ||
            (unsigned short)i_pTiming->s16Interlaced != r.u16Interlaced)
            continue;
        if (In(i_pTiming->fVFreq, r.afVFreq) && (!i_bTotals || In(i_pTiming->u16TotalPixels, r.au16TotalPixels))) {
            s32Std = r.u16Std;
            break;
        }
        s32Std = r.u16SecondStd;
    }
    *o_pStd = s32Std;
    return s32Std == -1 ? -1 : 1;
}

// A setter's table for one code, with the text its failure prints.
struct T_Setting {
    // WriteSetting uses the first row with this code, so a second row with the same code in a
    // table would have no effect.
    int s32Std;
    const unsigned char* pTable;
    const char* pszText; // a "%d" in it takes the result
    bool bStdout;
};

template <size_t N>
int WriteSetting(int fd, unsigned int chipno, const T_Setting (&i_astSettings)[N], int i_s32Std, int i_s32ModeRet)
{
    // A code without a row writes nothing and returns the result of the mode check, which is not
    // negative here. A good result therefore does not prove that a table was written; an unmatched
    // -1 passes through the setters this way.
    for (const T_Setting& s : i_astSettings) {
        if (s.s32Std != i_s32Std)
            continue;
        int s32Ret = adv7441_write_bytes(fd, chipno, s.pTable);
        // The text is the format string and the result is passed with each one; a text without a
        // conversion ignores the extra argument. A new text may hold one %d at most and no other
        // conversion.
        if (s32Ret < 0)
            fprintf(s.bStdout ? stdout : stderr, s.pszText, s32Ret);
        // Some failure texts go to stdout, which may be buffered; the flush keeps them in order
        // with the messages on stderr.
        fflush(stdout);
        return s32Ret;
    }
    return i_s32ModeRet;
}

// The primary mode's low nibble, checked against two allowed values.
int ModeCheck(int fd, unsigned int chipno, int i_s32First, int i_s32Second, const char* i_pszReadFailed,
              const char* i_pszWrongMode)
{
    // Guards the setters: with the chip in another mode they return before a table is written. A
    // setter for a single mode passes the same value twice, as VGA does with 2.
    unsigned char u8Mode = 0;
    // ReadReg gets no text because the message below adds the errno text; i_pszReadFailed is a
    // format and must hold exactly one %s.
    int s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0x05, &u8Mode, nullptr);
    if (s32Ret < 0) {
        fprintf(stderr, i_pszReadFailed, strerror(errno));
        return s32Ret;
    }
    if ((u8Mode & 0x0F) != i_s32First && (u8Mode & 0x0F) != i_s32Second) {
        fputs(i_pszWrongMode, stderr);
        return -1;
    }
    return s32Ret;
}

// The DVI and HDMI tables of the video formats, the same codes for both.
#define ADV7441_VIDEO_SETTINGS(TEXT, T480, T576, T720P30, T720P60, T1080I50, T1080I60, T1080P30, T1080P60, T1200) \
    {0x100, T480, TEXT "480P_60 failed!\n", false}, {0x200, T480, TEXT "480P_60 failed!\n", false},               \
        {0x300, T576, TEXT "576P_50 failed!\n", false}, {0x400, T576, TEXT "576P_50 failed!\n", false},           \
        {0x500, T720P30, TEXT "720P_30 failed!\n", false}, {0x501, T720P60, TEXT "720P_60 failed!\n", false},     \
        {0x502, T720P60, TEXT "720P_60 failed!\n", false}, {0x600, T1080I50, TEXT "1080I_50 failed!\n", false},   \
        {0x601, T1080I60, TEXT "1080I_60 failed!\n", false}, {0x700, T1080P30, TEXT "1080P_30 failed!\n", false}, \
        {0x701, T1080P30, TEXT "1080P_30 failed!\n", false}, {0x702, T1080P30, TEXT "1080P_30 failed!\n", false}, \
        {0x703, T1080P60, TEXT "1080P_60 failed!\n", false}, {0x704, T1080P60, TEXT "1080P_60 failed!\n", false}, \
        {0x800, T1200, TEXT "1920*1200 failed!\n", false},                                                        \
    {                                                                                                             \
        0x801, T1200, TEXT "1920*1200 failed!\n", false                                                           \
    }

// The sixteen shared rows draw on nine register tables: 720p at 50 and 60 Hz share one, as do
// 1080p at 24, 25 and 30 Hz, and 1080p at 50 and 60 Hz. The rows after them follow the DVI
// numbering, where 0xC00 is 1024x768; in HDMI_SETTINGS the same code is 1280x768.
const T_Setting DVI_SETTINGS[] = {
    ADV7441_VIDEO_SETTINGS("adv7441 set ", aAdv7441RegsDvi480p, aAdv7441RegsDvi576p, aAdv7441RegsDvi720p30,
                           aAdv7441RegsDvi720p60, aAdv7441RegsDvi1080i50, aAdv7441RegsDvi1080i60,
                           aAdv7441RegsDvi1080p30, aAdv7441RegsDvi1080p60, aAdv7441RegsDvi1200p60),
    {0x900, aAdv7441RegsDvi640X480X60, "adv7441 set 640*480 failed!\n", false},
    {0xA00, aAdv7441RegsDvi800X600X60, "adv7441 set 800*600 failed!\n", false},
    {0xC00, aAdv7441RegsDvi1024X768X60, "adv7441 set 1024*768 failed!\n", false},
    {0xD00, aAdv7441RegsDvi1440X900X60, "adv7441 set 1440*900 failed!\n", false},
    {0xE00, aAdv7441RegsDvi1400X1050X60, "adv7441 set 1400*1050 failed!\n", false},
    {0x1000, aAdv7441RegsDvi1280X768X60, "adv7441 set 1280*768 failed, ret = [%d]\n", true},
    {0x1100, aAdv7441RegsDvi1280X800X60, "adv7441 set 1280*800 failed, ret = [%d]\n", true},
    {0x1200, aAdv7441RegsDvi1280X1024X60, "adv7441 set 1280*1024 failed!\n", false},
    {0x1300, aAdv7441RegsDvi1360X768X60, "adv7441 set 1360*768 failed, ret = [%d]\n", true},
    {0x1400, aAdv7441RegsDvi1366X768X60, "adv7441 set 1366*768 failed, ret = [%d]\n", true},
    {0x1500, aAdv7441RegsDvi1680X1050X60, "adv7441 set 1680*1050 failed!\n", false},
    {0x1700, aAdv7441RegsDvi1600X1200X60, "adv7441 set 1600*1200 failed!\n", false},
};

// Codes up to 0xA00 select the same formats as for DVI, and from 0xB00 on the numbering is
// separate: 0x1000 is 1366x768 here and 1280x768 in DVI_SETTINGS.
const T_Setting HDMI_SETTINGS[] = {
    ADV7441_VIDEO_SETTINGS("adv7441 set ", adv7441_regs_info_hdmi_480p, adv7441_regs_info_hdmi_576p,
                           adv7441_regs_info_hdmi_720p30, adv7441_regs_info_hdmi_720p60, adv7441_regs_info_hdmi_1080i50,
                           adv7441_regs_info_hdmi_1080i60, adv7441_regs_info_hdmi_1080p30,
                           adv7441_regs_info_hdmi_1080p60, adv7441_regs_info_hdmi_1200p60),
    {0x900, aAdv7441RegsHDMI640X480X60, "adv7441 set 640*480 failed!\n", false},
    {0xA00, aAdv7441RegsHDMI800X600X60, "adv7441 set 800*600 failed!\n", false},
    {0xB00, aAdv7441RegsHDMI1024X768X60, "adv7441 set 1024*768 failed!\n", false},
    {0xC00, aAdv7441RegsHDMI1280X768X60, "adv7441 set 1280*768 failed, ret = [%d]\n", true},
    {0xD00, aAdv7441RegsHDMI1280X800X60, "adv7441 set 1280*800 failed!\n", false},
    {0xE00, aAdv7441RegsHDMI1280X1024X60, "adv7441 set 1280*1024 failed!\n", false},
    {0xF00, aAdv7441RegsHDMI1360X768X60, "adv7441 set 1360*768 failed!\n", false},
    {0x1000, aAdv7441RegsHDMI1366X768X60, "adv7441 set 1366*768 failed, ret = [%d]\n", true},
    {0x1100, aAdv7441RegsHDMI1400X1050X60, "adv7441 set 1400*1050 failed!\n", false},
    {0x1200, aAdv7441RegsHDMI1440X900X60, "adv7441 set 1440*900 failed!\n", false},
    {0x1300, aAdv7441RegsHDMI1600X1200X60, "adv7441 set 1600*1200 failed!\n", false},
    {0x1400, aAdv7441RegsHDMI1680X1050X60, "adv7441 set 1680*1050 failed!\n", false},
};

// Has a row for each code in aAdv7441YPbPrTable. A format added there needs a row here too,
// otherwise it is detected but the setter writes nothing.
const T_Setting YPBPR_SETTINGS[] = {
    {0x100, aAdv7441YPbPr720X480I60, "set YPbPr 720X480I60 failed!\n", false},
    {0x110, aAdv7441YPbPr720X480P60, "set YPbPr 720X480P60 failed!\n", false},
    {0x130, aAdv7441YPbPr720X576I50, "set YPbPr 720X576I50 failed!\n", false},
    {0x140, aAdv7441YPbPr720X576P50, "set YPbPr 720X576P50 failed!\n", false},
    {0x170, aAdv7441YPbPr1280X720P50, "set YPbPr 1280X720X50 failed!\n", false},
    {0x180, aAdv7441YPbPr1280X720P60, "set YPbPr 1280X720X60 failed!\n", false},
    {0x190, aAdv7441YPbPr1920X1080I50, "set YPbPr 1080i50 failed!\n", false},
    {0x1A0, aAdv7441YPbPr1920X1080I60, "set YPbPr 1080i60 failed!\n", false},
    {0x1B0, aAdv7441YPbPr1920X1080P50, "set YPbPr 1920X1080P50 failed!\n", false},
    {0x1C0, aAdv7441YPbPr1920X1080P60, "set YPbPr 1920X1080P60 failed!\n", false},
};

// Covers the codes of match_tab. Two sizes appear twice: 1280x720 as 0x1003 and 0x1004, and
// 1280x800 as 0x1006 and 0x1007; match_tab tells them apart by line rate and polarity in the first
// case and by line count in the second.
const T_Setting VGA_SETTINGS[] = {
    {0x1000, adv7441_vga_640x480, "set vga 640*480 failed!\n", true},
    {0x1001, adv7441_vga_800x600, "set vga 800*600 failed!\n", true},
    {0x1002, adv7441_vga_1024x768, "set vga 1024*768 failed!\n", true},
    {0x1003, adv7441_vga_1280x720, "set vga 1280*720 failed!\n", true},
    {0x1004, adv7441_vga_1280x720_qt, "set vga 1280*720 failed!\n", true},
    {0x1005, adv7441_vga_1280x768, "set vga 1280*768 failed!\n", true},
    {0x1006, adv7441_vga_1280x800, "set vga 1280*800 failed!\n", true},
    {0x1007, adv7441_vga_1280x800_red_vt, "set vga 1280*800 red v total failed, ret = [%d]", true},
    {0x1008, adv7441_vga_1280x1024, "set vga 1280*1024 failed!\n", true},
    {0x1009, adv7441_vga_1360x768, "set vga 1360*768 failed!\n", true},
    {0x100B, adv7441_vga_1366x768, "set vga 1366_768 failed, ret = [%d]\n", true},
    {0x100C, adv7441_vga_1400x1050, "set vga 1400*1050 failed!\n", true},
    {0x100D, adv7441_vga_1440x900, "set vga 1400*900 failed!\n", true},
    {0x100E, adv7441_vga_1600x1200, "set vga 1600*1200 failed!\n", true},
    {0x100F, adv7441_vga_1680x1050, "set vga 1680*1050 failed!\n", true},
    {0x1010, adv7441_vga_1920x1080, "set vga 1920*1080 failed!\n", true},
    {0x1011, adv7441_vga_1920x1080_dell, "set vga 1920*1080 dell failed!\n", true},
    {0x1012, adv7441_vga_1920x1200, "set vga 1920*1200 failed!\n", true},
};

// The DVI and HDMI bring-up: four tests of the signal first, then wait for it.
bool SignalTested(int fd, unsigned int chipno)
{
    // All four tests run before the verdict. False comes only from three misses followed by a hit;
    // four misses give true as well, and the caller then goes on to WaitForSignal.
    int s32Tests[4];
    for (int& s32Test : s32Tests)
        s32Test = adv7441_hdmi_signal_detect(fd, chipno);
    return !(s32Tests[0] != 1 && s32Tests[1] != 1 && s32Tests[2] != 1 && s32Tests[3] == 1);
}
void WaitForSignal(int fd, unsigned int chipno)
{
    // Polls about every 100 ms with no time limit. A negative result counts as no signal and keeps
    // the loop going, so the calling thread is held until a test returns 1.
    while (adv7441_hdmi_signal_detect(fd, chipno) != 1)
        usleep(SIGNAL_WAIT_US);
}
} // namespace

// A row gives the ranges of line rate, line count and field rate, then the flags, the code and the
// code for a signal of other polarity. Order matters where rows overlap: 47712 Hz with 795 lines
// at 60.02 Hz and both polarities 1 fits 0x1009 and 0x100B, and the earlier row wins; at 59.8 Hz
// row 0x1009 drops out and 0x100B is taken.
const T_Adv7441VgaRow match_tab[ADV7441_VGA_MATCH_ROWS] = {
    {{30969, 31969}, {517, 533}, {59, 61}, 0, 0, 0, 0, 0x1000, 0x1000},
    {{37379, 38379}, {620, 636}, {59, 61}, 1, 1, 0, 0, 0x1001, 0x1001},
    {{47863, 48863}, {798, 814}, {59, 61}, 0, 0, 0, 0, 0x1002, 0x1002},
    {{44370, 44900}, {742, 758}, {59, 61}, 0, 1, 0, 0, 0x1004, 0x1004},
    {{44900, 45500}, {742, 758}, {59, 61}, 1, 1, 0, 0, 0x1003, 0x1003},
    {{47276, 48276}, {790, 806}, {59, 61}, 0, 1, 0, 0, 0x1005, 0x1005},
    {{49148, 50148}, {828, 838}, {59, 61}, 0, 1, 0, 0, 0x1006, 0x1006},
    {{49148, 50148}, {819, 828}, {59, 61}, 0, 1, 0, 0, 0x1007, 0x1006},
    {{63481, 64481}, {1058, 1074}, {59, 61}, 1, 1, 0, 0, 0x1008, 0x1008},
    {{47212, 48212}, {787, 803}, {60, 61}, 1, 1, 0, 0, 0x1009, 0x1009},
    {{47212, 48212}, {790, 806}, {59, 61}, 1, 1, 0, 0, 0x100B, 0x100B},
    {{64790, 65590}, {1081, 1097}, {59, 61}, 0, 1, 0, 0, 0x100F, 0x100F},
    {{64817, 65617}, {1081, 1097}, {59, 61}, 0, 1, 0, 0, 0x100C, 0x100C},
    {{55435, 56485}, {926, 942}, {59, 61}, 0, 1, 0, 0, 0x100D, 0x100D},
    {{74800, 75300}, {1242, 1258}, {59, 61}, 1, 1, 0, 0, 0x100E, 0x100E},
    {{66500, 68000}, {1107, 1133}, {59, 61}, 1, 1, 0, 0, 0x1010, 0x1010},
    {{66158, 68158}, {1102, 1128}, {59, 61}, 0, 1, 0, 0, 0x1011, 0x1011},
    {{74056, 75106}, {1237, 1253}, {59, 61}, 0, 1, 0, 0, 0x1012, 0x1012},
};
// The rows are filled by position, so a changed type could shift values into the wrong fields; a
// change that alters the size stops the build here.
static_assert(sizeof(T_Adv7441VgaRow) == 36, "VGA match rows are 36 bytes");

// For interlaced formats the line count is that of one field, about 262 for 480 lines and 562 for
// 1080, and the rate is in fields per second. Line-rate ranges overlap: 31200 Hz fits both 0x110
// and 0x140, and only the line count (about 525 or 625) and the field rate separate them.
const T_Adv7441YPbPrRow aAdv7441YPbPrTable[ADV7441_YPBPR_MATCH_ROWS] = {
    {{15234, 16234}, {254, 270}, {3, 5}, {59, 61}, 1, 0x100, 0x100, 0},
    {{30968, 31968}, {517, 533}, {5, 7}, {59, 61}, 0, 0x110, 0x110, 0},
    {{15234, 16234}, {304, 320}, {3, 5}, {49, 51}, 1, 0x130, 0x130, 0},
    {{30750, 31750}, {617, 633}, {4, 6}, {49, 51}, 0, 0x140, 0x140, 0},
    {{37000, 38000}, {742, 758}, {4, 6}, {49, 51}, 0, 0x170, 0x170, 0},
    {{44500, 45500}, {742, 758}, {4, 6}, {59, 61}, 0, 0x180, 0x180, 0},
    {{27625, 28625}, {554, 570}, {4, 6}, {49, 51}, 1, 0x190, 0x190, 0},
    {{33250, 34250}, {554, 570}, {4, 6}, {59, 61}, 1, 0x1A0, 0x1A0, 0},
    {{55750, 56750}, {1117, 1133}, {4, 6}, {49, 51}, 0, 0x1B0, 0x1B0, 0},
    {{67000, 68000}, {1117, 1133}, {4, 6}, {59, 61}, 0, 0x1C0, 0x1C0, 0},
};
static_assert(sizeof(T_Adv7441YPbPrRow) == 28, "YPbPr match rows are 28 bytes");

// The timing columns of the DVI and HDMI tables, with both tables' codes.
#define ADV7441_DIGITAL_ROWS(CODES)                                                                                     \
    {{799, 801}, {524, 526}, {639, 641}, {479, 481}, {59, 61}, 0, CODES(0x900, 0x900, 0x900, 0x900)},                   \
        {{857, 859}, {524, 526}, {719, 721}, {479, 481}, {59, 61}, 1, CODES(0x200, 0x200, 0x200, 0x200)},               \
        {{857, 859}, {524, 526}, {719, 721}, {479, 481}, {58, 62}, 0, CODES(0x100, 0x100, 0x100, 0x100)},               \
        {{863, 865}, {624, 626}, {719, 721}, {575, 577}, {49, 51}, 1, CODES(0x400, 0x400, 0x400, 0x400)},               \
        {{863, 865}, {624, 626}, {719, 721}, {575, 577}, {49, 51}, 0, CODES(0x300, 0x300, 0x300, 0x300)},               \
        {{1055, 1057}, {627, 629}, {799, 801}, {599, 601}, {59, 61}, 0, CODES(0xA00, 0xA00, 0xA00, 0xA00)},             \
        {{1343, 1345}, {805, 807}, {1023, 1025}, {767, 769}, {59, 61}, 0, CODES(0xC00, 0xC00, 0xB00, 0xB00)},           \
        {{1649, 1651}, {749, 751}, {1279, 1281}, {719, 721}, {29, 31}, 0, CODES(0x500, 0x502, 0x500, 0x502)},           \
        {{1979, 1981}, {749, 751}, {1279, 1281}, {719, 721}, {49, 51}, 0, CODES(0x501, 0x502, 0x501, 0x502)},           \
        {{1649, 1651}, {749, 751}, {1279, 1281}, {719, 721}, {59, 61}, 0, CODES(0x502, 0x502, 0x502, 0x502)},           \
        {{1663, 1665}, {797, 799}, {1279, 1281}, {767, 769}, {59, 61}, 0, CODES(0x1000, 0x1000, 0xC00, 0xC00)},         \
        {{1679, 1681}, {830, 832}, {1279, 1281}, {799, 801}, {59, 61}, 0, CODES(0x1100, 0x1100, 0xD00, 0xD00)},         \
        {{1687, 1689}, {1065, 1067}, {1279, 1281}, {1023, 1025}, {59, 61}, 0, CODES(0x1200, 0x1200, 0xE00, 0xE00)},     \
        {{1791, 1793}, {794, 796}, {1359, 1361}, {767, 769}, {59, 61}, 0, CODES(0x1300, 0x1300, 0xF00, 0xF00)},         \
        {{1791, 1793}, {797, 799}, {1365, 1367}, {767, 769}, {59, 61}, 0, CODES(0x1400, 0x1400, 0x1000, 0x1000)},       \
        {{1863, 1865}, {1088, 1090}, {1399, 1401}, {1049, 1051}, {59, 61}, 0, CODES(0xE00, 0xE00, 0x1100, 0x1100)},     \
        {{1903, 1905}, {933, 935}, {1439, 1441}, {899, 901}, {59, 61}, 0, CODES(0xD00, 0xD00, 0x1200, 0x1200)},         \
        {{2159, 2161}, {1249, 1251}, {1599, 1601}, {1199, 1201}, {59, 61}, 0, CODES(0x1700, 0x1700, 0x1300, 0x1300)},   \
        {{2239, 2241}, {1088, 1090}, {1679, 1681}, {1049, 1051}, {59, 61}, 0, CODES(0x1500, 0x1500, 0x1400, 0x1400)},   \
        {{2639, 2641}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {49, 51}, 1, CODES(0x600, 0x601, 0x600, 0x601)},       \
        {{2199, 2201}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {59, 61}, 1, CODES(0x601, 0x601, 0x601, 0x601)},       \
        {{2749, 2751}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {23.5f, 24.5f}, 0, CODES(0x700, 0x704, 0x700, 0x704)}, \
        {{2639, 2641}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {24.5f, 25.5f}, 0, CODES(0x701, 0x704, 0x701, 0x704)}, \
        {{2199, 2201}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {29, 31}, 0, CODES(0x702, 0x704, 0x702, 0x704)},       \
        {{2639, 2641}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {49, 51}, 0, CODES(0x703, 0x704, 0x703, 0x704)},       \
        {{2199, 2201}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {59, 61}, 0, CODES(0x704, 0x704, 0x704, 0x704)},       \
        {{2079, 2081}, {1110, 1112}, {1919, 1921}, {1079, 1081}, {59, 61}, 0, CODES(0x1800, 0x704, 0x1500, 0x704)},     \
        {{2591, 2593}, {1244, 1246}, {1919, 1921}, {1199, 1201}, {59, 61}, 0, CODES(0x801, 0x801, 0x801, 0x801)},       \
    {                                                                                                                   \
        {2079, 2081}, {1234, 1236}, {1919, 1921}, {1199, 1201}, {59, 61}, 0, CODES(0x800, 0x801, 0x800, 0x801)          \
    }
// Picks one input's pair of codes from each row of the shared list, so that the timings are
// written once. The 1024x768 row gives 0xC00 to the DVI table and 0xB00 to the HDMI table; the
// closing 0 fills the last field of the row.
#define ADV7441_DVI_CODES(DVI, DVI2, HDMI, HDMI2) DVI, DVI2, 0
#define ADV7441_HDMI_CODES(DVI, DVI2, HDMI, HDMI2) HDMI, HDMI2, 0
const T_Adv7441DigitalRow aAdv7441DviTable[ADV7441_DIGITAL_MATCH_ROWS] = {ADV7441_DIGITAL_ROWS(ADV7441_DVI_CODES)};
const T_Adv7441DigitalRow aAdv7441HDMITable[ADV7441_DIGITAL_MATCH_ROWS] = {ADV7441_DIGITAL_ROWS(ADV7441_HDMI_CODES)};
static_assert(sizeof(T_Adv7441DigitalRow) == 32, "DVI and HDMI match rows are 32 bytes");

const char* adv7441_vga_string(int std)
{
    static const T_Name s_astNames[] = {
        {0, "VGA_NO_SIGNAL"},         {0x1000, "VGA_640_480_60"},   {0x1001, "VGA_800_600_60"},
        {0x1002, "VGA_1024_768_60"},  {0x1003, "VGA_1280_720_60"},  {0x1004, "VGA_1280_720_QT_60"},
        {0x1005, "VGA_1280_768_60"},  {0x1006, "VGA_1280_800_60"},  {0x1007, "VGA_1280_800_60_RED_VT"},
        {0x1008, "VGA_1280_1024_60"}, {0x1009, "VGA_1360_768_60"},  {0x100B, "VGA_1366_768_60"},
        {0x100C, "VGA_1400_1050_60"}, {0x100D, "VGA_1440_900_60"},  {0x100E, "VGA_1600_1200_60"},
        {0x100F, "VGA_1680_1050_60"}, {0x1010, "VGA_1920_1080_60"}, {0x1011, "VGA_1920_1080_DELL_60"},
        {0x1012, "VGA_1920_1200_60"},
    };
    return Find(s_astNames, std, "VGA_UNSUPPORTED");
}

const char* adv7441_ypbpr_string(int std)
{
    static const T_Name s_astNames[] = {
        {0, "YPBPR_NO_SIGNAL"},        {0x100, "YPBPR_720_480I60"},   {0x110, "YPBPR_720_480P60"},
        {0x130, "YPBPR_720_576I50"},   {0x140, "YPBPR_720_576P50"},   {0x170, "YPBPR_1280_720P50"},
        {0x180, "YPBPR_1280_720P60"},  {0x190, "YPBPR_1920_1080I50"}, {0x1A0, "YPBPR_1920_1080I60"},
        {0x1B0, "YPBPR_1920_1080P50"}, {0x1C0, "YPBPR_1920_1080P60"},
    };
    // The -1 that Adv7441YPbPrMatch stores for an unlisted format has no row and gets this
    // fallback.
    return Find(s_astNames, std, "YPBPR_UNSUPPORT");
}

const char* adv7441_hdmi_string(int std)
{
    static const T_Name s_astNames[] = {
        {0x100, "480P_60"},          {0x200, "480i_60"},      {0x300, "576P_50"},          {0x400, "576i_50"},
        {0x500, "720P_30"},          {0x501, "720P_50"},      {0x502, "720P_60"},          {0x600, "1080I_50"},
        {0x601, "1080I_60"},         {0x700, "1080P_24"},     {0x701, "1080P_25"},         {0x702, "1080P_30"},
        {0x703, "1080P_50"},         {0x704, "1080P_60"},     {0x800, "1920_1200_60_RED"}, {0x801, "1920_1200_60"},
        {0x900, "640_480_60"},       {0xA00, "800_600_60"},   {0xB00, "1024_768_60"},      {0xC00, "1280_768_60"},
        {0xD00, "1280_800_60"},      {0xE00, "1280_1024_60"}, {0xF00, "1360_768_60"},      {0x1000, "1366_768_60"},
        {0x1100, "1400_1050_60"},    {0x1200, "1440_900_60"}, {0x1300, "1600_1200_60"},    {0x1400, "1680_1050_60"},
        {0x1500, "1920_1080_QT_60"},
    };
    return Find(s_astNames, std, "unknown");
}

const char* adv7441_dvi_string(int std)
{
    // 0x1000 (1280x768) and 0x1400 (1366x768) have no name of their own.
    static const T_Name s_astNames[] = {
        {0x100, "DVI_480P_60"},          {0x200, "DVI_480i_60"},
        {0x300, "DVI_576P_50"},          {0x400, "DVI_576i_50"},
        {0x500, "DVI_720P_30"},          {0x501, "DVI_720P_50"},
        {0x502, "DVI_720P_60"},          {0x600, "DVI_1080I_50"},
        {0x601, "DVI_1080I_60"},         {0x700, "DVI_1080P_24"},
        {0x701, "DVI_1080P_25"},         {0x702, "DVI_1080P_30"},
        {0x703, "DVI_1080P_50"},         {0x704, "DVI_1080P_60"},
        {0x800, "DVI_1200P_60_RED"},     {0x801, "DVI_1920_1200"},
        {0x900, "DVI_640_480_60"},       {0xA00, "DVI_800_600_60"},
        {0xC00, "DVI_1024_768_60"},      {0xD00, "DVI_1440_900_60"},
        {0xE00, "DVI_1400_1050_60"},     {0x1000, ""},
        {0x1100, "DVI_1280_800_60"},     {0x1200, "DVI_1280_1024_60"},
        {0x1300, "DVI_1360_768_60"},     {0x1400, ""},
        {0x1500, "DVI_1680_1050_60"},    {0x1700, "DVI_1600_1200_60"},
        {0x1800, "DVI_1920_1080_QT_60"},
    };
    // Takes DVI codes only: 0xC00 is named 1024x768 here, while adv7441_hdmi_string names it
    // 1280x768.
    return Find(s_astNames, std, "UNKNOWN");
}

// Takes a filled measurement and stores the code in the same structure. A row that fits in all but
// polarity leaves its fallback code and the search goes on; an exact row ends it. A progressive
// signal with 823 lines at 49306 Hz and 59.9 Hz becomes 0x1007 with that row's polarities and
// 0x1006 with others. Returns 1 for a code of either kind, -1 for none.
int adv7441_vga_match(T_Adv7441VgaStd* get_vgastd)
{
    KIV_ASSERT(get_vgastd);
    get_vgastd->u32Std = ADV7441_VGA_UNSUPPORTED;
    for (const T_Adv7441VgaRow& r : match_tab) {
        if (!In(get_vgastd->u32HFreq, r.au32HFreq) || !In(get_vgastd->fVFreq, r.afVFreq) ||
            !In(get_vgastd->u32Lines, r.au32Lines) || get_vgastd->u8Interlaced != r.u8Interlaced)
            continue;
        if (get_vgastd->u8HPol == r.u8HPol && get_vgastd->u8VPol == r.u8VPol) {
            get_vgastd->u32Std = r.u32Std;
            break;
        }
        get_vgastd->u32Std = r.u32PolarityStd;
    }
    return get_vgastd->u32Std == ADV7441_VGA_UNSUPPORTED ? -1 : 1;
}

// Works like adv7441_vga_match, with the vsync length in the place of the polarities: a row that
// fits in all else is remembered, and a later full match is preferred to it. Success is 0 here,
// not 1, and the caller tests only for a negative value.
int Adv7441YPbPrMatch(const T_Adv7441Signal* i_pSignal, int* o_pStd)
{
    KIV_ASSERT(i_pSignal && o_pStd);
    // 0 can stand for nothing remembered because no row of the table uses 0 as a code.
    int s32Remembered = 0;
    for (const T_Adv7441YPbPrRow& r : aAdv7441YPbPrTable) {
        if (!In(i_pSignal->u32HFreq, r.au32HFreq) || !In(i_pSignal->u16Lines, r.au16Lines) ||
            !In(i_pSignal->u16VFreq, r.au16VFreq) || (unsigned short)i_pSignal->s16Interlaced != r.u16Interlaced)
            continue;
        if (In(i_pSignal->u16VsyncLen, r.au16Vsync)) {
            *o_pStd = r.u16Std;
            return 0;
        }
        s32Remembered = r.u16VsyncStd;
    }
    if (s32Remembered != 0) {
        *o_pStd = s32Remembered;
        return 0;
    }
    *o_pStd = -1;
    return -1;
}

int Adv7441DviMatch(const T_Adv7441NowTiming* i_pAdv7441DviNowTiming, int* std)
{
    // Total pixels are left out of the compare, so 1920x1080 progressive at 60 Hz gives 0x704 for
    // a total of 2200 and for one of 2080 alike.
    return DigitalMatch(aAdv7441DviTable, i_pAdv7441DviNowTiming, false, std);
}

int Adv7441HDMIMatch(const T_Adv7441NowTiming* i_pAdv7441HDMINowTiming, int* std)
{
    // Comparing the total pixels separates formats of equal active size and rate: 1920x1080
    // progressive at 60 Hz is 0x704 with a total of 2200 and 0x1500 with 2080.
    return DigitalMatch(aAdv7441HDMITable, i_pAdv7441HDMINowTiming, true, std);
}

int adv7441_vga_std_get(int fd, unsigned int chipno, int* std)
{
    KIV_ASSERT(std);
    unsigned char u8Mode = 0, u8B1 = 0, u8B5 = 0;
    int s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0x05, &u8Mode, "adv7441_vga_std_get err !\n");
    if (s32Ret < 0)
        return s32Ret;
    // A chip in another mode is a failure with -1 and leaves *std alone, which keeps it distinct
    // from the missing signal handled below.
    if ((u8Mode & 0x0F) != 2) {
        fprintf(stderr, "get 7441 vga resource type error [%u]!\n", u8Mode & 0x0Fu);
        return -1;
    }
    s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0xB1, &u8B1, "RB_STANDARD_IDENTIFICATION_1 err !\n");
    if (s32Ret < 0)
        return s32Ret;
    // Bit 7 of 0xB1 marks a valid measurement. While it is clear the counts are not read, and the
    // answer is the no-signal code with a good result.
    if (!(u8B1 & 0x80)) {
        *std = ADV7441_VGA_NO_SIGNAL;
        return s32Ret;
    }
    T_Stdi stStdi = {u8B1, 0, 0, 0};
    s32Ret = ReadStdi(fd, chipno, stStdi);
    if (s32Ret >= 0)
        s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0xB5, &u8B5, "RB_STANDARD_IDENTIFICATION_4 err !\n");
    if (s32Ret < 0)
        return s32Ret;
    // The polarity bits used below come from this same register and are taken only while its bit 7
    // is set.
    if (!(u8B5 & 0x80)) {
        fprintf(stderr, "SSPD_DVALID check failure, rb5.data = 0x[%x]\n", u8B5);
        return -1;
    }
    unsigned int u32Field = 0;
    s32Ret = ReadFieldLength(fd, chipno, u32Field);
    if (s32Ret < 0)
        return s32Ret;
    T_Adv7441VgaStd stVga = {};
    // The low six bits of 0xB1 and all of 0xB2 form a 14-bit count: 0x9C and 0x70 give 0x1C70 =
    // 7280, which is 31468 Hz. The mask is needed because bits 6 and 7 are the interlace and valid
    // flags.
    stVga.u32HFreq = LineFrequency((unsigned int)(u8B1 & 0x3F) << 8 | stStdi.u8B2);
    // Register 0xB3 is split: its low three bits extend the line count and its upper five are the
    // vsync length. 0x12 with 0x0D in 0xB4 gives 525 lines and a length of 2.
    stVga.u32Lines = (unsigned int)(stStdi.u8B3 & 0x07) << 8 | stStdi.u8B4;
    stVga.fVFreq = (float)FieldFrequency(u32Field);
    stVga.u8HPol = (u8B5 >> 3) & 1;
    stVga.u8VPol = (u8B5 >> 5) & 1;
    stVga.u8VsyncLen = stStdi.u8B3 >> 3;
    stVga.u8Interlaced = (u8B1 >> 6) & 1;
    int s32Match = adv7441_vga_match(&stVga);
    // An unlisted timing still returns the good result of the reads, and *std keeps what the
    // caller put there; only the message tells of it.
    if (s32Match < 0) {
        fprintf(stderr, "In adv7441_vga_std_get, call adv7441_vga_match failure, ret = [%d]\n", s32Match);
        return s32Ret;
    }
    *std = (int)stVga.u32Std;
    return s32Ret;
}

int Adv7441YPbPrStdGet(int fd, unsigned int chipno, int* o_pStd)
{
    KIV_ASSERT(o_pStd);
    unsigned char u8Mode = 0, u8B1 = 0;
    int s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0x05, &u8Mode, "adv7441_vga_std_get err !\n");
    if (s32Ret < 0)
        return s32Ret;
    // Modes 0 and 1 are both accepted. adv7441_cvbs_std_get accepts 0 as well, so the mode alone
    // does not tell these two inputs apart.
    if ((u8Mode & 0x0F) != 0 && (u8Mode & 0x0F) != 1) {
        fprintf(stderr, "get 7441 YPbPr resource type error [%u]!\n", u8Mode & 0x0Fu);
        return -1;
    }
    s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0xB1, &u8B1, "RB_STANDARD_IDENTIFICATION_1 err !\n");
    // Without a valid measurement the good read result is returned and *o_pStd stays as the caller
    // set it; there is no separate store of a no-signal code as for VGA.
    if (s32Ret < 0 || !(u8B1 & 0x80))
        return s32Ret;
    T_Stdi stStdi = {u8B1, 0, 0, 0};
    s32Ret = ReadStdi(fd, chipno, stStdi);
    if (s32Ret < 0)
        return s32Ret;
    unsigned int u32Field = 0;
    s32Ret = ReadFieldLength(fd, chipno, u32Field);
    if (s32Ret < 0)
        return s32Ret;
    T_Adv7441Signal stSignal = {};
    stSignal.u32HFreq = LineFrequency((unsigned int)(u8B1 & 0x3F) << 8 | stStdi.u8B2);
    stSignal.u16Lines = (unsigned short)((stStdi.u8B3 & 0x07) << 8 | stStdi.u8B4);
    stSignal.u16VsyncLen = (unsigned short)(stStdi.u8B3 >> 3);
    // A field length of a few clocks would not fit: no such field rate exists.
    double dVFreq = FieldFrequency(u32Field);
    // The rate is cut to a whole number: 59.94 becomes 59, which the ranges from 59 to 61 still
    // accept. A field count of 1 would give about 111860 Hz, and converting that to a 16-bit type
    // is undefined, hence the limit.
    stSignal.u16VFreq = (unsigned short)(dVFreq < 65535.0 ? dVFreq : 65535.0);
    stSignal.s16Interlaced = (short)((u8B1 >> 6) & 1);
    // Unlike the VGA path, an unlisted timing is a failure here: the result is -1, and the match
    // has already stored -1 in *o_pStd.
    if (Adv7441YPbPrMatch(&stSignal, o_pStd) < 0) {
        fprintf(stderr, "YPbPr Match the Std failure!\n");
        return -1;
    }
    return s32Ret;
}

int adv7441_cvbs_std_get(int fd, unsigned int chipno, int* std)
{
    KIV_ASSERT(std);
    unsigned char u8Mode = 0, u8Status = 0;
    int s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0x05, &u8Mode, "adv7441_cvbs_std_get err !\n");
    if (s32Ret < 0)
        return s32Ret;
    if ((u8Mode & 0x0F) != 0) {
        fprintf(stderr, "get 7441 resource type error %u!\n", u8Mode & 0x0Fu);
        return -1;
    }
    s32Ret = ReadReg(fd, chipno, ADV7441_MAIN, 0x10, &u8Status, "read 7441 status err \n");
    if (s32Ret < 0)
        return s32Ret;
    // Takes bits 4 to 6 of the status; 0 and 1 become 0x200, which adv7441_show prints as 480i60,
    // and the other six values become 0x400. A status of 0x10 gives 0x200 and one of 0x40 gives
    // 0x400.
    unsigned int u32Result = (u8Status >> 4) & 7;
    *std = u32Result <= 1 ? 0x200 : 0x400;
    return s32Ret;
}

int Adv7441DviStdGet(int fd, unsigned int chipno, int* std)
{
    return DigitalStdGet(fd, chipno, std, Adv7441DviMatch);
}

int adv7441_hdmi_std_get(int fd, unsigned int chipno, int* std)
{
    return DigitalStdGet(fd, chipno, std, Adv7441HDMIMatch);
}

// Serves HDMI only; another type gives -1 with *std untouched, and those inputs are read through
// their own functions.
int adv7441_std_get(int fd, unsigned int chipno, int type, int* std)
{
    return type == ADV7441_INPUT_HDMI ? adv7441_hdmi_std_get(fd, chipno, std) : -1;
}

// Divides the pixel rate by the pixels of a whole frame: a count of 140 with totals of 2200 by
// 1125 gives 59.99 Hz. The count is a whole number, so the result moves in steps. For 858 by 525
// one step is about 2.35 Hz, and a count of 25 gives 58.86 Hz, which fits the 58 to 62 range of
// row 0x100 but would miss 59 to 61.
int adv7441_hdmi_vfreq_get(int fd, unsigned int chipno, unsigned short htotal, unsigned short vtotal, float* vfreq)
{
    KIV_ASSERT(vfreq);
    unsigned char u8Tmds = 0;
    int s32Ret = ReadReg(fd, chipno, ADV7441_HDMI, 0x06, &u8Tmds, "read tmdsfreq failed\n");
    if (s32Ret < 0)
        return s32Ret;
    // No totals measured (no signal): no frequency rather than a division by zero.
    *vfreq = htotal && vtotal ? TMDS_STEP_HZ / htotal / vtotal * u8Tmds : 0.0f;
    return s32Ret;
}

int adv7441_vga_mode_set(int fd, unsigned int chipno, int std)
{
    int s32Ret = ModeCheck(fd, chipno, 2, 2, "adv7441 read mode failed!%s", "adv7441 current mode isn't vga!");
    return s32Ret < 0 ? s32Ret : WriteSetting(fd, chipno, VGA_SETTINGS, std, s32Ret);
}

int Adv7441YPbPrStdSet(int fd, unsigned int chipno, int std)
{
    // Allows the same two modes as Adv7441YPbPrStdGet, so a code found there can be set without a
    // change of mode.
    int s32Ret = ModeCheck(fd, chipno, 0, 1, "adv7441 read mode failed:[%s]\n", "adv7441 current mode isn't YPbPr!\n");
    return s32Ret < 0 ? s32Ret : WriteSetting(fd, chipno, YPBPR_SETTINGS, std, s32Ret);
}

int Adv7441DviStdSet(int fd, unsigned int chipno, int std)
{
    // The mode check cannot catch an HDMI code passed by mistake, since both setters accept modes
    // 5 and 6: 0xD00 writes the 1440x900 table here and the 1280x800 table in
    // adv7441_hdmi_std_set.
    int s32Ret = ModeCheck(fd, chipno, 5, 6, "adv7441 read mode failed!%s", "adv7441 current mode isn't hdmi!");
    return s32Ret < 0 ? s32Ret : WriteSetting(fd, chipno, DVI_SETTINGS, std, s32Ret);
}

int adv7441_hdmi_std_set(int fd, unsigned int chipno, int std)
{
    int s32Ret = ModeCheck(fd, chipno, 5, 6, "adv7441 read mode failed!%s", "adv7441 current mode isn't hdmi!");
    return s32Ret < 0 ? s32Ret : WriteSetting(fd, chipno, HDMI_SETTINGS, std, s32Ret);
}

// The counterpart of adv7441_std_get with the same limit: a type other than HDMI returns -1 and
// writes nothing.
int adv7441_mode_set(int fd, unsigned int chipno, int type, int std)
{
    return type == ADV7441_INPUT_HDMI ? adv7441_hdmi_std_set(fd, chipno, std) : -1;
}

void adv7441_vga_show(int fd, unsigned int chipno)
{
    // Neither result below is tested, so this value stays when the detection stores no code; 0 has
    // no row in VGA_SETTINGS, and the setter then writes nothing.
    int s32Std = 0;
    adv7441_vga_std_get(fd, chipno, &s32Std);
    adv7441_vga_mode_set(fd, chipno, s32Std);
    fprintf(stderr, "std = 0x[%x], adv7441_vga_string [%s]\n", (unsigned int)s32Std, adv7441_vga_string(s32Std));
}

void Adv7441YPbPrShow(int fd, unsigned int chipno)
{
    // 0 stays when there is no valid measurement, and an unlisted timing replaces it with -1.
    // Neither has a settings row, so no table is written, but the two print different names.
    int s32Std = 0;
    Adv7441YPbPrStdGet(fd, chipno, &s32Std);
    Adv7441YPbPrStdSet(fd, chipno, s32Std);
    fprintf(stderr, "std = [%d], adv7441_ypbpr_string [%s]\n", s32Std, adv7441_ypbpr_string(s32Std));
}

void Adv7441DviShow(int fd, unsigned int chipno)
{
    // The rejected pattern ends the bring-up after a call to adv7441_hdmi_int_clear, which
    // adv7441_hdmi_show does not make.
    if (!SignalTested(fd, chipno)) {
        adv7441_hdmi_int_clear(fd, chipno);
        printf("clear int success no xxxx [%d]!\n", chipno);
        return;
    }
    WaitForSignal(fd, chipno);
    int s32Std = -1;
    // A failed register read closes fd and ends the whole process, while adv7441_hdmi_show only
    // returns. An unlisted timing does not come this way: the code is -1, prints as UNKNOWN and
    // writes no table.
    if (Adv7441DviStdGet(fd, chipno, &s32Std) < 0) {
        printf("adv7741_hdmi_std_get failed!\n");
        fflush(stdout);
        close(fd);
        exit(1);
    }
    printf("std = 0x[%x] , adv7441_hdmi_mode [%s]\n", (unsigned int)s32Std, adv7441_dvi_string(s32Std));
    Adv7441DviStdSet(fd, chipno, s32Std);
}

void adv7441_hdmi_show(int fd, unsigned int chipno)
{
    if (!SignalTested(fd, chipno)) {
        printf("adv7441 not in hdmi mode, count = [%d]\n", 3);
        return;
    }
    WaitForSignal(fd, chipno);
    // Stays -1 when the primary mode is neither 5 nor 6, because the detection then returns a good
    // result without storing a code.
    int s32Std = -1;
    if (adv7441_hdmi_std_get(fd, chipno, &s32Std) < 0) {
        printf("adv7741_hdmi_std_get failed!\n");
        return;
    }
    printf("std = 0x[%x] , adv7441_hdmi_mode [%s]\n", (unsigned int)s32Std, adv7441_hdmi_string(s32Std));
    adv7441_hdmi_std_set(fd, chipno, s32Std);
    // The results of the three audio queries are not tested, so the zeros give the prints a
    // defined value if a query leaves its output unwritten.
    unsigned int u32Rate = 0, u32Channels = 0, u32Bits = 0;
    adv7441_hdmi_audio_samplerate_get(fd, chipno, &u32Rate);
    adv7441_audio_hdmi_channel_get(fd, chipno, &u32Channels);
    adv7441_audio_hdmi_framebit_get(fd, chipno, &u32Bits);
    printf(">> Audio sampling rate is %d\n", (int)u32Rate);
    printf("audio channel is [%d]\n", (int)u32Channels);
    printf("audio sample bit is [%d]\n", (int)u32Bits);
}

void adv7441_show(int fd, unsigned int chipno, int type)
{
    printf("\r\n\r\nbegin-----------------------------\n");
    // Flushed before the branch because some branches print to stderr, which is not fully
    // buffered; their lines could otherwise appear above this banner.
    fflush(stdout);
    // An unlisted type prints only the two banner lines. The DVI and HDMI branches can block until
    // a signal arrives, and the DVI branch may not return at all.
    switch (type) {
    case ADV7441_INPUT_VGA: adv7441_vga_show(fd, chipno); break;
    case ADV7441_INPUT_YPBPR: Adv7441YPbPrShow(fd, chipno); break;
    case ADV7441_INPUT_CVBS: {
        int s32Std = -1;
        adv7441_cvbs_std_get(fd, chipno, &s32Std);
        printf(s32Std == 0x200 ? "cvbs 480i60 mode!\n" : "cvbs 576i50 mode!\n");
        break;
    }
    case ADV7441_INPUT_DVI: Adv7441DviShow(fd, chipno); break;
    case ADV7441_INPUT_HDMI: adv7441_hdmi_show(fd, chipno); break;
    default: break;
    }
    printf("end-----------------------------\n");
    fflush(stdout);
}
