/*
 * Sets the media platform up for a chosen picture size. InitMPP turns that size into a buffer
 * block size, describes the common buffer pools for the selected chip, shuts down what may still
 * be set up, and then starts the buffer layer and the system layer in that order. The chip choice
 * is shared state that decides the pool layout, so SelectChip has to come before InitMPP.
 */
#include "mpp/mpp.h"

#include <atomic>
#include <cstring>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"

#include "mpi_sys.h"
#include "mpi_vb.h"

namespace {
const UInt32 VB_MAX_POOL_COUNT = 128;
const UInt32 SMALL_BLOCK_SIZE = 784; // small buffers that travel with the pictures
const UInt32 BLOCKS_PER_COUNT = 16;
const UInt32 SYS_ALIGN_WIDTH = 64;
const char* const SECOND_ZONE = "ddr1";

// Written once at start-up; read by whichever thread starts a unit.
std::atomic<MPP_CHIP_E> s_eChip{MPP_CHIP_HI3531};

UInt32 AlignUp64(UInt32 i_u32Value)
{
    // Adding 63 before the whole-number division rounds up: 720 gives 783 / 64 = 12 and so 768,
    // while 576 stays 576.
    return (i_u32Value + 63) / 64 * 64;
}

void SetPool(VB_CONF_S& io_stConf, int i_s32Pool, UInt32 i_u32BlkSize, UInt32 i_u32BlkCnt, const char* i_pszZone)
{
    io_stConf.astCommPool[i_s32Pool].u32BlkSize = i_u32BlkSize;
    io_stConf.astCommPool[i_s32Pool].u32BlkCnt = i_u32BlkCnt;
    // Copies at most one byte less than the field holds; the terminator comes from the caller
    // having zeroed the configuration first.
    strncpy(io_stConf.astCommPool[i_s32Pool].acMmzName, i_pszZone, MAX_MMZ_NAME_LEN - 1);
}
} // namespace

void CMPP::SelectChip(MPP_CHIP_E i_eChip)
{
    // Relaxed order is enough because no other data is published together with the chip value.
    s_eChip.store(i_eChip, std::memory_order_relaxed);
}

MPP_CHIP_E CMPP::Chip()
{
    return s_eChip.load(std::memory_order_relaxed);
}

UInt32 CMPP::CalcPicVbBlkSize(VIDEO_NORM_E i_eNorm, MPP_PIC_SIZE_E i_ePicSize)
{
    SIZE_S stSize;
    // The call that fills stSize sits inside the check, so the check must stay compiled in. For
    // 1920 × 1080 the result is 1920 × 1088 × 1.5 = 3133440 bytes.
    KIV_ASSERT(GetPicSize(i_eNorm, i_ePicSize, &stSize));
    LOG_INFO("initialize video buffer block size <%u x %u>, pixel format <%d>(enum).", stSize.u32Width,
             stSize.u32Height, static_cast<int>(MPP_PIXEL_FORMAT_SEMIPLANAR_420));
    return static_cast<UInt32>(static_cast<double>(AlignUp64(stSize.u32Width)) * AlignUp64(stSize.u32Height) * 1.5);
}

Bool CMPP::InitMPP(VIDEO_NORM_E i_eNorm, MPP_PIC_SIZE_E i_ePicSize, UInt32 i_u32Count)
{
    UInt32 u32BlkSize = CalcPicVbBlkSize(i_eNorm, i_ePicSize);

    VB_CONF_S stVbConf;
    memset(&stVbConf, 0, sizeof(stVbConf));
    stVbConf.u32MaxPoolCnt = VB_MAX_POOL_COUNT;
    UInt32 u32BlkCnt = i_u32Count * BLOCKS_PER_COUNT;
    SetPool(stVbConf, 0, u32BlkSize, u32BlkCnt, "");
    // The Hi3520D has one memory zone and needs no small blocks.
    if (Chip() != MPP_CHIP_HI3520D) {
        SetPool(stVbConf, 1, SMALL_BLOCK_SIZE, u32BlkCnt, "");
        SetPool(stVbConf, 2, u32BlkSize, u32BlkCnt, SECOND_ZONE);
        SetPool(stVbConf, 3, SMALL_BLOCK_SIZE, u32BlkCnt, SECOND_ZONE);
    }

    // An earlier run of the process may have left both layers set up.
    HI_MPI_SYS_Exit();
    HI_MPI_VB_Exit();

    // Each failure from here on returns at once and leaves the earlier steps in place; the two
    // exits above clear them on the next call.
    HI_S32 s32Ret = HI_MPI_VB_SetConf(&stVbConf);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set video buffer config failed <0x%x>.", static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    s32Ret = HI_MPI_VB_Init();
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("initialize video buffer failed <0x%x>.", static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    MPP_SYS_CONF_S stSysConf;
    memset(&stSysConf, 0, sizeof(stSysConf));
    stSysConf.u32AlignWidth = SYS_ALIGN_WIDTH;
    s32Ret = HI_MPI_SYS_SetConf(&stSysConf);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set system config failed <0x%x>.", static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    s32Ret = HI_MPI_SYS_Init();
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("initialize system config failed <0x%x>.", static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_INFO("initialize mpp ok.");
    return TRUE;
}
