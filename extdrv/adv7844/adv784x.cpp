#include "extdrv_adv7844/adv784x.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"
#include "mpp/pca9547.h"

#include "adv784x_tables.h"

namespace {
const UInt32 HDMI_INIT_WAIT_US = 50 * 1000;
const UInt32 VGA_MEASURE_WAIT_US = 20 * 1000;
const double CRYSTAL_HZ = 28636360.0; // the receivers' 28.63636 MHz crystal

// HDMI 0x00 values selecting the chip's input 0-3.
const UInt8 HDMI_PORT_SELECT[4] = {0xF0, 0xF5, 0xFA, 0xFF};

UInt8 MuxControl(int port)
{
    return (port >= 4 && port <= 7) ? ADV784X_MUX_CHIP2 : ADV784X_MUX_CHIP1;
}

UInt32 Position(int port)
{
    return UInt32(port) % 4;
}

int ReadReg(int fd, int port, UInt8 dev, UInt8 reg, UInt8* o_pu8Value)
{
    UInt8 au8Rec[3] = {dev, reg, 0};
    int s32Ret = ReadByte2(fd, ADV784X_MUX, MuxControl(port), au8Rec, 0);
    if (s32Ret >= 0)
        *o_pu8Value = au8Rec[2];
    return s32Ret;
}

int WriteReg(int fd, int port, UInt8 dev, UInt8 reg, UInt8 value)
{
    UInt8 au8Rec[3] = {dev, reg, value};
    return WriteByte2(fd, ADV784X_MUX, MuxControl(port), au8Rec, 0);
}

// Reads the registers in i_pu8Regs, in that order, into o_pu8Values; the
// first failure's result, or 0.
int ReadRegs(int fd, int port, UInt8 dev, const UInt8* i_pu8Regs, int n, UInt8* o_pu8Values)
{
    for (int i = 0; i < n; ++i) {
        int s32Ret = ReadReg(fd, port, dev, i_pu8Regs[i], &o_pu8Values[i]);
        if (s32Ret < 0)
            return s32Ret;
    }
    return 0;
}

UInt32 Word(UInt8 hi, UInt8 hiMask, UInt8 lo)
{
    return (UInt32(hi & hiMask) << 8) | lo;
}

// A register read whose failure prints "In [function], call ReadByte failure! ret = [n]".
int ReadRegNamed(int fd, int port, UInt8 dev, UInt8 reg, UInt8* o_pu8Value, const char* i_pszFunc)
{
    int s32Ret = ReadReg(fd, port, dev, reg, o_pu8Value);
    if (s32Ret < 0)
        fprintf(stderr, "In [%s], call ReadByte failure! ret = [%d]\n", i_pszFunc, s32Ret);
    return s32Ret;
}

// A lock bit of HDMI 0x04: 0/1 or the failed read's result.
int HdmiStatusBit(int fd, int port, UInt8 bit, const char* i_pszFailure)
{
    UInt8 u8Value = 0;
    int s32Ret = ReadReg(fd, port, ADV784X_HDMI, 0x04, &u8Value);
    if (s32Ret < 0) {
        fprintf(stderr, "%s\n", i_pszFailure);
        return s32Ret;
    }
    return (u8Value >> bit) & 1;
}

// The HDMI match table: ranges inclusive, minimum first; the totals are kept
// but take no part in matching.
struct T_HdmiRow {
    UInt16 au16TotalWidth[2], au16TotalHeight[2], au16Width[2], au16Height[2];
    float afVFreq[2];
    UInt16 u16Interlaced;
    UInt16 u16FullCode, u16SizeCode;
};
const T_HdmiRow aAdv7844HdmiTable[] = {
    {{799, 801}, {524, 526}, {639, 641}, {479, 481}, {59, 61}, 0, 0x1000, 0x1000},
    {{857, 859}, {524, 526}, {719, 721}, {479, 481}, {59, 61}, 1, 0x200, 0x200},
    {{857, 859}, {524, 526}, {719, 721}, {479, 481}, {58, 62}, 0, 0x100, 0x100},
    {{863, 865}, {624, 626}, {719, 721}, {575, 577}, {49, 51}, 1, 0x400, 0x400},
    {{863, 865}, {624, 626}, {719, 721}, {575, 577}, {49, 51}, 0, 0x300, 0x300},
    {{1055, 1057}, {627, 629}, {799, 801}, {599, 601}, {59, 61}, 0, 0x1100, 0x1100},
    {{1343, 1345}, {805, 807}, {1023, 1025}, {767, 769}, {59, 61}, 0, 0x1200, 0x1200},
    {{1649, 1651}, {749, 751}, {1279, 1281}, {719, 721}, {29, 31}, 0, 0x500, 0x502},
    {{1979, 1981}, {749, 751}, {1279, 1281}, {719, 721}, {49, 51}, 0, 0x501, 0x502},
    {{1649, 1651}, {749, 751}, {1279, 1281}, {719, 721}, {59, 61}, 0, 0x502, 0x502},
    {{1663, 1665}, {797, 799}, {1279, 1281}, {767, 769}, {59, 61}, 0, 0x1300, 0x1300},
    {{1679, 1681}, {830, 832}, {1279, 1281}, {799, 801}, {59, 61}, 0, 0x1400, 0x1400},
    {{1687, 1689}, {1065, 1067}, {1279, 1281}, {1023, 1025}, {59, 61}, 0, 0x1500, 0x1500},
    {{1791, 1793}, {794, 796}, {1359, 1361}, {767, 769}, {59, 61}, 0, 0x1600, 0x1600},
    {{1791, 1793}, {797, 799}, {1365, 1367}, {767, 769}, {59, 61}, 0, 0x1700, 0x1700},
    {{1499, 1501}, {799, 801}, {1365, 1367}, {767, 769}, {59, 61}, 0, 0x1800, 0x1800},
    {{1863, 1865}, {1088, 1090}, {1399, 1401}, {1049, 1051}, {59, 61}, 0, 0x1900, 0x1900},
    {{1903, 1905}, {933, 935}, {1439, 1441}, {899, 901}, {59, 61}, 0, 0x1A00, 0x1A00},
    {{2159, 2161}, {1249, 1251}, {1599, 1601}, {1199, 1201}, {59, 61}, 0, 0x1B00, 0x1B00},
    {{2239, 2241}, {1088, 1090}, {1679, 1681}, {1049, 1051}, {59, 61}, 0, 0x1C00, 0x1C00},
    {{2639, 2641}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {49, 51}, 1, 0x600, 0x601},
    {{2199, 2201}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {59, 61}, 1, 0x601, 0x601},
    {{2749, 2751}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {23.5f, 24.5f}, 0, 0x700, 0x704},
    {{2639, 2641}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {24.5f, 25.5f}, 0, 0x701, 0x704},
    {{2199, 2201}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {29, 31}, 0, 0x702, 0x704},
    {{2639, 2641}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {49, 51}, 0, 0x703, 0x704},
    {{2199, 2201}, {1124, 1126}, {1919, 1921}, {1079, 1081}, {59, 61}, 0, 0x704, 0x704},
    {{2079, 2081}, {1110, 1112}, {1919, 1921}, {1079, 1081}, {59, 61}, 0, 0x1D00, 0x704},
    {{2079, 2081}, {1234, 1236}, {1919, 1921}, {1199, 1201}, {59, 61}, 0, 0x800, 0x800},
    {{2591, 2593}, {1244, 1246}, {1919, 1921}, {1199, 1201}, {59, 61}, 0, 0x801, 0x801},
};

// The VGA match table; both codes of a row are the same.
struct T_VgaRow {
    UInt32 au32HFreq[2], au32Lines[2];
    float afVFreq[2];
    UInt8 u8FlagA, u8FlagB, u8Interlaced;
    UInt32 u32FullCode, u32FlagsCode;
};
const T_VgaRow match_tab[] = {
    {{30969, 31969}, {517, 533}, {59, 61}, 0, 0, 0, 0x1000, 0x1000},
    {{37379, 38379}, {620, 636}, {59, 61}, 1, 1, 0, 0x1001, 0x1001},
    {{47863, 48863}, {798, 814}, {59, 61}, 0, 0, 0, 0x1002, 0x1002},
    {{44370, 44900}, {742, 758}, {59, 61}, 1, 1, 0, 0x1004, 0x1004},
    {{44900, 45500}, {742, 758}, {59, 61}, 1, 1, 0, 0x1003, 0x1003},
    {{47276, 48276}, {790, 806}, {59, 61}, 0, 1, 0, 0x1005, 0x1005},
    {{49148, 50148}, {819, 835}, {59, 61}, 0, 1, 0, 0x1006, 0x1006},
    {{63481, 64481}, {1058, 1074}, {59, 61}, 1, 1, 0, 0x1007, 0x1007},
    {{47212, 48212}, {787, 803}, {60, 61}, 1, 1, 0, 0x1008, 0x1008},
    {{47212, 48212}, {790, 806}, {59, 61}, 1, 1, 0, 0x100A, 0x100A},
    {{64790, 65590}, {1081, 1097}, {59, 61}, 0, 1, 0, 0x100E, 0x100E},
    {{64817, 65617}, {1081, 1097}, {59, 61}, 0, 1, 0, 0x100B, 0x100B},
    {{55435, 56485}, {926, 942}, {59, 61}, 0, 1, 0, 0x100C, 0x100C},
    {{74200, 75300}, {1242, 1258}, {59, 61}, 1, 1, 0, 0x100D, 0x100D},
    {{66500, 68000}, {1107, 1133}, {59, 61}, 1, 1, 0, 0x100F, 0x100F},
    {{73538, 74538}, {1227, 1243}, {59, 61}, 1, 0, 0, 0x1012, 0x1012},
};

// Capture tables by standard code, with the line printed when writing fails.
struct T_ModeTable {
    SInt32 s32Code;
    const T_I2cReg* pTable;
    const char* pszFailure;
};
const T_ModeTable HDMI_MODES[] = {
    {0x100, adv784x_regs_info_hdmi_480p, "adv784x set 480P_60 failed!"},
    {0x200, adv784x_regs_info_hdmi_480p, "adv784x set 480P_60 failed!"},
    {0x300, adv784x_regs_info_hdmi_576p, "adv784x set 576P_50 failed!"},
    {0x400, adv784x_regs_info_hdmi_576p, "adv784x set 576P_50 failed!"},
    {0x500, adv784x_regs_info_hdmi_720p30, "adv784x set 720P_30 failed!"},
    {0x501, adv784x_regs_info_hdmi_720p50, "adv784x set 720P_50 failed!"},
    {0x502, adv784x_regs_info_hdmi_720p60, "adv784x set 720P_60 failed!"},
    {0x600, adv784x_regs_info_hdmi_1080i50, "adv784x set 1080I_50 failed!"},
    {0x601, adv784x_regs_info_hdmi_1080i60, "adv784x set 1080I_60 failed!"},
    {0x700, adv784x_regs_info_hdmi_1080p30, "adv784x set 1080P_30 failed!"},
    {0x701, adv784x_regs_info_hdmi_1080p30, "adv784x set 1080P_30 failed!"},
    {0x702, adv784x_regs_info_hdmi_1080p30, "adv784x set 1080P_30 failed!"},
    {0x703, adv784x_regs_info_hdmi_1080p60, "adv784x set 1080P_60 failed!"},
    {0x704, adv784x_regs_info_hdmi_1080p60, "adv784x set 1080P_60 failed!"},
    {0x801, adv784x_regs_info_hdmi_1200p60, "adv784x set 1920*1200 failed!"},
    {0x1000, aAdv7844Hdmi640X480X60, "adv784x set hdmi_640_480_60 failed!"},
    {0x1100, aAdv7844Hdmi800X600X60, "adv784x set hdmi_800_600_60 failed!"},
    {0x1200, aAdv7844Hdmi1024X768X60, "adv784x set hdmi_1024_768_60 failed!"},
    {0x1300, aAdv7844Hdmi1280X768X60, "adv784x set hdmi_1280_768_60 failed!"},
    {0x1400, aAdv7844Hdmi1280X800X60, "adv784x set hdmi_1280_800_60 failed!"},
    {0x1500, aAdv7844Hdmi1280X1024X60, "adv784x set hdmi_1280_1024_60 failed!"},
    {0x1600, aAdv7844Hdmi1360X768X60, "adv784x set hdmi_1360_768_60 failed!"},
    {0x1700, aAdv7844Hdmi1366X768X60, "adv784x set hdmi_1366_768_60 failed!"},
    {0x1800, aAdv7844Hdmi1366X768X60, "adv784x set hdmi_1366_768_60 failed!"},
    {0x1900, aAdv7844Hdmi1400X1050X60, "adv784x set hdmi_1400_1050_60 failed!"},
    {0x1A00, aAdv7844Hdmi1440X900X60, "adv784x set hdmi_1440_900_60 failed!"},
    {0x1B00, aAdv7844Hdmi1600X1200X60, "adv784x set hdmi_1600_1200_60 failed!"},
    {0x1C00, aAdv7844Hdmi1680X1050X60, "adv784x set hdmi_1680_1050_60 failed!"},
};
const T_ModeTable VGA_MODES[] = {
    {0x1000, adv784x_vga_640x480, "set vga 640*480 failed!"},
    {0x1001, adv784x_vga_800x600, "set vga 800*600 failed!"},
    {0x1002, adv784x_vga_1024x768, "set vga 1024*768 failed!"},
    {0x1003, adv784x_vga_1280x720, "set vga 1280*720 failed!"},
    {0x1004, adv784x_vga_1280x720_temp, "set vga 1280*720 failed!"},
    {0x1005, adv784x_vga_1280x768, "set vga 1280*768 failed!"},
    {0x1006, adv784x_vga_1280x800, "set vga 1280*800 failed!"},
    {0x1007, adv784x_vga_1280x1024, "set vga 1280*1024 failed!"},
    {0x1008, adv784x_vga_1360x768, "set vga 1360*768 failed!"},
    {0x1009, adv784x_vga_1366x768xred, "set vga 1366*768 REDUCED BLANKING failed!"},
    {0x100A, adv784x_vga_1366x768, "set vga 1366*768 failed!"},
    {0x100B, adv784x_vga_1400x1050, "set vga 1400*1050 failed!"},
    {0x100C, adv784x_vga_1440x900, "set vga 1440*900 failed!"},
    {0x100D, adv784x_vga_1600x1200, "set vga 1600*1200 failed!"},
    {0x100E, adv784x_vga_1680x1050, "set vga 1680*1050 failed!"},
    {0x100F, adv784x_vga_1920x1080, "set vga 1920*1080 failed!"},
    {0x1010, adv784x_vga_1920x1080_dell, "set vga 1920*1080 dell failed!"},
    {0x1011, adv784x_vga_1920x1080_R, "set vga 1920*1080 reduce failed!"},
    {0x1012, adv784x_vga_1920x1200_R, "set vga 1920*1200 reduce failed!"},
    {0x1013, adv784x_vga_1920x1200, "set vga 1920*1200 failed!"},
};

template <size_t N> const T_ModeTable* FindMode(const T_ModeTable (&i_aModes)[N], SInt32 code)
{
    for (const T_ModeTable& m : i_aModes) {
        if (m.s32Code == code)
            return &m;
    }
    return nullptr;
}

struct T_Name {
    SInt32 s32Code;
    const char* pszName;
};
const T_Name HDMI_NAMES[] = {
    {0x100, "480P_60"},          {0x200, "480i_60"},          {0x300, "576P_50"},      {0x400, "576i_50"},
    {0x500, "720P_30"},          {0x501, "720P_50"},          {0x502, "720P_60"},      {0x600, "1080I_50"},
    {0x601, "1080I_60"},         {0x700, "1080P_24"},         {0x701, "1080P_25"},     {0x702, "1080P_30"},
    {0x703, "1080P_50"},         {0x704, "1080P_60"},         {0x800, "1200P_60_RED"}, {0x801, "1200P_60"},
    {0x1000, "640_480_60"},      {0x1100, "800_600_60"},      {0x1200, "1024_768_60"}, {0x1300, "1280_768_60"},
    {0x1400, "1280_800_60"},     {0x1500, "1280_1024_60"},    {0x1600, "1360_768_60"}, {0x1700, "1366_768_60"},
    {0x1800, "1366_768_60_RED"}, {0x1900, "1400_1050_60"},    {0x1A00, "1440_900_60"}, {0x1B00, "1600_1200_60"},
    {0x1C00, "1680_1050_60"},    {0x1D00, "1920_1080_QT_60"},
};
const T_Name VGA_NAMES[] = {
    {0, "VGA_NO_SIGNAL"},
    {0x1000, "VGA_640_480_60"},
    {0x1001, "VGA_800_600_60"},
    {0x1002, "VGA_1024_768_60"},
    {0x1003, "VGA_1280_720_60"},
    {0x1004, "VGA_1280_720_QT_60"},
    {0x1005, "VGA_1280_768_60"},
    {0x1006, "VGA_1280_800_60"},
    {0x1007, "VGA_1280_1024_60"},
    {0x1008, "VGA_1360_768_60"},
    {0x1009, "VGA_1366_768_60_RED"},
    {0x100A, "VGA_1366_768_60"},
    {0x100B, "VGA_1400_1050_60"},
    {0x100C, "VGA_1440_900_60"},
    {0x100D, "VGA_1600_1200_60"},
    {0x100E, "VGA_1680_1050_60"},
    {0x100F, "VGA_1920_1080_60"},
    {0x1010, "VGA_1920_1080_DELL_60"},
    {0x1012, "VGA_1920_1200_60_RED"},
    {0x1013, "VGA_1920_1200_60"},
};

template <size_t N> const char* FindName(const T_Name (&i_aNames)[N], SInt32 code, const char* i_pszOther)
{
    for (const T_Name& n : i_aNames) {
        if (n.s32Code == code)
            return n.pszName;
    }
    return i_pszOther;
}

template <typename T> bool InRange(T value, const T (&i_aRange)[2])
{
    return value >= i_aRange[0] && value <= i_aRange[1];
}

int WriteModeTable(int fd, int port, const T_ModeTable* i_pMode)
{
    int s32Ret = adv784x_write_bytes(fd, port, i_pMode->pTable);
    if (s32Ret < 0)
        fprintf(stderr, "%s\n", i_pMode->pszFailure);
    return s32Ret;
}

// A table write whose failure prints i_pszFormat with the error text.
int WriteTableOrSay(int fd, int port, const T_I2cReg* i_pTable, const char* i_pszFormat)
{
    int s32Ret = adv784x_write_bytes(fd, port, i_pTable);
    if (s32Ret < 0)
        fprintf(stderr, i_pszFormat, strerror(errno));
    return s32Ret;
}
} // namespace

