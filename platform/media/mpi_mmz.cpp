// Media memory blocks handed out one by one (not from video-buffer pools):
// the frame-buffer display allocates its canvas here and passes the
// physical address to the frame-buffer driver, which reads the canvas from
// that address (CMediaFb). Each call is checked against the failure
// injector, done under the platform lock and journaled.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "mediaplatform.h"
#include "mpi_sys.h"

namespace {
typedef std::lock_guard<std::recursive_mutex> T_Guard;

struct T_Block {
    HI_VOID* pVirt;
    HI_U32 u32Size;
    std::shared_ptr<HI_U8> pMem; // keeps the memory as long as the block
};

// The blocks by physical address; emptied with the platform's other units.
std::map<HI_U32, T_Block>& Blocks()
{
    static std::map<HI_U32, T_Block>* s_pBlocks = [] {
        auto* pBlocks = new std::map<HI_U32, T_Block>();
        CMediaPlatform::Instance().RegisterUnit(
            "media memory blocks",
            [pBlocks](std::string& io_strOut) {
                for (const auto& objEntry : *pBlocks) {
                    char szLine[64];
                    snprintf(szLine, sizeof(szLine), "  block 0x%08x, %u bytes\n", objEntry.first,
                             objEntry.second.u32Size);
                    io_strOut += szLine;
                }
            },
            [pBlocks] { pBlocks->clear(); });
        return pBlocks;
    }();
    return *s_pBlocks;
}

std::string Hex(HI_U32 i_u32Value)
{
    char szText[16];
    snprintf(szText, sizeof(szText), "0x%08x", i_u32Value);
    return szText;
}
} // namespace

HI_S32 HI_MPI_SYS_MmzAlloc(HI_U32* pu32PhyAddr, HI_VOID** ppVirtAddr, const HI_CHAR* strMmb, const HI_CHAR* strZone,
                           HI_U32 u32Len)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    T_Guard objGuard(objMedia.Mutex());
    std::map<HI_U32, T_Block>& mapBlocks = Blocks();
    std::string strEntry = "SYS mmz alloc " + std::to_string(u32Len) + " " +
                           ((strZone == nullptr || strZone[0] == '\0') ? "default" : strZone);
    if (strMmb != nullptr && strMmb[0] != '\0')
        strEntry += std::string(" ") + strMmb;
    HI_S32 s32Ret = objMedia.Injected("HI_MPI_SYS_MmzAlloc");
    if (s32Ret != HI_SUCCESS)
        return objMedia.Record(strEntry, s32Ret);
    if (pu32PhyAddr == nullptr || ppVirtAddr == nullptr)
        return objMedia.Record(strEntry, HI_ERR_SYS_NULL_PTR);
    int s32Zone = CPhysMemory::ZoneIndex(strZone);
    if (s32Zone < 0 || u32Len == 0)
        return objMedia.Record(strEntry, HI_ERR_SYS_ILLEGAL_PARAM);
    CPhysMemory& objMemory = objMedia.PhysMemory();
    HI_U32 u32Phys = objMemory.Reserve(s32Zone, u32Len);
    if (u32Phys == 0)
        return objMedia.Record(strEntry, HI_ERR_SYS_NOMEM);
    HI_U8* pHost = nullptr;
    std::shared_ptr<HI_U8> pMem = objMemory.Backing(u32Phys, u32Len, &pHost);
    if (pHost == nullptr) {
        objMemory.Free(u32Phys);
        return objMedia.Record(strEntry, HI_ERR_SYS_NOMEM);
    }
    mapBlocks[u32Phys] = T_Block{pHost, u32Len, pMem};
    *pu32PhyAddr = u32Phys;
    *ppVirtAddr = pHost;
    return objMedia.Record(strEntry + " -> " + Hex(u32Phys), HI_SUCCESS);
}

HI_S32 HI_MPI_SYS_MmzFree(HI_U32 u32PhyAddr, HI_VOID* pVirtAddr)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    T_Guard objGuard(objMedia.Mutex());
    std::map<HI_U32, T_Block>& mapBlocks = Blocks();
    std::string strEntry = "SYS mmz free " + Hex(u32PhyAddr);
    HI_S32 s32Ret = objMedia.Injected("HI_MPI_SYS_MmzFree");
    if (s32Ret != HI_SUCCESS)
        return objMedia.Record(strEntry, s32Ret);
    auto it = mapBlocks.find(u32PhyAddr);
    // Both addresses must name the same block: a mismatch is a caller's bug
    // that would otherwise free someone else's memory.
    if (it == mapBlocks.end() || it->second.pVirt != pVirtAddr)
        return objMedia.Record(strEntry, HI_ERR_SYS_BADADDR);
    objMedia.PhysMemory().Free(u32PhyAddr);
    mapBlocks.erase(it);
    return objMedia.Record(strEntry, HI_SUCCESS);
}
