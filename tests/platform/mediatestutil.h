// Helpers of the media stand-in's tests.
#ifndef TESTS_PLATFORM_MEDIATESTUTIL_H
#define TESTS_PLATFORM_MEDIATESTUTIL_H

#include <gtest/gtest.h>

#include <cstring>

#include "mpi_sys.h"
#include "mpi_vb.h"

// Buffer pools (pool 0 with i_u32BlkCnt blocks of i_u32BlkSize bytes when
// i_u32BlkCnt > 0) and the system started, as a program does before it
// creates any unit. Call under ASSERT_NO_FATAL_FAILURE.
inline void StartMediaSystem(HI_U32 i_u32MaxPools, HI_U32 i_u32BlkSize = 0, HI_U32 i_u32BlkCnt = 0)
{
    VB_CONF_S stVb;
    memset(&stVb, 0, sizeof(stVb));
    stVb.u32MaxPoolCnt = i_u32MaxPools;
    stVb.astCommPool[0].u32BlkSize = i_u32BlkSize;
    stVb.astCommPool[0].u32BlkCnt = i_u32BlkCnt;
    MPP_SYS_CONF_S stSys = {64};
    ASSERT_EQ(HI_MPI_VB_SetConf(&stVb), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_SetConf(&stSys), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_Init(), HI_SUCCESS);
}

#endif
