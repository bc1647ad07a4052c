// T_BitRateInfo: what a TS receiver counts of its datagrams (packets, bytes,
// lost packets and loss events, in total and in the running interval) and
// the rates it reports once an interval of 10 s is over. The clock is the
// caller's (wall-clock milliseconds), so the rules can be driven without
// waiting.
#ifndef DECODER_BITRATEINFO_H
#define DECODER_BITRATEINFO_H

#include <cstddef>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

struct T_BitRateInfo {
    enum { DEFAULT_INTERVAL_MS = 10000, REPORT_TEXT_LEN = 512 };
    // A step back of at least this much is taken for a sequence wrap.
    enum { SEQ_WRAP_STEP = 30000 };

    T_BitRateInfo();

    // One datagram of i_u32Bytes bytes with packet sequence i_u16Seq,
    // received at i_s64NowMs. Takes the lock.
    void AddPacket(UInt16 i_u16Seq, UInt32 i_u32Bytes, SInt64 i_s64NowMs);
    // True when the interval is over and a report is due: the rates are
    // updated, the report text (without the log's prefix) is written to
    // o_pszText and the interval starts again at i_s64NowMs. Takes the lock.
    Bool CheckReport(SInt64 i_s64NowMs, char* o_pszText, size_t i_nTextLen);
    // A receiver's datagram in one go, under one taking of the lock: marks
    // whether it had a header, counts it (a bare one with the next bare
    // sequence, a headed one with i_u16Seq) as AddPacket does and then
    // checks for a report as CheckReport does, at the same time.
    Bool AddDatagram(Bool i_bBare, UInt16 i_u16Seq, UInt32 i_u32Bytes, SInt64 i_s64NowMs, char* o_pszText,
                     size_t i_nTextLen);

    SInt64 s64TotalPktNum;
    SInt64 s64TotalPktBytes;
    SInt64 s64TotalLostPktNum;
    SInt64 s64TotalLostTimes; // loss events
    SInt64 s64PktNum;
    SInt64 s64PktBytes;
    SInt64 s64LostPktNum;
    SInt64 s64LostTimes;
    SInt64 s64IntervalStartMs;
    SInt64 s64FirstPktMs; // 0: no packet in this interval yet
    SInt64 s64LastPktMs;
    SInt64 s64IntervalMs;
    SInt64 s64BitRate;  // bits per second
    SInt64 s64PktRate;  // packets per second
    SInt64 s64LostRate; // percent
    UInt16 u16LastSeq;
    CMutex objMutex;
    UInt16 u16HasHeader; // 1: the last datagram had a frame information header
    UInt16 u16BareSeq;   // sequence given to the next bare TS datagram

private:
    // The bodies of AddPacket and CheckReport, under the lock.
    void CountPacket(UInt16 i_u16Seq, UInt32 i_u32Bytes, SInt64 i_s64NowMs);
    Bool ReportDue(SInt64 i_s64NowMs, char* o_pszText, size_t i_nTextLen);
};

#endif