int adv784x_read_byte(int fd, T_I2cReg* io_pReg)
{
    KIV_ASSERT(io_pReg != nullptr);
    UInt8 u8Reg = io_pReg->u8Reg;
    i2c_msg astMsgs[2] = {{UInt16(io_pReg->u8Dev >> 1), 0, 1, &u8Reg},
                          {UInt16(io_pReg->u8Dev >> 1), I2C_M_RD, 1, &io_pReg->u8Value}};
    i2c_rdwr_ioctl_data stData = {astMsgs, 2};
    int s32Ret = ioctl(fd, I2C_RDWR, &stData);
    if (s32Ret < 0) {
        fprintf(stderr, "ioctl i2c read error:[%s]\n", strerror(errno));
        fprintf(stderr, "address = 0x[%x], offset = 0x[%x], data = [%x]\n", io_pReg->u8Dev, io_pReg->u8Reg,
                io_pReg->u8Value);
    }
    return s32Ret;
}

int adv784x_write_byte(int fd, const T_I2cReg* i_pReg)
{
    KIV_ASSERT(i_pReg != nullptr);
    UInt8 au8Bytes[2] = {i_pReg->u8Reg, i_pReg->u8Value};
    i2c_msg stMsg = {UInt16(i_pReg->u8Dev >> 1), 0, 2, au8Bytes};
    i2c_rdwr_ioctl_data stData = {&stMsg, 1};
    int s32Ret = ioctl(fd, I2C_RDWR, &stData);
    if (s32Ret < 0)
        fprintf(stderr, "ioctl i2c write failed:%s\n", strerror(errno));
    return s32Ret;
}

