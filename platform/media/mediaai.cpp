/*
 * Plays the part of an audio input: a thread for each enabled channel turns elapsed frame periods
 * into PCM frames and hands them to the program through a small pool of buffers. Enabling a
 * channel picks its source, reserves the buffers and only then starts the thread; stopping it
 * wakes waiting readers and joins the thread before the descriptor, file and memory go. Between
 * the two, the thread fills a buffer and queues it, a reader takes the oldest one, and the buffer
 * can be filled again once the program releases it. The channel's lock guards the queue, buffer
 * states and counters that the thread shares with the callers. A period without a usable buffer
 * still advances the sound, so time never stands still for a slow reader.
 */
#include "mediaai.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "boardfile.h"
#include "mediaplatform.h"
#include "mediasys.h"
#include "receiverfeed.h"
#include "signalinputs.h"

namespace {
// Produce moves a slot from free to queued, GetFrame from queued to held, and ReleaseFrame from
// held back to free. A queued slot also returns to free when the queue is over its depth. A held
// slot is never refilled, since the program may still be reading it.
enum { SLOT_FREE, SLOT_QUEUED, SLOT_HELD };
// Frames the program may hold at once beyond the deepest queue; more are
// not needed by a reader that releases each frame before the next get.
const HI_U32 SLOTS_BEYOND_DEPTH = 8;
// A receiver's port n sounds at 500 + 100 n Hz, so a test hears which port
// reached the input.
const double PORT_TONE_BASE_HZ = 500.0;
const double PORT_TONE_STEP_HZ = 100.0;
// A quarter of the 16-bit full scale: 32768 / 4.
const HI_S16 TONE_PEAK = 8192;
// The analogue input (the device no receiver feeds) hears nothing unless
// told otherwise once the board's inputs carry signals.
const AUDIO_DEV ANALOGUE_DEV = 2;

} // namespace

// One enabled channel. The device table owns it through a shared_ptr and GetFrame keeps another
// while it waits, so the lock and condition outlive a stop that happens during the wait.
struct T_AiChn {
    // One buffer, with the left samples in its first half and the right samples in its second. The
    // physical address also identifies the frame when the program gives it back.
    struct T_Slot {
        HI_U32 u32Phys;
        HI_U8* pHost;
        int s32State;
        AUDIO_FRAME_S stFrame;
    };
    // Guards the source, depth, slot states, queue, counters and flags. The attributes are set
    // before the thread starts and stay as they are; the sample index is touched by the channel's
    // thread alone.
    std::mutex objLock;
    std::condition_variable objFrameReady;
    // Its count equals the size of dqQueued: whoever changes the number of waiting frames under
    // objLock must write or read it once for each frame, or a poll reports a frame that is not
    // there.
    int s32EventFd = -1;
    AIO_ATTR_S stAttr{};
    CMediaAi::T_Source stSource{};
    IReceiverFeed* pReceiver = nullptr; // set: the source follows its audio
    AUDIO_DEV s32Dev = 0;
    FILE* pFile = nullptr;
    HI_U32 u32Depth = 0;
    // Filled before the thread starts and not resized afterwards, so indices in dqQueued and
    // references into it stay valid.
    std::vector<T_Slot> vecSlots;
    std::vector<std::shared_ptr<HI_U8>> vecMemory; // keeps the slots' memory alive
    // Indices into vecSlots, oldest frame first; each slot named here is SLOT_QUEUED.
    std::deque<size_t> dqQueued;
    // Samples per channel since the start, those of lost periods included. Tone phase and sequence
    // numbers both come from it.
    HI_U64 u64SampleIndex = 0;
    // Counts frames put in the queue, even those later pushed out unread, so it overlaps with
    // u64Dropped. At depth 2 with no reader, five periods give 5 delivered, 3 dropped and 2
    // waiting.
    HI_U64 u64Delivered = 0;
    HI_U64 u64Dropped = 0;
    // What was lost before the program's first read: a reader that has not
    // started yet loses the input's frames by design, not by falling behind.
    HI_U64 u64DroppedUnread = 0;
    bool bRead = false;
    // The latest any frame came after its time (see Run).
    HI_U64 u64MostLateUs = 0;
    bool bStopping = false;
    CFramePacer objPacer;
    std::thread objThread;
    pid_t s32Pid = getpid(); // the process that enabled the channel

