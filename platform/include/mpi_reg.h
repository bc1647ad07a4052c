// SoC register access of the media platform: the GPIO, pin-multiplexing and
// watchdog registers by physical address. Each call returns 0 on success or
// one of the non-zero codes below.
#ifndef PLATFORM_MPI_REG_H
#define PLATFORM_MPI_REG_H

#include "platformtypes.h"

enum : UInt32 {
    MPI_REG_ERR_ALIGN = 0xA0028003,    // address is not a multiple of 4
    MPI_REG_ERR_NULL_PTR = 0xA0028006, // no place for the value read
    MPI_REG_ERR_NO_SPACE = 0xA002800C, // the board cannot hold another register
};

extern "C" {
SInt32 HI_MPI_SYS_SetReg(UInt32 i_u32Addr, UInt32 i_u32Value);
SInt32 HI_MPI_SYS_GetReg(UInt32 i_u32Addr, UInt32* o_pu32Value);
}

#endif
