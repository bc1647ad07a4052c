// Register access, the set-up tables and sequences, HDCP, HDMI status and
// audio measurements, interrupts.
#include "extdrv_adv7441/adv7441.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"

namespace {
// Pause after each successful register write; a failed write returns without it.
const unsigned int WRITE_PAUSE_US = 1000;
const unsigned int PORT_SELECT_WAIT_US = 50 * 1000;

// The slave a chip at the alternate addresses answers on instead.
unsigned char Slave(unsigned int chipno, unsigned char slave)
{
    // Example: 0x6A becomes 0x68 for chipno 2, which is bus address 0x34 instead of 0x35.
    // Addresses outside the switch, such as the FPGA's, pass through unchanged.
    if (chipno != 2 && chipno != 3)
        return slave;
    switch (slave) {
    case 0x42: return 0x40;
    case 0x46: return 0x44;
    case 0x62: return 0x60;
    case 0x66: return 0x64;
    case 0x6A: return 0x68;
    default: return slave;
    }
}

int WriteReg(int fd, unsigned int chipno, unsigned char slave, unsigned char reg, unsigned char value)
{
    unsigned char au8Row[3] = {Slave(chipno, slave), reg, value};
    return adv7441_write_byte(fd, au8Row);
}

// The value lands in a local row first, so *o_pu8Value changes only when the transfer succeeded.
int ReadReg(int fd, unsigned int chipno, unsigned char slave, unsigned char reg, unsigned char* o_pu8Value)
{
    unsigned char au8Row[3] = {Slave(chipno, slave), reg, 0};
    int s32Ret = adv7441_read_byte(fd, au8Row);
    if (s32Ret >= 0)
        *o_pu8Value = au8Row[2];
    return s32Ret;
}

// A table write whose failure prints i_pszFormat with the system's error text.
int WriteTable(int fd, unsigned int chipno, const unsigned char* i_pTable, const char* i_pszFormat)
{
    int s32Ret = adv7441_write_bytes(fd, chipno, i_pTable);
    if (s32Ret < 0)
        fprintf(stderr, i_pszFormat, strerror(errno));
    return s32Ret;
}

// The HDMI port select of the HDMI and DVI set-up.
int SelectPort(int fd, unsigned int chipno)
{
    // Passes chipno 0 because both ports belong to the chip at the primary addresses; the low bit
    // of chipno picks the port, 0 for A and 1 for B. The wait follows only a successful write.
    int s32Ret = WriteReg(fd, 0, ADV7441_HDMI, 0x00, (unsigned char)(chipno & 1));
    if (s32Ret >= 0)
        usleep(PORT_SELECT_WAIT_US);
    return s32Ret;
}
} // namespace