int adv784x_write_bytes(int fd, int port, const T_I2cReg* i_pTable)
{
    KIV_ASSERT(i_pTable != nullptr);
    int s32Ret = 0;
    for (int i = 0; i < ADV784X_TABLE_MAX_ROWS && i_pTable[i].u8Dev != ADV784X_TABLE_END; ++i) {
        s32Ret = WriteByte2(fd, ADV784X_MUX, MuxControl(port), &i_pTable[i].u8Dev, 0);
        if (s32Ret < 0) {
            fprintf(stderr, "Call WriteByte Error!\n");
            return s32Ret;
        }
    }
    return s32Ret;
}

int adv784x_chip_init(int fd, int port)
{
    return adv784x_write_bytes(fd, port, adv784x_init);
}

int adv784x_chip_reset(int fd, int port)
{
    // The FPGA's hot-plug lines go low first; a failure there does not stop the reset.
    T_I2cReg stHpd = {ADV784X_FPGA, 0x04, 0};
    if (adv784x_read_byte(fd, &stHpd) < 0) {
        fprintf(stderr, "fpga read hpd failed:[%s]!\n", strerror(errno));
    } else {
        stHpd.u8Value &= 0xC3;
        if (adv784x_write_byte(fd, &stHpd) < 0)
            fprintf(stderr, "fpga write hpd failed:[%s]!\n", strerror(errno));
    }
    return WriteReg(fd, port, ADV784X_IO, 0xFF, 0x80);
}

