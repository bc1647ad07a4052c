// Entry points of the video-buffer layer: each call is checked against the
// failure injector, done under the platform lock and journaled.
#include "mpi_vb.h"

#include <string>

#include "mediaplatform.h"
#include "mediasys.h"
#include "mediavb.h"

namespace {
// Forwards the video-buffer calls to CMediaVb. Calls that return a status go through
// CMediaPlatform::Call with a journal text and a lambda. The three that return a block handle, an
// address or a pool number lock, ask the injector and journal by hand: each starts from its
// failure value and replaces it only if the injector lets the call through.
typedef std::lock_guard<std::recursive_mutex> T_Guard;

std::string PoolText(VB_POOL i_u32Pool)
{
    return i_u32Pool == VB_INVALID_POOLID ? std::string("any") : std::to_string(i_u32Pool);
}

CMediaVb& Vb()
{
    return CMediaVb::Instance();
}
} // namespace

HI_S32 HI_MPI_VB_SetConf(const VB_CONF_S* pstVbConf)
{
    std::string strEntry = pstVbConf ? CMediaVb::ConfText(*pstVbConf) : std::string("VB config (null)");
    return CMediaPlatform::Instance().Call("HI_MPI_VB_SetConf", strEntry, [&] { return Vb().SetConf(pstVbConf); });
}

HI_S32 HI_MPI_VB_GetConf(VB_CONF_S* pstVbConf)
{
    return CMediaPlatform::Instance().Call("HI_MPI_VB_GetConf", "VB get config",
                                           [&] { return Vb().GetConf(pstVbConf); });
}

HI_S32 HI_MPI_VB_Init(HI_VOID)
{
    return CMediaPlatform::Instance().Call("HI_MPI_VB_Init", "VB init", [] { return Vb().Init(); });
}

// Refused while the media system is initialized, so HI_MPI_SYS_Exit has to come first. The check
// runs in the same lambda as the exit, which keeps both under one hold of the platform lock.
HI_S32 HI_MPI_VB_Exit(HI_VOID)
{
    return CMediaPlatform::Instance().Call("HI_MPI_VB_Exit", "VB exit", [] {
        // The units of a running system still carry pictures in the pools.
        if (CMediaSys::Instance().IsInit())
            return HI_ERR_VB_NOT_PERM;
        return Vb().Exit();
    });
}

// The caller learns of a failure only through VB_INVALID_HANDLE; no error code tells an injected
// failure from a refused request.
VB_BLK HI_MPI_VB_GetBlock(VB_POOL Pool, HI_U32 u32BlkSize, const HI_CHAR* pcMmzName)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    T_Guard objGuard(objMedia.Mutex());
    VB_BLK u32Blk = VB_INVALID_HANDLE;
    if (objMedia.Injected("HI_MPI_VB_GetBlock", PoolText(Pool)) == HI_SUCCESS)
        u32Blk = CMediaVb::Instance().GetBlock(Pool, u32BlkSize, pcMmzName, true);
    // Null and empty differ here: null is journaled as "any", an empty name as "default". A
    // request for 1024 bytes from pool VB_INVALID_POOLID with a null zone that yields block 5
    // reads "VB get 1024 pool any zone any = 5".
    std::string strZone = pcMmzName == nullptr ? "any" : (pcMmzName[0] ? pcMmzName : "default");
    std::string strEntry = "VB get " + std::to_string(u32BlkSize) + " pool " + PoolText(Pool) + " zone " + strZone;
    if (u32Blk != VB_INVALID_HANDLE)
        strEntry += " = " + std::to_string(u32Blk);
    objMedia.RecordOutcome(strEntry, u32Blk != VB_INVALID_HANDLE);
    return u32Blk;
}

HI_S32 HI_MPI_VB_ReleaseBlock(VB_BLK Block)
{
    return CMediaPlatform::Instance().Call("HI_MPI_VB_ReleaseBlock", "VB release " + std::to_string(Block),
                                           [&] { return Vb().ReleaseUser(Block); });
}

// Address 0 stands for failure, so it can't be told from a real block at 0. The entry names the
// block and the outcome, not the address found.
HI_U32 HI_MPI_VB_Handle2PhysAddr(VB_BLK Block)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    T_Guard objGuard(objMedia.Mutex());
    HI_U32 u32Phys = 0;
    if (objMedia.Injected("HI_MPI_VB_Handle2PhysAddr") == HI_SUCCESS)
        u32Phys = CMediaVb::Instance().PhysAddr(Block);
    objMedia.RecordOutcome("VB phys " + std::to_string(Block), u32Phys != 0);
    return u32Phys;
}

VB_POOL HI_MPI_VB_Handle2PoolId(VB_BLK Block)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    T_Guard objGuard(objMedia.Mutex());
    VB_POOL u32Pool = VB_INVALID_POOLID;
    if (objMedia.Injected("HI_MPI_VB_Handle2PoolId") == HI_SUCCESS)
        u32Pool = CMediaVb::Instance().PoolId(Block);
    objMedia.RecordOutcome("VB pool " + std::to_string(Block), u32Pool != VB_INVALID_POOLID);
    return u32Pool;
}