// Three bytes make a row: these 15 bytes are four writes and the end row. A new row goes before
// the end row, or it is never written.
const unsigned char vga_init[] = {
    0x42, 0x03, 0x0c, 0x42, 0x05, 0x02, 0x42, 0x06, 0x07, 0x42, 0x1d, 0x40, 0xff, 0xff, 0xff,
};
const unsigned char aYPbPrInit[] = {
    0x42, 0x03, 0x0c, 0x42, 0x05, 0x01, 0x42, 0x06, 0x0b, 0x42, 0x1d, 0x40, 0x42, 0x8e, 0x00, 0xff, 0xff, 0xff,
};
// Rows are written from top to bottom, and register 0x3c appears twice, so the order decides which
// value stays.
const unsigned char cvbs_init[] = {
    0x42, 0x00, 0x0e, 0x42, 0x03, 0x00, 0x42, 0x3c, 0xad, 0x42, 0x04, 0x47, 0x42, 0x17, 0x41, 0x42, 0x1d, 0x40, 0x42,
    0x31, 0x10, 0x42, 0x34, 0x01, 0x42, 0x35, 0x22, 0x42, 0x37, 0xa1, 0x42, 0x3a, 0x07, 0x42, 0x3c, 0xa8, 0x42, 0x47,
    0x0a, 0x42, 0xe5, 0x24, 0x42, 0xe6, 0x11, 0x42, 0xe8, 0x64, 0x42, 0xe9, 0x15, 0x42, 0xf3, 0x0f, 0xff, 0xff, 0xff,
};
// The three HDMI tables are one sequence cut into steps, which adv7441_video_hmdi_init writes in
// this order. HDMI map register 0x01 is written in each of them, so swapping steps changes the
// sequence it sees.
const unsigned char hdmi_init_regs1[] = {0x6a, 0x01, 0x08, 0xff, 0xff, 0xff};
const unsigned char hdmi_init_regs2[] = {0x6a, 0x01, 0x68, 0xff, 0xff, 0xff};
const unsigned char hdmi_init_regs3[] = {
    0x66, 0x70, 0x00, 0x66, 0x71, 0x01, 0x66, 0x72, 0xa1, 0x6a, 0x01, 0x08, 0x42, 0x04, 0x57,
    0x46, 0x41, 0xb1, 0x46, 0x62, 0x00, 0x46, 0x66, 0x00, 0x46, 0x6a, 0x00, 0x46, 0x6d, 0x00,
    0x46, 0x70, 0x00, 0x46, 0x73, 0x00, 0x42, 0x03, 0x0c, 0x42, 0x05, 0x05, 0x42, 0x06, 0x0a,
    0x42, 0x1d, 0x40, 0x42, 0x3c, 0xa8, 0x42, 0x6b, 0xd3, 0x42, 0xf4, 0x15, 0xff, 0xff, 0xff,
};
// DVI keeps its whole sequence in one table. It writes HDMI map register 0x01 four times, the last
// time in the final row before the end.
const unsigned char aDviInit[] = {
    0x6a, 0x01, 0x08, 0x6a, 0x01, 0x68, 0x66, 0x73, 0x00, 0x66, 0x70, 0x00, 0x66, 0x71, 0x01, 0x66, 0x72, 0xa1, 0x6a,
    0x01, 0x08, 0x42, 0x04, 0x57, 0x46, 0x41, 0xb1, 0x46, 0x62, 0x00, 0x46, 0x66, 0x00, 0x46, 0x6a, 0x00, 0x46, 0x6d,
    0x00, 0x46, 0x70, 0x00, 0x46, 0x73, 0x00, 0x42, 0x03, 0x0c, 0x42, 0x05, 0x05, 0x42, 0x06, 0x0a, 0x42, 0x1d, 0x40,
    0x42, 0x3c, 0xa8, 0x42, 0x47, 0x0a, 0x42, 0x6b, 0xd3, 0x42, 0xf4, 0x15, 0x6a, 0x01, 0x88, 0xff, 0xff, 0xff,
};
// The second row is the same write that adv7441_hdmi_reg5a_set makes alone.
const unsigned char adv7441_regs_info_hdmi_audio[] = {
    0x42, 0x05, 0x05, 0x6a, 0x5a, 0x01, 0x6a, 0x10, 0x3f, 0xff, 0xff, 0xff,
};

// Sends register and value as one two-byte message. I2C_RDWR returns the number of messages done,
// so success is 1 and not 0; callers must test for a negative result.
int adv7441_write_byte(int fd, unsigned char* info)
{
    KIV_ASSERT(info);
    unsigned char au8Data[2] = {info[1], info[2]};
    struct i2c_msg stMsg = {};
    // The kernel takes the 7-bit address: 0x42 >> 1 = 0x21.
    stMsg.addr = (unsigned short)(info[0] >> 1);
    stMsg.flags = 0;
    stMsg.len = 2;
    stMsg.buf = au8Data;
    struct i2c_rdwr_ioctl_data stData = {&stMsg, 1};
    int s32Ret = ioctl(fd, I2C_RDWR, &stData);
    if (s32Ret < 0) {
        fprintf(stderr, "ioctl i2c write failed:%s\n", strerror(errno));
        return s32Ret;
    }
    // Spaces out consecutive writes, so a table of n rows takes at least n ms.
    usleep(WRITE_PAUSE_US);
    return s32Ret;
}

// Writes the register number and reads one byte back in a single combined transfer, so no other
// transfer on the bus can move the register pointer in between. Success gives 2, the number of
// messages.
int adv7441_read_byte(int fd, unsigned char* info)
{
    KIV_ASSERT(info);
    unsigned char u8Reg = info[1];
    struct i2c_msg astMsg[2] = {};
    astMsg[0].addr = (unsigned short)(info[0] >> 1);
    astMsg[0].flags = 0;
    astMsg[0].len = 1;
    astMsg[0].buf = &u8Reg;
    astMsg[1].addr = astMsg[0].addr;
    astMsg[1].flags = I2C_M_RD;
    astMsg[1].len = 1;
    // The byte goes straight into the caller's row, so the row must be writable and three bytes
    // long.
    astMsg[1].buf = &info[2];
    struct i2c_rdwr_ioctl_data stData = {astMsg, 2};
    int s32Ret = ioctl(fd, I2C_RDWR, &stData);
    if (s32Ret < 0)
        fprintf(stderr, "ioctl i2c read error: %s\n", strerror(errno));
    return s32Ret;
}

