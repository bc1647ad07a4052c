// System layer of the media stand-in: configuration and start-up state,
// memory-zone placement of units, and the process mappings of physical
// buffer addresses. Callers hold CMediaPlatform's lock.
#ifndef PLATFORM_MEDIA_MEDIASYS_H
#define PLATFORM_MEDIA_MEDIASYS_H

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "mpi_sys.h"

class CMediaSys
{
public:
    static CMediaSys& Instance();

    HI_S32 SetConf(const MPP_SYS_CONF_S* i_pstConf);
    HI_S32 GetConf(MPP_SYS_CONF_S* o_pstConf) const;
    HI_S32 Init();
    HI_S32 Exit();
    bool IsInit() const { return m_bInit; }
    HI_U32 AlignWidth() const { return m_stConf.u32AlignWidth; }

    HI_S32 SetMemConf(const MPP_CHN_S* i_pstChn, const HI_CHAR* i_pszZone);
    HI_S32 GetMemConf(const MPP_CHN_S* i_pstChn, HI_CHAR* o_pszZone) const;
    // Zone index (CPhysMemory) where a unit's buffers go; default when the
    // unit was never placed.
    int ZoneOf(MOD_ID_E i_eMod, HI_S32 i_s32Dev, HI_S32 i_s32Chn) const;

    HI_VOID* Mmap(HI_U32 i_u32Phys, HI_U32 i_u32Size);
    HI_S32 Munmap(HI_VOID* i_pAddr, HI_U32 i_u32Size, HI_U32* o_pu32Phys);
    size_t OpenMappings() const { return m_mapMappings.size(); }

    void Dump(std::string& io_strOut) const;
    void Reset();

private:
    CMediaSys();
    struct T_Mapping {
        HI_U32 u32Phys;
        HI_U32 u32Size;
        std::shared_ptr<HI_U8> pMem; // keeps the memory while mapped
    };
    typedef std::tuple<int, HI_S32, HI_S32> T_UnitKey;
    bool m_bConfigured;
    bool m_bInit;
    MPP_SYS_CONF_S m_stConf;
    std::map<T_UnitKey, int> m_mapZones;
    std::multimap<HI_VOID*, T_Mapping> m_mapMappings;
};

#endif
