// Playback of the disk's recordings on the HDMI output: the recorder's
// numbered ".mpg" files are read in 940-byte blocks (five TS packets) into
// the playback handler chain, newest first and then round in number order,
// under the play controls, paced to the output's frame rate.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "baselib/paramtable.h"
#include "mpp/mpp_bind.h"

#include "common/parse_handler.h"
#include "common/send_handler.h"

#include "recorder/recfilename.h"

#include "encoder7844.h"
#include "localcontrol.h"

namespace {
// READ_BLOCK is 5 * 188 bytes. PATH_SIZE and DIR_SIZE are the buffers of PlaybackLoop;
// FindRecordFile reports a path that does not fit its buffer as not found.
enum { READ_BLOCK = 940, PATH_SIZE = 256, DIR_SIZE = 128 };
enum { PLAY_PIC_SIZE_1920x1200 = 31, AUDIO_RATE = 48000, BIT_WIDTH_16 = 1 };
enum { PLAY_AO_POINTS = 480, PLAY_AO_FRAMES = 7, PLAY_SOURCE_RATE = 60 };
// One pause between blocks is 1 to 8 steps of 16 ms, so at most 128 ms.
enum { PACE_STEP_MS = 16, PACE_MAX_STEPS = 8 };
} // namespace

// Five transport-stream packets: the parser only ever sees whole packets.
char g_szReadBuf[READ_BLOCK];

// Returns TRUE only when the copied text names an existing directory. FindRecordFile joins
// directory and file name with no separator, so the text has to end in a slash already.
Bool CEncoder7844::GetRecordDir(char* o_pszDir, SInt32 i_s32Size)
{
    if (o_pszDir == nullptr || i_s32Size < 2)
        return FALSE;
    char szDir[REC_DIR_SIZE];
    GetRecFileDirOf(g_szEthSelect, szDir, sizeof(szDir));
    memset(o_pszDir, 0, size_t(i_s32Size));
    snprintf(o_pszDir, size_t(i_s32Size), "%s", szDir);
    struct stat stInfo;
    if (stat(o_pszDir, &stInfo) != 0 || !S_ISDIR(stInfo.st_mode)) {
        LOG_WARN("dir <%s> not exist", o_pszDir);
        return FALSE;
    }
    return TRUE;
}

// Both outputs are written only on success; after FALSE they keep their old values. Numbers
// between the two may be absent, so a caller stepping through the range must expect gaps.
Bool CEncoder7844::GetRecordSeqRange(const char* i_pszDir, UInt64* o_pu64Lowest, UInt64* o_pu64Highest)
{
    if (i_pszDir == nullptr || o_pu64Lowest == nullptr || o_pu64Highest == nullptr)
        return FALSE;
    // Starting from the opposite extremes lets the first file set both bounds: files 7, 3 and 12
    // give low 3 and high 12.
    UInt64 u64Low = UINT64_MAX, u64High = 0;
    SInt32 s32Count = ForEachRecFile(i_pszDir, [&](const T_RecFileName& i_stName, const char*) {
        if (i_stName.u64Seq < u64Low)
            u64Low = i_stName.u64Seq;
        if (i_stName.u64Seq > u64High)
            u64High = i_stName.u64Seq;
    });
    if (s32Count < 0) {
        LOG_ERROR("opendir <%s> err", i_pszDir);
        return FALSE;
    }
    if (s32Count == 0) {
        LOG_ERROR("no record file fount id u-disk");
        return FALSE;
    }
    *o_pu64Lowest = u64Low;
    *o_pu64Highest = u64High;
    return TRUE;
}

