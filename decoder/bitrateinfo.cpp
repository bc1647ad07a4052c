/*
 * Counts datagrams and sequence gaps and turns them into rates and a report text once an interval
 * has passed. The public methods take the lock and call bodies that expect it to be held;
 * AddDatagram runs both under one taking, so no other packet gets between count and report. A
 * report restarts the interval counters, while the totals keep growing.
 */
#include "bitrateinfo.h"

#include <cstdio>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"

T_BitRateInfo::T_BitRateInfo()
    : s64TotalPktNum(0), s64TotalPktBytes(0), s64TotalLostPktNum(0), s64TotalLostTimes(0), s64PktNum(0), s64PktBytes(0),
      s64LostPktNum(0), s64LostTimes(0), s64IntervalStartMs(0), s64FirstPktMs(0), s64LastPktMs(0),
      s64IntervalMs(DEFAULT_INTERVAL_MS), s64BitRate(0), s64PktRate(0), s64LostRate(0), u16LastSeq(0), u16HasHeader(0),
      u16BareSeq(0)
{
}

void T_BitRateInfo::AddPacket(UInt16 i_u16Seq, UInt32 i_u32Bytes, SInt64 i_s64NowMs)
{
    CMutexGuard objGuard(&objMutex);
    CountPacket(i_u16Seq, i_u32Bytes, i_s64NowMs);
}

Bool T_BitRateInfo::CheckReport(SInt64 i_s64NowMs, char* o_pszText, size_t i_nTextLen)
{
    CMutexGuard objGuard(&objMutex);
    return ReportDue(i_s64NowMs, o_pszText, i_nTextLen);
}

Bool T_BitRateInfo::AddDatagram(Bool i_bBare, UInt16 i_u16Seq, UInt32 i_u32Bytes, SInt64 i_s64NowMs, char* o_pszText,
                                size_t i_nTextLen)
{
    CMutexGuard objGuard(&objMutex);
    u16HasHeader = i_bBare ? 0 : 1;
    // Only bare datagrams advance this counter, so an unbroken run of them shows no loss, even
    // across the wrap from 65535 to 0.
    CountPacket(i_bBare ? u16BareSeq++ : i_u16Seq, i_u32Bytes, i_s64NowMs);
    return ReportDue(i_s64NowMs, o_pszText, i_nTextLen);
}

void T_BitRateInfo::CountPacket(UInt16 i_u16Seq, UInt32 i_u32Bytes, SInt64 i_s64NowMs)
{
    ++s64TotalPktNum;
    ++s64PktNum;
    s64TotalPktBytes += i_u32Bytes;
    s64PktBytes += i_u32Bytes;
    if (s64FirstPktMs == 0)
        s64FirstPktMs = i_s64NowMs;
    s64LastPktMs = i_s64NowMs;
    // The first packet has no predecessor to compare with.
    if (s64TotalPktNum < 2) {
        u16LastSeq = i_u16Seq;
        return;
    }
    // The cast keeps the sum in 16 bits, so 0 after 65535 counts as the next number.
    if (i_u16Seq != static_cast<UInt16>(u16LastSeq + 1)) {
        LOG_INFO("Lost Packet LastSeq<%u> CurrentSeq<%u>", u16LastSeq, i_u16Seq);
        SInt64 s64Lost = 0;
        if (i_u16Seq > u16LastSeq)
            s64Lost = i_u16Seq - u16LastSeq;
        else if (u16LastSeq - i_u16Seq >= SEQ_WRAP_STEP)
            s64Lost = static_cast<SInt64>(i_u16Seq) + 65535 - u16LastSeq;
        if (s64Lost > 0) {
            s64TotalLostPktNum += s64Lost;
            s64LostPktNum += s64Lost;
            ++s64TotalLostTimes;
            ++s64LostTimes;
        }
    }
    u16LastSeq = i_u16Seq;
}

Bool T_BitRateInfo::ReportDue(SInt64 i_s64NowMs, char* o_pszText, size_t i_nTextLen)
{
    // The start is 0 at first, so with wall-clock time the first call gets past this test and the
    // packet span decides.
    if (i_s64NowMs - s64IntervalStartMs <= s64IntervalMs)
        return FALSE;
    const SInt64 s64Span = s64LastPktMs - s64FirstPktMs;
    if (s64PktNum == 0) {
        s64BitRate = s64PktRate = s64LostRate = 0;
    } else if (s64Span >= s64IntervalMs) {
        // Bytes times 8 bits times 1000 ms: 12,500,000 bytes over 10,000 ms are 10,000,000 bits
        // per second.
        s64BitRate = s64PktBytes * 8000 / s64Span;
        s64PktRate = s64PktNum * 1000 / s64Span;
        if (s64PktNum + s64LostPktNum > 0)
            s64LostRate = s64LostPktNum * 100 / (s64PktNum + s64LostPktNum);
    } else if (i_s64NowMs - s64LastPktMs >= s64IntervalMs) {
        // Packets came but then stopped for a whole interval, so the stream counts as silent.
        s64BitRate = s64PktRate = s64LostRate = 0;
    } else {
        // The packets do not span an interval yet: nothing is cleared and counting goes on.
        return FALSE;
    }
    if (o_pszText != nullptr && i_nTextLen > 0) {
        std::snprintf(o_pszText, i_nTextLen,
                      "BitRate<%lld> PktRate<%lld> LostRate<%lld> ThisInterval PktNum<%lld>/PktBytes<%lld>/"
                      "LostPktNum<%lld> TotalPktNum<%lld>/TotalPktBytes<%lld> TotalLostPktNum<%lld>/"
                      "TotalLostPktTime<%lld>",
                      static_cast<long long>(s64BitRate), static_cast<long long>(s64PktRate),
                      static_cast<long long>(s64LostRate), static_cast<long long>(s64PktNum),
                      static_cast<long long>(s64PktBytes), static_cast<long long>(s64LostPktNum),
                      static_cast<long long>(s64TotalPktNum), static_cast<long long>(s64TotalPktBytes),
                      static_cast<long long>(s64TotalLostPktNum), static_cast<long long>(s64TotalLostTimes));
    }
    // Cleared only after the text has used them. u16LastSeq stays, so a gap across two intervals
    // is still noticed.
    s64PktNum = s64PktBytes = s64LostPktNum = s64LostTimes = 0;
    s64IntervalStartMs = i_s64NowMs;
    s64FirstPktMs = s64LastPktMs = 0;
    return TRUE;
}
