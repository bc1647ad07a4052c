/*
 * Keeps the state of one HDMI output in memory and runs the thread that turns changes of the
 * board's sink into program callbacks. Operations pass through CheckInit, which wants a prior Init
 * and id 0, and those that need an open output through CheckOpen as well. Init raises a generation
 * count and Open copies it, which is how EventLoop knows when to report a sink that was plugged
 * all along. The thread and this object share a T_EventCtl through shared pointers, so the thread
 * can finish even after EndEventThread has given up waiting for it.
 */
#include "mediahdmi.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "boardfile.h"
#include "hdmisink.h"
#include "mediaplatform.h"

namespace {
// Recursive, so a thread that already holds the platform lock, as the work inside
// CMediaPlatform::Call does, can take it again without blocking itself.
typedef std::lock_guard<std::recursive_mutex> T_Guard;

const HI_U8 CEC_LOGICAL_PLAYBACK1 = 4;
// How long Reset waits for an event thread that may be blocked on the
// platform lock its caller holds; after that the thread is left to end alone.
const int END_WAIT_MS = 2000;

bool IsAudioRate(HI_U32 i_u32Rate)
{
    static const HI_U32 s_au32Rates[] = {32000, 44100, 48000, 88200, 96000, 176400, 192000};
    for (HI_U32 u32Rate : s_au32Rates)
        if (u32Rate == i_u32Rate)
            return true;
    return false;
}

bool IsBitDepth(HI_U32 i_u32Depth)
{
    return i_u32Depth == 8 || i_u32Depth == 16 || i_u32Depth == 18 || i_u32Depth == 20 || i_u32Depth == 24 ||
           i_u32Depth == 32;
}

// A getter's answer: the refusal of its check, or a copy of the value.
template <typename T> HI_S32 CopyOut(HI_S32 i_s32Check, const T& i_stValue, T* o_pstValue)
{
    // The refusal is returned before the pointer is looked at, so a null pointer on a closed
    // output yields the state error, not the pointer error.
    if (i_s32Check != HI_SUCCESS)
        return i_s32Check;
    if (o_pstValue == nullptr)
        return HI_ERR_HDMI_NULL_PTR;
    *o_pstValue = i_stValue;
    return HI_SUCCESS;
}

HI_HDMI_ATTR_S DefaultAttr()
{
    HI_HDMI_ATTR_S stAttr;
    // Fields not named below stay zero, among them the sound interface.
    memset(&stAttr, 0, sizeof(stAttr));
    stAttr.bEnableHdmi = HI_TRUE;
    stAttr.bEnableVideo = HI_TRUE;
    stAttr.enVideoFmt = HI_HDMI_VIDEO_FMT_1080P_60;
    stAttr.enVidOutMode = HI_HDMI_VIDEO_MODE_RGB444;
    stAttr.u32DeepColorMode = HI_HDMI_DEEP_COLOR_OFF;
    stAttr.bEnableAudio = HI_TRUE;
    stAttr.u32SampleRate = 48000;
    stAttr.u32BitDepth = 16;
    stAttr.bEnableAviInfoFrame = HI_TRUE;
    stAttr.bEnableAudInfoFrame = HI_TRUE;
    return stAttr;
}
} // namespace

// One block belongs to one event thread. objLock guards the stop and done handshake; bStop is
// atomic because EventLoop also reads it while holding only the platform lock. The remaining
// fields are written by Init before the thread starts and by that thread afterwards, so they need
// no lock of their own.
struct CMediaHdmi::T_EventCtl {
    std::mutex objLock;
    std::condition_variable objCv;
    std::atomic<bool> bStop{false};
    bool bDone = false;
    HI_U64 u64Seen = 0;
    bool bSeenPlugged = false;
    // Starts at 0, which differs from the current count because Init raises that before it makes
    // this block. A fresh block therefore leaves the report still to be made.
    HI_U32 u32ReportedGen = 0; // the Init whose plugged sink was reported
};

CMediaHdmi& CMediaHdmi::Instance()
{
    static CMediaHdmi s_objHdmi;
    return s_objHdmi;
}

