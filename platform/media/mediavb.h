// Video-buffer layer of the media stand-in: pool configuration, pools of
// blocks with made-up physical addresses whose memory is allocated when a
// block is first taken, and block ownership. A block is held by the program
// (HI_MPI_VB_GetBlock until HI_MPI_VB_ReleaseBlock) and/or by media units
// (a frame queued in a processing group or output); it returns to its pool
// when nobody holds it. Blocks the program still holds are its leaks.
// Callers hold CMediaPlatform's lock.
#ifndef PLATFORM_MEDIA_MEDIAVB_H
#define PLATFORM_MEDIA_MEDIAVB_H

#include <string>
#include <vector>

#include "mpi_vb.h"

class CMediaVb
{
public:
    static CMediaVb& Instance();

    HI_S32 SetConf(const VB_CONF_S* i_pstConf);
    HI_S32 GetConf(VB_CONF_S* o_pstConf) const;
    HI_S32 Init();
    // Drops every pool; blocks still held by the program are counted in
    // DroppedAtExit().
    HI_S32 Exit();
    bool IsInit() const { return m_bInit; }

    // Takes a block for the program (i_bUser) or for a media unit.
    VB_BLK GetBlock(VB_POOL i_u32Pool, HI_U32 i_u32Size, const HI_CHAR* i_pszZone, bool i_bUser);
    // The program's release: fails when the program does not hold it.
    HI_S32 ReleaseUser(VB_BLK i_u32Blk);
    // A media unit takes or drops its hold on a block (a frame it queues).
    HI_S32 AddUnitRef(VB_BLK i_u32Blk);
    HI_S32 ReleaseUnitRef(VB_BLK i_u32Blk);

    HI_U32 PhysAddr(VB_BLK i_u32Blk) const;
    VB_POOL PoolId(VB_BLK i_u32Blk) const;
    // Block of a physical address inside it, VB_INVALID_HANDLE if none.
    VB_BLK BlockOfPhys(HI_U32 i_u32Phys) const;

    // Blocks the program holds now / held when the layer exited.
    HI_U32 UserHeldBlocks() const;
    HI_U32 DroppedAtExit() const { return m_u32DroppedAtExit; }
    // Blocks whose memory has been allocated (taken at least once).
    HI_U32 BackedBlocks() const;

    // "VB config [3502080×32 default, 784×32 ddr1]": the journal's text of
    // a configuration (pools with a block size).
    static std::string ConfText(const VB_CONF_S& i_stConf);
    void Dump(std::string& io_strOut) const;
    void Reset();

private:
    CMediaVb();
    struct T_Block {
        HI_U32 u32Phys;
        HI_U32 u32UserRefs;
        HI_U32 u32UnitRefs;
    };
    struct T_Pool {
        HI_U32 u32BlkSize;
        int s32Zone;
        std::vector<T_Block> vecBlocks;
    };
    T_Block* Find(VB_BLK i_u32Blk);
    const T_Block* Find(VB_BLK i_u32Blk) const;
    void DropPools();

    bool m_bConfigured;
    bool m_bInit;
    VB_CONF_S m_stConf;
    std::vector<T_Pool> m_vecPools;
    HI_U32 m_u32DroppedAtExit;
};

#endif
