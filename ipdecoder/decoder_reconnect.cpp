// CDecoder: applying source_select. The reconnect tears every window down
// and builds the picture again (one full-screen source, or up to four
// windows on the virtual output device); the video-wall change reaches a
// new list with one small step and falls back to a reconnect otherwise.
// Both run on the controller thread.
#include <cstring>

#include <strings.h>

#include "baselib/logger.h"
#include "baselib/netutils.h"
#include "baselib/paramtable.h"
#include "baselib/xmlinfofile.h"
#include "mpp/mpp_bind.h"

#include "common/frameinfoheader.h"

#include "decoder/autodetectstreamreceiveandwriter.h"
#include "decoder/multicastleave.h"
#include "decoder/switchoptlist.h"
#include "decoder/switchopttext.h"
#include "decoder/timeoutlist.h"

#include "decoder.h"
#include "mpi_sys.h"

// Turns the source_select list into running receivers, decoders and bindings. ReconnectStreams
// takes down receivers, then channels, then bindings, before it chooses the work mode and builds
// again. HandleVideoWallChange instead compares the new list with m_s8SrcNum and the recorded
// names and rectangles, then opens, closes or adjusts windows. If that step fails,
// FallBackToReconnect requests the full rebuild, so a half-made change does not have to be undone.
// Both hold the pipeline mutex throughout, and helpers take it again on the same thread.
CTimeoutList* g_pTimeoutList = nullptr;

