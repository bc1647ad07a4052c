/*
 * Hands out page-aligned address ranges and puts host memory behind them on first access. Reserve
 * notes a range in m_mapRanges without memory; Backing finds the range holding an address and
 * allocates its memory once, and Host does the same without giving out the owner. Free drops the
 * map's hold on both.
 */
#include "physmemory.h"

#include <cstdlib>
#include <cstring>

#include "boardfile.h"

namespace {
const HI_U64 ZONE_START[CPhysMemory::ZONE_COUNT] = {0x80000000ull, 0xC0000000ull};
const HI_U64 ZONE_END[CPhysMemory::ZONE_COUNT] = {0xC0000000ull, 0xFFFF0000ull};
const HI_U64 PAGE = 4096;
} // namespace

int CPhysMemory::ZoneIndex(const char* i_pszName)
{
    if (i_pszName == nullptr || i_pszName[0] == '\0')
        return ZONE_DEFAULT;
    // Asked at every use: simctl may change the board's kind while programs run.
    if (strcmp(i_pszName, "ddr1") == 0 && CBoardFile::Instance().HasSecondMemoryZone())
        return ZONE_DDR1;
    return -1;
}

const char* CPhysMemory::ZoneText(int i_s32Zone)
{
    return i_s32Zone == ZONE_DDR1 ? "ddr1" : "default";
}

HI_U32 CPhysMemory::Reserve(int i_s32Zone, HI_U32 i_u32Size)
{
    if (i_s32Zone < 0 || i_s32Zone >= ZONE_COUNT)
        return 0;
    // Whole pages, counted in 64 bits: 5000 bytes need 8192, and size 0 still takes one page, so
    // its address stays unique.
    HI_U64 u64Need = (static_cast<HI_U64>(i_u32Size ? i_u32Size : 1) + PAGE - 1) / PAGE * PAGE;
    // First fit over the gaps between the ranges of the zone, so a zone that
    // was emptied (buffers re-configured) is used again from its start.
    HI_U64 u64Cursor = ZONE_START[i_s32Zone];
    for (auto it = m_mapRanges.lower_bound(static_cast<HI_U32>(ZONE_START[i_s32Zone]));
         it != m_mapRanges.end() && it->first < ZONE_END[i_s32Zone]; ++it) {
        if (it->first >= u64Cursor + u64Need)
            break;
        // Stored sizes are not rounded, so the range's end is rounded up here to the next free
        // page.
        u64Cursor = (it->first + static_cast<HI_U64>(it->second.u32Size) + PAGE - 1) / PAGE * PAGE;
    }
    if (u64Cursor + u64Need > ZONE_END[i_s32Zone])
        return 0;
    // The requested size is kept, so Backing refuses the unused tail of the last page.
    m_mapRanges[static_cast<HI_U32>(u64Cursor)] = T_Range{i_u32Size, nullptr};
    return static_cast<HI_U32>(u64Cursor);
}

void CPhysMemory::Free(HI_U32 i_u32Phys)
{
    m_mapRanges.erase(i_u32Phys);
}

std::shared_ptr<HI_U8> CPhysMemory::Backing(HI_U32 i_u32Phys, HI_U32 i_u32Size, HI_U8** o_ppHost)
{
    *o_ppHost = nullptr;
    // The candidate is the last range starting at or before the address, one step back from
    // upper_bound.
    auto it = m_mapRanges.upper_bound(i_u32Phys);
    if (it == m_mapRanges.begin())
        return nullptr;
    --it;
    T_Range& stRange = it->second;
    HI_U64 u64Offset = static_cast<HI_U64>(i_u32Phys) - it->first;
    if (u64Offset + i_u32Size > stRange.u32Size)
        return nullptr;
    if (!stRange.pMem) {
        // calloc leaves big blocks to the kernel's zero pages until written.
        HI_U8* pMem = static_cast<HI_U8*>(calloc(stRange.u32Size ? stRange.u32Size : 1, 1));
        if (pMem == nullptr)
            return nullptr;
        stRange.pMem = std::shared_ptr<HI_U8>(pMem, free);
    }
    *o_ppHost = stRange.pMem.get() + u64Offset;
    return stRange.pMem;
}

// The raw pointer holds no share: it is good only until Free or Clear, unless someone keeps the
// owner from Backing.
HI_U8* CPhysMemory::Host(HI_U32 i_u32Phys, HI_U32 i_u32Size)
{
    HI_U8* pHost = nullptr;
    Backing(i_u32Phys, i_u32Size, &pHost);
    return pHost;
}

// Matches a range's start address only, unlike Backing.
bool CPhysMemory::IsBacked(HI_U32 i_u32Phys) const
{
    auto it = m_mapRanges.find(i_u32Phys);
    return it != m_mapRanges.end() && it->second.pMem != nullptr;
}

size_t CPhysMemory::BackedBytes() const
{
    size_t u32Bytes = 0;
    for (const auto& objRange : m_mapRanges) {
        if (objRange.second.pMem)
            u32Bytes += objRange.second.u32Size;
    }
    return u32Bytes;
}