    void Run();
    void Produce();
    void Fill(HI_S16* o_ps16Left, HI_S16* o_ps16Right, HI_U32 i_u32Points);
};

void T_AiChn::Run()
{
    // The board's input is a DMA that is never late: where the process may,
    // the channel's thread runs above every thread of the programs (their
    // audio readers run at real-time priority 98), so a loaded machine does
    // not turn the input's steady frames into bursts.
    struct sched_param stParam = {};
    stParam.sched_priority = sched_get_priority_max(SCHED_FIFO);
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &stParam);
    objPacer.Start();
    for (;;) {
        // Each pass moves the due time on by one frame's length, 480 samples at 48000 Hz being 10
        // ms, and then waits for it. A false result from the wait is the thread's only way out;
        // StopChn brings it about through Stop.
        objPacer.Advance(stAttr.u32PtNumPerFrm, static_cast<HI_U32>(stAttr.enSamplerate));
        if (!objPacer.Wait())
            return;
        // Where real-time priority is refused, a loaded machine delays this
        // thread past a frame's time, which a DMA never is: the dump says
        // how late it came, so a test of the programs' timing can tell.
        HI_U64 u64LateUs = objPacer.LastLateUs();
        {
            // Dump reads this value from other threads. The lock is let go again before Produce,
            // which takes it itself.
            std::lock_guard<std::mutex> objGuard(objLock);
            u64MostLateUs = std::max(u64MostLateUs, u64LateUs);
        }
        Produce();
    }
}

// Makes one period of sound from the current source. Either pointer may be null: the samples are
// then computed or read from the file and thrown away, so a lost period moves tone and file on
// just as a delivered one does.
void T_AiChn::Fill(HI_S16* o_ps16Left, HI_S16* o_ps16Right, HI_U32 i_u32Points)
{
    for (HI_U32 i = 0; i < i_u32Points; ++i) {
        HI_S16 s16Left = 0;
        HI_S16 s16Right = 0;
        if (stSource.eKind == CMediaAi::SOURCE_TONE) {
            // The phase comes from the absolute sample number, so a steady tone has no jump
            // between frames. At 1000 Hz and 48000 samples per second a cycle takes 48 samples,
            // and sample 12 is the positive peak.
            double f64Phase = 2.0 * M_PI * stSource.f64FreqHz * static_cast<double>(u64SampleIndex + i) /
                              static_cast<double>(stAttr.enSamplerate);
            s16Left = s16Right = static_cast<HI_S16>(lround(stSource.s16Amplitude * sin(f64Phase)));
        } else if (stSource.eKind == CMediaAi::SOURCE_FILE && pFile != nullptr) {
            HI_U8 au8Pair[4];
            // At the end of the file playback restarts at the beginning, and an incomplete last
            // pair is skipped. If even the first four bytes cannot be read, the pair becomes
            // silence.
            if (fread(au8Pair, 1, 4, pFile) != 4) {
                rewind(pFile);
                if (fread(au8Pair, 1, 4, pFile) != 4)
                    memset(au8Pair, 0, sizeof(au8Pair));
            }
            // Low byte first: 0x34 0x12 gives 0x1234, and 0x00 0x80 gives -32768.
            s16Left = static_cast<HI_S16>(au8Pair[0] | (au8Pair[1] << 8));
            s16Right = static_cast<HI_S16>(au8Pair[2] | (au8Pair[3] << 8));
        }
        if (o_ps16Left != nullptr)
            o_ps16Left[i] = s16Left;
        if (o_ps16Right != nullptr)
            o_ps16Right[i] = s16Right;
    }
    u64SampleIndex += i_u32Points;
}

