// Output unit of the media stand-in: devices (public attributes with the
// interface timing, display buffer length, one video layer) and their
// channels, with the platform's rules (attributes before enabling, a layer
// needs its enabled device, windows lie inside the layer, only an enabled
// channel can be disabled; a user timing needs its pixel clock in the SoC
// clock registers).
//
// Each enabled channel keeps the last picture it received (bound unit or
// user frame), scaled to its window. A device composes its layer on its
// own display clock, as a real output scans out: at the end of a display
// period (1 / the layer's display frame rate, counted from the device's
// enable) in which a channel's picture or attributes or the frame-buffer
// layer changed, so at most once a period however many pictures arrive,
// and the last change of a period is never lost. Composing is: black, then
// the windows by rising priority (then channel number), then the device's
// frame-buffer layer (CMediaFb) blended over them; the result goes into the
// board file (voregion.h), where simctl saves it as a PNG (at most one
// period old). Enabling or disabling the device or its layer composes at
// once. A device bound as a source ({VOU, device, 0}, e.g. to a processing
// group) hands every composition to its destinations as of the end of the
// period it was composed for, as a write-back device's picture is ready
// right after its vsync: a late wake-up of the clock thread does not move
// it into a later period of the device it feeds. User frames are kept for
// inspection.
//
// The clock is one thread of the unit, started with the first change; it
// takes the platform lock only by trying, so Reset() and the exit handler
// (both may hold that lock) end it promptly.
#ifndef PLATFORM_MEDIA_MEDIAVO_H
#define PLATFORM_MEDIA_MEDIAVO_H

#include <atomic>
#include <chrono>
#include <deque>
#include <string>

#include "mediabind.h"
#include "mpi_vo.h"

class CMediaVo : public IMediaFrameSink
{
public:
    static CMediaVo& Instance();

    HI_S32 SetPubAttr(VO_DEV i_s32Dev, const VO_PUB_ATTR_S* i_pstAttr, std::string* o_pstrClock);
    HI_S32 SetDispBufLen(VO_DEV i_s32Dev, HI_U32 i_u32Len);
    HI_S32 GetDispBufLen(VO_DEV i_s32Dev, HI_U32* o_pu32Len);
    HI_S32 Enable(VO_DEV i_s32Dev);
    HI_S32 Disable(VO_DEV i_s32Dev);
    HI_S32 SetVideoLayerAttr(VO_DEV i_s32Dev, const VO_VIDEO_LAYER_ATTR_S* i_pstAttr);
    HI_S32 EnableVideoLayer(VO_DEV i_s32Dev);
    HI_S32 DisableVideoLayer(VO_DEV i_s32Dev);
    HI_S32 AttrBatch(VO_DEV i_s32Dev, bool i_bBegin);
    HI_S32 SetChnAttr(VO_DEV i_s32Dev, VO_CHN i_s32Chn, const VO_CHN_ATTR_S* i_pstAttr);
    HI_S32 EnableChn(VO_DEV i_s32Dev, VO_CHN i_s32Chn);
    HI_S32 DisableChn(VO_DEV i_s32Dev, VO_CHN i_s32Chn);
    HI_S32 SetChnFrameRate(VO_DEV i_s32Dev, VO_CHN i_s32Chn, HI_S32 i_s32Rate);
    HI_S32 ClearChnBuffer(VO_DEV i_s32Dev, VO_CHN i_s32Chn, bool i_bAll);
    HI_S32 SendFrame(VO_DEV i_s32Dev, VO_CHN i_s32Chn, const VIDEO_FRAME_INFO_S* i_pstFrame);

    // The device's frame-buffer layer changed: composed at the period's end.
    void Recompose(VO_DEV i_s32Dev);

    void ReceiveFrame(const MPP_CHN_S& i_stDest, const CVideoPictureRef& i_pPicture) override;
    bool WantedSize(const MPP_CHN_S& i_stDest, SIZE_S* o_pstSize) override;

