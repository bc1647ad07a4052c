// Size and free space of a FAT12/16/32 file system from its boot sector and
// its first FAT, as the kernel's driver would answer statfs. The stand-in
// uses it for disks mounted through fusefat, which answers statfs with zeros.
#ifndef PLATFORM_BOARD_FATSPACE_H
#define PLATFORM_BOARD_FATSPACE_H

#include <cstdint>
#include <functional>

struct T_FatSpace {
    uint32_t u32ClusterBytes;
    uint64_t u64Clusters; // data clusters
    uint64_t u64Free;     // of them, free
};

// i_fnRead(offset, buffer, length) reads bytes of the file system and
// returns false when it cannot. False when the boot sector is no FAT one
// or its numbers do not fit the file system.
bool ReadFatSpace(const std::function<bool(uint64_t, uint8_t*, uint32_t)>& i_fnRead, T_FatSpace* o_pstSpace);

// The checks the kernel's FAT driver makes of a boot sector (512 bytes)
// before it mounts: sector size, cluster size, reserved sectors, FAT count
// and media byte.
bool IsFatBootSector(const uint8_t* i_pu8Sector);

#endif