int adv784x_video_init(int fd, int port, int kind)
{
    switch (kind) {
    case ADV784X_KIND_HDMI: return adv784x_video_hmdi_init(fd, port);
    case ADV784X_KIND_VGA: return adv784x_video_vga_init(fd, port);
    case ADV784X_KIND_CVBS: return adv784x_video_cvbs_init(fd, port);
    default: return -1;
    }
}

int adv784x_video_hmdi_init(int fd, int port)
{
    int s32Ret = WriteTableOrSay(fd, port, hdmi_init_regs1, "adv784x init hdmi step 1 failed!:%s\n");
    if (s32Ret < 0)
        return s32Ret;
    s32Ret = WriteReg(fd, port, ADV784X_HDMI, 0x00, HDMI_PORT_SELECT[Position(port)]);
    if (s32Ret < 0) {
        fprintf(stderr, "In adv784x_video_hmdi_init, call WriteByte failure!\n");
        return s32Ret;
    }
    usleep(HDMI_INIT_WAIT_US);
    return s32Ret;
}

int adv784x_video_vga_init(int fd, int port)
{
    int s32Ret = WriteTableOrSay(fd, port, vga_init, "adv784x vga init failed:%s\n");
    if (s32Ret < 0)
        return s32Ret;
    s32Ret = WriteReg(fd, port, ADV784X_REP, 0x77, 0x50);
    if (s32Ret < 0) {
        fprintf(stderr, "In adv784x_video_vga_init, call WriteByte failure!\n");
        return s32Ret;
    }
    s32Ret = adv784x_edid_write(fd, port, adv784x_edid_vga, ADV784X_VGA_EDID_LEN);
    if (s32Ret < 0) {
        fprintf(stderr, "adv784x init vga edid failed!:%s\n", strerror(errno));
        return s32Ret;
    }
    s32Ret = WriteReg(fd, port, ADV784X_REP, 0x7F, 0x84);
    if (s32Ret < 0)
        fprintf(stderr, "In adv784x_video_vga_init, call WriteByte failure!\n");
    return s32Ret;
}

int adv784x_video_cvbs_init(int fd, int port)
{
    return WriteTableOrSay(fd, port, cvbs_init, "adv784x cvbs init failed:%s\n");
}

int adv784x_hdmi_audio_init(int fd, int port)
{
    return WriteTableOrSay(fd, port, adv784x_regs_info_hdmi_audio, "adv784x hdmi audio init failed:%s\n");
}

int adv7844_hdmi_init_finish(int fd, int port)
{
    return WriteReg(fd, port, ADV784X_HDMI, 0x5A, 0x01);
}

int adv7844_hdmi_hdcp_enable_set(int fd, int port, Bool enable)
{
    UInt8 u8Value = 0;
    int s32Ret = ReadReg(fd, port, ADV784X_HDMI, 0x02, &u8Value);
    if (s32Ret < 0) {
        fprintf(stderr, "read adv7844 hdmi hdcp enable status failed:%s\n", strerror(errno));
        return s32Ret;
    }
    u8Value = enable ? (u8Value & ~0x08) : (u8Value | 0x08);
    return WriteReg(fd, port, ADV784X_HDMI, 0x02, u8Value);
}

int adv7844SelectEdid(int fd, int port, int on)
{
    int s32Ret = WriteReg(fd, port, ADV784X_REP, 0x77, on == 1 ? 0x0F : 0x00);
    if (s32Ret < 0)
        fprintf(stderr, "In adv7844SelectEdid, call WriteByte failure!\n");
    return s32Ret;
}

int adv784x_edid_write(int fd, int port, const UInt8* i_pBytes, int n)
{
    int s32Ret = 0;
    if (n > 0)
        KIV_ASSERT(i_pBytes != nullptr);
    for (int i = 0; i < n && i < 256; ++i) {
        s32Ret = WriteReg(fd, port, ADV784X_EDID, UInt8(i), i_pBytes[i]);
        if (s32Ret < 0)
            return s32Ret;
    }
    return s32Ret;
}

int adv784x_edid_read(int fd, int port, UInt8* o_pBuf, int n)
{
    int s32Ret = 0;
    if (n > 0)
        KIV_ASSERT(o_pBuf != nullptr);
    for (int i = 0; i < n && i < 256; ++i) {
        s32Ret = ReadReg(fd, port, ADV784X_EDID, UInt8(i), &o_pBuf[i]);
        if (s32Ret < 0)
            return s32Ret;
    }
    return s32Ret;
}

int adv784x_hdmi_edid_load(int fd, int port)
{
    return adv784x_edid_write(fd, port, adv784x_edid_table, ADV784X_HDMI_EDID_LEN);
}

int adv784x_hdmi_edid_init(int fd, int port)
{
    int s32Ret = adv784x_hdmi_edid_load(fd, port);
    if (s32Ret < 0)
        fprintf(stderr, "adv784x init hdmi edid failed!:%s\n", strerror(errno));
    return s32Ret;
}

int adv784x_hdmi_blank_check(int fd, int port)
{
    UInt8 u8Status = 0;
    int s32Ret = ReadReg(fd, port, ADV784X_IO, 0x74, &u8Status);
    if (s32Ret < 0 || !(u8Status & 0x01))
        return s32Ret;
    static const UInt8 s_au8Regs[] = {0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x4C};
    UInt8 v[sizeof(s_au8Regs)] = {};
    s32Ret = ReadRegs(fd, port, ADV784X_HDMI, s_au8Regs, int(sizeof(s_au8Regs)), v);
    if (s32Ret < 0)
        return s32Ret;
    UInt32 u32Total = Word(v[0], 0x3F, v[1]);
    UInt32 u32Blank = Word(v[2], 0x1F, v[3]) + Word(v[4], 0x1F, v[5]) + Word(v[6], 0x1F, v[7]);
    UInt8 u8Value = u32Blank > u32Total / 2 ? (v[8] | 0x04) : (v[8] & ~0x04);
    return WriteReg(fd, port, ADV784X_HDMI, 0x4C, u8Value);
}