// Scans the whole directory for each lookup, and the first fitting path with the number wins;
// bFound makes the later callbacks return at once.
Bool CEncoder7844::FindRecordFile(const char* i_pszDir, UInt64 i_u64Seq, char* o_pszPath, SInt32 i_s32Size)
{
    if (i_pszDir == nullptr || o_pszPath == nullptr || i_s32Size < 2)
        return FALSE;
    Bool bFound = FALSE;
    SInt32 s32Count = ForEachRecFile(i_pszDir, [&](const T_RecFileName& i_stName, const char* i_pszName) {
        if (bFound || i_stName.u64Seq != i_u64Seq)
            return;
        // A path that would not fit is skipped, never cut.
        int s32Len = snprintf(o_pszPath, size_t(i_s32Size), "%s%s", i_pszDir, i_pszName);
        bFound = s32Len > 0 && s32Len < i_s32Size;
    });
    if (s32Count < 0)
        LOG_ERROR("opendir <%s> err", i_pszDir);
    // A name that did not fit has left cut text in the buffer, so it is emptied before the failure
    // is reported.
    if (!bFound)
        o_pszPath[0] = '\0';
    return bFound;
}

Bool CEncoder7844::UpdateConf()
{
    return ReloadAllParams(nullptr, "update conf err");
}

// Brings the chain up step by step and stops at the first failure without undoing anything;
// PlaybackLoop calls StopPlayback in either case, which copes with a half-finished start.
Bool CEncoder7844::StartPlayback()
{
    if (m_pParseHandler == nullptr && m_pVideoSendHandler == nullptr && m_pAudioSendHandler == nullptr)
        CreatePlayHandlers();

    Bool bOk = StartHdmiOutput();
    if (bOk) {
        m_objVOLoop.SetSourceFrameRate(PLAY_SOURCE_RATE);
        for (CAO* pAo : m_apAO) {
            pAo->m_SampleRate = AUDIO_RATE;
            pAo->m_BitWidth = BIT_WIDTH_16;
            pAo->m_PtNumPerFrm = PLAY_AO_POINTS;
            pAo->m_FrmNum = PLAY_AO_FRAMES;
        }
        m_objVDEC.m_PicSize = static_cast<MPP_PIC_SIZE_E>(PLAY_PIC_SIZE_1920x1200);
        bOk = m_objVPSS.Start(TRUE);
        if (bOk)
            bOk = m_objVDEC.Start(FALSE, TRUE);
        if (bOk) {
            BindVDEC2VPSS(&m_objVDEC, &m_objVPSS);
            BindVPSS2VO(&m_objVPSS, &m_objVOLoop, VPSS_CHN_LOOP);
            m_bPlayBound = TRUE;
            for (CAO* pAo : m_apAO)
                pAo->Stop();
            SleepUnlessStopped(1000);
            for (CAO* pAo : m_apAO)
                pAo->Start();
        }
    }
    // Runs after a failed start too, so the work mode is set whatever the result.
    SetConfWorkMode(WORK_MODE_PLAYBACK);
    return bOk;
}

// Also valid after a failed start: deleting a null handler does nothing, and the bound flag guards
// the unbinding. The pointers must go back to null, because StartPlayback creates handlers only
// when all three are null.
Bool CEncoder7844::StopPlayback()
{
    delete m_pParseHandler;
    delete m_pVideoSendHandler;
    delete m_pAudioSendHandler;
    m_pParseHandler = nullptr;
    m_pVideoSendHandler = nullptr;
    m_pAudioSendHandler = nullptr;
    // Only what the start bound: a refused unbind stops the program.
    if (m_bPlayBound) {
        UnBindVDECFromVpss(&m_objVDEC, &m_objVPSS);
        UnBindVPSSFromVO(&m_objVPSS, &m_objVOLoop, VPSS_CHN_LOOP);
        m_bPlayBound = FALSE;
    }
    for (CAO* pAo : m_apAO)
        pAo->Stop();
    m_objVDEC.Stop();
    m_objVPSS.Stop();
    {
        CMutexGuard objGuard(&m_objHdmiMutex);
        m_objHDMILoop.Stop();
    }
    return TRUE;
}

// The result goes straight into the caller's run flag: FALSE means a stop was requested and the
// loop must end.
Bool CEncoder7844::RetryWait()
{
    SleepUnlessStopped(1000);
    return !IsStopRequested();
}

