/*
 * Picks frames to drop when a stream delivers more than a display of about 60 Hz can show.
 * CGOPCalc learns from time stamps and key frames how long the GOPs are and where a frame stands
 * in its GOP. CFrameRateCtrl compares the frames kept with what the reference rate allows, plans
 * the drops at a key frame and makes them at the end of that GOP. GOP values of -1 mean not yet
 * known and restart its count. The timing table must be loaded before SetIntfSync; until then its
 * rates are 0 and nothing is dropped.
 */
#include "common/frameratectrl.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "mpp/vo.h"

namespace {
const double MIN_REF_RATE = 59.0; // dropping only for references strictly inside
const double MAX_REF_RATE = 61.0;
const UInt64 MEASURE_EVERY = 600;     // counted frames between rate measurements
const UInt64 COUNT_BEFORE_DROP = 599; // no measurement or drop until 600 frames counted
const SInt32 MAX_DROP_PER_GOP = 2;
const UInt64 MAX_FRAME_GAP_US = 200000; // a longer gap means the stream restarted
const SInt32 DEFAULT_LOG_INTERVAL = 108000;
const UInt32 LAST_TABLE_TIMING = 22;
} // namespace

double CIntfSync2FrmRate::s_f64FrmRateTable[24];

// A timing beyond the table gives -1.0, like an entry the file did not set. Both lie outside the
// range NeedDropFrame accepts, so such a timing turns dropping off.
double CIntfSync2FrmRate::GetFrmRate(UInt32 i_u32IntfSync)
{
    return i_u32IntfSync > LAST_TABLE_TIMING ? -1.0 : s_f64FrmRateTable[i_u32IntfSync];
}

// Expects lines of a timing name, a comma and a rate. Entries are set to -1.0 first, so a missing
// file or line leaves no old rate behind.
void CIntfSync2FrmRate::LoadFrmRateTable(const char* i_pszPath)
{
    for (double& f64Rate : s_f64FrmRateTable)
        f64Rate = -1.0;
    FILE* pFile = fopen(i_pszPath, "re");
    if (pFile == nullptr) {
        LOG_ERROR("open file <%s> failed, errorinfo <%s>", i_pszPath, strerror(errno));
        return;
    }
    char szLine[256];
    for (;;) {
        memset(szLine, 0, sizeof(szLine));
        if (fgets(szLine, sizeof(szLine), pFile) == nullptr)
            break;
        char* pComma = strchr(szLine, ',');
        if (pComma == nullptr)
            continue;
        *pComma = '\0';
        // As an unsigned number a negative result becomes very large, so the one comparison below
        // rejects it along with timings past the table.
        UInt32 u32Sync = static_cast<UInt32>(CVO::GetIntfSyncByName(szLine));
        if (u32Sync > LAST_TABLE_TIMING)
            continue;
        s_f64FrmRateTable[u32Sync] = strtod(pComma + 1, nullptr);
        LOG_INFO("Get Timing <%s> FrameRate <%f>", szLine, s_f64FrmRateTable[u32Sync]);
    }
    fclose(pFile);
}

CFrameRateCtrl::CFrameRateCtrl()
    : m_f64RefFrmRate(0.0), m_f64CurFrmRate(0.0), m_u64BeginPTS(0), m_u64LastPTS(0), m_u64FrameCnt(0), m_u64DropCnt(0),
      m_s32NeedDropNum(0), m_s32CtrlPeriod(0), m_s32LastDropPos(0), m_bDropChecked(0), m_s32FpsLogInterval(0)
{
    // Seconds of 60 frames; short or unreadable settings fall back to half
    // an hour at 60 frames per second.
    char szInterval[sizeof(g_szFpsLogInterval)];
    CopyParam(g_szFpsLogInterval, szInterval); // other threads reload the table
    SInt64 s64Frames = static_cast<SInt64>(strtol(szInterval, nullptr, 10)) * 60;
    if (s64Frames > INT32_MAX)
        s64Frames = INT32_MAX;
    // A setting of 5 gives 300 frames, which is not above 300, so the default applies; 6 gives 360
    // and is used.
    m_s32FpsLogInterval = s64Frames > 300 ? static_cast<SInt32>(s64Frames) : DEFAULT_LOG_INTERVAL;
}

void CFrameRateCtrl::Init(double i_f64RefFrmRate, SInt32 i_s32CtrlPeriod)
{
    m_f64RefFrmRate = i_f64RefFrmRate;
    m_s32CtrlPeriod = i_s32CtrlPeriod;
}

