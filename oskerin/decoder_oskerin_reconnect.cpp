// CDecoder: applying source_select. The reconnect tears every window down
// and builds the picture again (one full-screen source, or up to four
// windows on the virtual output device); the video-wall change reaches a
// new list with one small step and falls back to a reconnect otherwise.
// Both run on the controller thread.
#include <cstring>
#include <strings.h>

#include "decoder/autodetectstreamreceiveandwriter.h"
#include "decoder_oskerin.h"
#include "baselib/logger.h"
#include "mpi_sys.h"
#include "mpp/mpp_bind.h"
#include "decoder/multicastleave.h"
#include "baselib/netutils.h"
#include "baselib/paramtable.h"
#include "decoder/switchoptlist.h"
#include "switchopttext.h"
#include "decoder/timeoutlist.h"
#include "baselib/xmlparamfile.h"

// ReconnectStreams posts its start event only when this is set.
CTimeoutList* g_pTimeoutList = nullptr;

namespace ipdecoder {

namespace {
const char* const STATUS_FILE = "/var/tmpfs/device_info.xml";
const char* const STATUS_SECTION = "DEVICE_INFO";
const UInt32 STREAM_PORT = 12345;
// Sizes the arrays of T_Sources and is the largest list HandleVideoWallChange takes without a
// reconnect.
const SInt32 MAX_SOURCES = 4;

// The addresses and ids that a source list yields.
struct T_Sources {
    // 16 bytes hold the longest dotted IPv4 address, 15 characters, and its terminator.
    char aszAddr[MAX_SOURCES][16];
    char aszMac[MAX_SOURCES][13];
    SInt32 s32Count;
};

// The count is forced into 0 to MAX_SOURCES, so it can index the arrays: -1 becomes 0 and 6
// becomes 4. Entries not filled stay empty strings because of the memset.
void ParseSources(const char* i_pszList, UInt8 i_u8Kind, T_Sources& o_stSrc)
{
    memset(&o_stSrc, 0, sizeof(o_stSrc));
    SInt32 n = make_multicast_ips(i_pszList, o_stSrc.aszAddr, o_stSrc.aszMac, MAX_SOURCES, i_u8Kind);
    o_stSrc.s32Count = n < 0 ? 0 : (n > MAX_SOURCES ? MAX_SOURCES : n);
}

// i_s32Count must not exceed MAX_SOURCES, since it indexes the addresses. Keys of a longer former
// list are not removed: going from 3 streams to 1 rewrites entry 0 only, so stream_number tells
// how many entries count.
void WriteStatus(SInt32 i_s32Count, const T_Sources& i_stVideo, const T_Sources& i_stAudio)
{
    CXmlParamFile objFile(STATUS_FILE);
    objFile.Load();
    char szValue[64];
    snprintf(szValue, sizeof szValue, "%d", i_s32Count);
    objFile.SetParam(STATUS_SECTION, "stream_number", "string", szValue);
    // With other than exactly one audio entry the audio key stays empty: no
    // audio address was given to the pipelines.
    const bool bAudio = i_stAudio.s32Count == 1;
    for (SInt32 i = 0; i < i_s32Count; ++i) {
        char szKey[32];
        snprintf(szKey, sizeof szKey, "stream_info_%d", i);
        snprintf(szValue, sizeof szValue, "%s/%s:%u", i_stVideo.aszMac[i], i_stVideo.aszAddr[i], STREAM_PORT);
        objFile.SetParam(STATUS_SECTION, szKey, "string", szValue);
        snprintf(szKey, sizeof szKey, "audio_stream_info_%d", i);
        // Each video stream gets the same single audio entry.
        if (bAudio)
            snprintf(szValue, sizeof szValue, "%s/%s:%u", i_stAudio.aszMac[0], i_stAudio.aszAddr[0], STREAM_PORT);
        else
            szValue[0] = '\0';
        objFile.SetParam(STATUS_SECTION, szKey, "string", szValue);
    }
    if (objFile.Save() != 0)
        LOG_ERROR("save <%s> fail", STATUS_FILE);
}

// Compares bytes, so i_ps32A must point to as many integers as T_WindowRect holds, in the same
// order.
bool SameRect(const SInt32* i_ps32A, const T_WindowRect& i_stB)
{
    return memcmp(i_ps32A, &i_stB, sizeof(T_WindowRect)) == 0;
}
} // namespace

// Replaces a text that was not queued yet; null is stored as an empty text.
void CDecoder::SetSwitchOptText(const char* i_pszText)
{
    CMutexGuard objGuard(&m_objSwitchOptMutex);
    m_strSwitchOpt = i_pszText != nullptr ? i_pszText : "";
}

// A text is either dropped, queued and cleared, or kept for a later call. The lock spans reading,
// pushing and clearing, so a text set meanwhile by SetSwitchOptText cannot be wiped unread.
void CDecoder::QueueSwitchOpt()
{
    CMutexGuard objGuard(&m_objSwitchOptMutex);
    UInt32 u32Seq = 0;
    const E_SwitchText eText = ReadSwitchText(m_strSwitchOpt, &u32Seq);
    if (eText == SWITCH_TEXT_DROP)
        m_strSwitchOpt.clear();
    if (eText != SWITCH_TEXT_QUEUE)
        return;
    PushSwitchOpt(u32Seq);
    m_strSwitchOpt.clear();
}

// Writes the setting to the parameter file, loads it into the running settings and asks for a
// reconnect.
Bool CDecoder::SetVideoOverlay(Bool i_bOn)
{
    const char cWant = i_bOn ? 'y' : 'n';
    // ReconnectStreams itself calls this with FALSE. Without the early return each reconnect would
    // request the next one. Only lower case matches, so a stored 'N' is written again as 'n'.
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
        // The settings in memory have already changed, so a failed save is only logged and the
        // reconnect still goes ahead.
        if (objFile.Save() != 0)
            LOG_ERROR("save <%s> fail", KIV_PARAM_FILE);
    }
    NotifyReconnect();
    return TRUE;
}