CMediaHdmi::CMediaHdmi() : m_u64Events(0), m_u64Polls(0)
{
    // The event thread reads the board until this object goes: the board
    // must be made first so that it is destroyed last.
    CBoardFile::Instance();
    // No thread exists yet, so here Reset just gives the plain members their first values.
    Reset();
    CMediaPlatform::Instance().RegisterUnit(
        "hdmi", [this](std::string& io_strOut) { Dump(io_strOut); }, [this] { Reset(); });
}

// The event thread must end before the process does.
CMediaHdmi::~CMediaHdmi()
{
    // Destroying a std::thread that is still joinable would terminate the process.
    EndEventThread();
}

HI_S32 CMediaHdmi::Init(const HI_HDMI_INIT_PARA_S* i_pstPara)
{
    if (i_pstPara == nullptr)
        return HI_ERR_HDMI_NULL_PTR;
    if (i_pstPara->enForceMode >= HI_HDMI_FORCE_BUTT)
        return HI_ERR_HDMI_ILLEGAL_PARAM;
    // Initialising again takes the new callback and keeps the event thread:
    // the encoder-recorder initialises at every pipeline start and never
    // de-initialises.
    m_stPara = *i_pstPara;
    // Raised before the early return so that a repeated Init counts too. After Init and Open both
    // counts are 1 and a plugged sink is reported; a second Init makes this 2 while the open count
    // stays 1, so nothing is replayed until the next Open copies the 2.
    ++m_u32InitGen;
    if (m_bInit)
        return HI_SUCCESS;
    m_bInit = true;
    m_pEventCtl = std::make_shared<T_EventCtl>();
    // A sink plugged now is no change; it is reported once the output opens.
    m_pEventCtl->u64Seen = CHdmiSink::Changes(CBoardFile::Instance(), &m_pEventCtl->bSeenPlugged);
    // The thread gets its own shared pointer, so its block outlives the reset of m_pEventCtl.
    m_objEventThread = std::thread(&CMediaHdmi::EventLoop, this, m_pEventCtl);
    return HI_SUCCESS;
}

HI_S32 CMediaHdmi::DeInit()
{
    {
        T_Guard objGuard(CMediaPlatform::Instance().Mutex());
        if (!m_bInit)
            return HI_ERR_HDMI_NOT_INIT;
        // The event thread cannot wait for its own end, so the call is refused before any state
        // changes.
        if (std::this_thread::get_id() == m_objEventThread.get_id())
            return HI_ERR_HDMI_BUSY; // from inside the callback
        m_bInit = false;
        m_bOpen = false;
        m_bStarted = false;
        m_stCec.bEnable = HI_FALSE;
    }
    // Done after the guard is released: the loop may be waiting for the platform lock and must get
    // it before it can see the stop and finish.
    EndEventThread();
    return HI_SUCCESS;
}

bool CMediaHdmi::EndEventThread()
{
    if (!m_objEventThread.joinable())
        return true;
    if (std::this_thread::get_id() == m_objEventThread.get_id())
        return false;
    // A copy of the pointer keeps the block alive through the wait and the reset below.
    std::shared_ptr<T_EventCtl> pCtl = m_pEventCtl;
    std::unique_lock<std::mutex> objLock(pCtl->objLock);
    // Set under objLock, so the loop cannot miss the notification between testing the flag and
    // going to sleep.
    pCtl->bStop = true;
    pCtl->objCv.notify_all();
    // The wait releases objLock, which the thread needs to set bDone. A callback still running
    // delays this, up to END_WAIT_MS.
    bool bDone = pCtl->objCv.wait_for(objLock, std::chrono::milliseconds(END_WAIT_MS), [&] { return pCtl->bDone; });
    objLock.unlock();
    // Setting bDone is the last thing the thread does, so the join is short.
    if (bDone)
        m_objEventThread.join();
    else
        m_objEventThread.detach(); // it sees bStop once it gets the lock, and ends
    m_pEventCtl.reset();
    return true;
}

