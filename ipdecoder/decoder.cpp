// CDecoder: members, the event setters of the output monitors' callbacks,
// the priority searches over the window channels and the six window chains.
#include "decoder.h"

#include <algorithm>

#include "baselib/logger.h"
#include "baselib/monitorinfofile.h"
#include "baselib/paramtable.h"

#include "mpi_sys.h"

namespace ipdecoder {

// Index 0 gives the main decoder channel and processing group number 0, which is why the window
// chains are numbered from 1.
CDecoder g_objDecoder(0);
CDecoderReceiverHooks g_objDecoderReceiverHooks;

namespace {

// A window channel that takes part in the stacking comparisons.
bool Compared(CVO** i_ppVO, UInt32 i_u32Slot, UInt32 i_u32Skip)
{
    // The null test must come before m_bStarted is read. A skip index above 3 excludes none of the
    // slots that Search visits.
    return i_u32Slot != i_u32Skip && i_ppVO[i_u32Slot] != nullptr && i_ppVO[i_u32Slot]->m_bStarted;
}

} // namespace

// The tear-down unbinds every possible link, and the wrappers' unbinds stop
// the process on a refusal.
void CDecoder::UnbindIfBound(MOD_ID_E i_eSrcMod, HI_S32 i_s32SrcDev, HI_S32 i_s32SrcChn, MOD_ID_E i_eDestMod,
                             HI_S32 i_s32DestDev, HI_S32 i_s32DestChn)
{
    MPP_CHN_S stSrc = {i_eSrcMod, i_s32SrcDev, i_s32SrcChn};
    MPP_CHN_S stDest = {i_eDestMod, i_s32DestDev, i_s32DestChn};
    (void)HI_MPI_SYS_UnBind(&stSrc, &stDest);
}

void OnStreamLost()
{
    g_objDecoder.NotifyStreamLost();
}

void OnStreamRecover()
{
    g_objDecoder.NotifyStreamRecover();
}

// The window chain arrays stay null until CreateWindowChains, and the searches and the tear-down
// test for that. The start value 5 of m_eOutputType matches none of the OUTPUT_ values 0 to 4.
CDecoder::CDecoder(UInt32 i_u32DecoderIdx)
    : m_u32DecoderIdx(i_u32DecoderIdx), m_objVDEC(static_cast<VDEC_CHN>(i_u32DecoderIdx)),
      m_objVPSS(static_cast<VPSS_GRP>(i_u32DecoderIdx), 2, MPP_PIC_1920x1200, 99), m_pVDEC(nullptr), m_pVPSS(nullptr),
      m_pVirtualVO(nullptr), m_objVO(1, 0), m_pVO(&m_objVO), m_apPipelineVO{&m_objVO, nullptr}, m_objAO(4),
      m_pAO(&m_objAO), m_apPipelineAO{&m_objAO, nullptr}, m_objHDMI(1, MONITOR_INFO_DVI_FILE), m_pVGA(nullptr),
      m_pSI9334(nullptr), m_pStreamReceiver(nullptr), m_eOutputType(5), m_eIntfSync(VO_OUTPUT_1080P60), m_pOsd(nullptr),
      m_bEngOsdShown(FALSE), m_bPngShown(FALSE), m_bOsdForcedOn(FALSE), m_stOsdRect{0, 0, 0, 0}, m_s8SrcNum(0),
      m_u32VirtualVoWidth(0), m_u32VirtualVoHeight(0), m_aszSrcName{}, m_as32SrcDisplayArea{}, m_as32SrcOverlayPos{},
      m_bVwDebug(TRUE), m_eWorkMode(2), m_u32VirtualVoFrameRate(30), m_eVirtualVoIntfSync(VO_OUTPUT_BUTT),
      m_bVirtualVoDoubleFrame(FALSE),
      m_objVENC(static_cast<VENC_GRP>(i_u32DecoderIdx), static_cast<VENC_CHN>(i_u32DecoderIdx)), m_pSender(nullptr),
      m_eLastWallIntfSync(VO_OUTPUT_BUTT), m_u32MaxReportedFrameRate(0), m_bOutputRestartPending(FALSE),
      m_s64OutputStartNs(0), m_s64OutputPeriodNs(0)
{
}

// The join has to happen in this body, since the members the thread works on are destroyed as soon
// as it ends.
CDecoder::~CDecoder()
{
    // The thread body has already torn the media set-up down; a test that
    // built the window chains alone may leave them.
    StopAndJoin();
}

int CDecoder::SI9334CallBack(int /*i_s32Event*/, void* i_pContext)
{
    static_cast<CDecoder*>(i_pContext)->SetEvent(EVENT_SI9334);
    return 0;
}

// The timing is stored before the event bit is set, so the controller thread, once it sees the
// bit, finds the new timing. If two reports arrive before the bit is served, the later timing
// wins.
int CDecoder::VGACallback(VGA_EVENT_TYPE_E /*i_eEvent*/, VO_INTF_SYNC_E i_eSync, void* i_pContext)
{
    CDecoder* pThis = static_cast<CDecoder*>(i_pContext);
    pThis->m_eIntfSync = i_eSync;
    pThis->SetEvent(EVENT_VGA);
    return 0;
}

// Keeps the same order as VGACallback, timing first and bit second, and writes the same
// m_eIntfSync.
SInt32 CDecoder::DVICallback(HI_HDMI_EVENT_TYPE_E /*i_eEvent*/, VO_INTF_SYNC_E i_eSync, void* i_pContext)
{
    CDecoder* pThis = static_cast<CDecoder*>(i_pContext);
    pThis->m_eIntfSync = i_eSync;
    pThis->SetEvent(EVENT_DVI);
    return 0;
}

// The searches look at the started channels among slots 0 to 3 other than
// i_u32Idx. Below: the minimum (from 65) less one when it lies in 2..63;
// above: the maximum (from -1 for channels, 0 for priorities) plus one when
// it lies in 1..62.
namespace {
enum E_Value { CHN_WORD, PRIORITY };

// With started channels 30, 31 and 33 and slot 1 (channel 31) skipped, the search below gives 29
// and the search above gives 34. On false the output value is left untouched.
bool Search(CVO** i_ppVO, UInt32 i_u32Skip, E_Value i_eValue, bool i_bBelow, SInt32* o_ps32Value)
{
    if (i_ppVO == nullptr)
        return false;
    // The start values lie outside the accepted ranges, so a search that finds no started channel
    // is refused by the range check below instead of giving a made-up number.
    SInt64 s64Extreme = i_bBelow ? 65 : (i_eValue == CHN_WORD ? -1 : 0);
    for (UInt32 i = 0; i < 4; ++i) {
        if (!Compared(i_ppVO, i, i_u32Skip))
            continue;
        SInt64 s64Value = i_eValue == CHN_WORD ? i_ppVO[i]->m_VoChn : static_cast<SInt64>(i_ppVO[i]->m_u32Priority);
        s64Extreme = i_bBelow ? std::min(s64Extreme, s64Value) : std::max(s64Extreme, s64Value);
    }
    // These limits keep the result within 1 to 62 for a search below and 2 to 63 for a search
    // above. A lowest value of 1 is refused, so 0 is never handed out.
    if (i_bBelow ? (s64Extreme < 2 || s64Extreme > 63) : (s64Extreme < 1 || s64Extreme > 62))
        return false;
    *o_ps32Value = static_cast<SInt32>(i_bBelow ? s64Extreme - 1 : s64Extreme + 1);
    return true;
}
} // namespace

// This and the next three searches differ only in the value compared and the direction. Before the
// window chains exist they return FALSE, so callers must test the result before using the output.
Bool CDecoder::GetChnBelowMin(SInt32* o_ps32Value, UInt32 i_u32Idx)
{
    return Search(m_pVirtualVO, i_u32Idx, CHN_WORD, true, o_ps32Value) ? TRUE : FALSE;
}

Bool CDecoder::GetPriBelowMin(SInt32* o_ps32Value, UInt32 i_u32Idx)
{
    return Search(m_pVirtualVO, i_u32Idx, PRIORITY, true, o_ps32Value) ? TRUE : FALSE;
}

Bool CDecoder::GetChnAboveMax(SInt32* o_ps32Value, UInt32 i_u32Idx)
{
    return Search(m_pVirtualVO, i_u32Idx, CHN_WORD, false, o_ps32Value) ? TRUE : FALSE;
}

Bool CDecoder::GetPriAboveMax(SInt32* o_ps32Value, UInt32 i_u32Idx)
{
    return Search(m_pVirtualVO, i_u32Idx, PRIORITY, false, o_ps32Value) ? TRUE : FALSE;
}

// Gives a number strictly between the two, or FALSE when none fits: 30 and 33 give 31, 30 and 31
// give FALSE. The 64-bit arithmetic keeps the difference and the sum from overflowing.
Bool CDecoder::MidPriority(SInt32 i_s32Low, SInt32 i_s32High, SInt32* o_ps32Mid)
{
    if (i_s32Low >= i_s32High || static_cast<SInt64>(i_s32High) - i_s32Low < 2)
        return FALSE;
    *o_ps32Mid = static_cast<SInt32>((static_cast<SInt64>(i_s32Low) + i_s32High) / 2);
    return TRUE;
}

// Testing low against high first also means that low + 1 cannot wrap around.
Bool CDecoder::MidPriorityU(UInt32 i_u32Low, UInt32 i_u32High, UInt32* o_pu32Mid)
{
    if (i_u32Low >= i_u32High || i_u32High == i_u32Low + 1)
        return FALSE;
    *o_pu32Mid = static_cast<UInt32>((static_cast<UInt64>(i_u32Low) + i_u32High) >> 1);
    return TRUE;
}

// Puts slots 0 to 4 back to channels and priorities 30 to 34 and the base map to priority 0. No
// binding is changed here, and StopWindowChains unbinds by m_VoChn, so a link made under another
// number is no longer found by it.
void CDecoder::ResetVirtualVoPri()
{
    if (m_pVirtualVO == nullptr)
        return;
    for (UInt32 i = 0; i < BASE_MAP_SLOT; ++i) {
        if (m_pVirtualVO[i] == nullptr)
            continue;
        m_pVirtualVO[i]->m_VoChn = static_cast<VO_CHN>(WINDOW_CHN_BASE + i);
        m_pVirtualVO[i]->SetPriority(WINDOW_CHN_BASE + i);
    }
    if (m_pVirtualVO[BASE_MAP_SLOT] != nullptr)
        m_pVirtualVO[BASE_MAP_SLOT]->SetPriority(0);
}

// The count runs over group numbers from 0, not over slots: the windows own groups 1 to 6, so
// reaching all six takes a count of 7.
void CDecoder::UnbindWindowChains(SInt32 i_s32Count)
{
    for (SInt32 s32Grp = 0; s32Grp < i_s32Count; ++s32Grp) {
        UnbindIfBound(HI_ID_VDEC, 0, s32Grp, HI_ID_VPSS, s32Grp, 0);
        // A window's output channel can be renumbered, so each of the 64 possible channels is
        // tried instead of relying on the number now stored.
        for (SInt32 s32Chn = 0; s32Chn < 64; ++s32Chn)
            UnbindIfBound(HI_ID_VPSS, s32Grp, 2, HI_ID_VOU, VIRTUAL_VO_DEV, s32Chn);
    }
    // The main decoder's link is removed whatever the count, even when it is 0.
    UnbindIfBound(HI_ID_VDEC, 0, m_objVDEC.m_VdecChn, HI_ID_VPSS, m_objVPSS.m_VpssGrp, 0);
}

void CDecoder::CreateWindowChains()
{
    // Built whole first: the event thread's listing sees either no arrays
    // or complete ones.
    CVDEC** ppVdec = new CVDEC*[MAX_WINDOWS];
    CVPSS** ppVpss = new CVPSS*[MAX_WINDOWS];
    CVO** ppVo = new CVO*[MAX_WINDOWS];
    for (UInt32 i = 0; i < MAX_WINDOWS; ++i) {
        // Number 0 is left to the main decoder and group of g_objDecoder, so slot i takes i + 1.
        ppVdec[i] = new CVDEC(static_cast<VDEC_CHN>(i + 1));
        ppVdec[i]->m_PicSize = MPP_PIC_HD1080;
        ppVpss[i] = new CVPSS(static_cast<VPSS_GRP>(i + 1), 2, MPP_PIC_HD1080, 99);
        if (i < BASE_MAP_SLOT) {
            ppVo[i] = new CVO(VIRTUAL_VO_DEV, static_cast<VO_CHN>(WINDOW_CHN_BASE + i));
            ppVo[i]->SetPriority(WINDOW_CHN_BASE + i);
        } else {
            // Priority 0 keeps the base map below the windows' 30 to 34.
            ppVo[i] = new CVO(VIRTUAL_VO_DEV, 0);
            ppVo[i]->SetPriority(0);
        }
    }
    // Only the three assignments need the lock. They overwrite the old pointers, so an earlier set
    // must already have been freed or it would leak.
    CMutexGuard objGuard(&m_objPipelineMutex);
    m_pVDEC = ppVdec;
    m_pVPSS = ppVpss;
    m_pVirtualVO = ppVo;
}

// Stopping comes first because it reads the channel numbers and started flags from the objects
// that freeing deletes.
void CDecoder::DeleteWindowChains()
{
    StopWindowChains();
    FreeWindowChains();
}

void CDecoder::StopWindowChains()
{
    if (m_pVDEC != nullptr && m_pVPSS != nullptr && m_pVirtualVO != nullptr) {
        for (UInt32 i = 0; i < MAX_WINDOWS; ++i) {
            CVDEC* pVdec = m_pVDEC[i];
            CVPSS* pVpss = m_pVPSS[i];
            CVO* pVo = m_pVirtualVO[i];
            // Both links are removed before any stage of the chain stops. The pair is named by the
            // numbers held in the objects, so those must still be the ones it was bound with.
            if (pVdec != nullptr && pVpss != nullptr)
                UnbindIfBound(HI_ID_VDEC, 0, pVdec->m_VdecChn, HI_ID_VPSS, pVpss->m_VpssGrp, 0);
            if (pVpss != nullptr && pVo != nullptr)
                UnbindIfBound(HI_ID_VPSS, pVpss->m_VpssGrp, pVpss->m_VpssChn, HI_ID_VOU, pVo->m_VoDev, pVo->m_VoChn);
            // The started flags let this run on chains that were only partly started, or created
            // and never started.
            if (pVdec != nullptr && pVdec->m_bStarted)
                pVdec->Stop();
            if (pVpss != nullptr && pVpss->m_bStarted)
                pVpss->Stop();
            if (pVo != nullptr && pVo->m_bStarted)
                pVo->Stop();
        }
    }
}

// Deletes without stopping anything itself. The lock covers both the deletes and the resets to
// null, so a thread that walks the arrays under it never meets a freed object, and a second call
// finds nothing to delete.
void CDecoder::FreeWindowChains()
{
    CMutexGuard objGuard(&m_objPipelineMutex);
    for (UInt32 i = 0; i < MAX_WINDOWS; ++i) {
        if (m_pVDEC != nullptr)
            delete m_pVDEC[i];
        if (m_pVPSS != nullptr)
            delete m_pVPSS[i];
        if (m_pVirtualVO != nullptr)
            delete m_pVirtualVO[i];
    }
    delete[] m_pVDEC;
    delete[] m_pVPSS;
    delete[] m_pVirtualVO;
    m_pVDEC = nullptr;
    m_pVPSS = nullptr;
    m_pVirtualVO = nullptr;
}

// Only the first letter of the setting counts, so "yes" and "Y" both switch it on. Output type 4
// is OUTPUT_CVBS.
Bool CDecoder::LowDelay() const
{
    return (g_szLowDelayMode[0] == 'y' || g_szLowDelayMode[0] == 'Y') && m_eOutputType != 4;
}

} // namespace ipdecoder