// ReconnectStreams calls this with the pipeline lock already held, so m_objPipelineMutex has to be
// recursive.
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
    // Makes a second call harmless and lets HandleVideoWallChange see that there is no list.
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
    // n counts the addresses that were made, while c further down counts the entries of the list;
    // the two can differ and are reconciled in the window branch.
    SInt32 n = stVideo.s32Count;
    // Null unless the audio list gives exactly one address; with two or more none is chosen.
    const char* pszAudioIp = stAudio.s32Count == 1 ? stAudio.aszAddr[0] : nullptr;

    CMulticastLeave::OnTxChange(stVideo.aszAddr[0]);

    // The receivers go before the decoders and outputs, because they were created with pointers to
    // such objects and must not go on feeding them while they stop.
    DeletePipelines();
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

    // A count outside 1 to MAX_WINDOWS leaves m_s8SrcNum as it was, which is 0 after a fallback
    // from HandleVideoWallChange.
    const SInt32 c = get_num_src(g_szch_select[0]);
    if (c >= 1 && c <= MAX_WINDOWS)
        m_s8SrcNum = static_cast<SInt8>(c);
    else
        LOG_WARN("mac num <%d> <%s>", c, g_szch_select[0]);
    // Audio output was stopped above in every case and comes back only for a single source.
    if (m_s8SrcNum == 1)
        m_objAO.Start();
    m_objSrcAddr.SetIpAndPort(g_szHDStreamIP, g_szHDStreamPort, g_szRAWAudioIP, g_szRAWAudioPort);
    QueueSwitchOpt();

    if (g_szVideoOverlay[0] == 'n' || g_szVideoOverlay[0] == 'N') {
        // Full-screen mode. HandleVideoWallChange reads this value and answers any change made in
        // this mode with a reconnect.
        m_eWorkMode = 0;
        ForgetVirtualVoFmt();
        CheckVoStatus(0);
        // Both halves go back to their first address and keep at most one: a count of 3 becomes 1,
        // a count of 0 stays 0.
        for (T_SrcAddrHalf* pHalf : {&m_objSrcAddr.stVideo, &m_objSrcAddr.stAudio}) {
            pHalf->u8CurIdx = 0;
            if (pHalf->u8Count > 1)
                pHalf->u8Count = 1;
        }
        if (n > 1)
            n = 1;
        SetVideoOverlay(FALSE);
        // m_objVPSS is fed either by the virtual output device or directly by m_objVDEC. An MPP
        // receiver takes one source at a time, so the old binding is removed before the decoder is
        // bound.
        if (m_pVirtualVO != nullptr)
            UnbindIfBound(HI_ID_VOU, m_pVirtualVO[0]->m_VoDev, 0, HI_ID_VPSS, m_objVPSS.m_VpssGrp, 0);
        if (m_eOutputType != 4) {
            UnbindIfBound(HI_ID_VDEC, 0, m_objVDEC.m_VdecChn, HI_ID_VPSS, m_objVPSS.m_VpssGrp, 0);
            BindVDEC2VPSS(&m_objVDEC, &m_objVPSS);
        }
        if (n == 0) {
            NotifyStreamLost();
        } else {
            CMutexGuard objGuard(&m_objPipelineMutex);
            // The parentheses set every slot to null, which DeletePipelines relies on to skip
            // unused ones. Full-screen mode fills slot 0 only.
            m_pStreamReceiver = new CStreamReceiveAndWriter*[MAX_WINDOWS]();
            m_pStreamReceiver[0] =
                CreateStreamReceiveAndWriter(g_szTransportType[0], m_apPipelineAO, &m_objVDEC, stVideo.aszAddr[0],
                                             pszAudioIp, static_cast<SInt32>(m_u32DecoderIdx), this, m_apPipelineVO,
                                             &m_objSrcAddr);
            m_pStreamReceiver[0]->Start();
        }
        if (n != 0)
            IntfSyncCheck();
    } else {
        m_eWorkMode = 1;
        GetVirtualVoIntfSync(g_szVirtualVoFmt);
        CheckVoStatus(1);
        // The reverse of the full-screen branch: the direct path from the decoder is cut, since in
        // window mode the picture comes from the virtual device.
        UnbindIfBound(HI_ID_VDEC, 0, m_objVDEC.m_VdecChn, HI_ID_VPSS, m_objVPSS.m_VpssGrp, 0);
        if (n < 1) {
            NotifyStreamLost();
        } else {
            {
                CMutexGuard objGuard(&m_objPipelineMutex);
                m_pStreamReceiver = new CStreamReceiveAndWriter*[MAX_WINDOWS]();
            }
            // The smaller number wins, so that the steps below touch only windows with both a list
            // entry and an address: 3 entries and 2 addresses give 2 for both counts.
            if (n != m_s8SrcNum) {
                LOG_WARN("src<%d>!=ipNum<%d> <%s>", static_cast<int>(m_s8SrcNum), n, g_szch_select[0]);
                n = std::min<SInt32>(n, m_s8SrcNum);
                m_s8SrcNum = static_cast<SInt8>(n);
            }
            // These names are what HandleVideoWallChange later compares a new list with, so none
            // may survive from the former list.
            memset(m_aszSrcName, 0, sizeof(m_aszSrcName));
            get_num_addr(g_szch_select[0], n, m_aszSrcName);
            GetSrcConfigInfo(n, reinterpret_cast<SInt32*>(m_as32SrcOverlayPos), FALSE);
            StartDecode(n);
            // UpdateBaseMap picks its group by m_s8SrcNum, which must therefore have its final
            // value by now.
            if (g_szBackgroundMapDisplay[0] == 'y' || g_szBackgroundMapDisplay[0] == 'Y')
                UpdateBaseMap(0);
            for (SInt32 i = 0; i < n; ++i)
                OpenPipeline(static_cast<UInt32>(i), static_cast<UInt8>(i), stVideo.aszAddr[i], i);
            StopCoveredStreams();
            PrintDecoderStatus("start decoder info");
            IntfSyncCheck();
        }
    }

    // StopReencode ended the former run above, so the encoder, its binding and the sender are set
    // up anew.
    if (g_szVencEnable[0] == 'y') {
        StartVenc(&m_objVENC);
        BindVPSS2VENC(&m_objVPSS, &m_objVENC, 3);
        StartSender(&m_pSender);
    }
    // n is the reduced count here: full-screen mode reports at most one stream, whatever the list
    // holds.
    WriteStatus(n, stVideo, stAudio);
}

