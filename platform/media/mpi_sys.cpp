// Entry points of the media system layer: each call is checked against the
// failure injector, done under the platform lock and journaled.
#include "mpi_sys.h"

#include <cstdio>
#include <string>

#include "mediafb.h"
#include "mediaplatform.h"
#include "mediasys.h"

namespace {
// Forwards the media system calls to CMediaSys, and the two time-stamp calls to CMediaPlatform,
// which holds the time base. Most of them pass CMediaPlatform::Call a journal text and a lambda
// that does the work; where a lambda captures locals by reference, it must run before Call
// returns. Mmap and Munmap lock, ask the injector and journal by hand, since one returns a pointer
// and the other learns its journal text from the work.
typedef std::lock_guard<std::recursive_mutex> T_Guard;

std::string Hex(HI_U32 i_u32Value)
{
    char szText[16];
    snprintf(szText, sizeof(szText), "0x%08x", i_u32Value);
    return szText;
}

CMediaSys& Sys()
{
    return CMediaSys::Instance();
}

// A null unit still gets a text, so the journal entry can be built before the work has looked at
// the pointer.
std::string UnitText(const MPP_CHN_S* i_pstChn)
{
    return i_pstChn ? CMediaPlatform::UnitText(*i_pstChn) : std::string("(null)");
}
} // namespace

HI_S32 HI_MPI_SYS_SetConf(const MPP_SYS_CONF_S* pstSysConf)
{
    std::string strEntry = "SYS config";
    if (pstSysConf != nullptr)
        strEntry += " align " + std::to_string(pstSysConf->u32AlignWidth);
    return CMediaPlatform::Instance().Call("HI_MPI_SYS_SetConf", strEntry, [&] { return Sys().SetConf(pstSysConf); });
}

HI_S32 HI_MPI_SYS_GetConf(MPP_SYS_CONF_S* pstSysConf)
{
    return CMediaPlatform::Instance().Call("HI_MPI_SYS_GetConf", "SYS get config",
                                           [&] { return Sys().GetConf(pstSysConf); });
}

HI_S32 HI_MPI_SYS_Init(HI_VOID)
{
    // The frame-buffer nodes answer from the media platform's start on (the
    // display programs open them only after it).
    CMediaFb::Instance();
    return CMediaPlatform::Instance().Call("HI_MPI_SYS_Init", "SYS init", [] { return Sys().Init(); });
}

HI_S32 HI_MPI_SYS_Exit(HI_VOID)
{
    return CMediaPlatform::Instance().Call("HI_MPI_SYS_Exit", "SYS exit", [] { return Sys().Exit(); });
}

HI_S32 HI_MPI_SYS_SetMemConf(const MPP_CHN_S* pstMppChn, const HI_CHAR* pcMmzName)
{
    std::string strUnit = UnitText(pstMppChn);
    // Null and empty names are both journaled as "default", but the work receives the pointer
    // unchanged and tells them apart or not by itself.
    std::string strZone = (pcMmzName == nullptr || pcMmzName[0] == '\0') ? "default" : pcMmzName;
    return CMediaPlatform::Instance().Call(
        "HI_MPI_SYS_SetMemConf", "SYS memconf " + strUnit + " " + strZone,
        [&] { return Sys().SetMemConf(pstMppChn, pcMmzName); }, strUnit);
}

HI_S32 HI_MPI_SYS_GetMemConf(const MPP_CHN_S* pstMppChn, HI_CHAR* pcMmzName)
{
    std::string strUnit = UnitText(pstMppChn);
    return CMediaPlatform::Instance().Call(
        "HI_MPI_SYS_GetMemConf", "SYS get memconf " + strUnit, [&] { return Sys().GetMemConf(pstMppChn, pcMmzName); },
        strUnit);
}

// An injected failure and a failed mapping look the same to the caller: both return null. The
// address is the injector key, so a failure can be aimed at one mapping.
HI_VOID* HI_MPI_SYS_Mmap(HI_U32 u32PhyAddr, HI_U32 u32Size)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    T_Guard objGuard(objMedia.Mutex());
    HI_VOID* pAddr = nullptr;
    if (objMedia.Injected("HI_MPI_SYS_Mmap", Hex(u32PhyAddr)) == HI_SUCCESS)
        pAddr = Sys().Mmap(u32PhyAddr, u32Size);
    objMedia.RecordOutcome("SYS mmap " + Hex(u32PhyAddr) + " " + std::to_string(u32Size), pAddr != nullptr);
    return pAddr;
}

HI_S32 HI_MPI_SYS_Munmap(HI_VOID* pVirAddr, HI_U32 u32Size)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    T_Guard objGuard(objMedia.Mutex());
    // Filled in by the work, as the caller passes only the virtual address. The entry is therefore
    // built last; after an injected failure it reads, for 4096 bytes, "SYS munmap 0x00000000
    // 4096".
    HI_U32 u32Phys = 0;
    HI_S32 s32Ret = objMedia.Injected("HI_MPI_SYS_Munmap");
    if (s32Ret == HI_SUCCESS)
        s32Ret = Sys().Munmap(pVirAddr, u32Size, &u32Phys);
    return objMedia.Record("SYS munmap " + Hex(u32Phys) + " " + std::to_string(u32Size), s32Ret);
}

HI_S32 HI_MPI_SYS_InitPtsBase(HI_U64 u64PtsBase)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    return objMedia.Call("HI_MPI_SYS_InitPtsBase", "SYS pts base " + std::to_string(u64PtsBase), [&] {
        objMedia.SetPtsBase(u64PtsBase);
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_SYS_GetCurPts(HI_U64* pu64CurPts)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    // The null check sits inside the lambda, so a refused call is journaled too. The lambda names
    // no return type, so both of its returns must have the same type.
    return objMedia.Call("HI_MPI_SYS_GetCurPts", "SYS get pts", [&] {
        if (pu64CurPts == nullptr)
            return HI_ERR_SYS_NULL_PTR;
        *pu64CurPts = objMedia.CurrentPts();
        return HI_SUCCESS;
    });
}
