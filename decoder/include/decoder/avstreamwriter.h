// CAVStreamWriter: the last stage of a decoder's receive path for one
// stream. Video frames go to the stream's decoder channel after frame-rate
// control and, after a (re)start, once a run of frames from a key frame is
// cached; audio frames go, delayed by "audio_delay" and re-chunked to the
// output's frame size, through an audio player to one audio output. On the
// way the writer reports the stream's presence (link-LED bit, statistics
// items "stream resolution" and "stream frame rate"), handles size changes
// and, after ten time-outs in a row, shows the no-source picture.
//
// Threads: WriteVedioStream comes from one thread at a time (the receiver's,
// or the timed writer's when a play delay is set), OnStreamTimeout always
// from the receiver's, so with a play delay the two run at once; the video
// lock guards the state they share (time-out count, resolution-known flag,
// frame cache and its countdown, size). Audio calls come from another
// thread; the audio lock keeps the time-out path's audio reset and the audio
// path apart. Neither lock is held across a decoder call or a hook; the
// parameter table's lock may be taken under either. The decoder's use lock
// (CVDEC::m_objUseMutex) is held around its sends and resets, so that its
// owner's stop and start again (a window re-seat) never come between them.
#ifndef DECODER_AVSTREAMWRITER_H
#define DECODER_AVSTREAMWRITER_H

#include <atomic>
#include <list>

#include "baselib/mutex.h"
#include "mpp/ao.h"
#include "mpp/vdec.h"

#include "common/audio_player.h"
#include "common/avframe.h"
#include "common/frameratectrl.h"
#include "common/mixedaudiosink.h"

class CDisplayOwner;
class CStreamWriterHooks;

class CAVStreamWriter : public CMixedAudioSink
{
public:
    CAVStreamWriter();
    ~CAVStreamWriter() override;
    CAVStreamWriter(const CAVStreamWriter&) = delete;
    CAVStreamWriter& operator=(const CAVStreamWriter&) = delete;

    // i_apAO: the two outputs (either may be null), or null for none. Only
    // one player is bound: the first output's, else the second's. Returns 0.
    SInt32 Init(CAO* const* i_apAO, CVDEC* i_pVDEC, UInt32 i_u32Group, CDisplayOwner* i_pOwner, UInt8 i_u8SrcIndicator,
                UInt8 i_u8ChnIndex);
    // The frame stays the caller's. With i_s32Discard the frame only primes
    // the writer (size and frame control) and is dropped. Returns 0.
    SInt32 WriteVedioStream(T_VideoFrm* i_pFrm, SInt32 i_s32Discard);
    // A sample-rate change restarts the outputs (that frame is not played);
    // with i_pu8RateCheckOnly non-null nothing is played. Returns 0.
    SInt32 WriteAudioStream(T_AudioFrm* i_pFrm, UInt8* i_pu8RateCheckOnly);
    // The stream timed out once more; returns the new frame-cache countdown.
    SInt32 OnStreamTimeout();
    void InitFrameCtrl(SInt32 i_s32IntfSync);
    void ResetFrameCtrl();
    // Applies "crop_param" and "mon_info" to the display owner's processing
    // group for the current size. Returns 0.
    SInt32 SetCropParam();
    void ResetAudioDelay();

    // The crop rectangle of one video-wall tile ("crop_param": last row,
    // last column, row, column) of a i_u32Width × i_u32Height picture, in
    // 16-pixel blocks, less the bezels that "mon_info" (active width, outer
    // width, active height, outer height) gives. o_au32MonInfo gets the
    // geometry in member order. A tile that is out of range, would be empty
    // or cannot be computed is logged ("crop param <...> .") and refused.
    enum E_CropResult { CROP_DISABLE, CROP_INVALID, CROP_NONE, CROP_TILE };
    static E_CropResult CalcCropRect(UInt32 i_u32Width, UInt32 i_u32Height, const char* i_pszCrop, const char* i_pszMon,
                                     UInt32* o_au32MonInfo, RECT_S* o_pstRect);
    void CalcAudioDelayFrames();
    void PlayAudioFrame(AUDIO_FRAME_S* i_pstFrame);
    void ClearAudioCache();

    // The mixed frame is played as WriteAudioStream plays it.
    SInt32 PutMixedAudio(T_AudioFrm* i_pFrm) override;

    // The program's build of the size-change and lost-stream steps; null
    // restores the default. Chosen once at start-up, before any writer runs.
    static void SetHooks(CStreamWriterHooks* i_pHooks);
    // The largest "crop_param" value the live crop takes; a larger one is
    // refused like any invalid tile. No bound unless a program sets one at
    // start-up.
    static void SetCropValueLimit(SInt32 i_s32Max);

    // Takes the frame's size as the current one and publishes it; the last
    // part of the size handling, for the hooks' builds too.
    void TakeFrameSize(const T_VideoFrm& i_stFrm);
    // "y" or "Y" at the start of a flag setting.
    static Bool SettingIsYes(const char* i_pszValue);
    // The players' multiplier for a picture width: 0 in low-delay mode.
    static SInt32 DelayMultiplier(UInt32 i_u32Width);

    CAO* m_apAO[2]; // not owned
    Bool m_bHasAO;  // an output pair was given
    CAudioPlayer m_aobjPlayer[2];
    CVDEC* m_pVDEC; // not owned
    UInt32 m_u32Group;
    CDisplayOwner* m_pOwner; // not owned
    SInt32 m_s32SampleRate;  // 48001 until the first frame, so that frame restarts the outputs
    // From "mon_info": active width, active height, outer width, outer height.
    // Written by the crop step on the writing thread.
    UInt32 m_au32MonInfo[4];
    // Video state below: under m_objVideoMutex.
    UInt32 m_u32Width;
    UInt32 m_u32Height;
    UInt32 m_u32TimeoutCnt;
    UInt16 m_bResolutionKnown;
    SInt32 m_s32FrameCacheCnt;
    std::list<T_VideoFrm*> m_listCachedFrm;
    CMutex m_objVideoMutex;
    CGOPCalc m_objGOPCalc;
    CFrameRateCtrl m_objFrmRateCtrl;
    CMutex m_objFrmCtrlMutex; // the two members above
    UInt8 m_u8ChnIndex;
    UInt8 m_u8SrcIndicator;
    // Audio state below: under m_objAudioMutex.
    UInt8* m_apu8Chunk[2];
    UInt32 m_u32ChunkHeld;
    UInt32 m_u32ChunkSize; // bytes per channel of one output frame
    std::list<T_AudioFrm*> m_listDelayedAudio;
    UInt32 m_u32AudioDelayDepth;
    UInt32 m_u32DelayedCnt;
    // Set by the owner; while non-zero audio frames are ignored.
    std::atomic<UInt8> m_u8AudioDisabled;
    CMutex m_objAudioMutex;

private:
    void SetPlayersDelay(SInt32 i_s32Multiplier);
    void PlayNow(AUDIO_FRAME_S* i_pstFrame);
    void SendCachedAndFrame(T_VideoFrm* i_pFrm);
    Bool PassesFrameCtrl(const T_VideoFrm& i_stFrm);
    Bool FrameCached(const T_VideoFrm& i_stFrm);

    static std::atomic<CStreamWriterHooks*> s_pHooks;
    static std::atomic<SInt32> s_s32CropValueMax;
};

#endif