// TRUE tells PlaybackLoop to go on with the next file, FALSE to end playback. End of file and a
// read error both give TRUE, so one unreadable file does not end the run. The descriptor stays the
// caller's to close.
Bool CEncoder7844::PlayFile(SInt32 i_s32Fd, const char* i_pszPath, UInt64 i_u64Lowest, UInt64 i_u64Highest,
                            UInt64* io_pu64Seq)
{
    UInt64 u64Bytes = 0;
    const SInt64 s64StartMs = GetMonotonicMs();
    for (;;) {
        if (IsStopRequested())
            return FALSE;
        ssize_t s32Len = read(i_s32Fd, g_szReadBuf, sizeof(g_szReadBuf));
        if (s32Len == 0) {
            LOG_INFO("file <%s> size <%llu> \n", i_pszPath, (unsigned long long)u64Bytes);
            return TRUE;
        }
        if (s32Len < 0) {
            LOG_INFO("read file errno=%d info=%s", errno, strerror(errno));
            return TRUE;
        }
        // Both conditions are needed: a request that leaves the mode at playback does not
        // interrupt the file, and PlaybackLoop handles it before the next one.
        if (m_bReselect.load() && g_eWorkMode.load() != WORK_MODE_PLAYBACK)
            return FALSE;

        // The block already read stays in the buffer during the pause and is processed on resume,
        // so no data is lost.
        while (g_ePlaybackStatus.load() == PLAYBACK_STATUS_PAUSE) {
            if (g_eWorkMode.load() != WORK_MODE_PLAYBACK || IsStopRequested())
                return FALSE;
            // The control is not cleared here; leaving the pause lets the checks below act on it.
            if (GetPlayControl() == PLAY_CONTROL_PREV || GetPlayControl() == PLAY_CONTROL_NEXT) {
                g_ePlaybackStatus = PLAYBACK_STATUS_PLAY;
                break;
            }
            SleepUnlessStopped(1000);
            LOG_INFO("mode <%d> replay, pause", int(g_ePlaybackStatus.load()));
        }

        const UInt32 u32Control = GetPlayControl();
        // The caller adds one before it looks up the next file, hence the offsets. With files 3 to
        // 12, going back from 7 stores 5 and plays 6; from 3 it stores 11 and plays 12.
        if (u32Control == PLAY_CONTROL_PREV) {
            ClearPlayControl();
            // The next file is the newest after the lowest, else the one
            // before the current one.
            *io_pu64Seq = *io_pu64Seq == i_u64Lowest ? i_u64Highest - 1 : *io_pu64Seq - 2;
            return TRUE;
        }
        // The number is left alone, as the caller's increment already leads to the next file.
        if (u32Control == PLAY_CONTROL_NEXT) {
            ClearPlayControl();
            return TRUE;
        }

        // A short block, such as the tail of a file, is only logged and still goes to the parser
        // with its real length.
        if (s32Len != READ_BLOCK)
            LOG_WARN("read ts buffer size <%d>", int(s32Len));
        stDataDescInfo stInfo = {DATA_DESC_TS, nullptr, 0};
        m_pParseHandler->process(reinterpret_cast<UInt8*>(g_szReadBuf), UInt32(s32Len), &stInfo);

        // The rate is the average since this file began, not a momentary one. Elapsed time is
        // raised to at least 1 ms to avoid dividing by zero.
        SInt64 s64Elapsed = GetMonotonicMs() - s64StartMs;
        if (s64Elapsed < 1)
            s64Elapsed = 1;
        // The product is formed in 64 bits, as a 32-bit one would overflow after about 4.29
        // million frames. For example, 130 frames in 2000 ms give 65.
        const UInt32 u32Rate = UInt32(UInt64(m_pParseHandler->m_u32VideoFrmCnt) * 1000 / UInt64(s64Elapsed));
        if (u32Rate > m_u32VoFrameRateLimit) {
            const UInt32 u32Over = u32Rate - m_u32VoFrameRateLimit;
            // With a limit of 61, a rate of 66 is 5 over and sleeps 4 steps, 64 ms. One over would
            // give zero steps and is raised to one; nine or more over gets the full 128 ms.
            UInt32 u32Steps = u32Over <= PACE_MAX_STEPS ? u32Over - 1 : UInt32(PACE_MAX_STEPS);
            if (u32Steps < 1)
                u32Steps = 1;
            LOG_INFO("vo frame rate <%d> current frame rate <%d>", int(m_u32VoFrameRateLimit - 1), int(u32Rate));
            SleepMs(u32Steps * PACE_STEP_MS);
        }
        u64Bytes += UInt64(s32Len);
    }
}