// Runs once per period on the channel's thread: settles what is heard now, finds a slot, fills it
// and queues it. When readers lag, the oldest waiting frame gives way to the newest.
void T_AiChn::Produce()
{
    // The receiver and the board file are asked before objLock is taken, so readers of the channel
    // do not wait for them. Without a receiver, the source chosen in EnableChn stays.
    CMediaAi::T_Source stNow{};
    if (pReceiver != nullptr) {
        IReceiverFeed::T_Output stOut = pReceiver->Output();
        std::string strLine;
        if (stOut.bLineInput) {
            // The board's line input: what "ai.<dev>.source" names, silence
            // when unset. A file is opened once, by this thread.
            stNow = CMediaAi::T_Source{CMediaAi::SOURCE_SILENCE, 0.0, 0, ""};
            if (CBoardFile::Instance().GetInput("ai." + std::to_string(s32Dev) + ".source", strLine))
                CMediaAi::ParseSource(strLine, &stNow);
            if (stNow.eKind == CMediaAi::SOURCE_FILE && pFile == nullptr)
                pFile = fopen(stNow.strPath.c_str(), "rbe");
        } else if (stOut.u32AudioRate != 0)
            stNow = CMediaAi::T_Source{CMediaAi::SOURCE_TONE, PORT_TONE_BASE_HZ + PORT_TONE_STEP_HZ * stOut.s32Port,
                                       TONE_PEAK, ""};
        else
            stNow = CMediaAi::T_Source{CMediaAi::SOURCE_SILENCE, 0.0, 0, ""};
    }
    // Held through the filling too, so no other call sees a half-written slot or a queue that
    // disagrees with the slot states.
    std::lock_guard<std::mutex> objGuard(objLock);
    if (pReceiver != nullptr)
        stSource = stNow;
    HI_U32 u32Points = stAttr.u32PtNumPerFrm;
    // The size of vecSlots, one past the last index, stands for "no slot found".
    size_t u32Slot = vecSlots.size();
    for (size_t i = 0; i < vecSlots.size(); ++i) {
        if (vecSlots[i].s32State == SLOT_FREE) {
            u32Slot = i;
            break;
        }
    }
    bool bReplaced = false; // a queued frame made room: the count of waiting frames stays
    // No slot is free, but some are waiting: the oldest waiting frame is overwritten. Held slots
    // are left alone.
    if (u32Depth > 0 && u32Slot == vecSlots.size() && !dqQueued.empty()) {
        u32Slot = dqQueued.front();
        dqQueued.pop_front();
        bReplaced = true;
    }
    if (u32Depth == 0 || u32Slot == vecSlots.size()) {
        // Nobody collects frames (depth 0), or the program holds every
        // buffer: the sound of this period is lost, as on the board.
        Fill(nullptr, nullptr, u32Points);
        ++u64Dropped;
        return;
    }
    // The sequence number counts frame periods, so a gap shows lost sound.
    HI_U32 u32Seq = static_cast<HI_U32>(u64SampleIndex / u32Points);
    T_Slot& stSlot = vecSlots[u32Slot];
    HI_U32 u32Len = AioFrameBytes(stAttr);
    bool bStereo = stAttr.enSoundmode == AUDIO_SOUND_MODE_STEREO;
    HI_S16* ps16Left = reinterpret_cast<HI_S16*>(stSlot.pHost);
    HI_S16* ps16Right = bStereo ? reinterpret_cast<HI_S16*>(stSlot.pHost + u32Len) : nullptr;
    Fill(ps16Left, ps16Right, u32Points);
    AUDIO_FRAME_S& stFrm = stSlot.stFrame;
    // Clears what the previous use of the slot left, so a mono frame has null second addresses.
    memset(&stFrm, 0, sizeof(stFrm));
    stFrm.enBitwidth = stAttr.enBitwidth;
    stFrm.enSoundmode = stAttr.enSoundmode;
    stFrm.pVirAddr[0] = stSlot.pHost;
    stFrm.u32PhyAddr[0] = stSlot.u32Phys;
    if (bStereo) {
        stFrm.pVirAddr[1] = stSlot.pHost + u32Len;
        stFrm.u32PhyAddr[1] = stSlot.u32Phys + u32Len;
    }
    stFrm.u64TimeStamp = CMediaPlatform::Instance().CurrentPts();
    stFrm.u32Seq = u32Seq;
    stFrm.u32Len = u32Len;
    stSlot.s32State = SLOT_QUEUED;
    dqQueued.push_back(u32Slot);
    // The queue grew past its depth, so its oldest frame goes. This is skipped when a frame was
    // already taken out above, because the size is then the same as before.
    if (!bReplaced && dqQueued.size() > u32Depth) {
        vecSlots[dqQueued.front()].s32State = SLOT_FREE;
        dqQueued.pop_front();
        bReplaced = true;
    }
    if (bReplaced) {
        ++u64Dropped;
    } else {
        // Written only when one more frame waits than before. A replacement leaves the number
        // unchanged, and a write there would put the descriptor ahead of the queue.
        eventfd_write(s32EventFd, 1);
    }
    ++u64Delivered;
    objFrameReady.notify_all();
}

