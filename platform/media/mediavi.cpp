/*
 * Checks and stores the settings of capture devices and their channels, and runs one thread per
 * enabled channel that turns port timing into a stream of test pictures. EnableChn starts
 * CaptureLoop, which waits for each frame's due time, has DeliverFrame draw, crop and push the
 * picture through CMediaBind, and then notes the capture in the board file. The device and channel
 * tables belong to the platform lock, while each thread's stop flag has a lock of its own, so
 * StopCapture can end a thread while its caller holds the platform lock. A device needs attributes
 * and an enable before its channels accept theirs.
 */
#include "mediavi.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "boardfile.h"
#include "mediabind.h"
#include "mediaplatform.h"
#include "receiverfeed.h"
#include "testpicture.h"
#include "viregion.h"

namespace {
const HI_U32 DEFAULT_WIDTH = 1920;
const HI_U32 DEFAULT_HEIGHT = 1080;
const HI_U32 DEFAULT_RATE = 60;
// PortTiming refuses faster rates, so the shortest frame period is 1000000 / 240 = 4166
// microseconds.
const HI_U32 MAX_RATE = 240;
// The device record as the dump shows it: 28 words, the kit's port option last.
const size_t DEV_ATTR_WORDS = 28;
// Dump hands the record to WordsText as this many words; a record of another size would be cut
// short or read past its end.
static_assert(sizeof(VI_DEV_ATTR_S) == DEV_ATTR_WORDS * sizeof(HI_U32), "the device record is 28 words");

// A monotonic clock, so setting the wall clock neither stalls nor bunches frames. The times in the
// capture ring count from its epoch.
typedef std::chrono::steady_clock T_Clock;

// The id under which a channel's pictures are pushed. HasDestinations and Push must be asked with
// the same id. The device field stays 0 whatever the channel: channel 3 is {HI_ID_VIU, 0, 3}.
MPP_CHN_S SourceOf(VI_CHN i_s32Chn)
{
    MPP_CHN_S stChn = {HI_ID_VIU, 0, i_s32Chn};
    return stChn;
}

// Adds one captured frame to the channel's ring in the board file.
void RecordCapture(VI_CHN i_s32Chn, HI_U32 i_u32Frame, T_Clock::time_point i_tCaptured)
{
    CBoardFile& objBoard = CBoardFile::Instance();
    CBoardLockGuard objGuard(objBoard);
    uint8_t* pRegion = objBoard.Region(ViCaptureRegionName(i_s32Chn), sizeof(T_ViCaptureRing));
    if (pRegion == nullptr)
        return; // the board is full: nothing to measure, the channel works on
    T_ViCaptureRing* pRing = reinterpret_cast<T_ViCaptureRing*>(pRegion);
    memcpy(pRing->acMagic, VI_CAPTURE_MAGIC, sizeof(pRing->acMagic));
    // u64Count grows without wrapping to the ring's size; the remainder picks the slot, so entry
    // number VI_CAPTURE_RING overwrites slot 0, the oldest.
    T_ViCapture& stEntry = pRing->astEntries[pRing->u64Count % VI_CAPTURE_RING];
    stEntry.u32Frame = i_u32Frame;
    stEntry.u32Reserved = 0;
    stEntry.u64CaptureUs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(i_tCaptured.time_since_epoch()).count());
    // Raised only after the entry is filled, so the newest entry is at (u64Count - 1) %
    // VI_CAPTURE_RING.
    ++pRing->u64Count;
}

void StopAllAtExit()
{
    CMediaVi::Instance().StopAtExit();
}
} // namespace

// One run of a channel's capture thread, made anew at each enable so that bStop starts out false.
// The thread works on a raw pointer to it, so it must be joined before this is freed.
struct CMediaVi::T_Capture {
    std::thread objThread;
    // Guards bStop and nothing else. The platform lock could not serve here, because the one who
    // stops the thread holds it while joining.
    std::mutex objWaitLock;
    std::condition_variable objWake;
    bool bStop = false;
    pid_t s32Pid = getpid(); // the process that started objThread
};

CMediaVi& CMediaVi::Instance()
{
    // Never destroyed: the capture threads are stopped by an exit handler
    // that runs before the platform and the board it uses go away.
    static CMediaVi* s_pVi = new CMediaVi();
    return *s_pVi;
}

