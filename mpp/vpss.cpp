#include "vpss.h"

#include "logger.h"
#include "mpi_sys.h"

Bool CVPSS::SetMemConfig()
{
    for (SInt32 s32Grp = 0; s32Grp < VPSS_GROUP_COUNT; ++s32Grp) {
        MPP_CHN_S stChn = {HI_ID_VPSS, s32Grp, 0};
        HI_S32 s32Ret = HI_MPI_SYS_SetMemConf(&stChn, GetMemZoneByParity(s32Grp));
        if (s32Ret != HI_SUCCESS) {
            LOG_ERROR("set vpss <%d> memory config failed <0x%x>.", s32Grp, static_cast<UInt32>(s32Ret));
            return FALSE;
        }
    }
    return TRUE;
}