CMediaAi& CMediaAi::Instance()
{
    static CMediaAi s_objAi;
    return s_objAi;
}

CMediaAi::CMediaAi() : CAioDevices<T_AiChn>(HI_ID_AI)
{
    for (T_Source& stSource : m_astSource)
        stSource = T_Source{SOURCE_TONE, 1000.0, 8192, ""};
    CMediaPlatform::Instance().RegisterUnit(
        "audio input", [this](std::string& io_strOut) { Dump(io_strOut); }, [this] { Reset(); });
}

// The channel threads must end before the process does.
CMediaAi::~CMediaAi()
{
    KeepParentChannels();
    for (AUDIO_DEV s32Dev = 0; s32Dev < AIO_MAX_DEV_NUM; ++s32Dev)
        Disable(s32Dev);
}

// A device number out of range is ignored. Running channels keep their source because EnableChn
// gave them a copy.
void CMediaAi::SetSource(AUDIO_DEV i_s32Dev, const T_Source& i_stSource)
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    if (CheckDev(i_s32Dev) == HI_SUCCESS)
        m_astSource[i_s32Dev] = i_stSource;
}

// Writes the result only on success, so callers can preset a fallback: Produce presets silence and
// keeps it when the text is not understood. "tone:440" gives peak 8192 and "tone:440:1000" gives
// peak 1000, while "tone:440:" and "tone:440x" are refused.
bool CMediaAi::ParseSource(const std::string& i_strText, T_Source* o_pstSource)
{
    if (i_strText == "silence") {
        *o_pstSource = T_Source{SOURCE_SILENCE, 0.0, 0, ""};
        return true;
    }
    // A bare "file:" without a path fails here and is then refused by the tone check below.
    if (i_strText.compare(0, 5, "file:") == 0 && i_strText.size() > 5) {
        *o_pstSource = T_Source{SOURCE_FILE, 0.0, 0, i_strText.substr(5)};
        return true;
    }
    if (i_strText.compare(0, 5, "tone:") != 0)
        return false;
    const char* pszFreq = i_strText.c_str() + 5;
    char* pszEnd = nullptr;
    double f64Freq = strtod(pszFreq, &pszEnd);
    // The negated comparison also refuses "nan", which a plain test for zero or less would let
    // through; "inf" fails the upper limit.
    if (pszEnd == pszFreq || !(f64Freq > 0.0) || f64Freq > 96000.0)
        return false;
    long s32Peak = 8192;
    if (*pszEnd == ':') {
        const char* pszPeak = pszEnd + 1;
        s32Peak = strtol(pszPeak, &pszEnd, 10);
        // The first test catches a colon with no number after it. Numbers too big for strtol come
        // back as its extreme values and fail the range test.
        if (pszEnd == pszPeak || s32Peak < 0 || s32Peak > 32767)
            return false;
    }
    // Text left over after the last number makes the whole string invalid.
    if (*pszEnd != '\0')
        return false;
    *o_pstSource = T_Source{SOURCE_TONE, f64Freq, static_cast<HI_S16>(s32Peak), ""};
    return true;
}

