// libFuzzer target: the ADV7844 driver's measurement paths (HDMI and VGA
// standard detection, the HDMI audio info) over receiver registers taken
// from the input. The chip's registers are outside input: a source decides
// what the receiver measures.
//
// Input: byte 0 picks the port (bits 2-0) and, when bits 7-3 are not 0,
// which register read of the run fails (counting from 1); then triples
// {map, register, value}, map 0 the IO map, 1 the CP map, 2 the HDMI map
// (taken modulo 3). Registers not given read 0.
//
// The bus routines are replaced here: ReadByte2 and WriteByte2 read and
// write the register arrays, so nothing touches a device, and the driver's
// waits return at once.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <unistd.h>

#include "mpp/pca9547.h"

#include "extdrv_adv7844/adv784x.h"

#include "../fuzzquiet.h"

namespace {
UInt8 g_au8Regs[3][256];
unsigned g_u32Reads;
unsigned g_u32FailAt;

UInt8* Reg(UInt8 i_u8Dev, UInt8 i_u8Reg)
{
    switch (i_u8Dev) {
    case 0x40: return &g_au8Regs[0][i_u8Reg];
    case 0x44: return &g_au8Regs[1][i_u8Reg];
    case 0x68: return &g_au8Regs[2][i_u8Reg];
    default: return nullptr; // a map this target does not model: no answer
    }
}
} // namespace

SInt32 ReadByte2(SInt32, UInt8, UInt8, UInt8* io_pI2cInfo, Bool)
{
    UInt8* pReg = Reg(io_pI2cInfo[0], io_pI2cInfo[1]);
    if (++g_u32Reads == g_u32FailAt || !pReg)
        return -1;
    io_pI2cInfo[2] = *pReg;
    return 2;
}

SInt32 WriteByte2(SInt32, UInt8, UInt8, const UInt8* i_pI2cInfo, Bool)
{
    UInt8* pReg = Reg(i_pI2cInfo[0], i_pI2cInfo[1]);
    if (!pReg)
        return -1;
    // The audio-changed latch clears as the receiver's does.
    if (i_pI2cInfo[0] == 0x40 && i_pI2cInfo[1] == 0x67 && (i_pI2cInfo[2] & 0x80))
        g_au8Regs[0][0x66] &= 0x7F;
    *pReg = i_pI2cInfo[2];
    return 1;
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
        g_au8Regs[i_pu8Data[i] % 3][i_pu8Data[i + 1]] = i_pu8Data[i + 2];
    int s32Port = i_pu8Data[0] & 0x07;
    g_u32FailAt = i_pu8Data[0] >> 3;
    g_u32Reads = 0;

    SInt32 s32Code = -1;
    if (adv784x_hdmi_std_get(0, s32Port, &s32Code) >= 0 && s32Code != -1)
        (void)adv784x_hdmi_std_name(s32Code);
    s32Code = 0x7777;
    if (adv784x_vga_std_get(0, s32Port, &s32Code) >= 0)
        (void)adv784x_vga_std_name(s32Code);
    T_Adv7844AudioInfo stInfo = {0, 0, 0};
    Adv7844AudioHdmiInfo(0, s32Port, &stInfo);
    Adv7844AudioHdmiInfoGet(0, s32Port, &stInfo);
    return 0;
}