void CMediaHdmi::EventLoop(std::shared_ptr<T_EventCtl> i_pCtl)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    // The count also rises on continue, so polls that raise nothing are counted. After an event it
    // rises only once the callback has returned; a stop leaves the loop without counting.
    for (;; ++m_u64Polls) {
        {
            std::unique_lock<std::mutex> objLock(i_pCtl->objLock);
            // This wait is both the polling interval and the way to stop early.
            i_pCtl->objCv.wait_for(objLock, std::chrono::milliseconds(POLL_MS), [&] { return i_pCtl->bStop.load(); });
            if (i_pCtl->bStop)
                break;
        }
        bool bPlugged = false;
        // The board is read before the platform lock is taken, so other callers are not held up by
        // it.
        HI_U64 u64Changes = CHdmiSink::Changes(CBoardFile::Instance(), &bPlugged);
        HI_HDMI_CALLBACK pfnCallback = nullptr;
        HI_VOID* pData = nullptr;
        {
            T_Guard objGuard(objMedia.Mutex());
            // The stop may have come while this thread waited for the platform lock; without this
            // second test it could raise an event for an output already de-initialised.
            if (i_pCtl->bStop)
                break;
            // Opened since the last (repeated) Init: a plugged sink is
            // reported once, whether or not it changed.
            bool bReplay = m_u32OpenGen == m_u32InitGen && i_pCtl->u32ReportedGen != m_u32InitGen;
            // Marked as reported even when no sink is plugged. A later plug then shows up as an
            // ordinary change.
            if (bReplay)
                i_pCtl->u32ReportedGen = m_u32InitGen;
            bool bChanged = u64Changes != i_pCtl->u64Seen;
            bool bWasPlugged = i_pCtl->bSeenPlugged;
            // The new state is stored before the decision, so a change that raises no event is not
            // looked at again in the next round.
            i_pCtl->u64Seen = u64Changes;
            i_pCtl->bSeenPlugged = bPlugged;
            // Only the state at the poll counts. If the change count moved but the sink is plugged
            // both times, one hot-plug event is raised; if it is unplugged both times, none is. A
            // change is raised whether or not the output is open.
            if (!(bReplay && bPlugged) && !(bChanged && (bPlugged || bWasPlugged)))
                continue;
            // Function and data are copied together under the lock, so a repeated Init cannot mix
            // the old one with the new.
            pfnCallback = m_stPara.pfnEventCallback;
            pData = m_stPara.pCallbackData;
            // Counted and journaled even when the program gave no callback.
            ++m_u64Events;
            objMedia.Journal().Add(bPlugged ? "HDMI event hotplug" : "HDMI event no plug");
        }
        // Called without the platform lock, so a handler that waits for another thread using the
        // media calls does not block it.
        if (pfnCallback != nullptr)
            pfnCallback(bPlugged ? HI_HDMI_EVENT_HOTPLUG : HI_HDMI_EVENT_NO_PLUG, pData);
    }
    std::lock_guard<std::mutex> objLock(i_pCtl->objLock);
    i_pCtl->bDone = true;
    i_pCtl->objCv.notify_all();
}

std::thread::id CMediaHdmi::EventThreadId() const
{
    return m_objEventThread.get_id();
}

HI_S32 CMediaHdmi::Open(HI_HDMI_ID_E i_enHdmi)
{
    HI_S32 s32Ret = CheckInit(i_enHdmi);
    if (s32Ret != HI_SUCCESS)
        return s32Ret;
    m_bOpen = true; // opening an open device is harmless
    // Allows the replay for this Init. Opening again without another Init leaves the count as it
    // was, so nothing is reported twice.
    m_u32OpenGen = m_u32InitGen;
    return HI_SUCCESS;
}

HI_S32 CMediaHdmi::Close(HI_HDMI_ID_E i_enHdmi)
{
    HI_S32 s32Ret = CheckOpen(i_enHdmi);
    if (s32Ret != HI_SUCCESS)
        return s32Ret;
    // Attributes and infoframes survive a close. The open count stays too, so closing and
    // reopening does not report the sink again.
    m_bOpen = false;
    m_bStarted = false;
    m_stCec.bEnable = HI_FALSE;
    return HI_SUCCESS;
}

HI_S32 CMediaHdmi::CheckInit(HI_HDMI_ID_E i_enHdmi) const
{
    if (!m_bInit)
        return HI_ERR_HDMI_NOT_INIT;
    return i_enHdmi == HI_HDMI_ID_0 ? HI_SUCCESS : HI_ERR_HDMI_INVALID_ID;
}

