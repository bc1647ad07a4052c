// Frame-rate control of an H.264 stream without decoding it: CGOPCalc
// follows GOP length and position from time stamps and key-frame flags;
// CFrameRateCtrl drops the last non-key frames of a GOP when more frames
// arrive than the reference rate allows; CIntfSync2FrmRate maps output
// timings to frame rates from a text file. Time stamps are microseconds.
// No locks inside: each object belongs to one stream path whose owner
// serialises the calls.
#ifndef COMMON_FRAMERATECTRL_H
#define COMMON_FRAMERATECTRL_H

#include "baselib/ostypes.h"

// The table both decoders load at start.
constexpr const char INTF_SYNC_CONF_FILE[] = "/usr/local/etc/intfsync.conf";

class CIntfSync2FrmRate
{
public:
    // Table entry of a timing; -1.0 above 22. Every entry reads 0.0 until
    // the table is loaded.
    static double GetFrmRate(UInt32 i_u32IntfSync);
    // Lines "<timing name>,<rate>", e.g. "1080P_60,60". Every entry is -1.0
    // first, so a missing file leaves all timings unknown.
    static void LoadFrmRateTable(const char* i_pszPath);

    static double s_f64FrmRateTable[24];
};

class CFrameRateCtrl
{
public:
    // Log interval from the setting "fps_log_interval" (seconds × 60 frames).
    CFrameRateCtrl();

    void Init(double i_f64RefFrmRate, SInt32 i_s32CtrlPeriod);
    // Reference rate of an output timing.
    void SetIntfSync(UInt32 i_u32IntfSync, SInt32 i_s32CtrlPeriod);
    void Reset();
    // True when the caller must drop this frame; i_s32GOPLength and
    // i_s32GOPPos as CGOPCalc::Calc gave them.
    Bool NeedDropFrame(UInt64 i_u64PTS, SInt32 i_s32GOPLength, SInt32 i_s32GOPPos);

    double m_f64RefFrmRate;     // dropping only while strictly inside (59, 61)
    double m_f64CurFrmRate;     // measured rate of the kept frames
    UInt64 m_u64BeginPTS;       // first frame after the last reset; 0: not started
    UInt64 m_u64LastPTS;        // last counted frame
    UInt64 m_u64FrameCnt;       // frames counted since the begin, less the dropped
    UInt64 m_u64DropCnt;        // frames dropped since the last reset
    SInt32 m_s32NeedDropNum;    // frames still to drop in this GOP
    SInt32 m_s32CtrlPeriod;     // seconds; 0 or less: work the count out at every key frame
    SInt32 m_s32LastDropPos;    // GOP position of the last drop in this GOP; 0: none
    UInt16 m_bDropChecked;      // drop count of this control window worked out
    SInt32 m_s32FpsLogInterval; // counted frames between two rate log lines
};

class CGOPCalc
{
public:
    CGOPCalc();
    void Reset();
    // Takes one frame; writes the stable GOP length and the frame's
    // position in its GOP, or -1 for both while they are not known.
    void Calc(UInt64 i_u64PTS, Bool i_bKeyFrame, SInt32* o_ps32GOPLength, SInt32* o_ps32GOPPos);

    UInt64 m_u64LastPTS;        // 0: no frame yet
    SInt32 m_s32GOPLength;      // -1 while unknown
    SInt32 m_s32GOPPos;         // -1 before the first key frame
    SInt32 m_as32GOPLenHist[5]; // last five GOP lengths, -1 = empty
    UInt32 m_u32HistIndex;      // next slot to write
};

#endif