namespace ipdecoder {

namespace {
// Sizes the arrays of T_Sources and is the highest count ReadWallList accepts.
const SInt32 MAX_SOURCES = 4;

// The addresses and ids that a source list yields.
struct T_Sources {
    // Room for a dotted IPv4 address of at most 15 characters and its terminator.
    char aszAddr[MAX_SOURCES][16];
    char aszMac[MAX_SOURCES][13];
    SInt32 s32Count;
};

// Everything is cleared first, so unused entries read as empty strings; ReconnectStreams passes
// entry 0 on even when the list is empty. The count is brought into range: -1 becomes 0 and 6
// becomes 4. The kind is 1 for the video list and 3 for the audio list.
void ParseSources(const char* i_pszList, UInt8 i_u8Kind, T_Sources& o_stSrc)
{
    memset(&o_stSrc, 0, sizeof(o_stSrc));
    SInt32 n = make_multicast_ips(i_pszList, o_stSrc.aszAddr, o_stSrc.aszMac, MAX_SOURCES, i_u8Kind);
    o_stSrc.s32Count = n < 0 ? 0 : (n > MAX_SOURCES ? MAX_SOURCES : n);
}

// Writes one video and one audio key for each window up to the count, which must not exceed
// MAX_SOURCES. Keys beyond the count are not touched, so stream_number tells how many are current.
void WriteStatus(SInt32 i_s32Count, const T_Sources& i_stVideo, const T_Sources& i_stAudio)
{
    CXmlInfoFile objFile(DEVICE_INFO_FILE);
    // Loaded before it is changed because the file has other users, such as WriteForceOutputKeys,
    // whose keys should survive the save.
    objFile.Load();
    char szValue[64];
    snprintf(szValue, sizeof szValue, "%d", i_s32Count);
    objFile.SetParam(DEVICE_INFO_SECTION, "stream_number", "string", szValue);
    // With other than exactly one audio entry the audio key stays empty: no
    // audio address was given to the pipelines.
    const bool bAudio = i_stAudio.s32Count == 1;
    for (SInt32 i = 0; i < i_s32Count; ++i) {
        char szKey[32];
        snprintf(szKey, sizeof szKey, "stream_info_%d", i);
        // The longest text is 12 + 1 + 15 + 1 + 5 = 34 characters for a five-digit port, which
        // fits the 64 bytes.
        snprintf(szValue, sizeof szValue, "%s/%s:%u", i_stVideo.aszMac[i], i_stVideo.aszAddr[i], STREAM_VIDEO_PORT);
        objFile.SetParam(DEVICE_INFO_SECTION, szKey, "string", szValue);
        snprintf(szKey, sizeof szKey, "audio_stream_info_%d", i);
        // The audio entry names the video port as well.
        if (bAudio)
            snprintf(szValue, sizeof szValue, "%s/%s:%u", i_stAudio.aszMac[0], i_stAudio.aszAddr[0], STREAM_VIDEO_PORT);
        else
            szValue[0] = '\0';
        objFile.SetParam(DEVICE_INFO_SECTION, szKey, "string", szValue);
    }
    if (objFile.Save() != 0)
        LOG_ERROR("save <%s> fail", DEVICE_INFO_FILE);
}

bool SameRect(const SInt32* i_ps32A, const T_WindowRect& i_stB)
{
    // The pointer must lead to as many bytes as a T_WindowRect has. The comparison is exact, so a
    // shift by one pixel counts as a change.
    return memcmp(i_ps32A, &i_stB, sizeof(T_WindowRect)) == 0;
}
} // namespace

// Only stores the text; QueueSwitchOpt evaluates it during the next reconnect. A newer text
// replaces one still waiting, and null stores an empty one.
void CDecoder::SetSwitchOptText(const char* i_pszText)
{
    CMutexGuard objGuard(&m_objSwitchOptMutex);
    m_strSwitchOpt = i_pszText != nullptr ? i_pszText : "";
}

void CDecoder::QueueSwitchOpt()
{
    CMutexGuard objGuard(&m_objSwitchOptMutex);
    UInt32 u32Seq = 0;
    const E_SwitchText eText = ReadSwitchText(m_strSwitchOpt, &u32Seq);
    // A text to drop is discarded, one to queue is pushed and then cleared, and with any other
    // result it stays for a later call.
    if (eText == SWITCH_TEXT_DROP)
        m_strSwitchOpt.clear();
    if (eText != SWITCH_TEXT_QUEUE)
        return;
    PushSwitchOpt(u32Seq);
    m_strSwitchOpt.clear();
}

// Stores the overlay switch in the settings and requests a reconnect, which then picks the work
// mode. If the value is already set, nothing is saved or requested, so ReconnectStreams can call
// this without starting an endless chain of reconnects.
Bool CDecoder::SetVideoOverlay(Bool i_bOn)
{
    const char cWant = i_bOn ? 'y' : 'n';
    if (g_szVideoOverlay[0] == cWant)
        return TRUE;
    {
        // The file's lock first, then the table's (in load_all_params). A
        // file that did not load or parse stays as it is, and so do the
        // settings: saving it would turn every other setting into its
        // default.
        CXmlParamFile objFile(KIV_PARAM_FILE);
        if (objFile.Load() != 0 || objFile.ParseFailed()) {
            LOG_ERROR("parse the xml failed, vw_overlay <%c> not saved", cWant);
            return FALSE;
        }
        objFile.SetParam("CHANNEL_1", "vw_overlay", "string", i_bOn ? "y" : "n");
        load_all_params(&objFile, FALSE);
        // A failed save is only logged. The settings were already taken from the changed file
        // object, so the reconnect still follows and the result is TRUE.
        if (objFile.Save() != 0)
            LOG_ERROR("save <%s> fail", KIV_PARAM_FILE);
    }
    NotifyReconnect();
    return TRUE;
}

// Each receiver is stopped before it is deleted. The null pointer left at the end means that there
// are no pipelines, which AllStreamsBroken reads as broken.
void CDecoder::DeletePipelines()
{
    CMutexGuard objGuard(&m_objPipelineMutex);
    if (m_pStreamReceiver == nullptr)
        return;
    for (UInt32 i = 0; i < MAX_WINDOWS; ++i) {
        if (m_pStreamReceiver[i] == nullptr)
            continue;
        m_pStreamReceiver[i]->Stop();
        delete m_pStreamReceiver[i];
    }
    delete[] m_pStreamReceiver;
    m_pStreamReceiver = nullptr;
}

void CDecoder::ReconnectStreams()
{
    // The whole rebuild under the pipeline lock: the event thread's listing
    // sees the chains before or after it, never in between.
    CMutexGuard objChains(&m_objPipelineMutex);
    T_Sources stVideo;
    T_Sources stAudio;
    ParseSources(g_szch_select[0], 1, stVideo);
    ParseSources(g_szch_select_audio, 3, stAudio);
    SInt32 n = stVideo.s32Count;
    // Audio is used only with exactly one entry; with none or several the receiver gets a null
    // address.
    const char* pszAudioIp = stAudio.s32Count == 1 ? stAudio.aszAddr[0] : nullptr;

    CMulticastLeave::OnTxChange(stVideo.aszAddr[0]);

    // The receivers go first, since they were given pointers to the decoder, audio and output
    // objects that are stopped next.
    DeletePipelines();
    // The three window arrays are used together, so the loop runs only if all of them exist.
    if (m_pVDEC != nullptr && m_pVPSS != nullptr && m_pVirtualVO != nullptr) {
        for (UInt32 i = 0; i < MAX_WINDOWS; ++i) {
            if (m_pVDEC[i]->m_bStarted)
                m_pVDEC[i]->Stop();
            if (m_pVPSS[i]->m_bStarted)
                m_pVPSS[i]->Stop();
            if (m_pVirtualVO[i]->m_bStarted)
                m_pVirtualVO[i]->Stop();
        }
    }
    StopReencode();
    ResetVirtualVoPri();
    UnbindWindowChains(MAX_WINDOWS);
    m_objAO.Stop();
    if (m_objVDEC.m_bStarted)
        m_objVDEC.Reset();
    if (g_pTimeoutList != nullptr)
        g_pTimeoutList->PostEvents(TASK_EVENT_START);

    const SInt32 c = get_num_src(g_szch_select[0]);
    // A count outside 1 to MAX_WINDOWS is logged and leaves m_s8SrcNum as it was.
    if (c >= 1 && c <= MAX_WINDOWS)
        m_s8SrcNum = static_cast<SInt8>(c);
    else
        LOG_WARN("mac num <%d> <%s>", c, g_szch_select[0]);
    // The audio output was stopped above and is started here only for a single source.
    if (m_s8SrcNum == 1)
        m_objAO.Start();
    m_objSrcAddr.SetIpAndPort(g_szHDStreamIP, g_szHDStreamPort, g_szRAWAudioIP, g_szRAWAudioPort);
    QueueSwitchOpt();

    if (g_szVideoOverlay[0] == 'n' || g_szVideoOverlay[0] == 'N') {
        m_eWorkMode = 0;
        ForgetVirtualVoFmt();
        CheckVoStatus(0);
        // Without overlay only the first address is used: a count of 3 becomes 1, while 0 stays 0.
        for (T_SrcAddrHalf* pHalf : {&m_objSrcAddr.stVideo, &m_objSrcAddr.stAudio}) {
            pHalf->u8CurIdx = 0;
            if (pHalf->u8Count > 1)
                pHalf->u8Count = 1;
        }
        if (n > 1)
            n = 1;
        // With n already stored this returns at once. With N it stores n and requests another
        // reconnect, unless the settings file cannot be loaded.
        SetVideoOverlay(FALSE);
        // The virtual output feeds the main group in wall mode. That binding is removed so that
        // the decoder can feed the group instead.
        if (m_pVirtualVO != nullptr)
            UnbindIfBound(HI_ID_VOU, m_pVirtualVO[0]->m_VoDev, 0, HI_ID_VPSS, m_objVPSS.m_VpssGrp, 0);
        // Type 4 is CVBS, the last entry of g_aVOIntfTypeArray. SetupOutput binds its decoder
        // straight to the output, so it gets no binding to the main group.
        if (m_eOutputType != 4) {
            UnbindIfBound(HI_ID_VDEC, 0, m_objVDEC.m_VdecChn, HI_ID_VPSS, m_objVPSS.m_VpssGrp, 0);
            BindVDEC2VPSS(&m_objVDEC, &m_objVPSS);
        }
        // Without an address no array is created, and m_pStreamReceiver stays null.
        if (n == 0) {
            NotifyStreamLost();
        } else {
            CMutexGuard objGuard(&m_objPipelineMutex);
            // The parentheses set every entry to null, which the loops over the array rely on to
            // skip unused ones.
            m_pStreamReceiver = new CStreamReceiveAndWriter*[MAX_WINDOWS]();
            m_pStreamReceiver[0] = CreateStreamReceiveAndWriter(
                g_szTransportType[0], m_apPipelineAO, &m_objVDEC, stVideo.aszAddr[0], pszAudioIp,
                static_cast<SInt32>(m_u32DecoderIdx), this, m_apPipelineVO, &m_objSrcAddr);
            m_pStreamReceiver[0]->Start();
        }
        if (n != 0)
            IntfSyncCheck();
    } else {
        m_eWorkMode = 1;
        GetVirtualVoIntfSync(g_szVirtualVoFmt);
        CheckVoStatus(1);
        // In wall mode the main group takes its picture from the virtual output, so the single
        // decoder is detached from it.
        UnbindIfBound(HI_ID_VDEC, 0, m_objVDEC.m_VdecChn, HI_ID_VPSS, m_objVPSS.m_VpssGrp, 0);
        if (n < 1) {
            NotifyStreamLost();
        } else {
            {
                CMutexGuard objGuard(&m_objPipelineMutex);
                m_pStreamReceiver = new CStreamReceiveAndWriter*[MAX_WINDOWS]();
            }
            // The list's count and the number of addresses can differ; the smaller one wins for
            // both. With three sources but two addresses, n and m_s8SrcNum both become 2.
            if (n != m_s8SrcNum) {
                LOG_WARN("src<%d>!=ipNum<%d> <%s>", static_cast<int>(m_s8SrcNum), n, g_szch_select[0]);
                n = std::min<SInt32>(n, m_s8SrcNum);
                m_s8SrcNum = static_cast<SInt8>(n);
            }
            // These names are the record that WindowsKept compares with the next list, so old ones
            // are wiped first.
            memset(m_aszSrcName, 0, sizeof(m_aszSrcName));
            get_num_addr(g_szch_select[0], n, m_aszSrcName);
            GetSrcConfigInfo(n, reinterpret_cast<SInt32*>(m_as32SrcOverlayPos), FALSE);
            StartDecode(n);
            if (g_szBackgroundMapDisplay[0] == 'y' || g_szBackgroundMapDisplay[0] == 'Y')
                UpdateBaseMap(0);
            // Pipeline i serves window i with address i right after a reconnect. Later code does
            // not count on that: CloseOneWindow finds the entry through PipelineAt.
            for (SInt32 i = 0; i < n; ++i)
                OpenPipeline(static_cast<UInt32>(i), static_cast<UInt8>(i), stVideo.aszAddr[i], i);
            StopCoveredStreams();
            PrintDecoderStatus("start decoder info");
            IntfSyncCheck();
        }
    }

    // StopReencode ended the re-encoding above, so it is set up again here for either work mode,
    // with the encoder started and bound before the sender.
    if (g_szVencEnable[0] == 'y') {
        StartVenc(&m_objVENC);
        BindVPSS2VENC(&m_objVPSS, &m_objVENC, 3);
        StartSender(&m_pSender);
    }
    // The count is the reduced one, so the status names the windows that were set up and not every
    // entry of the list.
    WriteStatus(n, stVideo, stAudio);
}

// Handles a difference of one window, or changes within the same number. From two windows, a list
// of three goes to OpenOneWindow and a list of one to CloseOneWindow; a list of four fails in
// OpenOneWindow and leads to a reconnect.
void CDecoder::HandleVideoWallChange()
{
    CMutexGuard objChains(&m_objPipelineMutex); // as ReconnectStreams
    ResumeStreamDelivery();
    // A single full-screen source has no window chains to alter, so leaving that mode takes a full
    // rebuild.
    if (m_eWorkMode == 0) {
        LOG_WARN("WORK MODE NORMAL, chang all");
        FallBackToReconnect(FALSE);
        return;
    }
    if (g_szVideoOverlay[0] == 'n' || g_szVideoOverlay[0] == 'N') {
        LOG_WARN("Video overaly no enable <%s>, change all", g_szVideoOverlay);
        FallBackToReconnect(FALSE);
        return;
    }
    if (g_szBackgroundMapDisplay[0] == 'n' || g_szBackgroundMapDisplay[0] == 'N')
        CloseBaseMap();
    else
        UpdateBaseMap(0);

    T_WallList stNew = {};
    if (!ReadWallList(stNew)) {
        FallBackToReconnect(TRUE);
        return;
    }
    const SInt32 o = m_s8SrcNum;
    Bool bDone;
    if (stNew.s32Num > o)
        bDone = OpenOneWindow(stNew, o);
    else if (stNew.s32Num < o)
        bDone = CloseOneWindow(stNew, o);
    else
        bDone = AdjustWindows(stNew, o);
    if (!bDone) {
        FallBackToReconnect(TRUE);
        return;
    }
    // Reached only after a successful step, when the new set of windows is in place.
    StopCoveredStreams();
    PrintDecoderStatus("vw changed ok status");
}

// The next pass's reconnect rebuilds every window.
void CDecoder::FallBackToReconnect(Bool i_bStatusPrint)
{
    if (i_bStatusPrint)
        PrintDecoderStatus("vw changed fail status");
    NotifyReconnect();
    // No window counts as shown from here on, so UpdateBaseMap turns to the main group until the
    // reconnect has counted the list again.
    m_s8SrcNum = 0;
}

// Fills the new list or returns FALSE. Zero sources are valid, as when the last window closes; a
// negative count or more than four is refused.
Bool CDecoder::ReadWallList(T_WallList& o_stNew)
{
    const SInt32 n = get_num_src(g_szch_select[0]);
    if (n < 0 || n > MAX_SOURCES) {
        LOG_ERROR("mac num <%d> <%s>", n, g_szch_select[0]);
        return FALSE;
    }
    const SInt32 s32Copied = get_num_addr(g_szch_select[0], n, o_stNew.aszName);
    // Every counted source must also yield a name, or the entries could not be matched to windows.
    if (s32Copied != n) {
        LOG_ERROR("mac num <%d> != ret <%d> <%s>", n, s32Copied, g_szch_select[0]);
        return FALSE;
    }
    o_stNew.s32Num = n;
    GetSrcCropInfo(n, reinterpret_cast<SInt32*>(o_stNew.astArea));
    GetSrcConfigInfo(n, reinterpret_cast<SInt32*>(o_stNew.astPos), FALSE);
    PrintSrcConfig("new conf info", o_stNew.aszName, n, reinterpret_cast<SInt32*>(o_stNew.astArea), WINDOW_RECT_VALUES,
                   reinterpret_cast<SInt32*>(o_stNew.astPos));
    return TRUE;
}

// Checks that the first i_s32Last windows have the same name, source area and position as
// recorded. Going from two windows to three checks 0 and 1; if window 0 also moved, the result is
// FALSE and everything is rebuilt.
Bool CDecoder::WindowsKept(const T_WallList& i_stNew, SInt32 i_s32Last, const char* i_pszIdx, const char* i_pszStep)
{
    for (SInt32 j = 0; j < i_s32Last; ++j) {
        if (!NameMatches(i_stNew.aszName[j], m_aszSrcName[j])) {
            LOG_ERROR("%s <%d> new mac <%s> old mac <%s> not match, change all windows", i_pszIdx, j,
                      i_stNew.aszName[j], m_aszSrcName[j]);
            return FALSE;
        }
        // The recorded rectangles are read under the window state mutex, taken anew for each
        // window.
        CMutexGuard objGuard(&m_objWindowStateMutex);
        if (!SameRect(reinterpret_cast<const SInt32*>(&i_stNew.astArea[j]), m_as32SrcDisplayArea[j]) ||
            !SameRect(reinterpret_cast<const SInt32*>(&i_stNew.astPos[j]), m_as32SrcOverlayPos[j])) {
            LOG_ERROR("old disp and overlay para changed in %s windows, change all windows", i_pszStep);
            return FALSE;
        }
    }
    return TRUE;
}

void CDecoder::SetBaseMapChnMode()
{
    VPSS_CHN_MODE_S stMode;
    // Fields not set below stay zero.
    memset(&stMode, 0, sizeof(stMode));
    stMode.enChnMode = VPSS_CHN_MODE_USER;
    stMode.u32Width = BASE_MAP_WIDTH;
    stMode.u32Height = BASE_MAP_HEIGHT;
    m_pVPSS[BASE_MAP_SLOT]->SetChnMode(stMode, FALSE);
}

// The new list is the shown one with one window added at the end.
Bool CDecoder::OpenOneWindow(T_WallList& io_stNew, SInt32 i_s32Old)
{
    const SInt32 n = io_stNew.s32Num;
    // Just one window can be added in place; a larger step is left to the reconnect.
    if (n - i_s32Old != 1) {
        LOG_ERROR("new1 src num <%d> old src num <%d>, change all windows", n, i_s32Old);
        return FALSE;
    }
    if (!WindowsKept(io_stNew, n - 1, "idx1", "opening"))
        return FALSE;
    if (i_s32Old == 0) {
        // The first window: the virtual output goes back into the main group
        // and the base map under the windows onto its own channel.
        UnbindIfBound(HI_ID_VOU, m_pVirtualVO[0]->m_VoDev, 0, HI_ID_VPSS, m_objVPSS.m_VpssGrp, 0);
        BindVO2VPSS(m_pVirtualVO[0], &m_objVPSS);
        // The channel mode is set before the group is started again and bound to its output
        // channel. CloseOneWindow removes the chains when the last window goes, so the first new
        // one has to restore this.
        SetBaseMapChnMode();
        CVPSS* pBaseMap = m_pVPSS[BASE_MAP_SLOT];
        CVO* pBaseMapVo = m_pVirtualVO[BASE_MAP_SLOT];
        if (pBaseMap->m_bStarted)
            pBaseMap->Start(TRUE);
        UnbindIfBound(HI_ID_VPSS, pBaseMap->m_VpssGrp, pBaseMap->m_VpssChn, HI_ID_VOU, pBaseMapVo->m_VoDev,
                      pBaseMapVo->m_VoChn);
        BindVPSS2VO(pBaseMap, pBaseMapVo, -1);
    }
    // The new window takes the last index: going from two to three gives p = 2.
    const SInt32 p = n - 1;
    if (!AddStream(E_VO_VIDEO_LAYER_TOP, static_cast<UInt8>(p), io_stNew.aszName[p],
                   static_cast<SInt8>(strnlen(io_stNew.aszName[p], SRC_NAME_SIZE)),
                   reinterpret_cast<SInt32*>(&io_stNew.astArea[p]), WINDOW_RECT_VALUES,
                   reinterpret_cast<SInt32*>(&io_stNew.astPos[p]), WINDOW_RECT_VALUES)) {
        LOG_ERROR("add stream fail, change all windows");
        return FALSE;
    }
    LOG_INFO("open a window ok");
    return TRUE;
}

// The new list is the shown one without its last window.
Bool CDecoder::CloseOneWindow(const T_WallList& i_stNew, SInt32 i_s32Old)
{
    const SInt32 n = i_stNew.s32Num;
    if (i_s32Old - n != 1) {
        LOG_ERROR("new2 src num <%d> old src num <%d>, change all windows", n, i_s32Old);
        return FALSE;
    }
    if (!WindowsKept(i_stNew, n, "idx2", "closing"))
        return FALSE;
    if (m_pStreamReceiver == nullptr) {
        LOG_ERROR("close a window, m_pStreamReceiver is NULL");
        return FALSE;
    }
    const SInt32 s32Last = i_s32Old - 1;
    // The receiver's entry can differ from the window's position, so it is looked up; a negative
    // result means that no receiver serves this window.
    const SInt32 s32Entry = PipelineAt(static_cast<UInt8>(s32Last), MAX_WINDOWS);
    if (s32Entry < 0) {
        LOG_ERROR("close src <%s>, can not find StreamReceiver", m_aszSrcName[s32Last]);
        return FALSE;
    }
    char szName[SRC_NAME_SIZE];
    // DelStream gets a copy of the name, independent of the record that is cleared afterwards.
    memcpy(szName, m_aszSrcName[s32Last], sizeof szName);
    if (!DelStream(static_cast<UInt8>(s32Entry), m_pStreamReceiver[s32Entry]->m_u8VdecIdx, szName,
                   static_cast<SInt8>(strnlen(szName, SRC_NAME_SIZE)))) {
        LOG_ERROR("DelStream <%s> fail, change all windows", szName);
        return FALSE;
    }
    // Count and record change only after the stream is gone. On failure they stay, and the caller
    // falls back to a reconnect.
    m_s8SrcNum = static_cast<SInt8>(s32Last);
    ClearRecord(s32Last);
    // With no window left the chains are unbound as well, which OpenOneWindow reverses for the
    // next first window.
    if (m_s8SrcNum == 0)
        UnbindWindowChains(MAX_WINDOWS);
    LOG_INFO("close a window ok");
    return TRUE;
}

// As many windows as shown: the ones that differ are changed in place.
Bool CDecoder::AdjustWindows(T_WallList& io_stNew, SInt32 i_s32Old)
{
    // No windows before and none now: there is nothing to adjust, and this counts as success.
    if (i_s32Old == 0)
        return TRUE;
    // Unlike opening and closing, this does not call WindowsKept first, because changed names and
    // rectangles are what it is here to apply.
    if (!AdjustStream(io_stNew.aszName, io_stNew.s32Num, reinterpret_cast<SInt32*>(io_stNew.astArea),
                      WINDOW_RECT_VALUES, reinterpret_cast<SInt32*>(io_stNew.astPos))) {
        LOG_ERROR("AdjustStream fail, change all windows");
        return FALSE;
    }
    return TRUE;
}

} // namespace ipdecoder