// Builds the channel completely before its thread starts. Enabling a channel that is already
// enabled returns success and leaves the running one untouched.
HI_S32 CMediaAi::EnableChn(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn)
{
    bool bExists = false;
    HI_S32 s32Ret = CheckNewChn(i_s32Dev, i_s32Chn, &bExists);
    if (s32Ret != HI_SUCCESS || bExists)
        return s32Ret;
    T_Dev& stDev = m_astDev[i_s32Dev];
    auto pChn = std::make_shared<T_AiChn>();
    pChn->stAttr = stDev.stAttr;
    pChn->stSource = m_astSource[i_s32Dev];
    pChn->s32Dev = i_s32Dev;
    std::string strSource;
    T_Source stBoardSource;
    // The order of precedence is: a receiver that switches the line input itself, a valid board
    // input text, another receiver, silence for the analogue device once inputs are set, and last
    // the device's own source. When the board text wins, pReceiver stays null, so Produce does not
    // replace the source frame by frame.
    IReceiverFeed* pFeed = IReceiverFeed::Audio(i_s32Dev);
    // A chip behind an audio-source line switches to the line input itself.
    if (pFeed != nullptr && pFeed->SwitchesLineInput()) {
        pChn->pReceiver = pFeed;
        pChn->stSource = T_Source{SOURCE_SILENCE, 0.0, 0, ""};
    } else if (CBoardFile::Instance().GetInput("ai." + std::to_string(i_s32Dev) + ".source", strSource) &&
               ParseSource(strSource, &stBoardSource))
        pChn->stSource = stBoardSource;
    else if ((pChn->pReceiver = pFeed) != nullptr)
        pChn->stSource = T_Source{SOURCE_SILENCE, 0.0, 0, ""}; // until the first frame asks the receiver
    else if (i_s32Dev == ANALOGUE_DEV && CSignalInputs::AnySet(CBoardFile::Instance()))
        pChn->stSource = T_Source{SOURCE_SILENCE, 0.0, 0, ""};
    // In semaphore mode each read takes exactly one from the count, matching one frame.
    // Non-blocking reads matter because they are made with objLock held, where waiting would also
    // stop the thread that writes.
    pChn->s32EventFd = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
    if (pChn->s32EventFd < 0)
        return Err(EN_ERR_NOMEM);
    if (pChn->stSource.eKind == CMediaAi::SOURCE_FILE)
        pChn->pFile = fopen(pChn->stSource.strPath.c_str(), "rbe"); // missing file: silence
    CPhysMemory& objMem = CMediaPlatform::Instance().PhysMemory();
    int s32Zone = CMediaSys::Instance().ZoneOf(HI_ID_AI, i_s32Dev, 0);
    // Room for two channels even in mono. For 480 samples Fill writes 960 bytes per channel, and
    // the right channel starts one channel length after the left.
    HI_U32 u32SlotSize = 2 * AioFrameBytes(pChn->stAttr);
    for (HI_U32 i = 0; i < AIO_MAX_FRAME_NUM + SLOTS_BEYOND_DEPTH; ++i) {
        HI_U32 u32Phys = objMem.Reserve(s32Zone, u32SlotSize);
        HI_U8* pHost = nullptr;
        std::shared_ptr<HI_U8> pMem = u32Phys ? objMem.Backing(u32Phys, u32SlotSize, &pHost) : nullptr;
        if (pHost == nullptr) {
            // This block is not in vecSlots yet, so StopChn would not give it back.
            if (u32Phys)
                objMem.Free(u32Phys);
            // StopChn finds the channel through the table, so the half-built one is entered there
            // to have its earlier slots, descriptor and file cleaned up. Its thread has not
            // started, and the join is skipped.
            stDev.apChn[i_s32Chn] = pChn;
            StopChn(i_s32Dev, i_s32Chn);
            return Err(EN_ERR_NOMEM);
        }
        pChn->vecSlots.push_back(T_AiChn::T_Slot{u32Phys, pHost, SLOT_FREE, AUDIO_FRAME_S{}});
        pChn->vecMemory.push_back(pMem);
    }
    // The raw pointer is enough because StopChn keeps a reference until the join is over. Starting
    // the thread last means that it finds all slots in place.
    pChn->objThread = std::thread([pRaw = pChn.get()] { pRaw->Run(); });
    stDev.apChn[i_s32Chn] = pChn;
    return HI_SUCCESS;
}

