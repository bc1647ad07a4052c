// libFuzzer target: the ADV7441 driver's standard detection (VGA, YPbPr,
// CVBS, DVI, HDMI), the HDMI audio read-outs and the setters for whatever
// code comes out, over chip registers taken from the input. The chip's
// registers are outside input: a source decides what the chip measures.
//
// Input: byte 0 bits 1-0 the chipno, bits 7-2 (when not 0) which register
// transfer of the run fails (counting from 1); then triples {map, register,
// value}, map 0 the main map, 1 the HDMI map (modulo 2). Registers not given
// read 0.
//
// The bus is replaced here: ioctl serves I2C_RDWR from the register arrays,
// so nothing touches a device, and the driver's waits return at once.
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <unistd.h>

#include "extdrv_adv7441/adv7441.h"

#include "../fuzzquiet.h"

namespace {
uint8_t g_au8Regs[2][256];
unsigned g_u32Transfers;
unsigned g_u32FailAt;

uint8_t* Map(unsigned i_u32Addr)
{
    switch (i_u32Addr) {
    case 0x21:
    case 0x20: return g_au8Regs[0];
    case 0x35:
    case 0x34: return g_au8Regs[1];
    default: return nullptr; // a map this target does not model: no answer
    }
}
} // namespace

extern "C" int ioctl(int, unsigned long i_u32Request, ...)
{
    va_list args;
    va_start(args, i_u32Request);
    i2c_rdwr_ioctl_data* pData = va_arg(args, i2c_rdwr_ioctl_data*);
    va_end(args);
    if (i_u32Request != I2C_RDWR || !pData || pData->nmsgs < 1 || pData->nmsgs > 2) {
        errno = EINVAL;
        return -1;
    }
    uint8_t* pMap = Map(pData->msgs[0].addr);
    if (++g_u32Transfers == g_u32FailAt || !pMap || pData->msgs[0].len < 1) {
        errno = ENXIO;
        return -1;
    }
    uint8_t u8Reg = pData->msgs[0].buf[0];
    if (pData->nmsgs == 1) {
        if (pData->msgs[0].len >= 2)
            pMap[u8Reg] = pData->msgs[0].buf[1];
    } else {
        for (unsigned i = 0; i < pData->msgs[1].len; ++i)
            pData->msgs[1].buf[i] = pMap[uint8_t(u8Reg + i)];
    }
    return int(pData->nmsgs);
}

extern "C" int usleep(useconds_t)
{
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* io_pArgc, char*** io_pppArgv)
{
    // The driver reports every odd measurement.
    QuietCodeUnderTest(io_pArgc, io_pppArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pu8Data, size_t i_u32Size)
{
    if (i_u32Size < 1)
        return 0;
    memset(g_au8Regs, 0, sizeof(g_au8Regs));
    for (size_t i = 1; i + 2 < i_u32Size; i += 3)
        g_au8Regs[i_pu8Data[i] % 2][i_pu8Data[i + 1]] = i_pu8Data[i + 2];
    unsigned int u32Chip = i_pu8Data[0] & 3;
    g_u32FailAt = i_pu8Data[0] >> 2;
    g_u32Transfers = 0;

    // Each measurement sees the registers as given: the mode is restored.
    uint8_t u8Mode = g_au8Regs[0][0x05];
    int s32Std = 0x4242;
    if (adv7441_vga_std_get(0, u32Chip, &s32Std) >= 0)
        adv7441_vga_mode_set(0, u32Chip, s32Std);
    (void)adv7441_vga_string(s32Std);
    g_au8Regs[0][0x05] = u8Mode;
    s32Std = 0x4242;
    if (Adv7441YPbPrStdGet(0, u32Chip, &s32Std) >= 0)
        Adv7441YPbPrStdSet(0, u32Chip, s32Std);
    (void)adv7441_ypbpr_string(s32Std);
    g_au8Regs[0][0x05] = u8Mode;
    s32Std = -1;
    if (adv7441_cvbs_std_get(0, u32Chip, &s32Std) >= 0)
        (void)adv7441_hdmi_string(s32Std);
    s32Std = -1;
    if (Adv7441DviStdGet(0, u32Chip, &s32Std) >= 0)
        Adv7441DviStdSet(0, u32Chip, s32Std);
    (void)adv7441_dvi_string(s32Std);
    g_au8Regs[0][0x05] = u8Mode;
    s32Std = -1;
    if (adv7441_hdmi_std_get(0, u32Chip, &s32Std) >= 0)
        adv7441_hdmi_std_set(0, u32Chip, s32Std);
    (void)adv7441_hdmi_string(s32Std);
    unsigned int u32Rate = 0, u32Channels = 0, u32Bits = 0;
    adv7441_hdmi_audio_samplerate_get(0, u32Chip, &u32Rate);
    adv7441_audio_hdmi_channel_get(0, u32Chip, &u32Channels);
    adv7441_audio_hdmi_framebit_get(0, u32Chip, &u32Bits);
    return 0;
}