int adv784x_hdmi_vfreq_get(int fd, int port, UInt16 i_u16TotalWidth, UInt16 i_u16TotalHeight, UInt16 i_u16IsInterlaced,
                           float* o_pfFreq)
{
    KIV_ASSERT(o_pfFreq != nullptr);
    if (i_u16IsInterlaced > 1) {
        fprintf(stderr, "error in adv784x_hdmi_vfreq_get by i_u16IsInterlaced!\n");
        return -1;
    }
    UInt8 a = 0, b = 0;
    int s32Ret = ReadReg(fd, port, ADV784X_HDMI, 0x51, &a);
    if (s32Ret >= 0)
        s32Ret = ReadReg(fd, port, ADV784X_HDMI, 0x52, &b);
    if (s32Ret < 0) {
        fprintf(stderr, "In adv784x_hdmi_vfreq_get, call ReadByte failure!\n");
        return s32Ret;
    }
    // No frequency out of a zero total: that is no timing at all.
    if (i_u16TotalWidth == 0 || i_u16TotalHeight == 0)
        return -1;
    double dMHz = (a * 2 + ((b >> 6) & 1)) + b / 128.0;
    double dFreq = dMHz * 1000000.0 / i_u16TotalWidth / i_u16TotalHeight;
    *o_pfFreq = float(i_u16IsInterlaced ? dFreq * 2 : dFreq);
    return s32Ret;
}

int Adv7844HDMIMatch(const T_Adv7844HdmiTiming* i_pTiming, SInt32* o_ps32Code)
{
    KIV_ASSERT(i_pTiming != nullptr && o_ps32Code != nullptr);
    *o_ps32Code = -1;
    for (const T_HdmiRow& r : aAdv7844HdmiTable) {
        if (!InRange(i_pTiming->u16Width, r.au16Width) || !InRange(i_pTiming->u16Height, r.au16Height) ||
            i_pTiming->u16Interlaced != r.u16Interlaced)
            continue;
        if (InRange(i_pTiming->fVFreq, r.afVFreq)) {
            *o_ps32Code = r.u16FullCode;
            return 1;
        }
        *o_ps32Code = r.u16SizeCode;
    }
    return *o_ps32Code == -1 ? -1 : 1;
}

int adv784x_hdmi_std_get(int fd, int port, SInt32* o_ps32Code)
{
    KIV_ASSERT(o_ps32Code != nullptr);
    UInt8 u8Mode = 0, u8Width1 = 0;
    int s32Ret = ReadReg(fd, port, ADV784X_IO, 0x01, &u8Mode);
    if (s32Ret >= 0)
        s32Ret = ReadReg(fd, port, ADV784X_HDMI, 0x07, &u8Width1);
    if (s32Ret < 0) {
        fprintf(stderr, "In adv784x_hdmi_std_get, call ReadByte failure!\n");
        return s32Ret;
    }
    adv784x_hdmi_blank_check(fd, port);
    if ((u8Width1 & 0xA0) != 0xA0) {
        fprintf(stderr, "In adv784x_hdmi_std_get, the vert or/and hor has not locked! hdmi_width1.data = 0x[%x]\n",
                u8Width1);
        return -1;
    }
    static const UInt8 s_au8Regs[] = {0x08, 0x09, 0x0A, 0x1E, 0x1F, 0x26, 0x27, 0x0B};
    UInt8 v[sizeof(s_au8Regs)] = {};
    s32Ret = ReadRegs(fd, port, ADV784X_HDMI, s_au8Regs, int(sizeof(s_au8Regs)), v);
    if (s32Ret < 0) {
        fprintf(stderr, "In adv784x_hdmi_std_get, call ReadByte failure!\n");
        return s32Ret;
    }
    T_Adv7844HdmiTiming stTiming = {};
    stTiming.u16Width = UInt16(Word(u8Width1, 0x1F, v[0]));
    UInt32 u32Height = Word(v[1], 0x1F, v[2]);
    stTiming.u16TotalWidth = UInt16(Word(v[3], 0x3F, v[4]));
    UInt32 u32FieldTotal = Word(v[5], 0x3F, v[6]);
    stTiming.u16Interlaced = (v[7] & 0x20) ? 1 : 0;
    if (stTiming.u16Interlaced) {
        static const UInt8 s_au8Field1[] = {0x0C, 0x28, 0x29};
        UInt8 f[sizeof(s_au8Field1)] = {};
        s32Ret = ReadRegs(fd, port, ADV784X_HDMI, s_au8Field1, int(sizeof(s_au8Field1)), f);
        if (s32Ret < 0) {
            fprintf(stderr, "In adv784x_hdmi_std_get, call ReadByte failure!\n");
            return s32Ret;
        }
        u32Height += Word(v[7], 0x1F, f[0]);
        u32FieldTotal += Word(f[1], 0x3F, f[2]);
    }
    stTiming.u16Height = UInt16(u32Height);
    stTiming.u16TotalHeight = UInt16(u32FieldTotal / 2);
    // Zero totals are no timing: no match, and nothing is divided by them.
    if (stTiming.u16TotalWidth == 0 || stTiming.u16TotalHeight == 0) {
        fprintf(stderr, "get HDMI Std failure, nRet = [%d]\n", -1);
        return -1;
    }
    s32Ret = adv784x_hdmi_vfreq_get(fd, port, stTiming.u16TotalWidth, stTiming.u16TotalHeight, stTiming.u16Interlaced,
                                    &stTiming.fVFreq);
    if (s32Ret < 0) {
        fprintf(stderr, "read vfreq failed, nRet = [%d]\n", s32Ret);
        return s32Ret;
    }
    UInt8 u8Prim = u8Mode & 0x0F;
    if (u8Prim != 5 && u8Prim != 6)
        return s32Ret;
    int s32Match = Adv7844HDMIMatch(&stTiming, o_ps32Code);
    if (s32Match < 0) {
        fprintf(stderr, "get HDMI Std failure, nRet = [%d]\n", s32Match);
        return -1;
    }
    return s32Ret;
}

int adv784x_hdmi_mode_set(int fd, int port, SInt32 code)
{
    UInt8 u8Mode = 0;
    int s32Ret = ReadReg(fd, port, ADV784X_IO, 0x01, &u8Mode);
    if (s32Ret < 0) {
        fprintf(stderr, "In adv784x_hdmi_std_get, call ReadByte failure, tTemp.data = 0x[%x]\n", u8Mode);
        return s32Ret;
    }
    if ((u8Mode & 0x0F) != 5 && (u8Mode & 0x0F) != 6) {
        fprintf(stderr, "adv784x current mode isn't hdmi, getPrimMode.data = 0x[%x]\n", u8Mode);
        return -1;
    }
    const T_ModeTable* pMode = FindMode(HDMI_MODES, code);
    return pMode ? WriteModeTable(fd, port, pMode) : s32Ret;
}

