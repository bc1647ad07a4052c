/*
 * Manages pools of equally sized blocks in the platform's physical memory and hands them out by
 * handle. SetConf checks and stores the pool layout, Init reserves an address for each block, and
 * GetBlock picks a free one. A block carries two counts, one for the program and one for the media
 * units, and is free when both are zero; there is no separate free list. Calls that take a handle
 * resolve it through Find, which accepts only blocks in use. Exit and Reset give all addresses
 * back, after which old handles no longer resolve.
 */
#include "mediavb.h"

#include <cstdio>
#include <cstring>

#include "mediaplatform.h"

namespace {
// A handle names pool and block index; pools are fewer than 256 and pools
// hold fewer than 65536 blocks, so no handle equals VB_INVALID_HANDLE.
const HI_U32 MAX_BLOCKS_PER_POOL = 0xFFFF;

// Pool in the upper 16 bits, block in the lower 16: pool 2, block 5 gives 0x00020005. Find and
// PoolId take it apart the same way, so the layout must change in all three together.
VB_BLK MakeHandle(size_t i_u32Pool, size_t i_u32Index)
{
    return static_cast<VB_BLK>((i_u32Pool << 16) | i_u32Index);
}
} // namespace

CMediaVb& CMediaVb::Instance()
{
    static CMediaVb s_objVb;
    return s_objVb;
}

CMediaVb::CMediaVb() : m_bConfigured(false), m_bInit(false), m_u32DroppedAtExit(0)
{
    memset(&m_stConf, 0, sizeof(m_stConf));
}

HI_S32 CMediaVb::SetConf(const VB_CONF_S* i_pstConf)
{
    if (i_pstConf == nullptr)
        return HI_ERR_VB_NULL_PTR;
    if (m_bInit)
        return HI_ERR_VB_NOT_PERM;
    if (i_pstConf->u32MaxPoolCnt == 0 || i_pstConf->u32MaxPoolCnt > VB_MAX_POOLS)
        return HI_ERR_VB_ILLEGAL_PARAM;
    // The whole array is checked before anything is stored, so a refused configuration leaves the
    // previous one in force. An entry with size and count both zero is valid and means an unused
    // slot.
    for (const auto& stPool : i_pstConf->astCommPool) {
        if (stPool.u32BlkSize == 0 && stPool.u32BlkCnt != 0)
            return HI_ERR_VB_ILLEGAL_PARAM;
        if (stPool.u32BlkCnt > MAX_BLOCKS_PER_POOL)
            return HI_ERR_VB_ILLEGAL_PARAM;
        // The search for the terminator must come first, since ZoneIndex gets the name as a plain
        // C string and could otherwise read past the array.
        if (memchr(stPool.acMmzName, '\0', sizeof(stPool.acMmzName)) == nullptr ||
            CPhysMemory::ZoneIndex(stPool.acMmzName) < 0)
            return HI_ERR_VB_ILLEGAL_PARAM;
    }
    m_stConf = *i_pstConf;
    m_bConfigured = true;
    return HI_SUCCESS;
}

HI_S32 CMediaVb::GetConf(VB_CONF_S* o_pstConf) const
{
    if (o_pstConf == nullptr)
        return HI_ERR_VB_NULL_PTR;
    if (!m_bConfigured)
        return HI_ERR_VB_NOT_CONFIG;
    *o_pstConf = m_stConf;
    return HI_SUCCESS;
}