// The order matters: first the table entry goes so that new calls find no channel, then blocked
// readers are woken, then the thread is joined, and only after that are the things it uses
// released. A channel that is not enabled is left as it is.
void CMediaAi::StopChn(AUDIO_DEV i_s32Dev, HI_S32 i_s32Chn)
{
    std::shared_ptr<T_AiChn> pChn = m_astDev[i_s32Dev].apChn[i_s32Chn];
    if (!pChn)
        return;
    m_astDev[i_s32Dev].apChn[i_s32Chn].reset();
    {
        // The lock ends with this block. Produce needs it to finish its frame, so joining while
        // holding it would deadlock.
        std::lock_guard<std::mutex> objGuard(pChn->objLock);
        pChn->bStopping = true;
        pChn->objFrameReady.notify_all();
    }
    pChn->objPacer.Stop();
    if (pChn->objThread.joinable())
        pChn->objThread.join();
    if (pChn->s32EventFd >= 0)
        close(pChn->s32EventFd);
    pChn->s32EventFd = -1;
    if (pChn->pFile != nullptr)
        fclose(pChn->pFile);
    pChn->pFile = nullptr;
    CPhysMemory& objMem = CMediaPlatform::Instance().PhysMemory();
    // Gives back every slot's address whatever its state. The mappings in vecMemory last until the
    // final reference to the channel goes.
    for (const T_AiChn::T_Slot& stSlot : pChn->vecSlots)
        objMem.Free(stSlot.u32Phys);
}

HI_S32 CMediaAi::GetChnParam(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn, AI_CHN_PARAM_S* o_pstParam) const
{
    HI_S32 s32Ret;
    std::shared_ptr<T_AiChn> pChn = EnabledChn(i_s32Dev, i_s32Chn, &s32Ret);
    if (!pChn)
        return s32Ret;
    if (o_pstParam == nullptr)
        return HI_ERR_AI_NULL_PTR;
    std::lock_guard<std::mutex> objGuard(pChn->objLock);
    o_pstParam->u32UsrFrmDepth = pChn->u32Depth;
    return HI_SUCCESS;
}