// Writes row after row until the end row and gives up at the first row that fails in all its
// tries. Rows written before that stay in effect, so a failed set-up leaves the chip partly
// configured. A table with only an end row returns 0 without touching the bus.
int adv7441_write_bytes(int fd, unsigned int chipno, const unsigned char* info)
{
    KIV_ASSERT(info);
    int s32Ret = 0;
    // The row limit ends the loop even if no end row is met; rows past the 254th would not be
    // written.
    for (unsigned int u32Row = 0; u32Row < ADV7441_TABLE_MAX_ROWS; ++u32Row) {
        const unsigned char* pRow = info + 3 * u32Row;
        if (pRow[0] == ADV7441_TABLE_END)
            break;
        // A copy, because the table is const and the slave may be remapped. The failure text below
        // shows the table's own slave, not the remapped one.
        unsigned char au8Row[3] = {Slave(chipno, pRow[0]), pRow[1], pRow[2]};
        // The tries follow each other at once, since the write pause comes only after a success.
        for (int i = 0; i < ADV7441_WRITE_TRIES; ++i) {
            s32Ret = adv7441_write_byte(fd, au8Row);
            if (s32Ret >= 0)
                break;
        }
        if (s32Ret < 0) {
            fprintf(stderr, "adv7441 write byte failed addr=0x%x offset=0x%x:%s", pRow[0], pRow[1], strerror(errno));
            return s32Ret;
        }
    }
    return s32Ret;
}

// A single try, unlike the table writes, and no wait for the chip beyond the write pause of 1 ms.
int adv7441_reset(int fd, unsigned int chipno)
{
    return WriteReg(fd, chipno, ADV7441_MAIN, 0x0F, 0x80);
}

int adv7441_vga_init(int fd, unsigned int chipno)
{
    return WriteTable(fd, chipno, vga_init, "adv7441 vga init failed:[%s]\n");
}

int adv7441_ypbpr_init(int fd, unsigned int chipno)
{
    return WriteTable(fd, chipno, aYPbPrInit, "adv7441 YPbPr init failed:[%s]\n");
}

int adv7441_cvbs_init(int fd, unsigned int chipno)
{
    return WriteTable(fd, chipno, cvbs_init, "adv7441 cvbs init failed:%s\n");
}

int adv7441_hdmi_audio_init(int fd, unsigned int chipno)
{
    return WriteTable(fd, chipno, adv7441_regs_info_hdmi_audio, "adv7441 hdmi audio init failed:%s\n");
}

// Writes the three tables in order, then selects the port, so the port is switched only on a chip
// whose set-up went through. The first failing step ends it and its number, counted from 1, is
// printed.
int adv7441_video_hmdi_init(int fd, unsigned int chipno)
{
    // Only the primary chip is served here, because SelectPort writes to the primary addresses.
    KIV_ASSERT(chipno <= 1);
    static const unsigned char* const s_apSteps[3] = {hdmi_init_regs1, hdmi_init_regs2, hdmi_init_regs3};
    for (int i = 0; i < 3; ++i) {
        int s32Ret = adv7441_write_bytes(fd, chipno, s_apSteps[i]);
        if (s32Ret < 0) {
            fprintf(stderr, "adv7441 init hdmi step %d failed!:%s", i + 1, strerror(errno));
            return s32Ret;
        }
    }
    int s32Ret = SelectPort(fd, chipno);
    if (s32Ret < 0)
        fprintf(stderr, "adv7441 init hdmi ports!:%s", strerror(errno));
    return s32Ret;
}

// Same course as the HDMI set-up, but from one table: all registers first, then the port, which is
// left alone if the table fails.
int Adv7441VideoDviInit(int fd, unsigned int chipno)
{
    KIV_ASSERT(chipno <= 1);
    int s32Ret = adv7441_write_bytes(fd, chipno, aDviInit);
    if (s32Ret < 0) {
        fprintf(stderr, "adv7441 init dvi failed!:[%s]", strerror(errno));
        return s32Ret;
    }
    s32Ret = SelectPort(fd, chipno);
    if (s32Ret < 0)
        fprintf(stderr, "adv7441 init dvi ports!:[%s]", strerror(errno));
    return s32Ret;
}

