// CDecoder: what the viewer sees besides the windows: the full-screen base
// map behind or instead of them (background or no-source picture).
#include "decoder_oskerin.h"
#include "logger.h"
#include "paramtable.h"

namespace {
const char* const BACKGROUND_PIC = "/usr/local/map/backgroundimage.yuv";
const char* const NOSOURCE_PIC = "/usr/local/share/1920_1080_yuv420_nosource.yuv";
const UInt32 PIC_WIDTH = 1920;
const UInt32 PIC_HEIGHT = 1080;
const UInt32 BASE_MAP_SLOT = CDecoder::MAX_WINDOWS - 1;

// The base map needs the window groups; i_pszCaller names the operation in
// the log.
bool HasBaseMapGroup(CVPSS** i_ppVpss, const char* i_pszCaller)
{
    if (i_ppVpss == nullptr) {
        LOG_ERROR("%s m_pVPSS is NULL", i_pszCaller);
        return false;
    }
    if (i_ppVpss[BASE_MAP_SLOT] == nullptr) {
        LOG_ERROR("%s m_pVPSS[%d] is NULL", i_pszCaller, BASE_MAP_SLOT);
        return false;
    }
    return true;
}
} // namespace

Bool CDecoder::UpdateBaseMap(SInt32 i_s32Type)
{
    if (!HasBaseMapGroup(m_pVPSS, "UpdateBaseMap"))
        return FALSE;
    const char* pszPic = i_s32Type == 0 ? BACKGROUND_PIC : (i_s32Type == 1 ? NOSOURCE_PIC : nullptr);
    if (pszPic == nullptr) {
        LOG_ERROR("UpdateBaseMap type<%d> err", i_s32Type);
        return FALSE;
    }
    CVPSS* pVpss = m_s8SrcNum > 0 ? m_pVPSS[BASE_MAP_SLOT] : &m_objVPSS;
    pVpss->SetUserPic(pszPic, PIC_WIDTH, PIC_HEIGHT, PIC_WIDTH);
    return TRUE;
}

Bool CDecoder::CloseBaseMap()
{
    if (!HasBaseMapGroup(m_pVPSS, "CloseBaseMap"))
        return FALSE;
    m_pVPSS[BASE_MAP_SLOT]->Stop();
    CVO* pVo = m_pVirtualVO[BASE_MAP_SLOT];
    pVo->Stop();
    pVo->Start();
    m_pVPSS[BASE_MAP_SLOT]->Start(TRUE);
    return TRUE;
}
