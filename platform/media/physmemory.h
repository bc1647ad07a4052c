// The media platform's physical memory: address ranges in the SoC's two
// memory zones, each backed by host memory that is allocated only when the
// range is first touched, so configuring hundreds of megabytes of picture
// buffers costs nothing until pictures are really carried in them.
//
// Addresses are made up but stable and zone-specific: the default zone lies
// at 0x80000000, "ddr1" at 0xC0000000. Not thread-safe on its own: callers
// hold CMediaPlatform's lock.
#ifndef PLATFORM_MEDIA_PHYSMEMORY_H
#define PLATFORM_MEDIA_PHYSMEMORY_H

#include <cstddef>
#include <map>
#include <memory>

#include "hi_common_types.h"

class CPhysMemory
{
public:
    enum { ZONE_DEFAULT = 0, ZONE_DDR1 = 1, ZONE_COUNT = 2 };

    // Zone of a platform zone name: null or "" the default zone, "ddr1"
    // where the board has that zone (CBoardFile::HasSecondMemoryZone);
    // -1 for any other name.
    static int ZoneIndex(const char* i_pszName);
    // Name for texts: "default" or "ddr1".
    static const char* ZoneText(int i_s32Zone);

    // Reserves i_u32Size bytes (page-aligned start) in the zone; 0 when the
    // zone has no room.
    HI_U32 Reserve(int i_s32Zone, HI_U32 i_u32Size);
    // Gives a range back. Mappings still open keep its memory alive.
    void Free(HI_U32 i_u32Phys);
    // Host memory for [phys, phys + size) when it lies inside one reserved
    // range (allocated on first use, zero-filled); null otherwise. The
    // shared owner keeps the memory valid for a mapping after Free.
    std::shared_ptr<HI_U8> Backing(HI_U32 i_u32Phys, HI_U32 i_u32Size, HI_U8** o_ppHost);
    HI_U8* Host(HI_U32 i_u32Phys, HI_U32 i_u32Size);

    bool IsBacked(HI_U32 i_u32Phys) const;
    size_t RangeCount() const { return m_mapRanges.size(); }
    // Bytes of host memory allocated for the ranges.
    size_t BackedBytes() const;
    void Clear() { m_mapRanges.clear(); }

private:
    struct T_Range {
        HI_U32 u32Size;
        std::shared_ptr<HI_U8> pMem;
    };
    std::map<HI_U32, T_Range> m_mapRanges; // by start address
};

#endif