CMediaVi::CMediaVi()
{
    // Exit handlers run in reverse order of registration. Creating these objects first makes
    // whatever they register run after StopAllAtExit, while the threads are already gone.
    CBoardFile::Instance();
    CMediaBind::Instance();
    CMediaPlatform::Instance().RegisterUnit(
        "video input", [this](std::string& io_strOut) { Dump(io_strOut); }, [this] { Reset(); });
    atexit(StopAllAtExit);
}

HI_S32 CMediaVi::SetDevAttr(VI_DEV i_s32Dev, const VI_DEV_ATTR_S* i_pstAttr)
{
    if (i_s32Dev < 0 || i_s32Dev >= VIU_MAX_DEV_NUM)
        return HI_ERR_VI_INVALID_DEVID;
    if (i_pstAttr == nullptr)
        return HI_ERR_VI_NULL_PTR;
    T_Dev& stDev = m_astDev[i_s32Dev];
    if (stDev.bEnabled)
        return HI_ERR_VI_NOT_PERM;
    // The port needs at least one data lane; the 16-bit mode needs both.
    if (i_pstAttr->enIntfMode >= VI_MODE_BUTT || i_pstAttr->enScanMode >= VI_SCAN_BUTT ||
        i_pstAttr->au32CompMask[0] == 0 ||
        (i_pstAttr->enIntfMode == VI_MODE_BT1120_STANDARD && i_pstAttr->au32CompMask[1] == 0))
        return HI_ERR_VI_ILLEGAL_PARAM;
    stDev.stAttr = *i_pstAttr;
    stDev.bAttr = true;
    return HI_SUCCESS;
}

// Enabling twice succeeds. DisableDev keeps the attributes, so a device can be enabled again
// without setting them anew.
HI_S32 CMediaVi::EnableDev(VI_DEV i_s32Dev)
{
    if (i_s32Dev < 0 || i_s32Dev >= VIU_MAX_DEV_NUM)
        return HI_ERR_VI_INVALID_DEVID;
    T_Dev& stDev = m_astDev[i_s32Dev];
    if (!stDev.bAttr)
        return HI_ERR_VI_NOT_CONFIG;
    stDev.bEnabled = true;
    return HI_SUCCESS;
}

HI_S32 CMediaVi::DisableDev(VI_DEV i_s32Dev)
{
    if (i_s32Dev < 0 || i_s32Dev >= VIU_MAX_DEV_NUM)
        return HI_ERR_VI_INVALID_DEVID;
    T_Dev& stDev = m_astDev[i_s32Dev];
    if (!stDev.bEnabled)
        return HI_ERR_VI_NOT_PERM;
    // Device d owns channels 2d and 2d + 1, so device 1 has 2 and 3; elsewhere the device is found
    // as channel / 2. Both threads are joined before the device counts as disabled.
    for (VI_CHN s32Chn = i_s32Dev * 2; s32Chn < i_s32Dev * 2 + 2; ++s32Chn) {
        StopCapture(m_astChn[s32Chn]);
        m_astChn[s32Chn].bEnabled = false;
    }
    stDev.bEnabled = false;
    return HI_SUCCESS;
}

HI_S32 CMediaVi::SetChnAttr(VI_CHN i_s32Chn, const VI_CHN_ATTR_S* i_pstAttr)
{
    if (i_s32Chn < 0 || i_s32Chn >= VIU_MAX_CHN_NUM)
        return HI_ERR_VI_INVALID_CHNID;
    if (i_pstAttr == nullptr)
        return HI_ERR_VI_NULL_PTR;
    if (!m_astDev[i_s32Chn / 2].bEnabled)
        return HI_ERR_VI_NOT_PERM;
    const VI_CHN_ATTR_S& stAttr = *i_pstAttr;
    if (stAttr.enPixFormat != PIXEL_FORMAT_YUV_SEMIPLANAR_420 || stAttr.enCapSel >= VI_CAPSEL_BUTT ||
        stAttr.stCapRect.s32X < 0 || stAttr.stCapRect.s32Y < 0 || stAttr.stCapRect.u32Width == 0 ||
        stAttr.stCapRect.u32Height == 0 || stAttr.stDestSize.u32Width == 0 || stAttr.stDestSize.u32Height == 0 ||
        stAttr.stDestSize.u32Width > CVideoPicture::MAX_SIDE || stAttr.stDestSize.u32Height > CVideoPicture::MAX_SIDE)
        return HI_ERR_VI_ILLEGAL_PARAM;
    // Accepted while the channel runs, too: DeliverFrame reads the attributes for each frame, so a
    // new crop or size shows from the next one.
    m_astChn[i_s32Chn].stAttr = stAttr;
    m_astChn[i_s32Chn].bAttr = true;
    return HI_SUCCESS;
}