int adv784x_vga_match(T_Adv784xVgaSync* io_pSync)
{
    KIV_ASSERT(io_pSync != nullptr);
    io_pSync->u32Code = ADV784X_VGA_UNSUPPORTED;
    for (const T_VgaRow& r : match_tab) {
        if (!InRange(io_pSync->u32HFreq, r.au32HFreq) || !InRange(io_pSync->fVFreq, r.afVFreq) ||
            !InRange(io_pSync->u32Lines, r.au32Lines) || io_pSync->u8Interlaced != r.u8Interlaced)
            continue;
        if (io_pSync->u8FlagA == r.u8FlagA && io_pSync->u8FlagB == r.u8FlagB) {
            io_pSync->u32Code = r.u32FullCode;
            break;
        }
        io_pSync->u32Code = r.u32FlagsCode;
    }
    return io_pSync->u32Code == ADV784X_VGA_UNSUPPORTED ? -1 : 1;
}

int adv784x_vga_std_get(int fd, int port, SInt32* o_ps32Code)
{
    KIV_ASSERT(o_ps32Code != nullptr);
    UInt8 u8Mode = 0;
    int s32Ret = ReadReg(fd, port, ADV784X_IO, 0x01, &u8Mode);
    if (s32Ret < 0) {
        fprintf(stderr, "In adv784x_vga_std_get, call ReadByte failure!\n");
        return s32Ret;
    }
    if ((u8Mode & 0x0F) != 2) {
        fprintf(stderr, "get 7441 vga resource type error [%u]! src.data= 0x[%x]\n", UInt32(u8Mode & 0x0F), u8Mode);
        return -1;
    }
    usleep(VGA_MEASURE_WAIT_US);
    UInt8 u8B1 = 0;
    s32Ret = ReadReg(fd, port, ADV784X_CP, 0xB1, &u8B1);
    if (s32Ret < 0) {
        fprintf(stderr, "In adv784x_vga_std_get, call ReadByte failure!\n");
        return s32Ret;
    }
    if (!(u8B1 & 0x80)) {
        *o_ps32Code = ADV784X_VGA_NO_SIGNAL;
        return s32Ret;
    }
    static const UInt8 s_au8Regs[] = {0xB2, 0xB3, 0xB4, 0xB5, 0xB8, 0xB9};
    UInt8 v[sizeof(s_au8Regs)] = {};
    s32Ret = ReadRegs(fd, port, ADV784X_CP, s_au8Regs, int(sizeof(s_au8Regs)), v);
    if (s32Ret < 0) {
        fprintf(stderr, "In adv784x_vga_std_get, call ReadByte failure!\n");
        return s32Ret;
    }
    UInt32 u32Block = Word(u8B1, 0x3F, v[0]);
    UInt32 u32Field = Word(v[4], 0x1F, v[5]);
    T_Adv784xVgaSync stSync = {};
    stSync.u8Interlaced = (u8B1 >> 6) & 1;
    stSync.u8VsyncLines = v[1] >> 3;
    stSync.u32Lines = Word(v[1], 0x07, v[2]);
    if (!(v[3] & 0x80)) {
        fprintf(stderr, "ADV7844_CH1_SSPD_DVALID check failure, rb5.data = 0x[%x]\n", v[3]);
        return -1;
    }
    stSync.u8FlagA = (v[3] >> 3) & 1;
    stSync.u8FlagB = (v[3] >> 5) & 1;
    // Zero lengths are no measurement: no match, and nothing is divided by them.
    int s32Match = -1;
    if (u32Block != 0 && u32Field != 0) {
        stSync.u32HFreq = UInt32(CRYSTAL_HZ / u32Block * 8);
        stSync.fVFreq = float(CRYSTAL_HZ / u32Field / 256);
        s32Match = adv784x_vga_match(&stSync);
    }
    if (s32Match < 0) {
        fprintf(stderr, "In adv784x_vga_std_get, call adv784x_vga_match failure, nRet = [%d]\n", s32Match);
        return s32Match;
    }
    *o_ps32Code = SInt32(stSync.u32Code);
    return s32Ret;
}

int adv784x_vga_mode_set(int fd, int port, SInt32 code)
{
    UInt8 u8Mode = 0;
    int s32Ret = ReadReg(fd, port, ADV784X_IO, 0x01, &u8Mode);
    if (s32Ret < 0) {
        fprintf(stderr, "In adv784x_vga_mode_set, call ReadByte failure!\n");
        return s32Ret;
    }
    if ((u8Mode & 0x0F) != 2) {
        fprintf(stderr, "adv784x current mode isn't vga!\n");
        return -1;
    }
    if (code == 0x100F)
        fprintf(stderr, "adv784x_vga_1920x1080\n");
    else if (code == 0x1010)
        fprintf(stderr, "adv784x_vga_1920x1080_dell\n");
    const T_ModeTable* pMode = FindMode(VGA_MODES, code);
    return pMode ? WriteModeTable(fd, port, pMode) : s32Ret;
}

int adv784x_hdmi_video_is_locked(int fd, int port)
{
    return HdmiStatusBit(fd, port, 1, "In adv784x_hdmi_video_is_locked, call ReadByte failure!");
}

int adv784x_hdmi_is_present(int fd, int port)
{
    return HdmiStatusBit(fd, port, 1, "In adv784x_hdmi_is_present, call ReadByte failure!");
}

int adv784x_hdmi_audio_is_locked(int fd, int port)
{
    return HdmiStatusBit(fd, port, 0, "In [adv784x_hdmi_audio_is_locked], call ReadByte failure!");
}

int adv784x_hdmi_video_locked_get(int fd, int port, int kind)
{
    return kind == ADV784X_KIND_HDMI ? adv784x_hdmi_video_is_locked(fd, port) : 0;
}

int adv784x_hdmi_audio_locked_get(int fd, int port, int kind)
{
    return kind == ADV784X_KIND_HDMI ? adv784x_hdmi_audio_is_locked(fd, port) : 0;
}

int adv784x_hdmi_std_get_by_mode(int fd, int port, int kind, SInt32* o_ps32Code)
{
    return kind == ADV784X_KIND_HDMI ? adv784x_hdmi_std_get(fd, port, o_ps32Code) : -1;
}

int adv784x_hdmi_mode_set_by_mode(int fd, int port, int kind, SInt32 code)
{
    return kind == ADV784X_KIND_HDMI ? adv784x_hdmi_mode_set(fd, port, code) : -1;
}

int adv784x_hdmi_is_HDCP_encrypted(int fd, int port, UInt8* o_pu8Encrypted)
{
    KIV_ASSERT(o_pu8Encrypted != nullptr);
    UInt8 u8Value = 0;
    int s32Ret = ReadReg(fd, port, ADV784X_HDMI, 0x05, &u8Value);
    if (s32Ret < 0) {
        fprintf(stderr, "In adv784x_hdmi_is_HDCP_encrypted, call ReadByte failure!\n");
        return s32Ret;
    }
    *o_pu8Encrypted = (u8Value >> 6) & 1;
    return s32Ret;
}