void CFrameRateCtrl::SetIntfSync(UInt32 i_u32IntfSync, SInt32 i_s32CtrlPeriod)
{
    m_f64RefFrmRate = CIntfSync2FrmRate::GetFrmRate(i_u32IntfSync);
    LOG_INFO("FrameRateCtrl set intfSync to <%s>", CVO::GetIntfSyncName(static_cast<VO_INTF_SYNC_E>(i_u32IntfSync)));
    m_s32CtrlPeriod = i_s32CtrlPeriod;
}

// Clears the measurement but keeps the reference rate, control period and log interval. The next
// frame becomes the new start, and 600 more must be counted before a drop is possible.
void CFrameRateCtrl::Reset()
{
    m_f64CurFrmRate = 0.0;
    m_u64BeginPTS = 0;
    m_u64LastPTS = 0;
    m_u64FrameCnt = 0;
    m_u64DropCnt = 0;
    m_s32NeedDropNum = 0;
    m_s32LastDropPos = 0;
    m_bDropChecked = 0;
}

Bool CFrameRateCtrl::NeedDropFrame(UInt64 i_u64PTS, SInt32 i_s32GOPLength, SInt32 i_s32GOPPos)
{
    if (!(m_f64RefFrmRate > MIN_REF_RATE && m_f64RefFrmRate < MAX_REF_RATE))
        return FALSE;
    if (i_s32GOPLength == -1 || i_s32GOPPos == -1) {
        Reset();
        return FALSE;
    }
    if (m_u64LastPTS > i_u64PTS) {
        LOG_ERROR("current PTS<%lld> is smaller than last PTS<%lld>, so reset CFrameRateCtrl",
                  static_cast<long long>(i_u64PTS), static_cast<long long>(m_u64LastPTS));
        Reset();
        return FALSE;
    }
    // The first frame only marks the start and is not counted, so the count equals the frame
    // intervals elapsed: 600 counted frames at 60 per second span 10 seconds.
    if (m_u64BeginPTS == 0) {
        m_u64BeginPTS = i_u64PTS;
        return FALSE;
    }
    if (i_u64PTS == m_u64LastPTS)
        return FALSE;
    m_u64LastPTS = i_u64PTS;
    m_u64FrameCnt += 1;
    if (m_u64FrameCnt <= COUNT_BEFORE_DROP)
        return FALSE;

    double f64Elapsed = static_cast<double>(i_u64PTS - m_u64BeginPTS);
    if (m_u64FrameCnt % MEASURE_EVERY == 0)
        m_f64CurFrmRate = static_cast<double>(m_u64FrameCnt) * 1000000.0 / f64Elapsed;
    if (m_s32FpsLogInterval > 0 && m_u64FrameCnt % static_cast<UInt64>(m_s32FpsLogInterval) == 0) {
        m_f64CurFrmRate = static_cast<double>(m_u64FrameCnt) * 1000000.0 / f64Elapsed;
        LOG_INFO("get frame rate: before drop <%f>/after drop <%f>, frameCnt<%lld> total droped<%lld>, "
                 "BeginPTS<%lld>, CurrentPTS<%lld>",
                 static_cast<double>(m_u64FrameCnt + m_u64DropCnt) * 1000000.0 / f64Elapsed, m_f64CurFrmRate,
                 static_cast<long long>(m_u64FrameCnt), static_cast<long long>(m_u64DropCnt),
                 static_cast<long long>(m_u64BeginPTS), static_cast<long long>(i_u64PTS));
    }

    if (i_s32GOPPos == 0) {
        m_s32LastDropPos = 0;
        // Some settings work the count out only at the key frames of the
        // first GOP of each control window.
        if (m_s32CtrlPeriod > 0 && m_f64CurFrmRate > 0.0) {
            // Adding 1 keeps a rate slightly above nominal from cutting the GOP time to 0: 60
            // frames at 60.02 per second give 61 / 60.02, so 1 second, where 60 / 60.02 would give
            // 0 and no key frame would pass the test below.
            SInt64 s64GopSeconds = static_cast<SInt64>((i_s32GOPLength + 1) / m_f64CurFrmRate);
            if (m_s32CtrlPeriod > 2 * s64GopSeconds) {
                // With a period of 10 and a GOP time of 1 second, only key frames whose time stamp
                // falls in second 0 of each ten go on. Later ones clear the mark for the next
                // window.
                SInt64 s64Second = static_cast<SInt64>((i_u64PTS / 1000000) % static_cast<UInt64>(m_s32CtrlPeriod));
                if (s64Second >= s64GopSeconds) {
                    m_bDropChecked = 0;
                    return FALSE;
                }
                // A second key frame within the same opening seconds must not plan drops again.
                if (m_bDropChecked)
                    return FALSE;
            }
        }
        // At 59.94 per second, 20 seconds allow 1198 whole frames (1198.8 cut down), so 1200
        // counted frames are 2 too many.
        UInt64 u64Expected = static_cast<UInt64>(f64Elapsed * m_f64RefFrmRate / 1000000.0);
        if (u64Expected < m_u64FrameCnt) {
            UInt64 u64Excess = m_u64FrameCnt - u64Expected;
            // An excess above the limit is not lost: it stays in the frame count and shows up
            // again at a later key frame.
            m_s32NeedDropNum =
                u64Excess > static_cast<UInt64>(MAX_DROP_PER_GOP) ? MAX_DROP_PER_GOP : static_cast<SInt32>(u64Excess);
            LOG_DEBUG("get need drop frame number <%d>", m_s32NeedDropNum);
        }
        m_bDropChecked = 1;
        return FALSE;
    }
    // With a length of 60 and 2 frames to drop, position 58 matches first; the number then falls
    // to 1, and position 59 matches as well. The key frame at position 0 is never dropped.
    if (i_s32GOPPos > 0 && (i_s32GOPPos == i_s32GOPLength - m_s32NeedDropNum ||
                            (m_s32LastDropPos > 0 && i_s32GOPPos > m_s32LastDropPos))) {
        // The count holds only frames kept, so a drop reduces the excess that the next key frame
        // finds.
        m_u64FrameCnt -= 1;
        m_s32NeedDropNum -= 1;
        m_s32LastDropPos = i_s32GOPPos;
        m_u64DropCnt += 1;
        LOG_INFO("drop frame GOPLength <%d> GOPPos<%d>", i_s32GOPLength, i_s32GOPPos);
        return TRUE;
    }
    return FALSE;
}