HI_S32 CMediaVi::EnableChn(VI_CHN i_s32Chn)
{
    if (i_s32Chn < 0 || i_s32Chn >= VIU_MAX_CHN_NUM)
        return HI_ERR_VI_INVALID_CHNID;
    T_Chn& stChn = m_astChn[i_s32Chn];
    if (!stChn.bAttr)
        return HI_ERR_VI_NOT_CONFIG;
    if (!m_astDev[i_s32Chn / 2].bEnabled)
        return HI_ERR_VI_NOT_PERM;
    // Must return before the reset below: replacing a running capture would destroy a joinable
    // std::thread, which terminates the process.
    if (stChn.bEnabled)
        return HI_SUCCESS;
    stChn.bEnabled = true;
    stChn.u32Frames = 0;
    stChn.pCapture.reset(new T_Capture());
    T_Capture* pCapture = stChn.pCapture.get();
    pCapture->objThread = std::thread([this, i_s32Chn, pCapture] { CaptureLoop(i_s32Chn, pCapture); });
    return HI_SUCCESS;
}

HI_S32 CMediaVi::DisableChn(VI_CHN i_s32Chn)
{
    if (i_s32Chn < 0 || i_s32Chn >= VIU_MAX_CHN_NUM)
        return HI_ERR_VI_INVALID_CHNID;
    T_Chn& stChn = m_astChn[i_s32Chn];
    if (!stChn.bEnabled)
        return HI_ERR_VI_NOT_PERM;
    StopCapture(stChn);
    stChn.bEnabled = false;
    return HI_SUCCESS;
}

// Called with the platform lock held: the capture thread never blocks on
// that lock (it only tries it), so it sees the stop promptly.
void CMediaVi::StopCapture(T_Chn& io_stChn)
{
    // Lets callers stop channels that were never enabled or are already stopped.
    if (!io_stChn.pCapture)
        return;
    {
        // Setting the flag under the lock keeps the thread from testing it, missing the
        // notification and sleeping on until its deadline. The lock is released before the join,
        // as the thread needs it to leave its wait.
        std::lock_guard<std::mutex> objGuard(io_stChn.pCapture->objWaitLock);
        io_stChn.pCapture->bStop = true;
    }
    io_stChn.pCapture->objWake.notify_all();
    if (io_stChn.pCapture->objThread.joinable())
        io_stChn.pCapture->objThread.join();
    io_stChn.pCapture.reset();
}

// An explicit board input comes first, then the receiver, then the defaults. On false the outputs
// hold the defaults, not the refused timing, so callers must look at the result.
bool CMediaVi::PortTiming(VI_DEV i_s32Dev, HI_U32* o_pu32Width, HI_U32* o_pu32Height, HI_U32* o_pu32Rate)
{
    *o_pu32Width = DEFAULT_WIDTH;
    *o_pu32Height = DEFAULT_HEIGHT;
    *o_pu32Rate = DEFAULT_RATE;
    unsigned u32W = 0, u32H = 0, u32Rate = 0;
    std::string strTiming;
    if (CBoardFile::Instance().GetInput("vi." + std::to_string(i_s32Dev) + ".timing", strTiming)) {
        // Catches trailing text: "1280x720@50" converts 3 fields, "1280x720@50i" 4 and "none" 0,
        // and only 3 is accepted.
        char cEnd = 0;
        // Anything but a well-formed timing is no signal, like a port that
        // cannot lock onto what it receives.
        if (sscanf(strTiming.c_str(), "%ux%u@%u%c", &u32W, &u32H, &u32Rate, &cEnd) != 3)
            return false;
    } else if (IReceiverFeed* pReceiver = IReceiverFeed::Capture(i_s32Dev)) {
        IReceiverFeed::T_Output stOut = pReceiver->Output();
        if (!stOut.bVideo)
            return false;
        u32W = stOut.u32Width;
        u32H = stOut.u32Height;
        u32Rate = stOut.u32Rate;
    } else {
        return true;
    }
    // Applies to board input and receiver alike. Rate 0 must not get through, because CaptureLoop
    // divides by it.
    if (u32W < 2 || u32H < 2 || u32W > CVideoPicture::MAX_SIDE || u32H > CVideoPicture::MAX_SIDE || u32Rate == 0 ||
        u32Rate > MAX_RATE)
        return false;
    *o_pu32Width = u32W;
    *o_pu32Height = u32H;
    *o_pu32Rate = u32Rate;
    return true;
}

