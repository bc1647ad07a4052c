/* Video-buffer layer: pools of equal-sized blocks in the memory zones, from
 * which every picture of the media platform is carried, and blocks that the
 * program takes for pictures of its own. */
#ifndef PLATFORM_MPI_VB_H
#define PLATFORM_MPI_VB_H

#include "hi_common_types.h"
#include "hi_media_errno.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef HI_U32 VB_POOL;
typedef HI_U32 VB_BLK;

#define VB_INVALID_POOLID ((VB_POOL)-1)
#define VB_INVALID_HANDLE ((VB_BLK)-1)

#define VB_MAX_COMM_POOLS 16
#define VB_MAX_POOLS 256

/* Common pools: the first pools with a non-zero block size are created at
 * Init; a pool may hold no blocks. */
typedef struct {
    HI_U32 u32MaxPoolCnt; /* 1 to VB_MAX_POOLS */
    struct {
        HI_U32 u32BlkSize;
        HI_U32 u32BlkCnt;
        HI_CHAR acMmzName[MAX_MMZ_NAME_LEN]; /* "" default zone, or "ddr1" */
    } astCommPool[VB_MAX_COMM_POOLS];
} VB_CONF_S;

/* SetConf only while not initialised; Exit only after the system layer
 * has exited (blocks still held then are dropped). */
HI_S32 HI_MPI_VB_SetConf(const VB_CONF_S* pstVbConf);
HI_S32 HI_MPI_VB_GetConf(VB_CONF_S* pstVbConf);
HI_S32 HI_MPI_VB_Init(HI_VOID);
HI_S32 HI_MPI_VB_Exit(HI_VOID);

/* Takes a free block of at least u32BlkSize bytes. Pool VB_INVALID_POOLID
 * means any common pool: the one with the smallest fitting blocks in the
 * named zone (null: any zone; "": the default zone). VB_INVALID_HANDLE when
 * none is free. The block is the caller's until ReleaseBlock. */
VB_BLK HI_MPI_VB_GetBlock(VB_POOL Pool, HI_U32 u32BlkSize, const HI_CHAR* pcMmzName);
HI_S32 HI_MPI_VB_ReleaseBlock(VB_BLK Block);
/* 0 for a block that is not held. */
HI_U32 HI_MPI_VB_Handle2PhysAddr(VB_BLK Block);
/* VB_INVALID_POOLID for a block that is not held. */
VB_POOL HI_MPI_VB_Handle2PoolId(VB_BLK Block);

#ifdef __cplusplus
}
#endif

#endif