// Accepts depths from 0 to AIO_MAX_FRAME_NUM; with 0 nothing is queued and each period counts as
// lost. A smaller depth takes effect at once by dropping the oldest waiting frames.
HI_S32 CMediaAi::SetChnParam(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn, const AI_CHN_PARAM_S* i_pstParam)
{
    HI_S32 s32Ret;
    std::shared_ptr<T_AiChn> pChn = EnabledChn(i_s32Dev, i_s32Chn, &s32Ret);
    if (!pChn)
        return s32Ret;
    if (i_pstParam == nullptr)
        return HI_ERR_AI_NULL_PTR;
    if (i_pstParam->u32UsrFrmDepth > AIO_MAX_FRAME_NUM)
        return HI_ERR_AI_ILLEGAL_PARAM;
    std::lock_guard<std::mutex> objGuard(pChn->objLock);
    pChn->u32Depth = i_pstParam->u32UsrFrmDepth;
    // Going from four waiting frames to a depth of 2 frees the two oldest and reads the descriptor
    // twice, which keeps its count equal to the queue. These frames are not added to u64Dropped.
    while (pChn->dqQueued.size() > pChn->u32Depth) {
        pChn->vecSlots[pChn->dqQueued.front()].s32State = SLOT_FREE;
        pChn->dqQueued.pop_front();
        eventfd_t u64Count;
        eventfd_read(pChn->s32EventFd, &u64Count);
    }
    return HI_SUCCESS;
}

// Returns either the descriptor or the error code in the same value. The descriptor stays the
// channel's own, and StopChn closes it.
HI_S32 CMediaAi::GetFd(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn) const
{
    HI_S32 s32Ret;
    std::shared_ptr<T_AiChn> pChn = EnabledChn(i_s32Dev, i_s32Chn, &s32Ret);
    return pChn ? pChn->s32EventFd : s32Ret;
}

// Takes the oldest waiting frame and marks its slot held. The platform lock covers only the
// lookup; after that the shared_ptr keeps the channel alive. A blocking call at depth 0 waits
// until the depth is raised and a frame arrives, or the channel stops.
HI_S32 CMediaAi::GetFrame(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn, AUDIO_FRAME_S* o_pstFrm, bool i_bBlock)
{
    HI_S32 s32Ret;
    std::shared_ptr<T_AiChn> pChn;
    {
        std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
        pChn = EnabledChn(i_s32Dev, i_s32Chn, &s32Ret);
    }
    if (!pChn)
        return s32Ret;
    if (o_pstFrm == nullptr)
        return HI_ERR_AI_NULL_PTR;
    std::unique_lock<std::mutex> objGuard(pChn->objLock);
    if (i_bBlock)
        pChn->objFrameReady.wait(objGuard, [&] { return pChn->bStopping || !pChn->dqQueued.empty(); });
    // Tested before the empty queue, so a reader woken by StopChn learns that the channel is gone,
    // even if frames were still waiting.
    if (pChn->bStopping)
        return HI_ERR_AI_NOT_PERM;
    if (pChn->dqQueued.empty())
        return HI_ERR_AI_BUF_EMPTY;
    size_t u32Slot = pChn->dqQueued.front();
    pChn->dqQueued.pop_front();
    eventfd_t u64Count;
    eventfd_read(pChn->s32EventFd, &u64Count);
    pChn->vecSlots[u32Slot].s32State = SLOT_HELD;
    *o_pstFrm = pChn->vecSlots[u32Slot].stFrame;
    // At the first successful read the losses so far are set aside, so Dump can tell them from
    // later ones.
    if (!pChn->bRead) {
        pChn->bRead = true;
        pChn->u64DroppedUnread = pChn->u64Dropped;
    }
    return HI_SUCCESS;
}

// Finds the slot by the frame's first physical address, so the program may pass a copy of the
// structure. Only a held slot matches: releasing the same frame twice, or a frame of another
// channel, gives an illegal parameter error.
HI_S32 CMediaAi::ReleaseFrame(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn, const AUDIO_FRAME_S* i_pstFrm)
{
    HI_S32 s32Ret;
    std::shared_ptr<T_AiChn> pChn = EnabledChn(i_s32Dev, i_s32Chn, &s32Ret);
    if (!pChn)
        return s32Ret;
    if (i_pstFrm == nullptr)
        return HI_ERR_AI_NULL_PTR;
    std::lock_guard<std::mutex> objGuard(pChn->objLock);
    for (T_AiChn::T_Slot& stSlot : pChn->vecSlots) {
        if (stSlot.s32State == SLOT_HELD && stSlot.u32Phys == i_pstFrm->u32PhyAddr[0]) {
            stSlot.s32State = SLOT_FREE;
            return HI_SUCCESS;
        }
    }
    return HI_ERR_AI_ILLEGAL_PARAM;
}

