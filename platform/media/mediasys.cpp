/*
 * Keeps the start-up state of the system layer, the zone chosen for each unit's buffers and the
 * open mappings of physical addresses. Start-up runs SetConf and then Init, which also needs the
 * video buffers started. Exit undoes Init but keeps the configuration, so Init may follow it
 * directly. Zone placements can be set and queried by program calls only between Init and Exit,
 * while mappings depend on neither and outlive Exit.
 */
#include "mediasys.h"

#include <cstdio>
#include <cstring>

#include "mediaplatform.h"
#include "mediavb.h"

CMediaSys& CMediaSys::Instance()
{
    static CMediaSys s_objSys;
    return s_objSys;
}

CMediaSys::CMediaSys() : m_bConfigured(false), m_bInit(false)
{
    memset(&m_stConf, 0, sizeof(m_stConf));
}

HI_S32 CMediaSys::SetConf(const MPP_SYS_CONF_S* i_pstConf)
{
    if (i_pstConf == nullptr)
        return HI_ERR_SYS_NULL_PTR;
    if (m_bInit)
        return HI_ERR_SYS_NOT_PERM;
    // Strides are aligned to a power of two the hardware can address.
    HI_U32 u32Align = i_pstConf->u32AlignWidth;
    // Subtracting one flips the lowest set bit and the bits below it, so the AND is zero only for
    // a power of two: 64 & 63 is 0 and passes, 48 & 47 is 32 and is refused.
    if (u32Align < 16 || u32Align > 1024 || (u32Align & (u32Align - 1)) != 0)
        return HI_ERR_SYS_ILLEGAL_PARAM;
    m_stConf = *i_pstConf;
    m_bConfigured = true;
    return HI_SUCCESS;
}

HI_S32 CMediaSys::GetConf(MPP_SYS_CONF_S* o_pstConf) const
{
    if (o_pstConf == nullptr)
        return HI_ERR_SYS_NULL_PTR;
    if (!m_bConfigured)
        return HI_ERR_SYS_NOT_CONFIG;
    *o_pstConf = m_stConf;
    return HI_SUCCESS;
}

HI_S32 CMediaSys::Init()
{
    if (m_bInit)
        return HI_ERR_SYS_NOT_PERM;
    if (!m_bConfigured)
        return HI_ERR_SYS_NOT_CONFIG;
    // The buffer layer has to be started first; a refusal here changes nothing, so Init can be
    // tried again later.
    if (!CMediaVb::Instance().IsInit())
        return HI_ERR_SYS_NOTREADY;
    m_bInit = true;
    return HI_SUCCESS;
}

HI_S32 CMediaSys::Exit()
{
    // Every unit stops with the system; zone placements are made again after
    // the next start.
    if (m_bInit)
        CMediaPlatform::Instance().ResetUnits();
    // Cleared only after the units were reset, so their reset code still sees the layer as
    // started.
    m_bInit = false;
    m_mapZones.clear();
    return HI_SUCCESS;
}

HI_S32 CMediaSys::SetMemConf(const MPP_CHN_S* i_pstChn, const HI_CHAR* i_pszZone)
{
    if (i_pstChn == nullptr)
        return HI_ERR_SYS_NULL_PTR;
    if (!m_bInit)
        return HI_ERR_SYS_NOTREADY;
    int s32Zone = CPhysMemory::ZoneIndex(i_pszZone);
    // The cast to int matters because the enum's underlying type may be unsigned, and a comparison
    // with zero would then never catch a negative module.
    if (s32Zone < 0 || static_cast<int>(i_pstChn->enModId) < 0 || i_pstChn->enModId >= HI_ID_BUTT ||
        i_pstChn->s32DevId < 0 || i_pstChn->s32ChnId < 0)
        return HI_ERR_SYS_ILLEGAL_PARAM;
    m_mapZones[T_UnitKey(i_pstChn->enModId, i_pstChn->s32DevId, i_pstChn->s32ChnId)] = s32Zone;
    return HI_SUCCESS;
}