// HDBT and SDI have no set-up here and give -1 without any bus access, as does an unknown type.
int adv7441_input_init(int fd, unsigned int chipno, int type)
{
    switch (type) {
    case ADV7441_INPUT_YPBPR: return adv7441_ypbpr_init(fd, chipno);
    case ADV7441_INPUT_HDMI: return adv7441_video_hmdi_init(fd, chipno);
    case ADV7441_INPUT_CVBS: return adv7441_cvbs_init(fd, chipno);
    case ADV7441_INPUT_VGA: return adv7441_vga_init(fd, chipno);
    case ADV7441_INPUT_DVI: return Adv7441VideoDviInit(fd, chipno);
    default: return -1;
    }
}

// Announces the input type before setting it up; types without a set-up, HDBT and SDI among them,
// print nothing and touch nothing.
int adv7441_input_init_verbose(int fd, unsigned int chipno, int type)
{
    const char* pszLine = nullptr;
    switch (type) {
    case ADV7441_INPUT_YPBPR: pszLine = "adv7441 ypbpr init !\r"; break;
    case ADV7441_INPUT_HDMI: pszLine = "adv7441 hdmi init !\r"; break;
    case ADV7441_INPUT_CVBS: pszLine = "adv7441 cvbs init !\r"; break;
    case ADV7441_INPUT_VGA: pszLine = "adv7441 vga init !\r"; break;
    case ADV7441_INPUT_DVI: pszLine = "adv7441 dvi init !"; break;
    default: return 1;
    }
    printf("%s\n", pszLine);
    // Flushed so that the line shows before the set-up starts, even when stdout is buffered to a
    // file or pipe.
    fflush(stdout);
    adv7441_input_init(fd, chipno, type);
    return 1;
}

int adv7441_select_edid(int fd, unsigned int chipno, int on)
{
    int s32Ret = -1;
    for (int i = 0; i < ADV7441_WRITE_TRIES; ++i) {
        // Only the exact value 1 selects the internal EDID; another non-zero value such as 2
        // writes 0.
        s32Ret = WriteReg(fd, chipno, ADV7441_EDIDCTL, 0x73, on == 1 ? 6 : 0);
        if (s32Ret >= 0)
            return s32Ret;
    }
    fprintf(stderr, "adv7441 select edid error:[%s]\n", strerror(errno));
    return s32Ret;
}

// Reads the register, changes bit 3 and writes it back, so the other bits survive: 0x0A becomes
// 0x02 when enabling, and 0x02 becomes 0x0A when disabling. If the read fails nothing is written.
int adv7441_hdcp_enable_set(int fd, unsigned int chipno, int enable)
{
    unsigned char u8Value = 0;
    int s32Ret = ReadReg(fd, chipno, ADV7441_HDMI, 0x02, &u8Value);
    if (s32Ret >= 0) {
        // The bit turns HDCP decryption off.
        u8Value = enable ? (unsigned char)(u8Value & ~0x08) : (unsigned char)(u8Value | 0x08);
        s32Ret = WriteReg(fd, chipno, ADV7441_HDMI, 0x02, u8Value);
    }
    if (s32Ret < 0)
        fprintf(stderr, "read adv7441 hdmi hdcp enable status failed:%s\n", strerror(errno));
    return s32Ret;
}

// Reports bit 6 of the register as 0 or 1: a value of 0x40 gives 1. The flag goes to *status,
// while the return value only tells whether the read worked.
int adv7441_hdcp_status_get(int fd, unsigned int chipno, int* status)
{
    KIV_ASSERT(status);
    unsigned char u8Value = 0;
    int s32Ret = ReadReg(fd, chipno, ADV7441_HDMI, 0x05, &u8Value);
    if (s32Ret < 0) {
        fprintf(stderr, "adv7441 hdmi int mode failed:%s\n", strerror(errno));
        return s32Ret;
    }
    *status = (u8Value >> 6) & 1;
    return s32Ret;
}

// Returns 1 only if bit 1 and the bit of the port are both set, and a negative value if the read
// failed. Example: 0x0A gives 1 for chipno 0, whose bit is 0x08, but 0 for chipno 1, whose bit is
// 0x04.
int adv7441_hdmi_signal_detect(int fd, unsigned int chipno)
{
    unsigned char u8Value = 0;
    int s32Ret = ReadReg(fd, chipno, ADV7441_HDMI, 0x04, &u8Value);
    if (s32Ret < 0)
        return s32Ret;
    unsigned char u8Port = (chipno & 1) ? 0x04 : 0x08;
    return (u8Value & 0x02) && (u8Value & u8Port) ? 1 : 0;
}

