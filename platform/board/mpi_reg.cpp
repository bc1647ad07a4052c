// The media platform's register calls, answered by the board's register space.
#include "mpi_reg.h"

#include "registerspace.h"

SInt32 HI_MPI_SYS_SetReg(UInt32 i_u32Addr, UInt32 i_u32Value)
{
    return CRegisterSpace::Instance().Write(i_u32Addr, i_u32Value);
}

SInt32 HI_MPI_SYS_GetReg(UInt32 i_u32Addr, UInt32* o_pu32Value)
{
    return CRegisterSpace::Instance().Read(i_u32Addr, o_pu32Value);
}