HI_S32 CMediaSys::GetMemConf(const MPP_CHN_S* i_pstChn, HI_CHAR* o_pszZone) const
{
    if (i_pstChn == nullptr || o_pszZone == nullptr)
        return HI_ERR_SYS_NULL_PTR;
    if (!m_bInit)
        return HI_ERR_SYS_NOTREADY;
    int s32Zone = ZoneOf(i_pstChn->enModId, i_pstChn->s32DevId, i_pstChn->s32ChnId);
    // Writes at most MAX_MMZ_NAME_LEN bytes including the terminator, so the caller's buffer must
    // have that much room.
    snprintf(o_pszZone, MAX_MMZ_NAME_LEN, "%s", s32Zone == CPhysMemory::ZONE_DEFAULT ? "" : "ddr1");
    return HI_SUCCESS;
}

int CMediaSys::ZoneOf(MOD_ID_E i_eMod, HI_S32 i_s32Dev, HI_S32 i_s32Chn) const
{
    auto it = m_mapZones.find(T_UnitKey(i_eMod, i_s32Dev, i_s32Chn));
    return it == m_mapZones.end() ? static_cast<int>(CPhysMemory::ZONE_DEFAULT) : it->second;
}

HI_VOID* CMediaSys::Mmap(HI_U32 i_u32Phys, HI_U32 i_u32Size)
{
    if (i_u32Size == 0)
        return nullptr;
    HI_U8* pHost = nullptr;
    std::shared_ptr<HI_U8> pMem = CMediaPlatform::Instance().PhysMemory().Backing(i_u32Phys, i_u32Size, &pHost);
    if (pHost == nullptr)
        return nullptr;
    // Each successful call adds its own entry with its own share of the memory, even for an
    // address already mapped, and so needs its own Munmap.
    m_mapMappings.emplace(pHost, T_Mapping{i_u32Phys, i_u32Size, pMem});
    return pHost;
}

HI_S32 CMediaSys::Munmap(HI_VOID* i_pAddr, HI_U32 i_u32Size, HI_U32* o_pu32Phys)
{
    *o_pu32Phys = 0;
    if (i_pAddr == nullptr)
        return HI_ERR_SYS_NULL_PTR;
    // One address can carry several mappings, told apart by exact size. With 4096 and 8192 bytes
    // mapped at the same address, unmapping 8192 removes just that entry, and unmapping 6000 fails
    // with BADADDR.
    auto objRange = m_mapMappings.equal_range(i_pAddr);
    for (auto it = objRange.first; it != objRange.second; ++it) {
        if (it->second.u32Size == i_u32Size) {
            *o_pu32Phys = it->second.u32Phys;
            m_mapMappings.erase(it);
            return HI_SUCCESS;
        }
    }
    return HI_ERR_SYS_BADADDR;
}

void CMediaSys::Dump(std::string& io_strOut) const
{
    char szLine[160];
    snprintf(szLine, sizeof(szLine), "media system: %s, align %u, open mappings %zu\n",
             m_bInit ? "initialised" : (m_bConfigured ? "configured" : "not configured"), m_stConf.u32AlignWidth,
             m_mapMappings.size());
    io_strOut += szLine;
    io_strOut += "memory zones:";
    if (m_mapZones.empty())
        io_strOut += " (all default)";
    for (const auto& objZone : m_mapZones) {
        MPP_CHN_S stChn = {static_cast<MOD_ID_E>(std::get<0>(objZone.first)), std::get<1>(objZone.first),
                           std::get<2>(objZone.first)};
        io_strOut += " " + CMediaPlatform::UnitText(stChn) + " " + CPhysMemory::ZoneText(objZone.second) + ";";
    }
    io_strOut += "\n";
}

// Goes further than Exit: the configuration and the open mappings go too, but the units are not
// reset from here.
void CMediaSys::Reset()
{
    m_bConfigured = false;
    m_bInit = false;
    memset(&m_stConf, 0, sizeof(m_stConf));
    m_mapZones.clear();
    m_mapMappings.clear();
}