// Three outcomes: negative for a failed read, 0 or 1 from bit 0. Compare with 1 or 0; a plain
// truth test would take a failure for audio.
int adv7441_hdmi_audio_detect(int fd, unsigned int chipno)
{
    unsigned char u8Value = 0;
    int s32Ret = ReadReg(fd, chipno, ADV7441_HDMI, 0x04, &u8Value);
    return s32Ret < 0 ? s32Ret : (u8Value & 1);
}

// Takes the rate from the audio infoframe and falls back on the channel status when the infoframe
// gives code 0. The rate in Hz goes to *sample_rate; the return value is only the transfer's
// result.
int adv7441_hdmi_audio_samplerate_get(int fd, unsigned int chipno, unsigned int* sample_rate)
{
    KIV_ASSERT(sample_rate);
    static const unsigned int s_au32Infoframe[8] = {0, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    unsigned char u8Value = 0;
    int s32Ret = ReadReg(fd, chipno, ADV7441_HDMI, 0x92, &u8Value);
    if (s32Ret < 0)
        return s32Ret;
    // The code sits in bits 4 to 2: 0x0C >> 2 = 3, which gives 48000.
    unsigned int u32Code = (u8Value >> 2) & 7;
    if (u32Code != 0) {
        *sample_rate = s_au32Infoframe[u32Code];
        return s32Ret;
    }
    // The infoframe leaves it to the channel status.
    s32Ret = ReadReg(fd, chipno, ADV7441_HDMI, 0x39, &u8Value);
    if (s32Ret < 0)
        return s32Ret;
    // The low four bits hold the channel status code for the rate, numbered differently from the
    // infoframe's: 2 is 48000 here but 44100 there. An unlisted code gives rate 0 with a
    // successful result.
    switch (u8Value & 0x0F) {
    case 0: *sample_rate = 44100; break;
    case 2: *sample_rate = 48000; break;
    case 3: *sample_rate = 32000; break;
    case 8: *sample_rate = 88200; break;
    case 10: *sample_rate = 96000; break;
    case 12: *sample_rate = 176400; break;
    case 14: *sample_rate = 192000; break;
    default: *sample_rate = 0; break;
    }
    return s32Ret;
}

// Uses the infoframe first and the channel status second, as for the sample rate. There is no
// return value, and a failed infoframe read is reported as 0 channels.
void adv7441_audio_hdmi_channel_get(int fd, unsigned int chipno, unsigned int* channel)
{
    KIV_ASSERT(channel);
    unsigned char u8Value = 0;
    if (ReadReg(fd, chipno, ADV7441_HDMI, 0x91, &u8Value) < 0) {
        *channel = 0;
        return;
    }
    // The infoframe stores the count less one, so 1 means 2 channels and 7 means 8; 0 refers to
    // the stream, hence the second read.
    if ((u8Value & 7) != 0) {
        *channel = (u8Value & 7) + 1u;
        return;
    }
    if (ReadReg(fd, chipno, ADV7441_HDMI, 0x38, &u8Value) >= 0)
        *channel = u8Value >> 4;
}

// Finds the sample size in bits from the infoframe, else from the channel status. A failed read
// leaves *framebit as it was, so the caller should set it beforehand.
void adv7441_audio_hdmi_framebit_get(int fd, unsigned int chipno, unsigned int* framebit)
{
    KIV_ASSERT(framebit);
    static const unsigned int s_au32Infoframe[4] = {0, 16, 20, 24};
    // Channel-status word length by bits 3-1, without and with the maximum-length bit 0.
    static const unsigned int s_au32Status[2][8] = {{0, 16, 18, 0, 19, 20, 0, 17}, {0, 20, 22, 0, 23, 24, 0, 21}};
    unsigned char u8Value = 0;
    if (ReadReg(fd, chipno, ADV7441_HDMI, 0x92, &u8Value) < 0)
        return;
    // Codes 1, 2 and 3 mean 16, 20 and 24 bits; 0 means the infoframe does not say.
    if ((u8Value & 3) != 0) {
        *framebit = s_au32Infoframe[u8Value & 3];
        return;
    }
    // Example: 0x0B has bit 0 set and 5 in bits 3 to 1, which gives 24; 0x02 has bit 0 clear and 1
    // in those bits, which gives 16. A result of 0 means the code names no length.
    if (ReadReg(fd, chipno, ADV7441_HDMI, 0x3A, &u8Value) < 0)
        return;
    *framebit = s_au32Status[u8Value & 1][(u8Value >> 1) & 7];
}

int adv7441_hdmi_reg5a_set(int fd, unsigned int chipno)
{
    return WriteReg(fd, chipno, ADV7441_HDMI, 0x5A, 0x01);
}

// For types other than HDMI the result is 0 and *sample_rate is not written, whereas a successful
// HDMI read returns a positive value.
int adv7441_audio_samplerate_get(int fd, unsigned int chipno, int type, unsigned int* sample_rate)
{
    return type == ADV7441_INPUT_HDMI ? adv7441_hdmi_audio_samplerate_get(fd, chipno, sample_rate) : 0;
}

// A 0 can mean that the type has no detection here, not only that no audio was found.
int adv7441_audio_detect(int fd, unsigned int chipno, int type)
{
    return type == ADV7441_INPUT_HDMI ? adv7441_hdmi_audio_detect(fd, chipno) : 0;
}

// As with audio, 0 for a type other than HDMI says nothing about its signal; the chip is not
// asked.
int adv7441_signal_detect(int fd, unsigned int chipno, int type)
{
    return type == ADV7441_INPUT_HDMI ? adv7441_hdmi_signal_detect(fd, chipno) : 0;
}

// The FPGA belongs to the board and not to one chip, so there is no chipno parameter and 0 is
// passed on.
int adv7441_fpga_int_init(int fd)
{
    int s32Ret = WriteReg(fd, 0, ADV7441_FPGA, 0x06, 0xF7);
    if (s32Ret < 0)
        fprintf(stderr, "adv7441 write int init failed:%s\n", strerror(errno));
    return s32Ret;
}

// Hands over the register byte undecoded; the caller picks out the bits.
int adv7441_fpga_int_status(int fd, unsigned char* status)
{
    KIV_ASSERT(status);
    int s32Ret = ReadReg(fd, 0, ADV7441_FPGA, 0x01, status);
    if (s32Ret < 0)
        fprintf(stderr, "adv7441 read fpga int status failed:%s\n", strerror(errno));
    return s32Ret;
}

// Here 0x42 is a register of the interrupt map, the one adv7441_int_status reads, and not the main
// map's slave address.
int adv7441_hdmi_int_clear(int fd, unsigned int chipno)
{
    int s32Ret = WriteReg(fd, chipno, ADV7441_INTR, 0x42, 0xFF);
    if (s32Ret < 0)
        fprintf(stderr, "adv7441 hdmi int mode failed:%s\n", strerror(errno));
    return s32Ret;
}

// Writes register 0x40 first and 0x44 only if that worked, so a failure in between leaves 0x44 at
// its former value.
int adv7441_hdmi_int_enable(int fd, unsigned int chipno)
{
    int s32Ret = WriteReg(fd, chipno, ADV7441_INTR, 0x40, 0xD1);
    if (s32Ret < 0) {
        fprintf(stderr, "adv7441 hdmi int mode failed:%s\n", strerror(errno));
        return s32Ret;
    }
    s32Ret = WriteReg(fd, chipno, ADV7441_INTR, 0x44, 0xFF);
    if (s32Ret < 0)
        fprintf(stderr, "adv7441 hdmi int enable failed:%s\n", strerror(errno));
    return s32Ret;
}

// Writes nothing beyond the register number, so clearing is left to adv7441_hdmi_int_clear.
int adv7441_int_status(int fd, unsigned int chipno, unsigned char* status)
{
    KIV_ASSERT(status);
    int s32Ret = ReadReg(fd, chipno, ADV7441_INTR, 0x42, status);
    if (s32Ret < 0)
        fprintf(stderr, "adv7441 read int status failed:%s\n", strerror(errno));
    return s32Ret;
}

const char* adv7441_input_string(int type)
{
    // Indexed by input type, so the order must follow the ADV7441_INPUT_ values: 3 gives "CVBS".
    // The total itself, 7, has an entry too; 8 or -1 gives "UNKNOWN".
    static const char* const s_apszNames[] = {"YPbPr", "HDMI", "HDBT", "CVBS", "SDI", "VGA", "DVI", "TYPE_TOTAL"};
    return type >= 0 && type <= ADV7441_INPUT_TOTAL ? s_apszNames[type] : "UNKNOWN";
}
