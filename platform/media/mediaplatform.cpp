#include "mediaplatform.h"

#include "mediasys.h"
#include "mediavb.h"

#include <cstdio>
#include <ctime>

namespace {
HI_U64 MonotonicUs()
{
    struct timespec stNow;
    clock_gettime(CLOCK_MONOTONIC, &stNow);
    return static_cast<HI_U64>(stNow.tv_sec) * 1000000u + static_cast<HI_U64>(stNow.tv_nsec) / 1000u;
}

const char* ModuleText(MOD_ID_E i_eMod)
{
    switch (i_eMod) {
    case HI_ID_VB: return "vb";
    case HI_ID_SYS: return "sys";
    case HI_ID_VDEC: return "vdec";
    case HI_ID_GROUP: return "grp";
    case HI_ID_VENC: return "venc";
    case HI_ID_VPSS: return "vpss";
    case HI_ID_VOU: return "vo";
    case HI_ID_VIU: return "vi";
    case HI_ID_HDMI: return "hdmi";
    case HI_ID_AI: return "ai";
    case HI_ID_AO: return "ao";
    case HI_ID_AENC: return "aenc";
    case HI_ID_ADEC: return "adec";
    default: return nullptr;
    }
}
} // namespace

CMediaPlatform& CMediaPlatform::Instance()
{
    static CMediaPlatform s_objPlatform;
    return s_objPlatform;
}

// Until a program sets the base, the clock counts from process start.
CMediaPlatform::CMediaPlatform() : m_u64PtsBase(0), m_u64PtsSetAt(MonotonicUs()), m_bPtsBaseSet(false)
{
}

std::string CMediaPlatform::JournalText() const
{
    std::string strText;
    for (const std::string& strEntry : m_objJournal.Entries()) {
        if (!strText.empty())
            strText += ", ";
        strText += strEntry;
    }
    return strText;
}

HI_S32 CMediaPlatform::Injected(const char* i_pszCall, const std::string& i_strKey)
{
    return m_objFaults.Check(i_pszCall, i_strKey);
}

HI_S32 CMediaPlatform::Record(const std::string& i_strEntry, HI_S32 i_s32Result)
{
    if (i_s32Result == HI_SUCCESS) {
        m_objJournal.Add(i_strEntry);
    } else {
        char szResult[24];
        snprintf(szResult, sizeof(szResult), " -> 0x%x", static_cast<HI_U32>(i_s32Result));
        m_objJournal.Add(i_strEntry + szResult);
    }
    return i_s32Result;
}

void CMediaPlatform::RecordOutcome(const std::string& i_strEntry, bool i_bOk)
{
    m_objJournal.Add(i_bOk ? i_strEntry : i_strEntry + " -> failed");
}

HI_S32 CMediaPlatform::Call(const char* i_pszCall, const std::string& i_strEntry,
                            const std::function<HI_S32()>& i_fnWork, const std::string& i_strKey)
{
    std::lock_guard<std::recursive_mutex> objGuard(m_objMutex);
    HI_S32 s32Ret = Injected(i_pszCall, i_strKey);
    if (s32Ret == HI_SUCCESS)
        s32Ret = i_fnWork();
    return Record(i_strEntry, s32Ret);
}

void CMediaPlatform::RegisterUnit(const std::string& i_strName, std::function<void(std::string&)> i_fnDump,
                                  std::function<void()> i_fnReset)
{
    std::lock_guard<std::recursive_mutex> objGuard(m_objMutex);
    m_vecUnits.push_back(T_Unit{i_strName, std::move(i_fnDump), std::move(i_fnReset)});
}

void CMediaPlatform::ResetUnits()
{
    std::lock_guard<std::recursive_mutex> objGuard(m_objMutex);
    for (T_Unit& stUnit : m_vecUnits) {
        if (stUnit.fnReset)
            stUnit.fnReset();
    }
}

std::string CMediaPlatform::DumpState()
{
    std::lock_guard<std::recursive_mutex> objGuard(m_objMutex);
    std::string strOut;
    CMediaSys::Instance().Dump(strOut);
    char szLine[128];
    if (m_bPtsBaseSet)
        snprintf(szLine, sizeof(szLine), "time stamps: base set, now %llu us\n",
                 static_cast<unsigned long long>(CurrentPts()));
    else
        snprintf(szLine, sizeof(szLine), "time stamps: base not set, now %llu us\n",
                 static_cast<unsigned long long>(CurrentPts()));
    strOut += szLine;
    CMediaVb::Instance().Dump(strOut);
    snprintf(szLine, sizeof(szLine), "physical memory: %zu ranges, %zu bytes allocated\n",
             m_objPhysMemory.RangeCount(), m_objPhysMemory.BackedBytes());
    strOut += szLine;
    for (T_Unit& stUnit : m_vecUnits) {
        if (stUnit.fnDump) {
            strOut += stUnit.strName + ":\n";
            stUnit.fnDump(strOut);
        }
    }
    return strOut;
}

void CMediaPlatform::Reset()
{
    std::lock_guard<std::recursive_mutex> objGuard(m_objMutex);
    ResetUnits();
    CMediaSys::Instance().Reset();
    CMediaVb::Instance().Reset();
    m_objPhysMemory.Clear();
    m_objJournal.Clear();
    m_objFaults.Clear();
    m_u64PtsBase = 0;
    m_u64PtsSetAt = MonotonicUs();
    m_bPtsBaseSet = false;
}

HI_U64 CMediaPlatform::CurrentPts() const
{
    return m_u64PtsBase + (MonotonicUs() - m_u64PtsSetAt);
}

void CMediaPlatform::SetPtsBase(HI_U64 i_u64Base)
{
    m_u64PtsBase = i_u64Base;
    m_u64PtsSetAt = MonotonicUs();
    m_bPtsBaseSet = true;
}

std::string CMediaPlatform::UnitText(const MPP_CHN_S& i_stChn)
{
    char szText[48];
    const char* pszMod = ModuleText(i_stChn.enModId);
    if (pszMod != nullptr)
        snprintf(szText, sizeof(szText), "%s %d:%d", pszMod, i_stChn.s32DevId, i_stChn.s32ChnId);
    else
        snprintf(szText, sizeof(szText), "mod%d %d:%d", static_cast<int>(i_stChn.enModId), i_stChn.s32DevId,
                 i_stChn.s32ChnId);
    return szText;
}