// The return value tells only whether the start succeeded, not how playback ended. Every path runs
// through the teardown at the bottom.
Bool CEncoder7844::PlaybackLoop()
{
    {
        CMutexGuard objGuard(&m_objOsdInfoMutex);
        memset(&m_stRecPlayInfo, 0, sizeof(m_stRecPlayInfo));
        m_stRecPlayInfo.u16Show = 1;
        m_stRecPlayInfo.u32Color = REC_PLAY_COLOR;
        snprintf(m_stRecPlayInfo.szText, sizeof(m_stRecPlayInfo.szText), "PLAY");
    }
    const Bool bStarted = StartPlayback();
    Bool bRun = bStarted;
    if (bStarted) {
        CreateOsd();
        ShowWorkModeInfo();
        // The request that brought the mode here is done with; one that
        // came during the start (the mode left playback meanwhile) is not,
        // and ends the run at once.
        CMutexGuard objGuard(&m_objRequestMutex);
        if (g_eWorkMode.load() == WORK_MODE_PLAYBACK)
            m_bReselect = FALSE;
        else
            bRun = FALSE;
    }

    char szDir[DIR_SIZE];
    UInt64 u64Lowest = 0, u64Highest = 0;
    bRun = bRun && !IsStopRequested();
    // Tries about once a second until the directory exists and holds a recording, or until a stop
    // or a change of mode ends the wait.
    while (bRun) {
        if (!GetRecordDir(szDir, sizeof(szDir)))
            LOG_WARN("get record dir err");
        else if (!GetRecordSeqRange(szDir, &u64Lowest, &u64Highest))
            LOG_WARN("get record seq err");
        else
            break;
        bRun = RetryWait() && !(m_bReselect.load() && g_eWorkMode.load() != WORK_MODE_PLAYBACK);
    }

    if (bRun) {
        LOG_INFO("record file seq min <%llu> max <%llu>\n", (unsigned long long)u64Lowest,
                 (unsigned long long)u64Highest);
        // Wrapping arithmetic: the first step lands on the highest number.
        UInt64 u64Seq = u64Highest - 1;
        char szPath[PATH_SIZE];
        while (bRun) {
            ++u64Seq;
            // The range was taken once before this loop and stays fixed for the run. With 3 to 12,
            // the step after 12 gives 13, which turns back to 3.
            if (u64Seq > u64Highest || u64Seq < u64Lowest)
                u64Seq = u64Lowest;
            if (m_bReselect.load()) {
                // The request stays set for the encode loop to act on.
                UpdateConf();
                if (g_eWorkMode.load() != WORK_MODE_PLAYBACK)
                    break;
            }
            // A gap in the numbers costs one wait, then the loop moves on to the following number.
            if (!FindRecordFile(szDir, u64Seq, szPath, sizeof(szPath))) {
                bRun = RetryWait();
                continue;
            }
            SInt32 s32Fd = open(szPath, O_RDONLY | O_CLOEXEC);
            if (s32Fd < 0) {
                // Saved at once, because calls made during the wait may overwrite errno before it
                // is logged.
                const int s32Errno = errno;
                bRun = RetryWait();
                LOG_ERROR("open file <%s> fail, errno <%d>, info <%s>", szPath, s32Errno, strerror(s32Errno));
                continue;
            }
            LOG_INFO("open file <%s> to replay succ", szPath);
            // PlayFile divides this count by the time since its own start, so frames left from the
            // previous file would make the rate look too high and slow the reading.
            m_pParseHandler->m_u32VideoFrmCnt = 0;
            m_pParseHandler->m_u32AudioFrmCnt = 0;
            bRun = PlayFile(s32Fd, szPath, u64Lowest, u64Highest, &u64Seq);
            close(s32Fd);
        }
    }

    // Reached after a failed start as well, to release whatever part of the chain came up.
    StopPlayback();
    EndOsd(TRUE);
    LOG_DEBUG("playback <%d> run over.", m_s32Chn);
    return bStarted;
}
