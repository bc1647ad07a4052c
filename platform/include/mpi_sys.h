/* Media system layer: start-up and shut-down of the media platform, its
 * alignment setting, memory-zone placement of units, mapping of physical
 * buffer addresses into the process, and the time-stamp base. */
#ifndef PLATFORM_MPI_SYS_H
#define PLATFORM_MPI_SYS_H

#include "hi_common_types.h"
#include "hi_media_errno.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    HI_U32 u32AlignWidth; /* stride alignment of every picture buffer, bytes */
} MPP_SYS_CONF_S;

/* The configuration can be set only while the system is not initialised;
 * Init needs the configuration and initialised video buffers. Exit always
 * succeeds (also when not initialised). */
HI_S32 HI_MPI_SYS_SetConf(const MPP_SYS_CONF_S* pstSysConf);
HI_S32 HI_MPI_SYS_GetConf(MPP_SYS_CONF_S* pstSysConf);
HI_S32 HI_MPI_SYS_Init(HI_VOID);
HI_S32 HI_MPI_SYS_Exit(HI_VOID);

/* Places the buffers of one unit in a memory zone: null or "" is the
 * default zone, otherwise the zone's name ("ddr1"). GetMemConf writes the
 * zone name (MAX_MMZ_NAME_LEN bytes; "" for the default zone). */
HI_S32 HI_MPI_SYS_SetMemConf(const MPP_CHN_S* pstMppChn, const HI_CHAR* pcMmzName);
HI_S32 HI_MPI_SYS_GetMemConf(const MPP_CHN_S* pstMppChn, HI_CHAR* pcMmzName);

/* Maps u32Size bytes at a physical buffer address into the process; null
 * when the range is not inside one buffer. Every mapping is undone with
 * Munmap (same address and size). */
HI_VOID* HI_MPI_SYS_Mmap(HI_U32 u32PhyAddr, HI_U32 u32Size);
HI_S32 HI_MPI_SYS_Munmap(HI_VOID* pVirAddr, HI_U32 u32Size);

/* Media memory outside the video-buffer pools (canvases of the frame-buffer
 * display): u32Len bytes in a zone (null or "" the default zone, or "ddr1";
 * strMmb names the block for the driver's listing and may be null). Gives
 * the physical and the process address. Free takes both back. */
HI_S32 HI_MPI_SYS_MmzAlloc(HI_U32* pu32PhyAddr, HI_VOID** ppVirtAddr, const HI_CHAR* strMmb, const HI_CHAR* strZone,
                           HI_U32 u32Len);
HI_S32 HI_MPI_SYS_MmzFree(HI_U32 u32PhyAddr, HI_VOID* pVirtAddr);

/* Time stamps of captured, encoded and decoded media are microseconds on
 * the platform's clock. InitPtsBase sets that clock to the given value now
 * (the programs pass the wall-clock time); GetCurPts reads it. */
HI_S32 HI_MPI_SYS_InitPtsBase(HI_U64 u64PtsBase);
HI_S32 HI_MPI_SYS_GetCurPts(HI_U64* pu64CurPts);

/* Joins a source unit's output to a destination unit's input, and parts
 * them again. A destination has one source. Processing groups and encoder
 * groups are destinations as a whole: their channel number is not part of
 * the link (binds to an encoder group pass its channel, unbinds pass 0). */
HI_S32 HI_MPI_SYS_Bind(const MPP_CHN_S* pstSrcChn, const MPP_CHN_S* pstDestChn);
HI_S32 HI_MPI_SYS_UnBind(const MPP_CHN_S* pstSrcChn, const MPP_CHN_S* pstDestChn);

#ifdef __cplusplus
}
#endif

#endif
