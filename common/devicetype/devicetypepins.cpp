#include "devicetype/devicetypepins.h"

#include "mpi_reg.h"

namespace {

// Pin-multiplexing registers of the four device-type pins; 0 selects their
// GPIO function.
const UInt32 kPinMuxRegs[4] = {0x200F0138, 0x200F013C, 0x200F0140, 0x200F0144};
// GPIO data words of the pins, most significant result bit first.
const UInt32 kPinDataRegs[4] = {0x201E0100, 0x201E0200, 0x201F0004, 0x201F0008};

} // namespace

SInt32 detect_device_type()
{
    for (UInt32 u32Reg : kPinMuxRegs)
        HI_MPI_SYS_SetReg(u32Reg, 0);
    SInt32 s32Type = 0;
    for (int i = 0; i < 4; ++i) {
        UInt32 u32Value = 0;
        // A failed read counts as a low pin.
        if (HI_MPI_SYS_GetReg(kPinDataRegs[i], &u32Value) == 0 && u32Value != 0)
            s32Type |= 1 << (3 - i);
    }
    return s32Type;
}
