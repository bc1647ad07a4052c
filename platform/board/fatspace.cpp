/*
 * Works out the cluster size, cluster count and free clusters of a FAT volume using only a
 * caller-supplied read function. ReadFatSpace() checks the boot sector, derives the layout from
 * it, then walks the first FAT and counts the zero entries. The result is written only after every
 * read has succeeded, so a false return leaves the caller's structure untouched.
 */
#include "fatspace.h"

#include <algorithm>
#include <vector>

namespace {
uint32_t Le16(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

uint32_t Le32(const uint8_t* p)
{
    return Le16(p) | (Le16(p + 2) << 16);
}

const uint32_t FAT12_MAX_CLUSTERS = 4084;
const uint32_t FAT16_MAX_CLUSTERS = 65524;
const uint32_t FAT_CHUNK = 64 * 1024; // bytes of the FAT read at a time
} // namespace

// Reads up to byte 21, so the caller must supply at least that much of the sector.
bool IsFatBootSector(const uint8_t* i_pu8Sector)
{
    uint32_t u32SectorSize = Le16(i_pu8Sector + 11);
    uint32_t u32Cluster = i_pu8Sector[13];
    uint32_t u32Media = i_pu8Sector[21];
    // A power of two shares no bit with the number below it: 512 & 511 is 0, while 768 & 767 is
    // 512.
    bool bPow2 = u32SectorSize >= 512 && u32SectorSize <= 4096 && (u32SectorSize & (u32SectorSize - 1)) == 0;
    return bPow2 && u32Cluster != 0 && (u32Cluster & (u32Cluster - 1)) == 0 && Le16(i_pu8Sector + 14) != 0 &&
           i_pu8Sector[16] != 0 && (u32Media == 0xF0 || u32Media >= 0xF8);
}

bool ReadFatSpace(const std::function<bool(uint64_t, uint8_t*, uint32_t)>& i_fnRead, T_FatSpace* o_pstSpace)
{
    uint8_t au8Boot[512];
    if (!i_fnRead(0, au8Boot, sizeof(au8Boot)) || !IsFatBootSector(au8Boot))
        return false;
    uint64_t u64SectorSize = Le16(au8Boot + 11);
    uint64_t u64PerCluster = au8Boot[13];
    uint64_t u64Reserved = Le16(au8Boot + 14);
    uint64_t u64Fats = au8Boot[16];
    uint64_t u64RootEntries = Le16(au8Boot + 17);
    // A zero in the 16-bit field means that the count is in the 32-bit one, and the same goes for
    // the FAT size below.
    uint64_t u64Total = Le16(au8Boot + 19) ? Le16(au8Boot + 19) : Le32(au8Boot + 32);
    uint64_t u64FatSectors = Le16(au8Boot + 22) ? Le16(au8Boot + 22) : Le32(au8Boot + 36);
    // Rounded up to whole sectors: 512 entries of 32 bytes fill 32 sectors of 512 bytes. FAT32 has
    // no fixed root directory, so 0 entries give 0 sectors.
    uint64_t u64RootSectors = (u64RootEntries * 32 + u64SectorSize - 1) / u64SectorSize;
    uint64_t u64Meta = u64Reserved + u64Fats * u64FatSectors + u64RootSectors;
    // Also keeps the unsigned subtraction below from wrapping round.
    if (u64FatSectors == 0 || u64Total <= u64Meta)
        return false;
    uint64_t u64Clusters = (u64Total - u64Meta) / u64PerCluster;
    // Entry width by the cluster count, as FAT defines the type.
    uint32_t u32Bits = u64Clusters <= FAT12_MAX_CLUSTERS ? 12 : u64Clusters <= FAT16_MAX_CLUSTERS ? 16 : 32;
    uint64_t u64FatBytes = u64FatSectors * u64SectorSize;
    // Entries 0 and 1 are reserved; the data clusters are 2 .. N+1.
    if ((u64Clusters + 2) * u32Bits > u64FatBytes * 8)
        return false;
    uint64_t u64FatOffset = u64Reserved * u64SectorSize;
    // Rounded up to whole bytes: 100 clusters in FAT12 need 102 entries, 1224 bits, so 153 bytes.
    uint64_t u64Needed = ((u64Clusters + 2) * u32Bits + 7) / 8;
    uint64_t u64Free = 0;
    std::vector<uint8_t> vecChunk;
    // FAT12 entries straddle bytes: read it whole (at most 6 KiB).
    for (uint64_t u64Start = 0; u64Start < u64Needed;) {
        // The chunk size is a multiple of 2 and of 4, so no FAT16 or FAT32 entry is split between
        // two chunks.
        uint64_t u64Len = u32Bits == 12 ? u64Needed : std::min<uint64_t>(FAT_CHUNK, u64Needed - u64Start);
        vecChunk.resize(u64Len);
        if (!i_fnRead(u64FatOffset + u64Start, vecChunk.data(), uint32_t(u64Len)))
            return false;
        uint64_t u64First = u64Start * 8 / u32Bits, u64End = (u64Start + u64Len) * 8 / u32Bits;
        for (uint64_t e = u64First < 2 ? 2 : u64First; e < u64End && e < u64Clusters + 2; ++e) {
            // Offset within this chunk. For FAT12, entry 3 starts at bit 36, so the two bytes at
            // offset 4 are read and the upper 12 bits kept; an even entry keeps the lower 12.
            uint64_t u64Off = e * u32Bits / 8 - u64Start;
            uint32_t u32Value;
            // The top four bits of a FAT32 entry are reserved and must not make a free cluster
            // look used.
            if (u32Bits == 32)
                u32Value = Le32(&vecChunk[u64Off]) & 0x0FFFFFFF;
            else if (u32Bits == 16)
                u32Value = Le16(&vecChunk[u64Off]);
            else
                u32Value = (e & 1) ? (Le16(&vecChunk[u64Off]) >> 4) : (Le16(&vecChunk[u64Off]) & 0xFFF);
            u64Free += u32Value == 0;
        }
        u64Start += u64Len;
    }
    o_pstSpace->u32ClusterBytes = uint32_t(u64SectorSize * u64PerCluster);
    o_pstSpace->u64Clusters = u64Clusters;
    o_pstSpace->u64Free = u64Free;
    return true;
}