// Compares the new list with the windows that are open and takes one step: 2 to 3 sources opens a
// window, 3 to 2 closes the last, an equal number goes to AdjustStream. A jump such as 1 to 3, or
// a failed step, asks for a reconnect.
void CDecoder::HandleVideoWallChange()
{
    CMutexGuard objChains(&m_objPipelineMutex); // as ReconnectStreams
    ResumeStreamDelivery();
    bool bStatusPrint = true;
    auto fnFallBack = [this, &bStatusPrint]() {
        if (bStatusPrint)
            PrintDecoderStatus("vw changed fail status");
        NotifyReconnect();
        // Forgets the open windows; ReconnectStreams counts the sources again from the list.
        m_s8SrcNum = 0;
    };
    auto fnDone = [this]() {
        StopCoveredStreams();
        PrintDecoderStatus("vw changed ok status");
    };
    if (m_eWorkMode == 0) {
        LOG_WARN("WORK MODE NORMAL, chang all");
        bStatusPrint = false;
        fnFallBack();
        return;
    }
    if (g_szVideoOverlay[0] == 'n' || g_szVideoOverlay[0] == 'N') {
        LOG_WARN("Video overaly no enable <%s>, change all", g_szVideoOverlay);
        bStatusPrint = false;
        fnFallBack();
        return;
    }
    // CloseBaseMap restarts the group and output of the last slot instead of sending a picture to
    // it.
    if (g_szBackgroundMapDisplay[0] == 'n' || g_szBackgroundMapDisplay[0] == 'N')
        CloseBaseMap();
    else
        UpdateBaseMap(0);

    const SInt32 n = get_num_src(g_szch_select[0]);
    // 0 is accepted: it closes the last remaining window.
    if (n < 0 || n > MAX_SOURCES) {
        LOG_ERROR("mac num <%d> <%s>", n, g_szch_select[0]);
        fnFallBack();
        return;
    }
    char aszNew[MAX_WINDOWS][SRC_NAME_SIZE] = {};
    const SInt32 s32Copied = get_num_addr(g_szch_select[0], n, aszNew);
    if (s32Copied != n) {
        LOG_ERROR("mac num <%d> != ret <%d> <%s>", n, s32Copied, g_szch_select[0]);
        fnFallBack();
        return;
    }
    T_WindowRect astArea[MAX_WINDOWS] = {};
    T_WindowRect astPos[MAX_WINDOWS] = {};
    GetSrcCropInfo(n, reinterpret_cast<SInt32*>(astArea));
    GetSrcConfigInfo(n, reinterpret_cast<SInt32*>(astPos), FALSE);
    PrintSrcConfig("new conf info", aszNew, n, reinterpret_cast<SInt32*>(astArea), WINDOW_RECT_VALUES,
                   reinterpret_cast<SInt32*>(astPos));

    const SInt32 o = m_s8SrcNum;
    // 0: unchanged, 1: another id, 2: another area or position.
    auto fnCompare = [&](SInt32 j) {
        // Ignores case and compares over the length of the stored name.
        const size_t nLen = strnlen(m_aszSrcName[j], SRC_NAME_SIZE);
        if (strncasecmp(aszNew[j], m_aszSrcName[j], nLen) != 0)
            return 1;
        // The stored rectangles are read under their own lock; the names above are not covered by
        // it.
        CMutexGuard objGuard(&m_objWindowStateMutex);
        if (!SameRect(reinterpret_cast<SInt32*>(&astArea[j]), m_as32SrcDisplayArea[j]) ||
            !SameRect(reinterpret_cast<SInt32*>(&astPos[j]), m_as32SrcOverlayPos[j]))
            return 2;
        return 0;
    };
    // Windows 0 to i_s32Last - 1 must stay as they are.
    auto fnKept = [&](SInt32 i_s32Last, const char* i_pszIdx, const char* i_pszOpening) {
        // With i_s32Last at 0 there is nothing to compare and the result is true, as when the
        // first window opens.
        for (SInt32 j = 0; j < i_s32Last; ++j) {
            const int s32Diff = fnCompare(j);
            if (s32Diff == 1) {
                LOG_ERROR("%s <%d> new mac <%s> old mac <%s> not match, change all windows", i_pszIdx, j, aszNew[j],
                          m_aszSrcName[j]);
                return false;
            }
            if (s32Diff == 2) {
                LOG_ERROR("old disp and overlay para changed in %s windows, change all windows", i_pszOpening);
                return false;
            }
        }
        return true;
    };

    if (n > o) {
        if (n - o != 1) {
            LOG_ERROR("new1 src num <%d> old src num <%d>, change all windows", n, o);
            fnFallBack();
            return;
        }
        if (!fnKept(n - 1, "idx1", "opening")) {
            fnFallBack();
            return;
        }
        // Before the first window opens, the main group is switched to the virtual device as its
        // source, and slot 5, which carries the full-screen picture, is bound to its output again.
        if (o == 0) {
            UnbindIfBound(HI_ID_VOU, m_pVirtualVO[0]->m_VoDev, 0, HI_ID_VPSS, m_objVPSS.m_VpssGrp, 0);
            BindVO2VPSS(m_pVirtualVO[0], &m_objVPSS);
            VPSS_CHN_MODE_S stMode;
            memset(&stMode, 0, sizeof(stMode));
            stMode.enChnMode = VPSS_CHN_MODE_USER;
            stMode.u32Width = 1920;
            stMode.u32Height = 1080;
            // FALSE records the mode only; the group receives it when it is next started.
            m_pVPSS[5]->SetChnMode(stMode, FALSE);
            if (m_pVPSS[5]->m_bStarted)
                m_pVPSS[5]->Start(TRUE);
            UnbindIfBound(HI_ID_VPSS, m_pVPSS[5]->m_VpssGrp, m_pVPSS[5]->m_VpssChn, HI_ID_VOU,
                          m_pVirtualVO[5]->m_VoDev, m_pVirtualVO[5]->m_VoChn);
            BindVPSS2VO(m_pVPSS[5], m_pVirtualVO[5], -1);
        }
        // A new window is always the last one: going from 2 to 3 sources opens index 2.
        const SInt32 p = n - 1;
        if (AddStream(E_VO_VIDEO_LAYER_TOP, static_cast<UInt8>(p), aszNew[p],
                      static_cast<SInt8>(strnlen(aszNew[p], SRC_NAME_SIZE)), reinterpret_cast<SInt32*>(&astArea[p]),
                      WINDOW_RECT_VALUES, reinterpret_cast<SInt32*>(&astPos[p]), WINDOW_RECT_VALUES)) {
            LOG_INFO("open a window ok");
            fnDone();
        } else {
            LOG_ERROR("add stream fail, change all windows");
            fnFallBack();
        }
        return;
    }
    if (n < o) {
        if (o - n != 1) {
            LOG_ERROR("new2 src num <%d> old src num <%d>, change all windows", n, o);
            fnFallBack();
            return;
        }
        // Only the last window may go. From 3 to 2 sources, windows 0 and 1 must be unchanged;
        // removing the first entry shifts the others and leads to a reconnect.
        if (!fnKept(n, "idx2", "closing")) {
            fnFallBack();
            return;
        }
        if (m_pStreamReceiver == nullptr) {
            LOG_ERROR("close a window, m_pStreamReceiver is NULL");
            fnFallBack();
            return;
        }
        // The position in the receiver list need not equal the window number, so it is looked up;
        // a negative result means no pipeline serves that window.
        const SInt32 s32Entry = PipelineAt(static_cast<UInt8>(o - 1), MAX_WINDOWS);
        if (s32Entry < 0) {
            LOG_ERROR("close src <%s>, can not find StreamReceiver", m_aszSrcName[o - 1]);
            fnFallBack();
            return;
        }
        char szName[SRC_NAME_SIZE];
        // DelStream gets a copy, so the name in the error message does not depend on what happens
        // to the record.
        memcpy(szName, m_aszSrcName[o - 1], sizeof szName);
        if (!DelStream(static_cast<UInt8>(s32Entry), m_pStreamReceiver[s32Entry]->m_u8VdecIdx, szName,
                       static_cast<SInt8>(strnlen(szName, SRC_NAME_SIZE)))) {
            LOG_ERROR("DelStream <%s> fail, change all windows", szName);
            fnFallBack();
            return;
        }
        m_s8SrcNum = static_cast<SInt8>(o - 1);
        ClearRecord(o - 1);
        // With the last window gone no chain has a user left, so all bindings are removed.
        if (m_s8SrcNum == 0)
            UnbindWindowChains(MAX_WINDOWS);
        LOG_INFO("close a window ok");
        fnDone();
        return;
    }
    // The numbers are equal from here on; with no window before or after there is nothing to
    // adjust.
    if (o == 0) {
        fnDone();
        return;
    }
    // Gets the complete new list rather than single differences, as names, areas and positions may
    // all have changed at once.
    if (AdjustStream(aszNew, n, reinterpret_cast<SInt32*>(astArea), WINDOW_RECT_VALUES,
                     reinterpret_cast<SInt32*>(astPos))) {
        fnDone();
    } else {
        LOG_ERROR("AdjustStream fail, change all windows");
        fnFallBack();
    }
}

} // namespace ipdecoder