HI_S32 CMediaVb::Init()
{
    if (m_bInit)
        return HI_ERR_VB_NOT_PERM;
    if (!m_bConfigured)
        return HI_ERR_VB_NOT_CONFIG;
    CPhysMemory& objMem = CMediaPlatform::Instance().PhysMemory();
    for (const auto& stConfPool : m_stConf.astCommPool) {
        // Skipped entries take no pool number, so pool ids follow m_vecPools and not the
        // configuration: with entries 0 and 2 filled, entry 2 becomes pool 1. An entry with a size
        // but no blocks still takes a number.
        if (stConfPool.u32BlkSize == 0)
            continue;
        T_Pool stPool;
        stPool.u32BlkSize = stConfPool.u32BlkSize;
        stPool.s32Zone = CPhysMemory::ZoneIndex(stConfPool.acMmzName);
        for (HI_U32 i = 0; i < stConfPool.u32BlkCnt; ++i) {
            HI_U32 u32Phys = objMem.Reserve(stPool.s32Zone, stPool.u32BlkSize);
            if (u32Phys == 0) {
                // The partly filled pool is added first so that DropPools finds its blocks too. If
                // the third of four reservations fails, the two made before it are freed along
                // with all earlier pools, and Init can be called again.
                m_vecPools.push_back(std::move(stPool));
                DropPools();
                return HI_ERR_VB_NOMEM;
            }
            stPool.vecBlocks.push_back(T_Block{u32Phys, 0, 0});
        }
        m_vecPools.push_back(std::move(stPool));
    }
    m_bInit = true;
    return HI_SUCCESS;
}

// Frees the addresses whatever the reference counts say, and invalidates every T_Block pointer
// obtained from Find.
void CMediaVb::DropPools()
{
    CPhysMemory& objMem = CMediaPlatform::Instance().PhysMemory();
    for (const T_Pool& stPool : m_vecPools) {
        for (const T_Block& stBlk : stPool.vecBlocks)
            objMem.Free(stBlk.u32Phys);
    }
    m_vecPools.clear();
}

HI_S32 CMediaVb::Exit()
{
    // Has to be counted before the pools are dropped. The sum runs over successive exits until
    // Reset: 3 blocks held at one exit and 2 at the next give 5.
    m_u32DroppedAtExit += UserHeldBlocks();
    DropPools();
    m_bInit = false;
    return HI_SUCCESS;
}

VB_BLK CMediaVb::GetBlock(VB_POOL i_u32Pool, HI_U32 i_u32Size, const HI_CHAR* i_pszZone, bool i_bUser)
{
    if (!m_bInit || i_u32Size == 0)
        return VB_INVALID_HANDLE;
    // An unknown zone name returns below, so after that check a negative value can only mean that
    // no zone was asked for.
    int s32Zone = -2; // any zone
    if (i_pszZone != nullptr) {
        s32Zone = CPhysMemory::ZoneIndex(i_pszZone);
        if (s32Zone < 0)
            return VB_INVALID_HANDLE;
    }
    // Candidate pools: the named one, or the common pools with the smallest
    // fitting blocks first, each searched for a free block.
    std::vector<size_t> vecOrder;
    if (i_u32Pool != VB_INVALID_POOLID) {
        if (i_u32Pool >= m_vecPools.size() || m_vecPools[i_u32Pool].u32BlkSize < i_u32Size)
            return VB_INVALID_HANDLE;
        vecOrder.push_back(i_u32Pool);
    } else {
        for (size_t i = 0; i < m_vecPools.size(); ++i) {
            const T_Pool& stPool = m_vecPools[i];
            if (stPool.u32BlkSize < i_u32Size || (s32Zone != -2 && stPool.s32Zone != s32Zone))
                continue;
            // Insertion sort by block size. For a request of 900 bytes and pools of 4000, 1000 and
            // 2000, the order grows from [0] to [1, 0] to [1, 2, 0]. The strict comparison keeps
            // pools of equal size in pool order.
            size_t j = vecOrder.size();
            while (j > 0 && m_vecPools[vecOrder[j - 1]].u32BlkSize > stPool.u32BlkSize)
                --j;
            vecOrder.insert(vecOrder.begin() + j, i);
        }
    }
    CPhysMemory& objMem = CMediaPlatform::Instance().PhysMemory();
    for (size_t u32Pool : vecOrder) {
        T_Pool& stPool = m_vecPools[u32Pool];
        for (size_t k = 0; k < stPool.vecBlocks.size(); ++k) {
            T_Block& stBlk = stPool.vecBlocks[k];
            if (stBlk.u32UserRefs != 0 || stBlk.u32UnitRefs != 0)
                continue;
            // Asked before a count is set, so a failure leaves the block free. It ends the whole
            // search instead of moving on to the next pool.
            if (objMem.Host(stBlk.u32Phys, stPool.u32BlkSize) == nullptr)
                return VB_INVALID_HANDLE; // host out of memory
            (i_bUser ? stBlk.u32UserRefs : stBlk.u32UnitRefs) = 1;
            return MakeHandle(u32Pool, k);
        }
    }
    return VB_INVALID_HANDLE;
}

