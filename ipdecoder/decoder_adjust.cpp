// CDecoder: applying a changed window list of the same length with as
// little disruption as possible: a rotation of the stack, a new rectangle
// for the top window, new sources in place, one window moved to the top or
// the bottom, or the one window of a single-window wall moved; anything
// else is refused so that the caller rebuilds all windows.
#include <cstring>
#include <functional>

#include <strings.h>

#include "baselib/logger.h"
#include "baselib/netutils.h"

#include "decoder.h"

namespace ipdecoder {

namespace {
// Compares the wanted window list with the stored names, display areas and overlay positions, and
// tries the cheap ways of getting there in a fixed order, later cases relying on the earlier ones
// not having matched. A position is an index into the stored records, 0 being the bottom of the
// stack; an entry is an index into m_pStreamReceiver, and the receiver's m_u8SrcIdx links the two.
// Pure reorderings go through Restack and then RewriteRecords; changed content goes through
// ReopenWindow, window by window. A FALSE may come after a stream was already closed, so it does
// not mean that nothing has changed.
bool SameRect(const SInt32* i_ps32A, const T_WindowRect& i_stB)
{
    return memcmp(i_ps32A, &i_stB, sizeof(T_WindowRect)) == 0;
}

// The rectangle covers its whole reference frame.
bool Whole(const SInt32* i_ps32Rect)
{
    // Values 0 and 1 are the reference size, 2 and 3 the offset, 4 and 5 the size:
    // 1920_1080_0_0_1920_1080 is whole, 1920_1080_0_0_1536_864 is not.
    return i_ps32Rect[4] == i_ps32Rect[0] && i_ps32Rect[5] == i_ps32Rect[1] && i_ps32Rect[2] == 0 && i_ps32Rect[3] == 0;
}
} // namespace

// The new list's entry k (name, display area, overlay position).
struct CDecoder::T_NewList {
    // The three pointers refer to the caller's arrays and own nothing. The rectangles lie flat,
    // WINDOW_RECT_VALUES numbers per window, so with six values entry 2 starts at number 12.
    char (*aszName)[32];
    SInt32* ps32Area;
    SInt32* ps32Pos;
    const SInt32* Area(SInt32 k) const { return ps32Area + WINDOW_RECT_VALUES * k; }
    const SInt32* Pos(SInt32 k) const { return ps32Pos + WINDOW_RECT_VALUES * k; }
    SInt32* Area(SInt32 k) { return ps32Area + WINDOW_RECT_VALUES * k; }
    SInt32* Pos(SInt32 k) { return ps32Pos + WINDOW_RECT_VALUES * k; }
};

// The stream writers' threads rewrite the display areas (a window's new
// picture size): they are compared under the window-state lock.
Bool CDecoder::SameArea(const SInt32* i_ps32Area, SInt32 i_s32Old)
{
    // The lock covers this one comparison, so an area may change again between two calls; a
    // decision built from several calls is not one snapshot.
    CMutexGuard objState(&m_objWindowStateMutex);
    return SameRect(i_ps32Area, m_as32SrcDisplayArea[i_s32Old]) ? TRUE : FALSE;
}

// The new and the old index are separate so that the same test serves windows that stayed and
// windows that moved: (new 0, old 2) asks whether the old third window is now the bottom one.
Bool CDecoder::SameWindow(const T_NewList& i_stNew, SInt32 i_s32New, SInt32 i_s32Old)
{
    return NameMatches(i_stNew.aszName[i_s32New], m_aszSrcName[i_s32Old]) &&
           SameArea(i_stNew.Area(i_s32New), i_s32Old) && SameRect(i_stNew.Pos(i_s32New), m_as32SrcOverlayPos[i_s32Old]);
}

// Finds the receiver whose m_u8SrcIdx is the given position and returns its entry, or -1. The two
// numbers drift apart, because Restack renumbers m_u8SrcIdx and leaves the receivers in their
// entries.
SInt32 CDecoder::PipelineAt(UInt8 i_u8Pos, UInt32 i_u32Entries)
{
    // Restack calls this while it holds the same mutex, so the mutex has to admit a second lock by
    // its owner.
    CMutexGuard objGuard(&m_objPipelineMutex);
    if (m_pStreamReceiver == nullptr)
        return -1;
    for (UInt32 e = 0; e < i_u32Entries; ++e) {
        if (m_pStreamReceiver[e] != nullptr && m_pStreamReceiver[e]->m_u8SrcIdx == i_u8Pos)
            return static_cast<SInt32>(e);
    }
    return -1;
}

// Copies the new list over the records without touching a stream. The reorder cases call it after
// Restack has succeeded; earlier, a failure would leave records that no longer match the positions
// of the receivers.
void CDecoder::RewriteRecords(const T_NewList& i_stNew, SInt32 i_s32Num)
{
    CMutexGuard objState(&m_objWindowStateMutex);
    for (SInt32 k = 0; k < i_s32Num; ++k) {
        // Clearing first and copying at most SRC_NAME_SIZE - 1 characters keeps the stored name
        // terminated and free of remains of a longer old one.
        memset(m_aszSrcName[k], 0, SRC_NAME_SIZE);
        strncpy(m_aszSrcName[k], i_stNew.aszName[k], SRC_NAME_SIZE - 1);
        memcpy(&m_as32SrcDisplayArea[k], i_stNew.Area(k), sizeof(T_WindowRect));
        memcpy(&m_as32SrcOverlayPos[k], i_stNew.Pos(k), sizeof(T_WindowRect));
    }
}

void CDecoder::ClearRecord(SInt32 i_s32Pos)
{
    CMutexGuard objState(&m_objWindowStateMutex);
    memset(m_aszSrcName[i_s32Pos], 0, SRC_NAME_SIZE);
    memset(&m_as32SrcDisplayArea[i_s32Pos], 0, sizeof(T_WindowRect));
    memset(&m_as32SrcOverlayPos[i_s32Pos], 0, sizeof(T_WindowRect));
}

// Moves the pipeline of position i_u8Pos to the bottom or the top and
// renumbers the positions of the pipelines in the first i_u32Entries
// entries with i_fnNewPos.
template <typename T_Fn>
Bool CDecoder::Restack(UInt8 i_u8Pos, E_VO_VIDEO_LAYER i_eLayer, UInt32 i_u32Entries, Bool i_bIdxInText,
                       T_Fn i_fnNewPos)
{
    // Held from the lookup to the last renumbering, so that others taking this mutex do not see
    // two receivers with the same position halfway through.
    CMutexGuard objGuard(&m_objPipelineMutex);
    SInt32 s32Entry = PipelineAt(i_u8Pos, MAX_WINDOWS);
    if (s32Entry < 0) {
        if (i_bIdxInText)
            LOG_ERROR("AdjustStream src <%s> idx<%d>, can not find StreamReceiver", m_aszSrcName[i_u8Pos], i_u8Pos);
        else
            LOG_ERROR("AdjustStream src <%s>, can not find StreamReceiver", m_aszSrcName[i_u8Pos]);
        return FALSE;
    }
    // The layer is moved by the receiver's m_u8VdecIdx, not by its position. It comes before the
    // renumbering: if it fails, the positions still agree with the stored records.
    if (!AdjustVirtualVo(m_pStreamReceiver[s32Entry]->m_u8VdecIdx, i_eLayer)) {
        LOG_ERROR("adjust virtual vo err");
        return FALSE;
    }
    // Each receiver is visited once and its new number is computed from its own old one, so the
    // order of the entries does not matter.
    for (UInt32 e = 0; e < i_u32Entries; ++e) {
        if (m_pStreamReceiver[e] != nullptr)
            m_pStreamReceiver[e]->m_u8SrcIdx = static_cast<UInt8>(i_fnNewPos(m_pStreamReceiver[e]->m_u8SrcIdx));
    }
    return TRUE;
}

// Closes the window of position i_s32Pos and opens the new list's entry
// there (the name and the rectangles of i_stNew's entry i_s32Pos).
Bool CDecoder::ReopenWindow(const T_NewList& i_stNew, SInt32 i_s32Pos, E_VO_VIDEO_LAYER i_eLayer,
                            const char* i_pszAddFail)
{
    SInt32 s32Entry = PipelineAt(static_cast<UInt8>(i_s32Pos), MAX_WINDOWS);
    if (s32Entry < 0) {
        LOG_ERROR("AdjustStream src <%s>, can not find StreamReceiver", m_aszSrcName[i_s32Pos]);
        return FALSE;
    }
    // DelStream gets a copy of the name, so its argument does not point into the record being
    // retired.
    char szOld[SRC_NAME_SIZE];
    memcpy(szOld, m_aszSrcName[i_s32Pos], SRC_NAME_SIZE);
    if (!DelStream(static_cast<UInt8>(s32Entry), m_pStreamReceiver[s32Entry]->m_u8VdecIdx, szOld,
                   static_cast<SInt8>(strnlen(szOld, SRC_NAME_SIZE)))) {
        LOG_ERROR("AdjustStream FAIL, del old stream err");
        return FALSE;
    }
    // Count and record are taken back between the two calls, after DelStream has succeeded; if
    // DelStream fails, both stay as they were here.
    m_s8SrcNum = static_cast<SInt8>(m_s8SrcNum - 1);
    ClearRecord(i_s32Pos);
    // The length is capped at 31, one less than the 32 bytes of a list name, even if the text
    // fills the whole field.
    char* pszName = i_stNew.aszName[i_s32Pos];
    if (!AddStream(i_eLayer, static_cast<UInt8>(i_s32Pos), pszName, static_cast<SInt8>(strnlen(pszName, 31)),
                   i_stNew.ps32Area + WINDOW_RECT_VALUES * i_s32Pos, WINDOW_RECT_VALUES,
                   i_stNew.ps32Pos + WINDOW_RECT_VALUES * i_s32Pos, WINDOW_RECT_VALUES)) {
        LOG_ERROR("%s", i_pszAddFail);
        return FALSE;
    }
    return TRUE;
}

// Returns TRUE if the list is already in effect or was applied, FALSE if it was refused or a step
// failed. The order of the tests matters: no change, one window, the two rotations, the top
// window's rectangles, changed names, and last a single window moved from inside the stack.
Bool CDecoder::AdjustStream(char i_aszNames[][32], SInt32 i_s32Num, SInt32* i_ps32DisplayArea, UInt8 /*i_u8Count*/,
                            SInt32* i_ps32OverlayPos)
{
    if (i_ps32DisplayArea == nullptr || i_ps32OverlayPos == nullptr) {
        LOG_ERROR("AdjustStream error <%p><%p> <%d>", static_cast<void*>(i_ps32DisplayArea),
                  static_cast<void*>(i_ps32OverlayPos), i_s32Num);
        return FALSE;
    }
    T_NewList stNew = {i_aszNames, i_ps32DisplayArea, i_ps32OverlayPos};
    const SInt32 N = i_s32Num;
    // An empty list counts as unchanged and returns TRUE before the pipeline is checked. A list
    // longer than MAX_WINDOWS is not compared, as that would read past the records; it is refused
    // below.
    bool bSame = N < 1;
    if (!bSame && N <= MAX_WINDOWS) {
        bSame = true;
        for (SInt32 k = 0; k < N && bSame; ++k) {
            bSame = strncasecmp(stNew.aszName[k], m_aszSrcName[k], strnlen(stNew.aszName[k], 32)) == 0 &&
                    SameArea(stNew.Area(k), k) && SameRect(stNew.Pos(k), m_as32SrcOverlayPos[k]);
        }
    }
    if (bSame) {
        LOG_INFO("vw overlay not change !");
        return TRUE;
    }
    // The cases below pair old and new windows one to one, so a list with windows added or removed
    // is refused here.
    if (m_pStreamReceiver == nullptr || m_pVDEC == nullptr || m_pVPSS == nullptr || m_pVirtualVO == nullptr ||
        m_s8SrcNum <= 0 || N != m_s8SrcNum || N > MAX_WINDOWS) {
        LOG_ERROR("AdjustStream error <%p><%p><%p><%p> <%d>", static_cast<void*>(m_pStreamReceiver),
                  static_cast<void*>(m_pVDEC), static_cast<void*>(m_pVPSS), static_cast<void*>(m_pVirtualVO),
                  static_cast<int>(m_s8SrcNum));
        return FALSE;
    }
    if (N == 1)
        return AdjustOneWindow(stNew);

    // T is the top position. AllSame checks a run of old positions against the new list moved by a
    // fixed shift.
    const SInt32 T = N - 1;
    auto AllSame = [&](SInt32 i_s32From, SInt32 i_s32To, SInt32 i_s32Shift) {
        for (SInt32 k = i_s32From; k <= i_s32To; ++k) {
            if (!SameWindow(stNew, k + i_s32Shift, k))
                return false;
        }
        return true;
    };
    // With three windows A,B,C becoming C,A,B, new 0 is old 2 and new 1 and 2 are old 0 and 1; the
    // positions then go 0 to 1, 1 to 2, 2 to 0. A swap of two windows satisfies both rotation
    // tests and is handled here, as the first.
    if (SameWindow(stNew, 0, T) && AllSame(0, T - 1, 1)) {
        if (!Restack(static_cast<UInt8>(T), E_VO_VIDEO_LAYER_BOTTOM, MAX_WINDOWS, FALSE,
                     [N](UInt8 p) { return (p + 1) % N; }))
            return FALSE;
        RewriteRecords(stNew, N);
        LOG_INFO("adjust stream top to bottom ok");
        return TRUE;
    }
    // The opposite turn: A,B,C becomes B,C,A, and the positions go 0 to 2, 1 to 0, 2 to 1.
    if (SameWindow(stNew, T, 0) && AllSame(1, T, -1)) {
        if (!Restack(0, E_VO_VIDEO_LAYER_TOP, MAX_WINDOWS, TRUE, [N](UInt8 p) { return p == 0 ? N - 1 : p - 1; }))
            return FALSE;
        RewriteRecords(stNew, N);
        LOG_INFO("adjust stream bottom to top ok");
        return TRUE;
    }
    // Works for the top window because reopening it on the top layer leaves the order of the
    // others alone. RewriteRecords is not needed: the other records are unchanged, and
    // ReopenWindow hands the new name and rectangles to AddStream.
    if (NameMatches(stNew.aszName[T], m_aszSrcName[T]) &&
        (!SameArea(stNew.Area(T), T) || !SameRect(stNew.Pos(T), m_as32SrcOverlayPos[T])) && AllSame(0, T - 1, 0)) {
        if (!ReopenWindow(stNew, T, E_VO_VIDEO_LAYER_TOP, "AdjustStream top FAIL, add new stream err"))
            return FALSE;
        LOG_INFO("adjust top window attribute ok");
        return TRUE;
    }
    // With all rectangles equal, the difference lies in the names. Windows whose name differs are
    // reopened one after the other with the KEEP layer; if one fails, those before it already show
    // their new source.
    bool bRectsSame = true;
    for (SInt32 k = 0; k < N && bRectsSame; ++k)
        bRectsSame = SameArea(stNew.Area(k), k) && SameRect(stNew.Pos(k), m_as32SrcOverlayPos[k]);
    if (bRectsSame) {
        for (SInt32 m = 0; m < N; ++m) {
            if (NameMatches(stNew.aszName[m], m_aszSrcName[m]))
                continue;
            LOG_INFO("idx:%d old src <%s> new src <%s>", m, m_aszSrcName[m], stNew.aszName[m]);
            if (!ReopenWindow(stNew, m, E_VO_VIDEO_LAYER_KEEP, "AdjustStream change src FAIL, add new stream err"))
                return FALSE;
            LOG_INFO("change src index<%d> ok", m);
        }
        return TRUE;
    }
    // From here on the list has to be a reordering of the present windows, so a window not known
    // yet ends the attempt before anything is touched.
    for (SInt32 k = 0; k < N; ++k) {
        if (!SrcExist(stNew.aszName[k], stNew.Area(k), WINDOW_RECT_VALUES, stNew.Pos(k), WINDOW_RECT_VALUES)) {
            LOG_WARN("adjust stream unkonwn condition");
            return FALSE;
        }
    }
    auto OldIdx = [&](SInt32 k, SInt32* o_ps32Old) {
        if (!GetOldIdx(stNew.aszName[k], stNew.Area(k), WINDOW_RECT_VALUES, stNew.Pos(k), WINDOW_RECT_VALUES,
                       o_ps32Old)) {
            LOG_WARN("GetOld src <%s> Idx err", stNew.aszName[k]);
            return false;
        }
        // The result is later used as a position, so it has to lie within 0 to T.
        if (*o_ps32Old < 0 || *o_ps32Old > T) {
            LOG_WARN("GetOld src <%s> Idx <%d> err", stNew.aszName[k], *o_ps32Old);
            return false;
        }
        return true;
    };
    SInt32 s32OldFirst = -1;
    SInt32 s32OldLast = -1;
    if (!OldIdx(0, &s32OldFirst) || !OldIdx(T, &s32OldLast))
        return FALSE;
    // One window moved, the others keeping their order: anything else (for
    // example the ends swapped) would leave the stack unlike the list, so
    // it is refused and the caller rebuilds all windows.
    auto OneMoved = [&](const std::function<SInt32(SInt32)>& i_fnNewPos) {
        // i_fnNewPos maps an old position to its new one; the move is accepted if each old window
        // is found unchanged where the map puts it.
        for (SInt32 p = 0; p < N; ++p) {
            if (!SameWindow(stNew, i_fnNewPos(p), p))
                return false;
        }
        return true;
    };
    // If the bottom window stayed, the moved one must have gone to the top. If the old bottom
    // window is the new top, u is 0 and the map equals the bottom-to-top rotation tested above, so
    // swapped ends such as D,B,C,A fail in OneMoved.
    if (s32OldFirst == 0 || (s32OldLast != T && s32OldLast == 0)) {
        // Somewhere to top: the new top window was at s32OldLast.
        const SInt32 u = s32OldLast;
        // A,B,C,D becoming A,C,D,B gives u = 1: position 1 goes to 3, 2 to 1, 3 to 2, and 0 stays.
        // If the top stayed as well (A,C,B,D), u is T, the map changes nothing and OneMoved
        // refuses.
        auto fnNewPos = [u, T](SInt32 p) { return p == u ? T : (p > u ? p - 1 : p); };
        if (!OneMoved(fnNewPos)) {
            LOG_WARN("adjust stream unkonwn condition");
            return FALSE;
        }
        if (!Restack(static_cast<UInt8>(u), E_VO_VIDEO_LAYER_TOP, 4, TRUE, fnNewPos))
            return FALSE;
        RewriteRecords(stNew, N);
        LOG_INFO("adjust stream somewhere to top ok");
        return TRUE;
    }
    if (s32OldLast == T) {
        // Somewhere to bottom: the new bottom window was at s32OldFirst.
        const SInt32 u = s32OldFirst;
        // A,B,C,D becoming C,A,B,D gives u = 2: position 2 goes to 0, 0 to 1, 1 to 2, and 3 stays.
        auto fnNewPos = [u, N](SInt32 p) { return p == u ? 0 : (p < u ? (p + 1) % N : p); };
        if (!OneMoved(fnNewPos)) {
            LOG_WARN("adjust stream unkonwn condition");
            return FALSE;
        }
        if (!Restack(static_cast<UInt8>(u), E_VO_VIDEO_LAYER_BOTTOM, 4, FALSE, fnNewPos))
            return FALSE;
        RewriteRecords(stNew, N);
        LOG_INFO("adjust somewhere to bottom ok");
        return TRUE;
    }
    // Both ends changed hands without a rotation, as in B,A,D,C; no single move explains that.
    LOG_WARN("adjust stream unkonwn condition");
    return FALSE;
}

// Reopens the stream only if neither the old nor the new overlay position is whole and at least
// one of the two display areas is not whole either. In the other cases just the receiver is
// replaced.
Bool CDecoder::AdjustOneWindow(T_NewList& io_stNew)
{
    bool bStopDsp = !Whole(io_stNew.Pos(0));
    T_WindowRect stOldArea;
    {
        // The area is copied under the lock, because a stream writer may rewrite it while it is
        // being examined.
        CMutexGuard objState(&m_objWindowStateMutex);
        stOldArea = m_as32SrcDisplayArea[0];
    }
    if (Whole(io_stNew.Area(0)) && Whole(&stOldArea.s32RefWidth))
        bStopDsp = false;
    if (Whole(&m_as32SrcOverlayPos[0].s32RefWidth))
        bStopDsp = false;
    SInt32 s32Entry = PipelineAt(0, MAX_WINDOWS);
    if (s32Entry < 0) {
        LOG_ERROR("AdjustStream src <%s>, can not find StreamReceiver", m_aszSrcName[0]);
        return FALSE;
    }
    if (bStopDsp) {
        if (!ReopenWindow(io_stNew, 0, E_VO_VIDEO_LAYER_TOP, "AdjustStream FAIL, add new stream err"))
            return FALSE;
    } else {
        // In place: the decoder, group and channel keep running.
        char szVideoIp[16] = "";
        // The address is worked out before the receiver is stopped, so a name without one is
        // refused while the old picture is still running.
        MakeMulticastIP(io_stNew.aszName[0], 1, szVideoIp);
        if (szVideoIp[0] == '\0') {
            LOG_ERROR("AdjustStream src <%s> has no stream address", io_stNew.aszName[0]);
            return FALSE;
        }
        // Read now because the receiver is deleted below, while the slot is still needed for the
        // output and the new pipeline.
        const UInt32 u32Slot = m_pStreamReceiver[s32Entry]->m_u8VdecIdx;
        {
            // Stopped, deleted and set to null under one lock: PipelineAt takes the same lock and
            // skips null entries, so it cannot meet a deleted receiver.
            CMutexGuard objGuard(&m_objPipelineMutex);
            m_pStreamReceiver[s32Entry]->Stop();
            delete m_pStreamReceiver[s32Entry];
            m_pStreamReceiver[s32Entry] = nullptr;
        }
        // Must come before the next calls, which take the new overlay position from the record.
        RewriteRecords(io_stNew, 1);
        SetWindowChnMode(u32Slot, 0, m_as32SrcOverlayPos[0], FALSE, TRUE);
        RECT_S stRect = WindowRect(u32Slot, static_cast<SInt32>(u32Slot), m_as32SrcOverlayPos[0], FALSE);
        CVO* pVo = m_pVirtualVO[u32Slot];
        pVo->SetSourceFrameRate(static_cast<SInt32>(m_u32VirtualVoFrameRate.load()));
        pVo->SetVoChnAttr(pVo->m_u32Priority, &stRect);
        // The new pipeline gets the same slot and the entry just emptied, so the window stays at
        // position 0 with its decoder.
        OpenPipeline(u32Slot, 0, szVideoIp, s32Entry);
        IntfSyncCheck();
    }
    LOG_INFO("one window AdjustStream stopdsp=<%s> ok", bStopDsp ? "yes" : "no");
    return TRUE;
}

} // namespace ipdecoder
