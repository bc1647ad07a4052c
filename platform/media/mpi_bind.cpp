// Entry points of the bindings between units: checked against the failure
// injector (key: the destination unit, "venc 2:2"), done under the platform
// lock and journaled as "SYS bind vpss 0:0 -> grp 2:2".
#include <string>

#include "mediabind.h"
#include "mediaplatform.h"
#include "mpi_sys.h"

namespace {
std::string UnitText(const MPP_CHN_S* i_pstChn)
{
    return i_pstChn ? CMediaPlatform::UnitText(*i_pstChn) : std::string("(null)");
}
} // namespace

HI_S32 HI_MPI_SYS_Bind(const MPP_CHN_S* pstSrcChn, const MPP_CHN_S* pstDestChn)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_SYS_Bind", "SYS bind " + UnitText(pstSrcChn) + " -> " + UnitText(pstDestChn),
        [&] { return CMediaBind::Instance().Bind(pstSrcChn, pstDestChn); }, UnitText(pstDestChn));
}

HI_S32 HI_MPI_SYS_UnBind(const MPP_CHN_S* pstSrcChn, const MPP_CHN_S* pstDestChn)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_SYS_UnBind", "SYS unbind " + UnitText(pstSrcChn) + " -> " + UnitText(pstDestChn),
        [&] { return CMediaBind::Instance().UnBind(pstSrcChn, pstDestChn); }, UnitText(pstDestChn));
}