// Shares the const lookup; casting the const away is sound because this overload runs only on a
// non-const object.
CMediaVb::T_Block* CMediaVb::Find(VB_BLK i_u32Blk)
{
    return const_cast<T_Block*>(static_cast<const CMediaVb*>(this)->Find(i_u32Blk));
}

const CMediaVb::T_Block* CMediaVb::Find(VB_BLK i_u32Blk) const
{
    HI_U32 u32Pool = i_u32Blk >> 16;
    HI_U32 u32Index = i_u32Blk & 0xFFFF;
    if (i_u32Blk == VB_INVALID_HANDLE || u32Pool >= m_vecPools.size() ||
        u32Index >= m_vecPools[u32Pool].vecBlocks.size())
        return nullptr;
    const T_Block* pBlk = &m_vecPools[u32Pool].vecBlocks[u32Index];
    // A block nobody holds counts as not found, so a handle stops resolving with its last release.
    return (pBlk->u32UserRefs || pBlk->u32UnitRefs) ? pBlk : nullptr;
}

HI_S32 CMediaVb::ReleaseUser(VB_BLK i_u32Blk)
{
    T_Block* pBlk = Find(i_u32Blk);
    // A block held only by units is refused here, so the program cannot take away a unit's
    // reference. While units still hold the block, dropping the last user reference does not free
    // it.
    if (pBlk == nullptr || pBlk->u32UserRefs == 0)
        return HI_ERR_VB_ILLEGAL_PARAM;
    --pBlk->u32UserRefs;
    return HI_SUCCESS;
}

// Works only on a block already in use; a free one has to come from GetBlock. Each success needs a
// matching ReleaseUnitRef.
HI_S32 CMediaVb::AddUnitRef(VB_BLK i_u32Blk)
{
    T_Block* pBlk = Find(i_u32Blk);
    if (pBlk == nullptr)
        return HI_ERR_VB_ILLEGAL_PARAM;
    ++pBlk->u32UnitRefs;
    return HI_SUCCESS;
}

HI_S32 CMediaVb::ReleaseUnitRef(VB_BLK i_u32Blk)
{
    T_Block* pBlk = Find(i_u32Blk);
    if (pBlk == nullptr || pBlk->u32UnitRefs == 0)
        return HI_ERR_VB_ILLEGAL_PARAM;
    --pBlk->u32UnitRefs;
    return HI_SUCCESS;
}

// Zero is unambiguous as the failure value, because Init treats a reserved address of 0 as out of
// memory and never stores it.
HI_U32 CMediaVb::PhysAddr(VB_BLK i_u32Blk) const
{
    const T_Block* pBlk = Find(i_u32Blk);
    return pBlk ? pBlk->u32Phys : 0;
}

VB_POOL CMediaVb::PoolId(VB_BLK i_u32Blk) const
{
    return Find(i_u32Blk) ? (i_u32Blk >> 16) : VB_INVALID_POOLID;
}

VB_BLK CMediaVb::BlockOfPhys(HI_U32 i_u32Phys) const
{
    for (size_t i = 0; i < m_vecPools.size(); ++i) {
        const T_Pool& stPool = m_vecPools[i];
        for (size_t k = 0; k < stPool.vecBlocks.size(); ++k) {
            HI_U32 u32Start = stPool.vecBlocks[k].u32Phys;
            // Any address inside a block matches, not just its start: for a block at 0x80000000 of
            // 0x1000 bytes, 0x80000FFF hits and 0x80001000 does not. Comparing the difference
            // avoids computing an end address that could overflow 32 bits. Free blocks match as
            // well, so the returned handle may still be refused by Find.
            if (i_u32Phys >= u32Start && i_u32Phys - u32Start < stPool.u32BlkSize)
                return MakeHandle(i, k);
        }
    }
    return VB_INVALID_HANDLE;
}

