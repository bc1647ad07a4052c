// Chip models that sit on SoC lines (the watchdog, the SI9334's software I2C
// on GPIO lines) watch the register space through a hook: they see every
// program write in their address range after it is stored, and may change
// what a program read returns (a model driving an input line).
#ifndef PLATFORM_BOARD_REGISTERHOOK_H
#define PLATFORM_BOARD_REGISTERHOOK_H

#include "platformtypes.h"

class IRegisterHook
{
public:
    virtual ~IRegisterHook() = default;
    // i_u32Addr as the program wrote it (a masked GPIO address stays masked).
    virtual void OnRegWrite(UInt32 i_u32Addr, UInt32 i_u32Value) = 0;
    // io_u32Value holds what the board would return; the default keeps it.
    virtual void OnRegRead(UInt32 i_u32Addr, UInt32& io_u32Value)
    {
        (void)i_u32Addr;
        (void)io_u32Value;
    }
};

#endif