int adv7844_hdmi_hdcp_encrypt(int fd, int port, UInt8* o_pu8Encrypted)
{
    KIV_ASSERT(o_pu8Encrypted != nullptr);
    UInt8 u8Value = 0;
    int s32Ret = ReadRegNamed(fd, port, ADV784X_HDMI, 0x05, &u8Value, __func__);
    if (s32Ret < 0)
        return s32Ret;
    fprintf(stderr, "in [%s], encry_stus.data = 0x[%x]\n", __func__, u8Value);
    *o_pu8Encrypted = (u8Value >> 6) & 1;
    return s32Ret;
}

int adv7844_hdmi_port_hdcp_encrypt(int fd, int port, UInt8* o_pu8Encrypted)
{
    KIV_ASSERT(o_pu8Encrypted != nullptr);
    UInt8 u8Value = 0;
    int s32Ret = ReadRegNamed(fd, port, ADV784X_IO, 0x6F, &u8Value, __func__);
    if (s32Ret >= 0)
        *o_pu8Encrypted = (u8Value >> (7 - Position(port))) & 1;
    return s32Ret;
}

int adv7844_hdmi_tmds_clock_detect(int fd, int port, UInt8* o_pu8Raw)
{
    KIV_ASSERT(o_pu8Raw != nullptr);
    return ReadRegNamed(fd, port, ADV784X_IO, 0x6A, o_pu8Raw, __func__);
}

int adv7844_hdmi_tmds_clock_get(int fd, int port, UInt8* o_pu8Clock)
{
    KIV_ASSERT(o_pu8Clock != nullptr);
    UInt8 u8Raw = 0;
    int s32Ret = adv7844_hdmi_tmds_clock_detect(fd, port, &u8Raw);
    if (s32Ret < 0) {
        fprintf(stderr, "In [%s], call adv7844_hdmi_tmds_clock_detect failure, ret = [%d]\n", __func__, s32Ret);
        return s32Ret;
    }
    *o_pu8Clock = (u8Raw >> (3 - Position(port))) & 1;
    return s32Ret;
}

int adv7844_hdmi_5v_cable_detect(int fd, int port, UInt8* o_pu8Raw)
{
    KIV_ASSERT(o_pu8Raw != nullptr);
    int s32Ret = ReadReg(fd, port, ADV784X_IO, 0x6F, o_pu8Raw);
    if (s32Ret < 0)
        fprintf(stderr, "In adv7844_hdmi_5v_cable_detect, call ReadByte failure!\n");
    return s32Ret;
}

int adv7844_hdmi_cable_detect_get(int fd, int port, UInt8* o_pu8Cable)
{
    KIV_ASSERT(o_pu8Cable != nullptr);
    UInt8 u8Raw = 0;
    int s32Ret = adv7844_hdmi_5v_cable_detect(fd, port, &u8Raw);
    if (s32Ret < 0) {
        fprintf(stderr, "In adv7844_hdmi_cable_detect_get, call adv7844_hdmi_5v_cable_detect failure, ret = [%d]\n",
                s32Ret);
        return s32Ret;
    }
    *o_pu8Cable = (u8Raw >> (3 - Position(port))) & 1;
    return s32Ret;
}

int adv7844_hdmi_connected_port_get(int fd, UInt32* io_pu32Mask)
{
    KIV_ASSERT(io_pu32Mask != nullptr);
    int s32Ret = 0;
    for (int port = 0; port < 4; ++port) {
        UInt8 u8Clock = 0;
        s32Ret = adv7844_hdmi_tmds_clock_get(fd, port, &u8Clock);
        if (s32Ret < 0) {
            fprintf(stderr, "in [%s], call adv7844_hdmi_tmds_clock_get failure, ret = [%d]\n", __func__, s32Ret);
            return s32Ret;
        }
        if (u8Clock)
            *io_pu32Mask |= 1u << port;
        else
            *io_pu32Mask &= ~(1u << port);
    }
    return s32Ret;
}

int Adv7844AudioHdmiCheck(int fd, int port)
{
    UInt8 u8Value = 0;
    int s32Ret = ReadReg(fd, port, ADV784X_IO, 0x66, &u8Value);
    if (s32Ret < 0) {
        fprintf(stderr, "In Adv7844AudioHdmiCheck, call ReadByte failure!\n");
        return s32Ret;
    }
    if (!(u8Value & 0x80))
        return ADV7844_AUDIO_UNCHANGED;
    s32Ret = ReadReg(fd, port, ADV784X_IO, 0x67, &u8Value);
    if (s32Ret < 0) {
        fprintf(stderr, "In Adv7844AudioHdmiCheck, call ReadByte failure!\n");
        return s32Ret;
    }
    s32Ret = WriteReg(fd, port, ADV784X_IO, 0x67, u8Value | 0x80);
    if (s32Ret < 0) {
        fprintf(stderr, "In Adv7844AudioHdmiCheck, call WriteByte failure!\n");
        return s32Ret;
    }
    return ADV7844_AUDIO_CHANGED;
}

int Adv7844AudioHdmiInfoGet(int fd, int port, T_Adv7844AudioInfo* o_pInfo)
{
    KIV_ASSERT(o_pInfo != nullptr);
    int s32Ret = Adv7844AudioHdmiCheck(fd, port);
    if (s32Ret < 0) {
        fprintf(stderr, "Call Adv7844AudioHdmiCheck failure, nRet = [%d]\n", s32Ret);
        return s32Ret;
    }
    if (s32Ret != ADV7844_AUDIO_CHANGED)
        return s32Ret;
    fprintf(stderr, "adv7844_audio_changed\n");
    T_Adv7844AudioInfo stInfo = {};
    s32Ret = Adv7844AudioHdmiInfo(fd, port, &stInfo);
    if (s32Ret < 0) {
        fprintf(stderr, "Call Adv7844AudioHdmiInfoGet failure, nRet = [%d]\n", s32Ret);
        return s32Ret;
    }
    *o_pInfo = stInfo;
    fprintf(stderr, "audio had change\n");
    // The info read's own result (0 or more), which callers tell from 161.
    return s32Ret;
}