    // Inspection: the device's composed layer (null while it shows none;
    // time stamp and count of the newest picture in it), the pending
    // changes of every device composed first, so that an in-process test
    // sees its last picture at once (also through a device written back
    // into another's input); the compositions a device made since the
    // unit's last reset (the dump shows them too); the user frames a
    // channel received (newest last).
    enum { USER_FRAMES_KEPT = 16 };
    // The display clock's thread, by its name (/proc/<pid>/task/*/comm).
    static constexpr const char* CLOCK_THREAD_NAME = "voclock";
    CVideoPictureRef Composed(VO_DEV i_s32Dev);
    HI_U64 Compositions(VO_DEV i_s32Dev);
    // The start of the device's display periods (its enable), so that a
    // test sees how two devices' periods lie against each other.
    std::chrono::steady_clock::time_point DisplayOrigin(VO_DEV i_s32Dev);
    std::deque<CVideoPictureRef> UserFrames(VO_DEV i_s32Dev, VO_CHN i_s32Chn);

    void Dump(std::string& io_strOut) const;
    void Reset();

private:
    CMediaVo();
    struct T_Clock;
    struct T_Chn {
        bool bAttr = false;
        bool bEnabled = false;
        VO_CHN_ATTR_S stAttr;
        HI_S32 s32FrameRate = -1;
        HI_U32 u32Pictures = 0;
        CVideoPictureRef pShown; // scaled to the window
        std::deque<CVideoPictureRef> dqUserFrames;
    };
    struct T_Dev {
        bool bPubAttr = false;
        bool bEnabled = false;
        bool bLayerAttr = false;
        bool bLayerEnabled = false;
        bool bBatch = false;
        VO_PUB_ATTR_S stPubAttr;
        VO_VIDEO_LAYER_ATTR_S stLayer;
        HI_U32 u32BufLen = 3;
        HI_U64 u64Compositions = 0;
        // The display clock's origin (the enable) and the last composition.
        std::chrono::steady_clock::time_point tOrigin;
        std::chrono::steady_clock::time_point tComposed;
        CVideoPictureRef pComposed;
        T_Chn astChn[VO_MAX_CHN_NUM];
    };
    T_Dev* Device(VO_DEV i_s32Dev, HI_S32* o_ps32Ret);
    T_Chn* Channel(VO_DEV i_s32Dev, VO_CHN i_s32Chn, HI_S32* o_ps32Ret);
    // Runs i_fnWork on the device / channel, else returns why not.
    template <typename T_Fn> HI_S32 OnDevice(VO_DEV i_s32Dev, T_Fn i_fnWork);
    template <typename T_Fn> HI_S32 OnChannel(VO_DEV i_s32Dev, VO_CHN i_s32Chn, T_Fn i_fnWork);
    void Show(VO_DEV i_s32Dev, VO_CHN i_s32Chn, const CVideoPictureRef& i_pPicture);
    // Composes the device's picture for the period ending at i_tPeriodEnd
    // (now for a composition made at once).
    void Compose(VO_DEV i_s32Dev, std::chrono::steady_clock::time_point i_tPeriodEnd);
    void Publish(VO_DEV i_s32Dev);
    // Display clock: a change to show at the end of the current period;
    // every pending change composed now; the clock's thread and its end.
    void Changed(VO_DEV i_s32Dev);
    void ComposePending();
    void ComposeDue(VO_DEV i_s32Dev);
    void ClockLoop(T_Clock* i_pClock);
    void StopClock();
    static void StopClockAtExit();

    T_Dev m_astDev[VO_MAX_DEV_NUM];
    T_Clock* m_pClock; // a forked child leaves its parent's behind, unfreed
    bool m_bClockOff;  // the process is exiting
    // While a composition is written back into the units bound to its
    // device: the end of the period it was composed for.
    bool m_bHandingOn;
    std::chrono::steady_clock::time_point m_tHandOn;
    std::atomic<int> m_s32ClockPid; // the process whose clock runs (read by the exit handler unlocked)
};

#endif