std::string CMediaVi::PortName(VI_DEV i_s32Dev)
{
    std::string strName;
    if (CBoardFile::Instance().GetInput("vi." + std::to_string(i_s32Dev) + ".name", strName))
        return strName;
    if (IReceiverFeed* pReceiver = IReceiverFeed::Capture(i_s32Dev)) {
        strName = pReceiver->Output().pszName;
        if (!strName.empty())
            return strName;
    }
    return "input " + std::to_string(i_s32Dev);
}

HI_U32 CMediaVi::PortCode(VI_DEV i_s32Dev)
{
    std::string strCode;
    if (!CBoardFile::Instance().GetInput("vi." + std::to_string(i_s32Dev) + ".code", strCode))
        return 0;
    char* pEnd = nullptr;
    // strtol stops at the first character it cannot use, so "12a" leaves pEnd at the "a" and
    // yields 0; "300" fails the range check and yields 0 as well.
    long s32Code = strtol(strCode.c_str(), &pEnd, 10);
    // Anything but a number from 0 to 255 is the default.
    return (!strCode.empty() && *pEnd == '\0' && s32Code >= 0 && s32Code <= 255) ? static_cast<HI_U32>(s32Code) : 0;
}

// Each due time is the previous one plus the period, not the current time plus the period, so
// small delays do not add up. At 60 frames a second the period is 1000000 / 60 = 16666
// microseconds.
void CMediaVi::CaptureLoop(VI_CHN i_s32Chn, T_Capture* i_pCapture)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    std::recursive_mutex& objMediaLock = objMedia.Mutex();
    T_Clock::time_point objNext = T_Clock::now();
    for (;;) {
        HI_U32 u32W = 0, u32H = 0, u32Rate = 0;
        bool bSignal = PortTiming(i_s32Chn / 2, &u32W, &u32H, &u32Rate);
        // Without a signal the port is polled ten times a second.
        objNext += bSignal ? std::chrono::microseconds(1000000 / u32Rate) : std::chrono::milliseconds(100);
        // Up to a second of delay is made up: half a second late at 60 frames a second, about 30
        // frames follow without waiting. Beyond that the missed frames are skipped.
        T_Clock::time_point objNow = T_Clock::now();
        if (objNow - objNext > std::chrono::seconds(1))
            objNext = objNow; // fell far behind (a stopped debugger): do not catch up in a burst
        {
            std::unique_lock<std::mutex> objWait(i_pCapture->objWaitLock);
            // True as soon as bStop is set, even if that happened before the wait; false when the
            // due time came without a stop.
            if (i_pCapture->objWake.wait_until(objWait, objNext, [i_pCapture] { return i_pCapture->bStop; }))
                return;
        }
        if (!bSignal)
            continue;
        // A plain lock() here would deadlock with StopCapture, whose caller holds the platform
        // lock during the join. On false the lock was not taken, so there is nothing to unlock.
        if (!objMedia.LockUnless([i_pCapture] {
                std::lock_guard<std::mutex> objGuard(i_pCapture->objWaitLock);
                return i_pCapture->bStop;
            }))
            return;
        // Stamped with the time the port captured it, as a board's input
        // does, not when this thread got round to it: a loaded machine must
        // not bunch the time stamps.
        long long s64LateUs = std::chrono::duration_cast<std::chrono::microseconds>(T_Clock::now() - objNext).count();
        HI_U64 u64Now = objMedia.CurrentPts();
        // With the platform clock at 500000 and the thread 3000 microseconds late, the frame is
        // stamped 497000. Both values are kept from going below zero, where unsigned arithmetic
        // would wrap to a huge time.
        HI_U64 u64Late = s64LateUs > 0 ? static_cast<HI_U64>(s64LateUs) : 0;
        DeliverFrame(i_s32Chn, u32W, u32H, u64Now > u64Late ? u64Now - u64Late : 0);
        // Copied while the platform lock still protects the counter; the recording then waits for
        // the board's lock with the platform free.
        HI_U32 u32Frame = m_astChn[i_s32Chn].u32Frames;
        objMediaLock.unlock();
        RecordCapture(i_s32Chn, u32Frame, objNext);
    }
}