HI_U32 CMediaAi::HeldFrames() const
{
    // The platform lock comes first, so no channel appears or goes during the count, and then each
    // channel's own lock in turn.
    std::lock_guard<std::recursive_mutex> objPlatform(CMediaPlatform::Instance().Mutex());
    HI_U32 u32Held = 0;
    for (const T_Dev& stDev : m_astDev) {
        for (const auto& pChn : stDev.apChn) {
            if (!pChn)
                continue;
            std::lock_guard<std::mutex> objGuard(pChn->objLock);
            for (const T_AiChn::T_Slot& stSlot : pChn->vecSlots)
                u32Held += stSlot.s32State == SLOT_HELD ? 1 : 0;
        }
    }
    return u32Held;
}

void CMediaAi::Dump(std::string& io_strOut) const
{
    // Indexed by E_SourceKind, so the order must follow that enumeration.
    static const char* const s_apszKinds[] = {"tone", "silence", "file"};
    for (AUDIO_DEV s32Dev = 0; s32Dev < AIO_MAX_DEV_NUM; ++s32Dev) {
        const T_Dev& stDev = m_astDev[s32Dev];
        if (!stDev.bAttrSet)
            continue;
        // This is the source set for the device. A channel's line below shows what it really
        // hears, which differs when a receiver or the board input decided.
        io_strOut += "  ai " + std::to_string(s32Dev) + ": " + AioAttrText(stDev.stAttr) +
                     (stDev.bEnabled ? ", enabled" : ", disabled") + ", source " +
                     s_apszKinds[m_astSource[s32Dev].eKind] + "\n";
        for (AI_CHN s32Chn = 0; s32Chn < AIO_MAX_CHN_NUM; ++s32Chn) {
            const auto& pChn = stDev.apChn[s32Chn];
            if (!pChn)
                continue;
            std::lock_guard<std::mutex> objGuard(pChn->objLock);
            HI_U32 u32Held = 0;
            for (const T_AiChn::T_Slot& stSlot : pChn->vecSlots)
                u32Held += stSlot.s32State == SLOT_HELD ? 1 : 0;
            char szLine[256];
            char szHears[48];
            if (pChn->stSource.eKind == SOURCE_TONE)
                snprintf(szHears, sizeof(szHears), "tone %.0f Hz", pChn->stSource.f64FreqHz);
            else
                snprintf(szHears, sizeof(szHears), "%s", s_apszKinds[pChn->stSource.eKind]);
            // Until the first read every loss counts as unread; afterwards the figure stays at the
            // value GetFrame set aside. Lateness is cut to whole milliseconds, so 1999
            // microseconds shows as 1.
            snprintf(szLine, sizeof(szLine),
                     "    chn %d: hears %s%s, depth %u, waiting %zu, held %u, delivered %llu, lost %llu, most late "
                     "%llu ms, lost unread %llu\n",
                     s32Chn, szHears, pChn->pReceiver != nullptr ? " (receiver)" : "", pChn->u32Depth,
                     pChn->dqQueued.size(), u32Held, static_cast<unsigned long long>(pChn->u64Delivered),
                     static_cast<unsigned long long>(pChn->u64Dropped),
                     static_cast<unsigned long long>(pChn->u64MostLateUs / 1000),
                     static_cast<unsigned long long>(pChn->bRead ? pChn->u64DroppedUnread : pChn->u64Dropped));
            io_strOut += szLine;
        }
    }
}

void CMediaAi::Reset()
{
    ResetDevices();
}