HI_S32 CMediaHdmi::CheckOpen(HI_HDMI_ID_E i_enHdmi) const
{
    HI_S32 s32Ret = CheckInit(i_enHdmi);
    if (s32Ret != HI_SUCCESS)
        return s32Ret;
    return m_bOpen ? HI_SUCCESS : HI_ERR_HDMI_NOT_OPEN;
}

HI_S32 CMediaHdmi::Start(HI_HDMI_ID_E i_enHdmi)
{
    HI_S32 s32Ret = CheckOpen(i_enHdmi);
    if (s32Ret == HI_SUCCESS)
        m_bStarted = true;
    return s32Ret;
}

HI_S32 CMediaHdmi::Stop(HI_HDMI_ID_E i_enHdmi)
{
    HI_S32 s32Ret = CheckOpen(i_enHdmi);
    if (s32Ret == HI_SUCCESS)
        m_bStarted = false;
    return s32Ret;
}

HI_S32 CMediaHdmi::GetAttr(HI_HDMI_ID_E i_enHdmi, HI_HDMI_ATTR_S* o_pstAttr) const
{
    return CopyOut(CheckOpen(i_enHdmi), m_stAttr, o_pstAttr);
}

HI_S32 CMediaHdmi::SetAttr(HI_HDMI_ID_E i_enHdmi, const HI_HDMI_ATTR_S* i_pstAttr)
{
    HI_S32 s32Ret = CheckOpen(i_enHdmi);
    if (s32Ret != HI_SUCCESS)
        return s32Ret;
    if (i_pstAttr == nullptr)
        return HI_ERR_HDMI_NULL_PTR;
    const HI_HDMI_ATTR_S& a = *i_pstAttr;
    // Deep colour takes 0 to 2 or the separate value that means off.
    if (a.enVideoFmt < 0 || a.enVideoFmt >= HI_HDMI_VIDEO_FMT_BUTT || a.enVidOutMode < 0 ||
        a.enVidOutMode >= HI_HDMI_VIDEO_MODE_BUTT || a.enSoundIntf < 0 || a.enSoundIntf >= HI_HDMI_SND_INTERFACE_BUTT ||
        (a.u32DeepColorMode > 2 && a.u32DeepColorMode != HI_HDMI_DEEP_COLOR_OFF))
        return HI_ERR_HDMI_ILLEGAL_PARAM;
    // Rate and depth are checked only with audio on: 22050 Hz is then refused, but is stored
    // unchecked when audio is off.
    if (a.bEnableAudio && (!IsAudioRate(a.u32SampleRate) || !IsBitDepth(a.u32BitDepth)))
        return HI_ERR_HDMI_ILLEGAL_PARAM;
    // Stored whole after the last check, so a refused call leaves the earlier attributes in force.
    m_stAttr = a;
    return HI_SUCCESS;
}

HI_S32 CMediaHdmi::GetInfoFrame(HI_HDMI_ID_E i_enHdmi, HI_HDMI_INFOFRAME_TYPE_E i_enType,
                                HI_HDMI_INFOFRAME_S* o_pstFrame) const
{
    HI_S32 s32Ret = CheckOpen(i_enHdmi);
    if (s32Ret != HI_SUCCESS)
        return s32Ret;
    if (o_pstFrame == nullptr)
        return HI_ERR_HDMI_NULL_PTR;
    if (i_enType == HI_INFOFRAME_TYPE_AVI)
        *o_pstFrame = m_stAvi;
    else if (i_enType == HI_INFOFRAME_TYPE_AUDIO)
        *o_pstFrame = m_stAudio;
    else
        return HI_ERR_HDMI_ILLEGAL_PARAM;
    return HI_SUCCESS;
}