int Adv7844AudioHdmiInfo(int fd, int port, T_Adv7844AudioInfo* o_pInfo)
{
    KIV_ASSERT(o_pInfo != nullptr);
    UInt8 u8Status = 0;
    int s32Ret = ReadReg(fd, port, ADV784X_IO, 0x65, &u8Status);
    if (s32Ret < 0) {
        fprintf(stderr, "In Adv7844AudioHdmiCheck, call ReadByte failure!\n");
        return s32Ret;
    }
    if (!(u8Status & 0x80)) {
        fprintf(stderr, "channel status data is not vailid!\n");
        return -1;
    }
    UInt8 u8Channels = 0;
    s32Ret = ReadReg(fd, port, ADV784X_HDMI, 0x38, &u8Channels);
    if (s32Ret < 0) {
        fprintf(stderr, "In Adv7844AudioHdmiInfoGet, call ReadByte failure!\n");
        return s32Ret;
    }
    T_Adv7844AudioInfo stInfo = {u8Channels, 0, 0};
    if (u8Channels == 0) {
        s32Ret = adv784x_audio_hdmi_channel_get(fd, port, &stInfo.u16Channels);
        if (s32Ret < 0) {
            fprintf(stderr, "adv784x_audio_hdmi_channel_get failure!\n");
            return s32Ret;
        }
    }
    UInt8 u8Rate = 0, u8Length = 0, u8Changed = 0;
    s32Ret = ReadReg(fd, port, ADV784X_HDMI, 0x39, &u8Rate);
    if (s32Ret >= 0)
        s32Ret = ReadReg(fd, port, ADV784X_HDMI, 0x3A, &u8Length);
    if (s32Ret < 0) {
        fprintf(stderr, "In Adv7844AudioHdmiInfoGet, call ReadByte failure!\n");
        return s32Ret;
    }
    s32Ret = ReadReg(fd, port, ADV784X_IO, 0x66, &u8Changed);
    if (s32Ret < 0) {
        fprintf(stderr, "In Adv7844AudioHdmiCheck, call ReadByte failure!\n");
        return s32Ret;
    }
    // Changed again while it was being read: what was read may be torn.
    if (u8Changed & 0x80)
        return -1;
    switch (u8Rate & 0x0F) {
    case 0: stInfo.u16SampleRate = 44; break;
    case 2: stInfo.u16SampleRate = 48; break;
    case 3: stInfo.u16SampleRate = 32; break;
    case 8: stInfo.u16SampleRate = 88; break;
    case 10: stInfo.u16SampleRate = 96; break;
    case 12: stInfo.u16SampleRate = 176; break;
    case 14: stInfo.u16SampleRate = 192; break;
    default: stInfo.u16SampleRate = ADV7844_AUDIO_RATE_UNKNOWN; break;
    }
    static const UInt16 s_au16Lengths[12] = {16, 20, 18, 22, 14, 14, 19, 23, 20, 24, 21, 21};
    UInt8 u8Nibble = u8Length & 0x0F;
    stInfo.u16WordLength = (u8Nibble >= 2 && u8Nibble <= 13) ? s_au16Lengths[u8Nibble - 2] : 14;
    *o_pInfo = stInfo;
    return s32Ret;
}

int adv784x_audio_hdmi_channel_get(int fd, int port, UInt16* o_pu16Channels)
{
    KIV_ASSERT(o_pu16Channels != nullptr);
    UInt8 u8Value = 0;
    int s32Ret = ReadRegNamed(fd, port, ADV784X_IO, 0x65, &u8Value, __func__);
    if (s32Ret >= 0)
        *o_pu16Channels = !(u8Value & 0x80) ? 0 : ((u8Value & 0x10) ? 8 : 2);
    return s32Ret;
}

int adv784x_fpga_int_status(int fd, UInt8* o_pu8Status)
{
    KIV_ASSERT(o_pu8Status != nullptr);
    T_I2cReg stReg = {ADV784X_FPGA, 0x01, 0};
    int s32Ret = adv784x_read_byte(fd, &stReg);
    if (s32Ret >= 0)
        *o_pu8Status = stReg.u8Value;
    return s32Ret;
}

int adv784x_int_status(int fd, UInt8* o_pu8Status)
{
    KIV_ASSERT(o_pu8Status != nullptr);
    T_I2cReg stReg = {ADV784X_CP, 0x42, 0};
    int s32Ret = adv784x_read_byte(fd, &stReg);
    if (s32Ret >= 0)
        *o_pu8Status = stReg.u8Value;
    return s32Ret;
}

int adv784x_int_init(int fd)
{
    T_I2cReg stReg = {ADV784X_FPGA, 0x06, 0xF7};
    int s32Ret = adv784x_write_byte(fd, &stReg);
    if (s32Ret < 0)
        fprintf(stderr, "adv784x write int init failed:%s\n", strerror(errno));
    return s32Ret;
}

int adv784x_int_clear(int fd)
{
    T_I2cReg stReg = {ADV784X_CP, 0x42, 0xFF};
    int s32Ret = adv784x_write_byte(fd, &stReg);
    if (s32Ret < 0)
        fprintf(stderr, "adv784x hdmi int mode failed:%s\n", strerror(errno));
    return s32Ret;
}

int adv784x_int_dump()
{
    static UInt32 s_u32Count = 0; // numbers the dumps; only this diagnostic uses it
    int fd = open("/dev/i2c-0", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "adv784x_fpga_int_status failed!\n");
        return -1;
    }
    UInt32 u32Count = __atomic_add_fetch(&s_u32Count, 1, __ATOMIC_RELAXED);
    UInt8 u8Status = 0;
    int s32Ret = adv784x_fpga_int_status(fd, &u8Status);
    if (s32Ret < 0) {
        fprintf(stderr, "adv784x_fpga_int_status failed!\n");
        close(fd);
        return s32Ret;
    }
    fprintf(stderr, "begin<%u>-----------------------------\n", u32Count);
    fprintf(stderr, "status=0x%x!\n", u8Status);
    if (!(u8Status & 0x04)) {
        const int s32Chip = 1;
        fprintf(stderr, "adv784x no %d interrupt!\n", s32Chip);
        UInt8 u8Int = 0;
        s32Ret = adv784x_int_status(fd, &u8Int);
        if (s32Ret >= 0) {
            fprintf(stderr, "interrupt status=0x%x!\n", u8Int);
            s32Ret = adv784x_int_clear(fd);
        }
        if (s32Ret >= 0) {
            fprintf(stderr, "clear int success no %d!\n", s32Chip);
            s32Ret = adv784x_int_status(fd, &u8Int);
            if (s32Ret < 0)
                fprintf(stderr, "adv784x_int_status failed!\n");
            else
                fprintf(stderr, "interrupt status=0x%x!\n", u8Int);
        }
    }
    fprintf(stderr, "end<%u>-----------------------------\n", u32Count);
    close(fd);
    return s32Ret;
}

int adv784x_cvbs_std_get(int fd, int port, SInt32* o_ps32Code)
{
    (void)port; // the decoder's status is read directly
    KIV_ASSERT(o_ps32Code != nullptr);
    T_I2cReg stReg = {ADV784X_CVBS, 0x05, 0};
    int s32Ret = adv784x_read_byte(fd, &stReg);
    if (s32Ret < 0) {
        fprintf(stderr, "adv784x_cvbs_std_get err !\n");
        return s32Ret;
    }
    if (stReg.u8Value & 0x0F) {
        fprintf(stderr, "get 7441 resource type error %u!\n", UInt32(stReg.u8Value & 0x0F));
        return -1;
    }
    stReg.u8Reg = 0x10;
    s32Ret = adv784x_read_byte(fd, &stReg);
    if (s32Ret < 0) {
        fprintf(stderr, "read 7441 status err \n");
        return s32Ret;
    }
    *o_ps32Code = 0x200;
    return s32Ret;
}

const char* adv784x_hdmi_std_name(SInt32 code)
{
    return FindName(HDMI_NAMES, code, "unknown");
}

const char* adv784x_vga_std_name(SInt32 code)
{
    return FindName(VGA_NAMES, code, "VGA_UNSUPPORTED");
}