CGOPCalc::CGOPCalc()
{
    Reset();
}

void CGOPCalc::Reset()
{
    m_u64LastPTS = 0;
    m_s32GOPLength = -1;
    m_s32GOPPos = -1;
    // No recorded length can be -1, so the five entries cannot agree until five GOPs have been
    // recorded.
    for (SInt32& s32Len : m_as32GOPLenHist)
        s32Len = -1;
    m_u32HistIndex = 0;
}

void CGOPCalc::Calc(UInt64 i_u64PTS, Bool i_bKeyFrame, SInt32* o_ps32GOPLength, SInt32* o_ps32GOPPos)
{
    *o_ps32GOPLength = -1;
    *o_ps32GOPPos = -1;
    if (m_u64LastPTS == 0) {
        m_u64LastPTS = i_u64PTS;
        return;
    }
    if (m_u64LastPTS > i_u64PTS) {
        LOG_ERROR("current PTS<%lld> is smaller than last PTS<%lld>, so reset GOPCalc",
                  static_cast<long long>(i_u64PTS), static_cast<long long>(m_u64LastPTS));
        Reset();
        return;
    }
    if (i_u64PTS == m_u64LastPTS) {
        *o_ps32GOPLength = m_s32GOPLength;
        *o_ps32GOPPos = m_s32GOPPos;
        return;
    }
    // The check for a backward time stamp above must come first, or this unsigned difference would
    // wrap. After the reset the next frame, not this one, is the new starting point.
    if (i_u64PTS - m_u64LastPTS > MAX_FRAME_GAP_US) {
        LOG_DEBUG("current PTS<%lld> minus last PTS<%lld> is bigger than <%d>, so reset GOPCalc",
                  static_cast<long long>(i_u64PTS), static_cast<long long>(m_u64LastPTS),
                  static_cast<int>(MAX_FRAME_GAP_US));
        Reset();
        return;
    }
    m_u64LastPTS = i_u64PTS;
    if (i_bKeyFrame) {
        // Positions start at 0, so a GOP whose last frame stood at 59 had 60 frames. A key frame
        // directly after another records nothing.
        if (m_s32GOPPos > 0) {
            if (m_u32HistIndex >= 5)
                m_u32HistIndex = 0;
            m_as32GOPLenHist[m_u32HistIndex++] = m_s32GOPPos + 1;
            // A length counts as stable after five equal GOPs in a row.
            bool bAllEqual = true;
            for (SInt32 s32Len : m_as32GOPLenHist)
                bAllEqual = bAllEqual && s32Len == m_as32GOPLenHist[0];
            // When the lengths differ, the last stable length stays in use until five equal ones
            // replace it.
            if (bAllEqual)
                m_s32GOPLength = m_as32GOPLenHist[0];
        }
        m_s32GOPPos = 0;
    } else if (m_s32GOPPos >= 0) {
        // Before the first key frame the position stays -1, so a GOP joined midway is not
        // measured.
        m_s32GOPPos += 1;
    }
    if (m_s32GOPLength > 0) {
        *o_ps32GOPLength = m_s32GOPLength;
        *o_ps32GOPPos = m_s32GOPPos;
    }
}