HI_S32 CMediaHdmi::SetInfoFrame(HI_HDMI_ID_E i_enHdmi, const HI_HDMI_INFOFRAME_S* i_pstFrame)
{
    HI_S32 s32Ret = CheckOpen(i_enHdmi);
    if (s32Ret != HI_SUCCESS)
        return s32Ret;
    if (i_pstFrame == nullptr)
        return HI_ERR_HDMI_NULL_PTR;
    // The type selects the union member, so it is tested before any content is read.
    if (i_pstFrame->enInfoFrameType == HI_INFOFRAME_TYPE_AVI) {
        const HI_HDMI_AVI_INFOFRAME_S& stAvi = i_pstFrame->unInfoFrame.stAVIInfoFrame;
        if (stAvi.enTimingMode < 0 || stAvi.enTimingMode >= HI_HDMI_VIDEO_FMT_BUTT || stAvi.enOutputType < 0 ||
            stAvi.enOutputType >= HI_HDMI_VIDEO_MODE_BUTT)
            return HI_ERR_HDMI_ILLEGAL_PARAM;
        m_stAvi = *i_pstFrame;
    } else if (i_pstFrame->enInfoFrameType == HI_INFOFRAME_TYPE_AUDIO) {
        if (i_pstFrame->unInfoFrame.stAUDInfoFrame.u32ChannelCount > 8)
            return HI_ERR_HDMI_ILLEGAL_PARAM;
        m_stAudio = *i_pstFrame;
    } else {
        return HI_ERR_HDMI_ILLEGAL_PARAM;
    }
    return HI_SUCCESS;
}

HI_S32 CMediaHdmi::ForceGetEdid(HI_HDMI_ID_E i_enHdmi, HI_HDMI_EDID_S* o_pstEdid) const
{
    // Needs Init but not Open, so a program can read the sink's abilities before it opens the
    // output.
    HI_S32 s32Ret = CheckInit(i_enHdmi);
    if (s32Ret != HI_SUCCESS)
        return s32Ret;
    if (o_pstEdid == nullptr)
        return HI_ERR_HDMI_NULL_PTR;
    // Cleared first because a missing EDID also returns success; the caller learns of it from
    // u8EdidValid being 0.
    memset(o_pstEdid, 0, sizeof(*o_pstEdid));
    CHdmiSink::T_State stSink = CHdmiSink::Read(CBoardFile::Instance());
    // A sink without an EDID (or none at all) does not answer on DDC.
    if (!stSink.bPlugged || stSink.vecEdid.empty())
        return HI_SUCCESS;
    o_pstEdid->u8EdidValid = 1;
    o_pstEdid->u32EdidLength = HI_U32(stSink.vecEdid.size());
    memcpy(o_pstEdid->au8Edid, stSink.vecEdid.data(), stSink.vecEdid.size());
    return HI_SUCCESS;
}

HI_S32 CMediaHdmi::CecEnable(HI_HDMI_ID_E i_enHdmi)
{
    HI_S32 s32Ret = CheckInit(i_enHdmi);
    if (s32Ret != HI_SUCCESS)
        return s32Ret;
    m_stCec.bEnable = HI_TRUE;
    // The other address bytes keep the zeros from Reset.
    m_stCec.au8PhysicalAddr[0] = 1; // 1.0.0.0: the sink's first input
    m_stCec.u8LogicalAddr = CEC_LOGICAL_PLAYBACK1;
    return HI_SUCCESS;
}

HI_S32 CMediaHdmi::CecGetStatus(HI_HDMI_ID_E i_enHdmi, HI_HDMI_CEC_STATUS_S* o_pstStatus) const
{
    // Close and DeInit clear only the enable flag, so the addresses set by CecEnable can still be
    // read here afterwards.
    return CopyOut(CheckInit(i_enHdmi), m_stCec, o_pstStatus);
}

HI_S32 CMediaHdmi::CecSendCommand(HI_HDMI_ID_E i_enHdmi, const HI_HDMI_CEC_CMD_S* i_pstCmd)
{
    HI_S32 s32Ret = CheckInit(i_enHdmi);
    if (s32Ret != HI_SUCCESS)
        return s32Ret;
    if (i_pstCmd == nullptr)
        return HI_ERR_HDMI_NULL_PTR;
    if (!m_stCec.bEnable)
        return HI_ERR_HDMI_NOT_PERM;
    // CEC addresses are four bits wide, hence 0 to 15.
    if (i_pstCmd->u8SrcAddr > 15 || i_pstCmd->u8DstAddr > 15 || i_pstCmd->u8OperandCount > 15)
        return HI_ERR_HDMI_ILLEGAL_PARAM;
    m_stLastCec = *i_pstCmd;
    ++m_u64CecCommands;
    char szText[48];
    // Source 4, destination 0 and opcode 0x04 give "4->0 0x04". Operands are left out of the note
    // but kept in m_stLastCec.
    snprintf(szText, sizeof(szText), "%u->%u 0x%02x", i_pstCmd->u8SrcAddr, i_pstCmd->u8DstAddr, i_pstCmd->u8Opcode);
    CHdmiSink::NoteCec(CBoardFile::Instance(), "soc", szText);
    return HI_SUCCESS;
}