// Counts blocks, not references, and leaves out those held only by units.
HI_U32 CMediaVb::UserHeldBlocks() const
{
    HI_U32 u32Held = 0;
    for (const T_Pool& stPool : m_vecPools) {
        for (const T_Block& stBlk : stPool.vecBlocks)
            u32Held += stBlk.u32UserRefs ? 1 : 0;
    }
    return u32Held;
}

HI_U32 CMediaVb::BackedBlocks() const
{
    const CPhysMemory& objMem = CMediaPlatform::Instance().PhysMemory();
    HI_U32 u32Backed = 0;
    for (const T_Pool& stPool : m_vecPools) {
        for (const T_Block& stBlk : stPool.vecBlocks)
            u32Backed += objMem.IsBacked(stBlk.u32Phys) ? 1 : 0;
    }
    return u32Backed;
}

std::string CMediaVb::ConfText(const VB_CONF_S& i_stConf)
{
    std::string str = "VB config [";
    bool bFirst = true;
    for (const auto& stPool : i_stConf.astCommPool) {
        if (stPool.u32BlkSize == 0)
            continue;
        // The record comes from the caller as it is: the name may lack its end.
        char szZone[MAX_MMZ_NAME_LEN + 1] = {0};
        memcpy(szZone, stPool.acMmzName, MAX_MMZ_NAME_LEN);
        char szPool[64 + MAX_MMZ_NAME_LEN];
        snprintf(szPool, sizeof(szPool), "%s%u×%u %s", bFirst ? "" : ", ", stPool.u32BlkSize, stPool.u32BlkCnt,
                 szZone[0] ? szZone : "default");
        str += szPool;
        bFirst = false;
    }
    return str + "]";
}

void CMediaVb::Dump(std::string& io_strOut) const
{
    char szLine[256];
    const CPhysMemory& objMem = CMediaPlatform::Instance().PhysMemory();
    snprintf(szLine, sizeof(szLine), "video buffers: %s, max pools %u, program holds %u blocks, dropped at exit %u\n",
             m_bInit ? "initialised" : (m_bConfigured ? "configured" : "not configured"),
             m_bConfigured ? m_stConf.u32MaxPoolCnt : 0, UserHeldBlocks(), m_u32DroppedAtExit);
    io_strOut += szLine;
    for (size_t i = 0; i < m_vecPools.size(); ++i) {
        const T_Pool& stPool = m_vecPools[i];
        HI_U32 u32InUse = 0;
        HI_U32 u32Backed = 0;
        for (const T_Block& stBlk : stPool.vecBlocks) {
            // A block held by both the program and a unit counts once.
            u32InUse += (stBlk.u32UserRefs || stBlk.u32UnitRefs) ? 1 : 0;
            u32Backed += objMem.IsBacked(stBlk.u32Phys) ? 1 : 0;
        }
        snprintf(szLine, sizeof(szLine), "  pool %zu: %zu × %u bytes, zone %s, in use %u, allocated %u, phys 0x%08x\n",
                 i, stPool.vecBlocks.size(), stPool.u32BlkSize, CPhysMemory::ZoneText(stPool.s32Zone), u32InUse,
                 u32Backed, stPool.vecBlocks.empty() ? 0u : stPool.vecBlocks[0].u32Phys);
        io_strOut += szLine;
    }
}

// Unlike Exit, this also forgets the configuration and the count of dropped blocks, so SetConf is
// needed before the next Init.
void CMediaVb::Reset()
{
    DropPools();
    m_bInit = false;
    m_bConfigured = false;
    memset(&m_stConf, 0, sizeof(m_stConf));
    m_u32DroppedAtExit = 0;
}
