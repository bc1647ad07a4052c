#include "vi.h"

#include "logger.h"
#include "mpi_sys.h"

T_ViParam g_stViParam = {2, 2, 2, 4};

// Channel k × step and its partner 16 channels up share one capture port.
static const SInt32 VI_PARTNER_CHN_OFFSET = 16;

Bool CVI::SetMemConfig()
{
    for (SInt32 k = 0; k < g_stViParam.s32ViChnPairCnt; ++k) {
        SInt32 s32Chn = k * g_stViParam.s32ViChnInterval;
        const SInt32 as32Chn[2] = {s32Chn, s32Chn + VI_PARTNER_CHN_OFFSET};
        for (SInt32 s32ViChn : as32Chn) {
            MPP_CHN_S stChn = {HI_ID_VIU, 0, s32ViChn};
            HI_S32 s32Ret = HI_MPI_SYS_SetMemConf(&stChn, GetMemZoneByParity(k));
            if (s32Ret != HI_SUCCESS) {
                LOG_ERROR("set vi <%d> memory config failed <0x%x>.", s32ViChn, static_cast<UInt32>(s32Ret));
                return FALSE;
            }
        }
    }
    return TRUE;
}
