// CDecoder: the source windows of the video wall. A window is one source
// shown through one chain (decoder, processing group, channel of the
// virtual output device 11) and fed by one receive-and-write pipeline.
// Windows are found by the two bytes the pipeline carries (slot and
// position), never by the pipeline's array index.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <strings.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/netutils.h"
#include "baselib/paramtable.h"
#include "mpp/mpp_bind.h"

#include "common/frameratectrl.h"

#include "decoder/autodetectstreamreceiveandwriter.h"

#include "decoder.h"

namespace ipdecoder {

namespace {
// The virtual device's periods end this share of the output's period
// before the output's (less the start's own lateness); the starts tried.
const SInt64 WALL_LEAD_SHARE = 8;
// The loop in StartVirtualDevBeforeOutput counts from 0 and leaves when the count equals this
// value, so it sleeps at most sixteen times before the device starts regardless.
const int WALL_START_TRIES = 16;

const UInt32 VIRTUAL_VO_INTF_TYPE = 16;
// Append measures against this size whatever buffer it is given, so a buffer passed to it must
// hold at least this many bytes.
const UInt32 PRINT_BUFFER_SIZE = 512;

// Clears the lowest bit, which rounds towards minus infinity: 641 becomes 640, and -3 becomes -4.
SInt64 EvenDown(SInt64 i_s64Value)
{
    return i_s64Value & ~1LL;
}

// Rounds down to a multiple of four, again towards minus infinity: 1083 becomes 1080, and -1
// becomes -4.
SInt64 Four(SInt64 i_s64Value)
{
    return i_s64Value & ~3LL;
}

// Appends to a fixed buffer; what does not fit is cut.
void Append(char* io_pszBuffer, const char* i_pszFormat, ...) __attribute__((format(printf, 2, 3)));
void Append(char* io_pszBuffer, const char* i_pszFormat, ...)
{
    // The buffer must already hold a terminated string, since the end of that text is where the
    // new text goes. Callers start it with "" or a newline.
    size_t uLen = strlen(io_pszBuffer);
    // With no room left beyond the terminator the call does nothing; a partly fitting text is cut
    // by vsnprintf, which still terminates it.
    if (uLen + 1 >= PRINT_BUFFER_SIZE)
        return;
    va_list args;
    va_start(args, i_pszFormat);
    vsnprintf(io_pszBuffer + uLen, PRINT_BUFFER_SIZE - uLen, i_pszFormat, args);
    va_end(args);
}
} // namespace

// Compares without regard to case, and only over the length of the stored name: stored "cam1" also
// accepts "CAM1-b", and an empty stored name accepts any given one. strnlen keeps the read inside
// the array when the stored name fills it without a terminator.
Bool CDecoder::NameMatches(const char* i_pszGiven, const char* i_pszStored)
{
    size_t uLen = strnlen(i_pszStored, SRC_NAME_SIZE);
    return strncasecmp(i_pszGiven, i_pszStored, uLen) == 0 ? TRUE : FALSE;
}

// A reference frame of no size cannot scale: the rectangle is taken as if
// given in the virtual output's own size.
static void ReferenceSize(const T_WindowRect& i_stPos, UInt32 i_u32VW, UInt32 i_u32VH, SInt64* o_ps64RW,
                          SInt64* o_ps64RH)
{
    *o_ps64RW = i_stPos.s32RefWidth > 0 ? i_stPos.s32RefWidth : static_cast<SInt64>(i_u32VW);
    *o_ps64RH = i_stPos.s32RefHeight > 0 ? i_stPos.s32RefHeight : static_cast<SInt64>(i_u32VH);
    // The value can still be zero here only when the virtual output's own size is zero. One then
    // stands in, because both callers divide by it.
    if (*o_ps64RW == 0)
        *o_ps64RW = 1;
    if (*o_ps64RH == 0)
        *o_ps64RH = 1;
}

// Scales the window's size from its reference frame to the virtual output and gives it to the
// slot's processing group. A width of 960 in a 3840 wide frame becomes 480 on a 1920 wide output.
// i_s32Idx serves only the messages; i_u32Slot picks the group. StartDecode and AddStream both
// call this before they start the group.
void CDecoder::SetWindowChnMode(UInt32 i_u32Slot, SInt32 i_s32Idx, const T_WindowRect& i_stPos, Bool i_bStartDecode,
                                Bool i_bApply)
{
    // The products are formed in 64 bits, since output size times window size can exceed 32 bits
    // when the reference frame is large.
    const SInt64 VW = m_u32VirtualVoWidth;
    const SInt64 VH = m_u32VirtualVoHeight;
    SInt64 RW, RH;
    ReferenceSize(i_stPos, m_u32VirtualVoWidth, m_u32VirtualVoHeight, &RW, &RH);
    SInt64 cw = VW * i_stPos.s32Width / RW;
    SInt64 ch = VH * i_stPos.s32Height / RH;
    // The minimum is applied before the rounding below. As 32 is itself a multiple of four,
    // rounding cannot take the result under it again: a height of 35 ends as 32.
    if (cw < 32) {
        if (i_bStartDecode)
            LOG_ERROR("idx<%d> vpss chn mode width <%d> less 32, set width 32", i_s32Idx, (int)cw);
        else
            LOG_ERROR("src <%d> vpss chn mode width <%d> less 32, set width 32", i_s32Idx, (int)cw);
        cw = 32;
    }
    if (ch < 32) {
        if (i_bStartDecode)
            LOG_ERROR("idx<%d> vpss chn mode height <%d> less 32, set height 32", i_s32Idx, (int)ch);
        else
            LOG_ERROR("src <%d> vpss chn mode height <%d> less 32, set height 32", i_s32Idx, (int)ch);
        ch = 32;
    }
    VPSS_CHN_MODE_S stMode;
    memset(&stMode, 0, sizeof(stMode));
    stMode.enChnMode = static_cast<VPSS_CHN_MODE_E>(1);
    stMode.u32Width = static_cast<HI_U32>(EvenDown(cw));
    stMode.u32Height = static_cast<HI_U32>(Four(ch));
    if (i_bStartDecode)
        LOG_INFO("vpss user chn mode idx<%d> width<%d> height<%d>", i_s32Idx, stMode.u32Width, stMode.u32Height);
    else
        LOG_INFO("vpss user chn mode src <%d> width<%d> height<%d>", i_s32Idx, stMode.u32Width, stMode.u32Height);
    m_pVPSS[i_u32Slot]->SetChnMode(stMode, i_bApply);
}

// Turns a window's rectangle into one that fits the virtual output: scale and round, raise to the
// minimum size, cap at the output's size, move back inside, close small gaps at the edges, round
// again. The result is also stored in the slot's channel object, which is what the callers here
// rely on; they ignore the returned copy.
RECT_S CDecoder::WindowRect(UInt32 i_u32Slot, SInt32 i_s32Idx, const T_WindowRect& i_stPos, Bool i_bStartDecode)
{
    const SInt64 VW = m_u32VirtualVoWidth;
    const SInt64 VH = m_u32VirtualVoHeight;
    SInt64 RW, RH;
    ReferenceSize(i_stPos, m_u32VirtualVoWidth, m_u32VirtualVoHeight, &RW, &RH);
    SInt64 x = EvenDown(VW * i_stPos.s32X / RW);
    SInt64 y = Four(VH * i_stPos.s32Y / RH);
    SInt64 w = EvenDown(VW * i_stPos.s32Width / RW);
    SInt64 h = Four(VH * i_stPos.s32Height / RH);
    // The start-up's messages lead with the window index.
    char szIdx[16] = "";
    if (i_bStartDecode)
        snprintf(szIdx, sizeof szIdx, "idx<%d> ", i_s32Idx);
    if (w < 32) {
        w = 32;
        LOG_ERROR("%svirtual vo overlay param <%d,%d><%d,%d>, width less 32, set width 32", szIdx, (int)x, (int)y,
                  (int)w, (int)h);
    }
    if (h < 32) {
        h = 32;
        LOG_ERROR("%svirtual vo overlay param <%d,%d><%d,%d>, height less 32, set height 32", szIdx, (int)x, (int)y,
                  (int)w, (int)h);
    }
    // The size is capped before the position is corrected below; otherwise VW - w could become
    // negative and push the window off the left edge.
    if (w > VW) {
        w = VW;
        LOG_ERROR("%svirtual vo overlay param <%d,%d><%d,%d>, width over %d, set width %d", szIdx, (int)x, (int)y,
                  (int)w, (int)h, (int)VW, (int)VW);
    }
    if (h > VH) {
        h = VH;
        LOG_ERROR("%svirtual vo overlay param <%d,%d><%d,%d>, height over %d, set height %d", szIdx, (int)x, (int)y,
                  (int)w, (int)h, (int)VH, (int)VH);
    }
    // A window reaching over the right edge is moved, not cut: on a 1920 wide output, x 1900 with
    // width 100 becomes x 1820.
    if (x + w > VW) {
        SInt64 s64Old = x;
        x = VW - w;
        LOG_ERROR("%svirtual vo overlay begin x=%d width=%d > virtual vo width=%d err, set x=%d", szIdx, (int)s64Old,
                  (int)w, (int)VW, (int)x);
    }
    if (y + h > VH) {
        SInt64 s64Old = y;
        y = VH - h;
        LOG_ERROR("%svirtual vo overlay begin y=%d height=%d > virtual vo height=%d err, set y=%d", szIdx, (int)s64Old,
                  (int)h, (int)VH, (int)y);
    }
    // Rounding down can leave a thin strip at the edge, so a gap of up to three pixels is given to
    // the window: x 960 and width 958 on 1920 become width 960. A gap of zero also enters here and
    // changes nothing but the log.
    if (VW - x - w <= 3) {
        SInt64 s64OldW = w;
        w = VW - x;
        LOG_WARN("%svirtual vo overlay adjust, old<x:%d><w:%d> new<x:%d><w:%d>", szIdx, (int)x, (int)s64OldW, (int)x,
                 (int)w);
    }
    if (VH - y - h <= 3) {
        SInt64 s64OldH = h;
        h = VH - y;
        LOG_WARN("%svirtual vo overlay adjust, old<y:%d><h:%d> new<y:%d><h:%d>", szIdx, (int)y, (int)s64OldH, (int)y,
                 (int)h);
    }
    // The corrections above can bring in unrounded values taken from the output's size, so
    // everything is rounded once more. With an output height of 1050, a full-height window goes
    // from 1048 to 1050 and back to 1048.
    RECT_S stRect;
    stRect.s32X = static_cast<HI_S32>(EvenDown(x));
    stRect.s32Y = static_cast<HI_S32>(Four(y));
    stRect.u32Width = static_cast<HI_U32>(EvenDown(w));
    stRect.u32Height = static_cast<HI_U32>(Four(h));
    CVO* pVo = m_pVirtualVO[i_u32Slot];
    pVo->m_stRect = stRect;
    if (i_bStartDecode)
        LOG_INFO("virtual vo idx<%d> overlay pos <%d,%d><%d,%d>", i_s32Idx, stRect.s32X, stRect.s32Y, stRect.u32Width,
                 stRect.u32Height);
    else
        LOG_INFO("virtual vo <idx:%d,dev:%d,chn:%d> overlay<x:%d,y:%d><w:%d,h:%d>", i_u32Slot, pVo->m_VoDev,
                 pVo->m_VoChn, stRect.s32X, stRect.s32Y, stRect.u32Width, stRect.u32Height);
    return stRect;
}

// Hands the current output timing to the pipelines in the first m_s8SrcNum entries, so that their
// frame control follows the output.
void CDecoder::IntfSyncCheck()
{
    // Read once, so the log and the pipelines get the same timing even if the member changes
    // meanwhile.
    const VO_INTF_SYNC_E eSync = m_eIntfSync;
    LOG_INFO("IntfSyncCheck: Final <%s/%f>", CVO::GetIntfSyncName(eSync),
             CIntfSync2FrmRate::GetFrmRate(static_cast<UInt32>(eSync)));
    // Pipelines are created and deleted under this mutex, so no entry can vanish during the loop.
    CMutexGuard objGuard(&m_objPipelineMutex);
    if (m_pStreamReceiver == nullptr)
        return;
    for (SInt32 i = 0; i < m_s8SrcNum && i < MAX_WINDOWS; ++i) {
        if (m_pStreamReceiver[i] != nullptr)
            m_pStreamReceiver[i]->InitFrameCtrl(eSync);
    }
}

// The counterpart of StopCoveredStreams: it turns forwarding on again for each open pipeline,
// covered or not. Having no pipeline array counts as success.
Bool CDecoder::ResumeStreamDelivery()
{
    CMutexGuard objGuard(&m_objPipelineMutex);
    if (m_pStreamReceiver == nullptr)
        return TRUE;
    for (UInt32 i = 0; i < MAX_WINDOWS; ++i) {
        if (m_pStreamReceiver[i] != nullptr)
            m_pStreamReceiver[i]->EnableForward(1);
    }
    return TRUE;
}

// The chain elements may still be bound from an earlier set-up: binding a
// bound pair again is refused, and the bind helpers stop the process on a
// refusal.
void CDecoder::BindWindowChain(UInt32 i_u32Slot, Bool i_bDecoderToo)
{
    CVDEC* pVdec = m_pVDEC[i_u32Slot];
    CVPSS* pVpss = m_pVPSS[i_u32Slot];
    CVO* pVo = m_pVirtualVO[i_u32Slot];
    // AddStream passes TRUE to have the whole chain linked here. StartDecode passes FALSE, because
    // it links decoder and group itself in its first loop and the base-map slot is bound without a
    // decoder.
    if (i_bDecoderToo) {
        UnbindIfBound(HI_ID_VDEC, 0, pVdec->m_VdecChn, HI_ID_VPSS, pVpss->m_VpssGrp, 0);
        BindVDEC2VPSS(pVdec, pVpss);
    }
    UnbindIfBound(HI_ID_VPSS, pVpss->m_VpssGrp, pVpss->m_VpssChn, HI_ID_VOU, pVo->m_VoDev, pVo->m_VoChn);
    BindVPSS2VO(pVpss, pVo, -1);
}

// Returns how long to wait from now until the next moment that lies the lead before a period's
// end. With origin 0, period 16000, lead 2000 and now 35000, the time into the period is 3000 and
// the wait is 11000, which ends at 46000, 2000 before 48000.
SInt64 CDecoder::WaitBeforePeriodEnd(SInt64 i_s64OriginNs, SInt64 i_s64PeriodNs, SInt64 i_s64LeadNs, SInt64 i_s64NowNs)
{
    // Without a period, or before the origin, there is no grid to align to, so the answer is not
    // to wait.
    if (i_s64PeriodNs <= 0 || i_s64NowNs < i_s64OriginNs)
        return 0;
    const SInt64 s64Into = (i_s64NowNs - i_s64OriginNs) % i_s64PeriodNs;
    const SInt64 s64Lead = i_s64LeadNs % i_s64PeriodNs;
    // The first remainder is negative when this period's point has already passed, because C++
    // keeps the sign of the dividend. 15000 into the period of the example above gives -1000, and
    // adding a period turns that into 15000, the wait for the next point.
    return ((i_s64PeriodNs - s64Lead - s64Into) % i_s64PeriodNs + i_s64PeriodNs) % i_s64PeriodNs;
}

// A steady clock, so setting the system time does not disturb the alignment. An origin compared
// with it must come from the same clock.
SInt64 CDecoder::MonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {
// sleep_for may return later than asked, which is why the caller looks at the clock again after
// each sleep.
void SleepNs(SInt64 i_s64Ns)
{
    std::this_thread::sleep_for(std::chrono::nanoseconds(i_s64Ns));
}
} // namespace

// StartVirtualDevBeforeOutput reads the time and sleeps only through these two pointers. If they
// are replaced, replace them as a pair: a sleep that does not advance the clock makes the loop use
// up its tries.
SInt64 (*CDecoder::s_pfnWallClockNs)() = &CDecoder::MonotonicNs;
void (*CDecoder::s_pfnWallSleepNs)(SInt64) = &SleepNs;

void CDecoder::StartVirtualDevBeforeOutput(UInt32 i_u32BufLen)
{
    // Its periods begin at its enable. Up to seven eighths of the lead after
    // the start point they still end before the output's; later, it waits
    // for the next start point, and after a few waits (a machine too busy
    // to wake up in time) it starts anyway.
    const SInt64 s64Period = m_s64OutputPeriodNs;
    // For a period of 16000000 ns the lead is 2000000 ns, and a start up to 1750000 ns late is
    // still accepted below.
    const SInt64 s64Lead = s64Period / WALL_LEAD_SHARE;
    // With no known output period the loop is skipped and the device starts at once.
    for (int i = 0; s64Period > 0; ++i) {
        const SInt64 s64Wait = WaitBeforePeriodEnd(m_s64OutputStartNs, s64Period, s64Lead, s_pfnWallClockNs());
        // Period minus wait is the time since the last start point. Continuing those numbers, a
        // wait of 14500000 means 1500000 late, so the device starts now and its periods end 500000
        // ns before the output's. A wait of 14000000 means 2000000 late, so it sleeps to the next
        // point.
        if (s64Wait == 0 || s64Period - s64Wait <= s64Lead * 7 / 8 || i == WALL_START_TRIES)
            break;
        s_pfnWallSleepNs(s64Wait);
    }
    CVO::StartDev(VIRTUAL_VO_DEV, VIRTUAL_VO_INTF_TYPE, m_eVirtualVoIntfSync, i_u32BufLen, FALSE, 0);
}

// Rebuilds the whole path for the first i_s32Num windows: the main group, then decoder and group
// of each window, then the virtual device and its channels, then the base map, and at the end the
// link from the virtual device back into the main group. The rectangles are read from
// m_as32SrcOverlayPos, so that table must be filled before the call.
void CDecoder::StartDecode(SInt32 i_s32Num)
{
    const Bool bLowDelay = LowDelay();
    // This only chooses the message. The mode itself was settled by LowDelay() above and goes to
    // the decoders through bLowDelay.
    if (g_szLowDelayMode[0] == 'y' || g_szLowDelayMode[0] == 'Y') {
        if (m_eOutputType == 4)
            LOG_INFO("decoder <%d> not run in lowdelaymode, becase CVBS not support it.", m_u32DecoderIdx);
        else
            LOG_INFO("decoder <%d> run in lowdelaymode.", m_u32DecoderIdx);
    }
    if (m_pVDEC == nullptr || m_pVPSS == nullptr || m_pVirtualVO == nullptr) {
        LOG_ERROR("StartDecode without window chains");
        return;
    }
    // The chain arrays and the rectangle table are indexed by window below, so the count is held
    // to their size.
    if (i_s32Num > MAX_WINDOWS)
        i_s32Num = MAX_WINDOWS;
    // StartWork has normally started this group already, so it is stopped first and then started
    // anew.
    m_objVPSS.Stop();
    m_objVPSS.Start(TRUE);
    for (SInt32 i = 0; i < i_s32Num; ++i) {
        m_pVDEC[i]->Start(bLowDelay, bLowDelay);
        SetWindowChnMode(static_cast<UInt32>(i), i, m_as32SrcOverlayPos[i], TRUE, FALSE);
        m_pVPSS[i]->Start(TRUE);
        UnbindIfBound(HI_ID_VDEC, 0, m_pVDEC[i]->m_VdecChn, HI_ID_VPSS, m_pVPSS[i]->m_VpssGrp, 0);
        BindVDEC2VPSS(m_pVDEC[i], m_pVPSS[i]);
    }
    CVO::StopDev(VIRTUAL_VO_DEV);
    // Stopping the device disabled all its channels.
    for (UInt32 i = 0; i < MAX_WINDOWS; ++i)
        m_pVirtualVO[i]->m_bStarted = FALSE;
    StartVirtualDevBeforeOutput(static_cast<UInt32>(strtoul(g_szVoBufLen, nullptr, 10)));
    UInt32 u32Width = 0, u32Height = 0, u32Rate = 0;
    KIV_ASSERT(CVO::GetVOWH(m_eVirtualVoIntfSync, &u32Width, &u32Height, &u32Rate));
    LOG_INFO("virtual vo res <%dX%d> fps <%d>", u32Width, u32Height, u32Rate);
    for (SInt32 i = 0; i < i_s32Num; ++i) {
        CVO* pVo = m_pVirtualVO[i];
        if (pVo->m_bStarted)
            KIV_ASSERT_MSG(pVo->Stop(), "m_pVirtualVO[i]->Stop()");
        // Fills the channel's rectangle, so it has to come before the channel's Start.
        WindowRect(static_cast<UInt32>(i), i, m_as32SrcOverlayPos[i], TRUE);
        pVo->SetSourceFrameRate(static_cast<SInt32>(u32Rate));
        KIV_ASSERT_MSG(pVo->Start(), "m_pVirtualVO[i]->Start()");
        BindWindowChain(static_cast<UInt32>(i), FALSE);
    }
    // With up to four windows the base-map slot runs as well, on a channel that covers the full
    // virtual output. With more windows its group and channel are not started here.
    if (i_s32Num <= 4) {
        SetBaseMapChnMode();
        m_pVPSS[BASE_MAP_SLOT]->Start(TRUE);
        CVO* pVo = m_pVirtualVO[BASE_MAP_SLOT];
        if (pVo->m_bStarted)
            KIV_ASSERT_MSG(pVo->Stop(), "m_pVirtualVO[5]->Stop()");
        pVo->m_stRect = RECT_S{0, 0, m_u32VirtualVoWidth, m_u32VirtualVoHeight};
        pVo->SetSourceFrameRate(static_cast<SInt32>(u32Rate));
        KIV_ASSERT_MSG(pVo->Start(), "m_pVirtualVO[5]->Start()");
        BindWindowChain(BASE_MAP_SLOT, FALSE);
    } else {
        LOG_ERROR("video overlay dec num <%d>", i_s32Num);
    }
    // The picture composed on the virtual device feeds the main group. This link comes last, when
    // the channels are already running; an earlier one is removed first, since binding it twice is
    // refused. StopWork takes the same link down before it frees the chains.
    UnbindIfBound(HI_ID_VOU, m_pVirtualVO[0]->m_VoDev, 0, HI_ID_VPSS, m_objVPSS.m_VpssGrp, 0);
    BindVO2VPSS(m_pVirtualVO[0], &m_objVPSS);
}

// A slot counts as free only when decoder, group and channel are all stopped, so a half-stopped
// chain is not handed out. The three arrays must exist; AddStream checks that before calling.
Bool CDecoder::SlotFree(UInt32 i_u32Slot) const
{
    return !m_pVDEC[i_u32Slot]->m_bStarted && !m_pVPSS[i_u32Slot]->m_bStarted && !m_pVirtualVO[i_u32Slot]->m_bStarted;
}

// Adds one window while the others keep running. It looks separately for an empty pipeline entry
// and a free chain, whose numbers may differ, and i_u8Pos is a third number, the window's place in
// the name and rectangle tables.
Bool CDecoder::AddStream(E_VO_VIDEO_LAYER i_eLayer, UInt8 i_u8Pos, char* i_pszName, SInt8 i_s8NameLen,
                         SInt32* i_ps32DisplayArea, UInt8 i_u8AreaCount, SInt32* i_ps32OverlayPos, UInt8 i_u8PosCount)
{
    // Stays empty when there is no name, and the check further down then refuses the window.
    char szVideoIp[16] = "";
    if (i_pszName != nullptr)
        MakeMulticastIP(i_pszName, 1, szVideoIp);
    CMutexGuard objGuard(&m_objPipelineMutex);
    if (m_pStreamReceiver == nullptr) {
        LOG_ERROR("AddStream fail m_pStreamReceiver is NULL");
        return FALSE;
    }
    SInt32 s32RecvIdx = -1;
    for (SInt32 i = 0; i < MAX_WINDOWS && s32RecvIdx < 0; ++i) {
        if (m_pStreamReceiver[i] == nullptr)
            s32RecvIdx = i;
    }
    SInt32 s32Slot = -1;
    if (m_pVDEC != nullptr && m_pVPSS != nullptr && m_pVirtualVO != nullptr) {
        for (UInt32 i = 0; i < MAX_WINDOWS && s32Slot < 0; ++i) {
            if (SlotFree(i))
                s32Slot = static_cast<SInt32>(i);
        }
    }
    if (s32Slot < 0 || s32RecvIdx < 0) {
        LOG_ERROR("AddStream fail nVdecIdx <%d> nStreamRecvIdx <%d>", s32Slot, s32RecvIdx);
        return FALSE;
    }
    // The arguments are checked before the tables are written or the chain is started, and i_u8Pos
    // must lie inside the tables.
    if (szVideoIp[0] == '\0' || i_u8Pos >= MAX_WINDOWS || i_ps32DisplayArea == nullptr || i_ps32OverlayPos == nullptr) {
        // A name without a group address (or no window to fill) opens
        // nothing; the caller rebuilds all windows.
        LOG_ERROR("AddStream fail src <%s> pos <%d>", i_pszName != nullptr ? i_pszName : "", i_u8Pos);
        return FALSE;
    }
    const UInt32 u32Slot = static_cast<UInt32>(s32Slot);
    // Called only when windows already exist. A refusal returns before this method has written the
    // window tables.
    if (m_s8SrcNum != 0 && !AdjustVirtualVo(u32Slot, i_eLayer)) {
        LOG_ERROR("AdjustVirtualVo fail");
        return FALSE;
    }
    memset(m_aszSrcName[i_u8Pos], 0, SRC_NAME_SIZE);
    // The name cannot be null here, because a group address was derived from it. At most
    // SRC_NAME_SIZE - 1 bytes are copied over the cleared entry, so it stays terminated.
    if (i_s8NameLen > 0)
        memcpy(m_aszSrcName[i_u8Pos], i_pszName, std::min<size_t>(i_s8NameLen, SRC_NAME_SIZE - 1));
    {
        // This mutex is taken inside the pipeline mutex, in the same order as in
        // PrintDecoderStatus. Taking them the other way round elsewhere could deadlock.
        CMutexGuard objState(&m_objWindowStateMutex);
        // The copy is capped at one rectangle. With fewer values given, the remaining fields keep
        // what they held.
        memcpy(&m_as32SrcDisplayArea[i_u8Pos], i_ps32DisplayArea,
               sizeof(SInt32) * std::min<UInt32>(i_u8AreaCount, WINDOW_RECT_VALUES));
    }
    memcpy(&m_as32SrcOverlayPos[i_u8Pos], i_ps32OverlayPos,
           sizeof(SInt32) * std::min<UInt32>(i_u8PosCount, WINDOW_RECT_VALUES));
    const Bool bLowDelay = LowDelay();
    if (bLowDelay)
        LOG_INFO("decoder <%d> run in lowdelaymode.", m_u32DecoderIdx);
    m_pVDEC[u32Slot]->Start(bLowDelay, bLowDelay);
    SetWindowChnMode(u32Slot, i_u8Pos, m_as32SrcOverlayPos[i_u8Pos], FALSE, FALSE);
    m_pVPSS[u32Slot]->Start(TRUE);
    BindWindowChain(u32Slot, TRUE);
    CVO* pVo = m_pVirtualVO[u32Slot];
    if (pVo->m_bStarted)
        KIV_ASSERT_MSG(pVo->Stop(), "m_pVirtualVO[nVdecIdx]->Stop()");
    WindowRect(u32Slot, i_u8Pos, m_as32SrcOverlayPos[i_u8Pos], FALSE);
    pVo->SetSourceFrameRate(static_cast<SInt32>(m_u32VirtualVoFrameRate.load()));
    KIV_ASSERT_MSG(pVo->Start(), "m_pVirtualVO[nVdecIdx]->Start()");
    // FindWindow and the listing look only at positions below this count, so a window at position
    // p is seen by them only once the count exceeds p.
    m_s8SrcNum = static_cast<SInt8>(m_s8SrcNum + 1);
    // The pipeline is opened last, when the chain behind its decoder is started and bound.
    OpenPipeline(u32Slot, i_u8Pos, szVideoIp, s32RecvIdx)->InitFrameCtrl(m_eIntfSync);
    return TRUE;
}

// Creates the pipeline that feeds the slot's decoder and files it under i_s32Entry. The array owns
// it from then on, until DelStream or the teardown deletes it. The entry must be empty, as its old
// pointer is overwritten without being deleted.
CStreamReceiveAndWriter* CDecoder::OpenPipeline(UInt32 i_u32Slot, UInt8 i_u8Pos, const char* i_pszVideoIp,
                                                SInt32 i_s32Entry)
{
    // AddStream calls with this mutex already held, so it has to be one that its owner may lock
    // again.
    CMutexGuard objGuard(&m_objPipelineMutex);
    CStreamReceiveAndWriter* pPipeline =
        CreateStreamReceiveAndWriter(g_szTransportType[0], nullptr, m_pVDEC[i_u32Slot], i_pszVideoIp, nullptr,
                                     static_cast<SInt32>(i_u32Slot), this, m_apPipelineVO, nullptr);
    m_pStreamReceiver[i_s32Entry] = pPipeline;
    pPipeline->SetSrcName(m_aszSrcName[i_u8Pos], static_cast<SInt32>(strnlen(m_aszSrcName[i_u8Pos], SRC_NAME_SIZE)));
    // Both bytes are set before Start, so a running pipeline can already be matched to its chain
    // and its window.
    pPipeline->m_u8VdecIdx = static_cast<UInt8>(i_u32Slot);
    pPipeline->m_u8SrcIdx = i_u8Pos;
    pPipeline->Start();
    return pPipeline;
}

// Removes one window's pipeline and stops its chain. i_u8RecvIdx is the pipeline's entry and
// i_u8Slot the chain, and the caller must pass a pair that belongs together: the name is checked
// against the pipeline only. The window count and tables are left unchanged here.
Bool CDecoder::DelStream(UInt8 i_u8RecvIdx, UInt8 i_u8Slot, char* i_pszName, SInt8 i_s8NameLen)
{
    if (i_pszName == nullptr || i_s8NameLen <= 0 || i_u8Slot > 5 || i_u8RecvIdx > 5) {
        LOG_ERROR("DelStream param err <%d> <%d> <%d>", i_pszName != nullptr ? 1 : 0, i_u8RecvIdx, i_u8Slot);
        return FALSE;
    }
    // The event thread's listing reads the chains too.
    CMutexGuard objGuard(&m_objPipelineMutex);
    {
        if (m_pStreamReceiver == nullptr) {
            LOG_ERROR("DelStream fail, m_pStreamReceiver is null, del src<%s>", i_pszName);
            return FALSE;
        }
        CStreamReceiveAndWriter* pPipeline = m_pStreamReceiver[i_u8RecvIdx];
        if (pPipeline == nullptr) {
            LOG_ERROR("DelStream fail, m_pStreamReceiver[%d] is null, del src<%s>", i_u8RecvIdx, i_pszName);
            return FALSE;
        }
        char szName[SRC_NAME_SIZE] = "";
        pPipeline->GetSrcName(szName, sizeof szName);
        if (strncasecmp(szName, i_pszName, static_cast<size_t>(i_s8NameLen)) != 0) {
            LOG_ERROR("DelStream fail, m_pStreamReceiver[%d] src is <%s>, del src<%s>", i_u8RecvIdx, szName, i_pszName);
            return FALSE;
        }
        // The pipeline ends before the chain is touched, so it no longer writes into the decoder
        // stopped below. The cleared entry is what AddStream recognises as empty.
        pPipeline->Stop();
        delete pPipeline;
        m_pStreamReceiver[i_u8RecvIdx] = nullptr;
    }
    // From here on the pipeline is already gone, so a FALSE does not mean that nothing was
    // changed.
    if (m_pVDEC == nullptr || m_pVPSS == nullptr || m_pVirtualVO == nullptr) {
        LOG_ERROR("m_pVDEC <%p> m_pVPSS <%p> m_pVirtualVO <%p> error", static_cast<void*>(m_pVDEC),
                  static_cast<void*>(m_pVPSS), static_cast<void*>(m_pVirtualVO));
        return FALSE;
    }
    CVDEC* pVdec = m_pVDEC[i_u8Slot];
    CVPSS* pVpss = m_pVPSS[i_u8Slot];
    CVO* pVo = m_pVirtualVO[i_u8Slot];
    if (pVdec == nullptr || pVpss == nullptr || pVo == nullptr) {
        LOG_ERROR("m_pVDEC[%d] <%p> m_pVPSS[%d] <%p> m_pVirtualVO[%d] <%p> error", i_u8Slot, static_cast<void*>(pVdec),
                  i_u8Slot, static_cast<void*>(pVpss), i_u8Slot, static_cast<void*>(pVo));
        return FALSE;
    }
    // Both links are removed before the units at their ends are stopped.
    UnbindIfBound(HI_ID_VDEC, 0, pVdec->m_VdecChn, HI_ID_VPSS, pVpss->m_VpssGrp, 0);
    UnbindIfBound(HI_ID_VPSS, pVpss->m_VpssGrp, pVpss->m_VpssChn, HI_ID_VOU, pVo->m_VoDev, pVo->m_VoChn);
    if (!pVdec->m_bStarted)
        LOG_WARN("m_pVDEC[%d] is not start", i_u8Slot);
    pVdec->Stop();
    if (!pVpss->m_bStarted)
        LOG_WARN("m_pVPSS[%d] is not start", i_u8Slot);
    pVpss->Stop();
    if (!pVo->m_bStarted)
        LOG_WARN("m_pVirtualVO[%d] is not start", i_u8Slot);
    // Only the channel's Stop depends on its flag; decoder and group are stopped even after the
    // warnings above.
    if (pVo->m_bStarted)
        pVo->Stop();
    return TRUE;
}

// Looks for a window whose two rectangles and name all agree and reports the lowest matching
// position. Two windows with the same source thus stay distinct as long as a rectangle differs.
// Without a match *o_ps32Pos is not written.
Bool CDecoder::FindWindow(const char* i_pszName, SInt32* i_ps32DisplayArea, UInt8 i_u8AreaCount,
                          SInt32* i_ps32OverlayPos, UInt8 i_u8PosCount, SInt32* o_ps32Pos, const char* i_pszCaller)
{
    // The counts must be exactly six, because the comparisons below read a whole T_WindowRect from
    // each pointer.
    if (i_pszName == nullptr || i_ps32DisplayArea == nullptr || i_ps32OverlayPos == nullptr || i_u8AreaCount != 6 ||
        i_u8PosCount != 6) {
        LOG_ERROR("%s para err <%d><%d>", i_pszCaller, i_u8PosCount, i_u8AreaCount);
        return FALSE;
    }
    CMutexGuard objState(&m_objWindowStateMutex);
    for (SInt32 p = 0; p < m_s8SrcNum && p < MAX_WINDOWS; ++p) {
        if (memcmp(&m_as32SrcDisplayArea[p], i_ps32DisplayArea, sizeof(T_WindowRect)) == 0 &&
            memcmp(&m_as32SrcOverlayPos[p], i_ps32OverlayPos, sizeof(T_WindowRect)) == 0 &&
            NameMatches(i_pszName, m_aszSrcName[p])) {
            if (o_ps32Pos != nullptr)
                *o_ps32Pos = p;
            return TRUE;
        }
    }
    return FALSE;
}

Bool CDecoder::SrcExist(const char* i_pszName, SInt32* i_ps32DisplayArea, UInt8 i_u8AreaCount, SInt32* i_ps32OverlayPos,
                        UInt8 i_u8PosCount)
{
    return FindWindow(i_pszName, i_ps32DisplayArea, i_u8AreaCount, i_ps32OverlayPos, i_u8PosCount, nullptr, "SrcExist");
}

Bool CDecoder::GetOldIdx(const char* i_pszName, SInt32* i_ps32DisplayArea, UInt8 i_u8AreaCount,
                         SInt32* i_ps32OverlayPos, UInt8 i_u8PosCount, SInt32* o_ps32Pos)
{
    // FindWindow takes a null position pointer to mean that no position is wanted and could still
    // return TRUE, so it is refused here.
    if (o_ps32Pos == nullptr) {
        LOG_ERROR("GetOldIdx para err <%d><%d>", i_u8PosCount, i_u8AreaCount);
        return FALSE;
    }
    return FindWindow(i_pszName, i_ps32DisplayArea, i_u8AreaCount, i_ps32OverlayPos, i_u8PosCount, o_ps32Pos,
                      "GetOldIdx");
}

// Turns off forwarding for a window that lies entirely inside one later window with the same
// reference size. A window at (100,100) of 200x200 is covered by a later one at (0,0) of 400x400.
// Two equal rectangles stop the earlier one; cover made up of several windows does not count. The
// pipeline stays open, and ResumeStreamDelivery turns forwarding on again.
Bool CDecoder::StopCoveredStreams()
{
    const SInt32 N = m_s8SrcNum;
    if (N <= 1)
        return TRUE;
    // The last window is not tested, as no later one could cover it.
    for (SInt32 i = 0; i <= N - 2 && i < MAX_WINDOWS; ++i) {
        for (SInt32 j = std::min<SInt32>(N - 1, MAX_WINDOWS - 1); j >= i + 1; --j) {
            const T_WindowRect& Pi = m_as32SrcOverlayPos[i];
            const T_WindowRect& Pj = m_as32SrcOverlayPos[j];
            // Widened to 64 bits so that position plus size cannot overflow.
            const SInt64 ix = Pi.s32X, iy = Pi.s32Y, iw = Pi.s32Width, ih = Pi.s32Height;
            const SInt64 jx = Pj.s32X, jy = Pj.s32Y, jw = Pj.s32Width, jh = Pj.s32Height;
            int w = Pi.s32RefWidth == Pj.s32RefWidth;
            int h = Pi.s32RefHeight == Pj.s32RefHeight;
            int x = jx <= ix && ix < jx + jw;
            int y = jy <= iy && iy < jy + jh;
            int w2 = iw <= jw && ix + iw <= jx + jw;
            int h2 = ih <= jh && iy + ih <= jy + jh;
            printf("num=%d, i=%d j=%d w=%d h=%d x=%d y=%d w=%d h=%d\n", N, i, j, w, h, x, y, w2, h2);
            if (w && h && x && y && w2 && h2) {
                CMutexGuard objGuard(&m_objPipelineMutex);
                if (m_pStreamReceiver != nullptr) {
                    for (UInt32 e = 0; e < MAX_WINDOWS; ++e) {
                        // Matched by the window position the pipeline carries, since its entry
                        // number may differ from i.
                        if (m_pStreamReceiver[e] != nullptr && m_pStreamReceiver[e]->m_u8SrcIdx == i)
                            m_pStreamReceiver[e]->EnableForward(0);
                    }
                    LOG_WARN("stop handle stream src idx <%d>", i);
                }
                // One covering window is enough; the remaining candidates need no test.
                break;
            }
        }
    }
    // Standard output may be buffered when it is not a terminal, so the lines above are pushed out
    // at once.
    fflush(stdout);
    return TRUE;
}

Bool CDecoder::PrintSrcConfig(const char* i_pszCaption, char i_aszNames[][32], SInt32 i_s32Num,
                              SInt32* i_ps32DisplayArea, UInt8 /*i_u8Count*/, SInt32* i_ps32OverlayPos)
{
    // FALSE here only says that debug printing is off.
    if (!m_bVwDebug)
        return FALSE;
    if (i_pszCaption != nullptr)
        LOG_INFO("%s", i_pszCaption);
    for (SInt32 i = 0; i < i_s32Num && i < MAX_WINDOWS; ++i) {
        // The rectangles come as one flat array with six values per window, so window 2 starts at
        // element 12.
        const SInt32* a = &i_ps32DisplayArea[6 * i];
        const SInt32* o = &i_ps32OverlayPos[6 * i];
        char szText[PRINT_BUFFER_SIZE] = "";
        // The precision limits the read to the 32 bytes of a name, which therefore needs no
        // terminator.
        Append(szText, "MAC[%d]:%.32s-display area(%d_%d_%d_%d_%d_%d)-overlay pos(%d_%d_%d_%d_%d_%d)", i, i_aszNames[i],
               a[0], a[1], a[2], a[3], a[4], a[5], o[0], o[1], o[2], o[3], o[4], o[5]);
        LOG_INFO("%s", szText);
    }
    return TRUE;
}

// Lists windows, decoders, groups, channels and pipelines, each as one log entry. The mutex is
// held across them, so a change made under it cannot fall between two parts.
Bool CDecoder::PrintDecoderStatus(const char* i_pszCaption)
{
    if (!m_bVwDebug)
        return FALSE;
    if (i_pszCaption != nullptr)
        LOG_INFO("%s#########", i_pszCaption);
    // The controller changes windows under this lock; the listing is one
    // state, not one in the middle of a change.
    CMutexGuard objGuard(&m_objPipelineMutex);
    char szText[PRINT_BUFFER_SIZE] = "\n";
    {
        CMutexGuard objState(&m_objWindowStateMutex);
        for (SInt32 p = 0; p < m_s8SrcNum && p < MAX_WINDOWS; ++p) {
            const T_WindowRect& a = m_as32SrcDisplayArea[p];
            const T_WindowRect& o = m_as32SrcOverlayPos[p];
            Append(szText, "MAC[%d]:%.32s-display area(%d_%d_%d_%d_%d_%d)-overlay pos(%d_%d_%d_%d_%d_%d) \n", p,
                   m_aszSrcName[p], a.s32RefWidth, a.s32RefHeight, a.s32X, a.s32Y, a.s32Width, a.s32Height,
                   o.s32RefWidth, o.s32RefHeight, o.s32X, o.s32Y, o.s32Width, o.s32Height);
        }
    }
    LOG_INFO("%s", szText);
    if (m_pVDEC == nullptr) {
        LOG_INFO("m_pVDEC is NULL");
    } else {
        // Starting the buffer afresh gives each part the full PRINT_BUFFER_SIZE; a part that
        // outgrows it is cut by Append.
        strcpy(szText, "\n");
        for (UInt32 s = 0; s < MAX_WINDOWS; ++s) {
            if (m_pVDEC[s] == nullptr)
                Append(szText, "m_pVDEC[%d]:%s \n", s, "NULL");
            else
                Append(szText, "m_pVDEC[%d]:%s(chn:%d) \n", s, m_pVDEC[s]->m_bStarted ? "start" : "stop",
                       m_pVDEC[s]->m_VdecChn);
        }
        LOG_INFO("%s", szText);
    }
    if (m_pVPSS == nullptr) {
        LOG_INFO("m_pVPSS is NULL");
    } else {
        strcpy(szText, "\n");
        for (UInt32 s = 0; s < MAX_WINDOWS; ++s) {
            if (m_pVPSS[s] == nullptr)
                Append(szText, "m_pVPSS[%d]:%s \n", s, "NULL");
            else
                Append(szText, "m_pVPSS[%d]:%s(grp:%d, chn:%d) \n", s, m_pVPSS[s]->m_bStarted ? "start" : "stop",
                       m_pVPSS[s]->m_VpssGrp, m_pVPSS[s]->m_VpssChn);
        }
        LOG_INFO("%s", szText);
    }
    if (m_pVirtualVO == nullptr) {
        LOG_INFO("m_pVirtualVO is NULL");
    } else {
        strcpy(szText, "\n");
        for (UInt32 s = 0; s < MAX_WINDOWS; ++s) {
            CVO* pVo = m_pVirtualVO[s];
            if (pVo == nullptr)
                Append(szText, "m_pVirtualVO[%d]:%s \n", s, "NULL");
            else
                Append(szText, "m_pVirtualVO[%d]:%s(dev:%d, chn:%d, pri:%d) \n", s, pVo->m_bStarted ? "start" : "stop",
                       pVo->m_VoDev, pVo->m_VoChn, pVo->m_u32Priority);
        }
        LOG_INFO("%s", szText);
    }
    if (m_pStreamReceiver == nullptr) {
        LOG_INFO("m_pStreamReceiver is NULL");
    } else {
        strcpy(szText, "\n");
        for (UInt32 e = 0; e < MAX_WINDOWS; ++e) {
            CStreamReceiveAndWriter* pPipeline = m_pStreamReceiver[e];
            if (pPipeline == nullptr) {
                Append(szText, "m_pStreamReceiver[%d]:%s \n", e, "NULL");
            } else {
                char szName[SRC_NAME_SIZE] = "";
                pPipeline->GetSrcName(szName, sizeof szName);
                // Prints the entry number beside the window position and the slot, which shows how
                // the three numberings relate.
                Append(szText, "m_pStreamReceiver[%d]:src(idx=%d:%s) vdec(%d) \n", e, pPipeline->m_u8SrcIdx, szName,
                       pPipeline->m_u8VdecIdx);
            }
        }
        LOG_INFO("%s", szText);
    }
    return TRUE;
}

} // namespace ipdecoder