void CMediaHdmi::Dump(std::string& io_strOut) const
{
    // One buffer serves each line in turn, and its text is appended before the next is formatted.
    char szLine[256];
    snprintf(szLine, sizeof(szLine), "  %s, %s, %s, force mode %d, events %llu\n",
             m_bInit ? "initialised" : "not initialised", m_bOpen ? "open" : "closed",
             m_bStarted ? "started" : "stopped", int(m_stPara.enForceMode), (unsigned long long)m_u64Events.load());
    io_strOut += szLine;
    snprintf(szLine, sizeof(szLine), "  video fmt %d mode %d, audio %s %u Hz %u bit\n", int(m_stAttr.enVideoFmt),
             int(m_stAttr.enVidOutMode), m_stAttr.bEnableAudio ? "on" : "off", m_stAttr.u32SampleRate,
             m_stAttr.u32BitDepth);
    io_strOut += szLine;
    const HI_HDMI_AVI_INFOFRAME_S& stAvi = m_stAvi.unInfoFrame.stAVIInfoFrame;
    snprintf(szLine, sizeof(szLine), "  AVI infoframe fmt %d mode %d colorimetry %u aspect %u, audio infoframe %u ch\n",
             int(stAvi.enTimingMode), int(stAvi.enOutputType), stAvi.enColorimetry, stAvi.enAspectRatio,
             m_stAudio.unInfoFrame.stAUDInfoFrame.u32ChannelCount);
    io_strOut += szLine;
    snprintf(szLine, sizeof(szLine), "  CEC %s, logical %u, %llu commands, last %u->%u 0x%02x\n",
             m_stCec.bEnable ? "enabled" : "disabled", m_stCec.u8LogicalAddr, (unsigned long long)m_u64CecCommands,
             m_stLastCec.u8SrcAddr, m_stLastCec.u8DstAddr, m_stLastCec.u8Opcode);
    io_strOut += szLine;
}

void CMediaHdmi::Reset()
{
    // The thread goes first, since it reads the counts and the callback cleared below. If the
    // caller holds the platform lock and the thread is waiting for it, this takes END_WAIT_MS and
    // the thread is detached.
    EndEventThread();
    m_bInit = false;
    m_bOpen = false;
    m_bStarted = false;
    // Both counts return to 0, yet the next Init makes this one 1 before its thread starts, so no
    // replay happens ahead of Open. The event and poll totals are not reset.
    m_u32InitGen = 0;
    m_u32OpenGen = 0;
    memset(&m_stPara, 0, sizeof(m_stPara));
    m_stAttr = DefaultAttr();
    memset(&m_stAvi, 0, sizeof(m_stAvi));
    // Set so that a frame read back before any was stored carries its proper type.
    m_stAvi.enInfoFrameType = HI_INFOFRAME_TYPE_AVI;
    HI_HDMI_AVI_INFOFRAME_S& stAvi = m_stAvi.unInfoFrame.stAVIInfoFrame;
    stAvi.enTimingMode = HI_HDMI_VIDEO_FMT_1080P_60;
    stAvi.enColorimetry = 2;
    stAvi.enAspectRatio = 2;
    stAvi.enActiveAspectRatio = 8; // same as the picture
    memset(&m_stAudio, 0, sizeof(m_stAudio));
    m_stAudio.enInfoFrameType = HI_INFOFRAME_TYPE_AUDIO;
    m_stAudio.unInfoFrame.stAUDInfoFrame.u32ChannelCount = 2;
    memset(&m_stCec, 0, sizeof(m_stCec));
    memset(&m_stLastCec, 0, sizeof(m_stLastCec));
    m_u64CecCommands = 0;
}
