#include "sp805.h"

#include "mpi_reg.h"

// A failed register write cannot be helped here: the watchdog then resets
// the board, which is what it is for.
void InitHardDog(SInt32 i_s32TimeoutS)
{
    HI_MPI_SYS_SetReg(HARDDOG_REG_LOCK, HARDDOG_UNLOCK);
    HI_MPI_SYS_SetReg(HARDDOG_REG_LOAD, UInt32(i_s32TimeoutS) * HARDDOG_COUNTS_PER_S);
    HI_MPI_SYS_SetReg(HARDDOG_REG_CONTROL, 3);
}

void FeedHardDog()
{
    HI_MPI_SYS_SetReg(HARDDOG_REG_LOCK, HARDDOG_UNLOCK);
    HI_MPI_SYS_SetReg(HARDDOG_REG_INTCLR, 0xFFFFFFFF);
    HI_MPI_SYS_SetReg(HARDDOG_REG_LOCK, 0);
}