// With the platform lock held.
void CMediaVi::DeliverFrame(VI_CHN i_s32Chn, HI_U32 i_u32Width, HI_U32 i_u32Height, HI_U64 i_u64Pts)
{
    T_Chn& stChn = m_astChn[i_s32Chn];
    // Counted before the look for destinations, so Frames and the capture ring advance with
    // nothing bound, and a unit bound later joins at the current count.
    ++stChn.u32Frames;
    CMediaBind& objBind = CMediaBind::Instance();
    if (!objBind.HasDestinations(SourceOf(i_s32Chn)))
        return;
    // The test picture covers every row.
    auto pPort = std::make_shared<CVideoPicture>(i_u32Width, i_u32Height, CVideoPicture::E_CONTENT_WRITTEN_BY_CALLER);
    DrawTestPicture(*pPort, PortName(i_s32Chn / 2), stChn.u32Frames, PortCode(i_s32Chn / 2));
    pPort->m_u64Pts = i_u64Pts;
    // Frame 5 gets time reference 10. Both stamps go on the port's picture before CropScale, as
    // the cropped picture is not stamped here.
    pPort->m_u32TimeRef = stChn.u32Frames * 2;
    const VI_CHN_ATTR_S& stAttr = stChn.stAttr;
    CVideoPictureRef pPicture =
        CVideoPicture::CropScale(pPort, stAttr.stCapRect, stAttr.stDestSize.u32Width, stAttr.stDestSize.u32Height);
    objBind.Push(SourceOf(i_s32Chn), pPicture);
}

// The count outlives DisableChn and restarts at the next enable. A channel out of range reads as
// 0.
HI_U32 CMediaVi::Frames(VI_CHN i_s32Chn)
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    return (i_s32Chn >= 0 && i_s32Chn < VIU_MAX_CHN_NUM) ? m_astChn[i_s32Chn].u32Frames : 0;
}

void CMediaVi::Dump(std::string& io_strOut) const
{
    char szLine[200];
    for (VI_DEV s32Dev = 0; s32Dev < VIU_MAX_DEV_NUM; ++s32Dev) {
        const T_Dev& stDev = m_astDev[s32Dev];
        if (!stDev.bAttr)
            continue;
        snprintf(szLine, sizeof(szLine), "  device %d: %s, mode %d, masks 0x%08x 0x%08x, scan %d, port option %u\n",
                 s32Dev, stDev.bEnabled ? "enabled" : "disabled", static_cast<int>(stDev.stAttr.enIntfMode),
                 stDev.stAttr.au32CompMask[0], stDev.stAttr.au32CompMask[1], static_cast<int>(stDev.stAttr.enScanMode),
                 stDev.stAttr.u32ChipPortOpt);
        io_strOut += szLine;
        io_strOut += "    attr " + CMediaPlatform::WordsText(&stDev.stAttr, DEV_ATTR_WORDS) + "\n";
    }
    for (VI_CHN s32Chn = 0; s32Chn < VIU_MAX_CHN_NUM; ++s32Chn) {
        const T_Chn& stChn = m_astChn[s32Chn];
        if (!stChn.bAttr)
            continue;
        snprintf(szLine, sizeof(szLine), "  channel %d: %s, %ux%u, %u frames\n", s32Chn,
                 stChn.bEnabled ? "enabled" : "disabled", stChn.stAttr.stDestSize.u32Width,
                 stChn.stAttr.stDestSize.u32Height, stChn.u32Frames);
        io_strOut += szLine;
    }
}

// As StopChannelsAtExit: a forked child's copy of its parent's capture
// has no thread here, and its lock may stay held by one.
void CMediaVi::StopAtExit()
{
    // StopCapture needs the platform lock, so without it the threads are left as they are.
    std::unique_lock<std::recursive_mutex> objGuard = CMediaPlatform::Instance().LockAtExit();
    if (!objGuard)
        return;
    for (T_Chn& stChn : m_astChn) {
        if (stChn.pCapture && stChn.pCapture->s32Pid == getpid())
            StopCapture(stChn);
    }
}

void CMediaVi::Reset()
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    // Channels go first, so no capture thread is left when the device records are cleared.
    for (T_Chn& stChn : m_astChn) {
        StopCapture(stChn);
        stChn.bEnabled = false;
        // Clearing the flag is enough: stAttr keeps its old values, but EnableChn and Dump test
        // bAttr before using them.
        stChn.bAttr = false;
        stChn.u32Frames = 0;
    }
    for (T_Dev& stDev : m_astDev) {
        stDev.bEnabled = false;
        stDev.bAttr = false;
    }
}
