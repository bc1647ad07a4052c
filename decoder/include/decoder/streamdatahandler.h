// CStreamDataHandler: what a stream receiver hands its datagrams to. The
// raw video and raw audio receivers, the TS receiver and the format
// detector in front of them derive from it. The base holds what they share:
// the stream writer that takes the rebuilt frames, the pair of outputs whose
// display frame rate follows the stream, the last clear-VO notice acted on
// and, on transmitter device type 4, a network audio mixer.
//
// Threads: InputData and OnStreamTimeout run on the task thread of the
// receiver that owns the handler; the pipeline sets the writers before it
// starts the receivers. The base operations do not take the handler lock;
// derived handlers that need one use m_objHandlerMutex.
#ifndef DECODER_STREAMDATAHANDLER_H
#define DECODER_STREAMDATAHANDLER_H

#include <atomic>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

#include "decoder/frameinfoparser.h"

// What the format detection read of a datagram whose frame information
// header has a transport stream behind it (ParseFrameInfoHeader's outputs).
struct T_FramedTS {
    UInt8* pu8Payload;
    UInt32 u32PayloadLen;
    T_RecvFrameInfo stInfo;
    UInt8 u8SwitchMark;
};

class CAVStreamWriter;
class CFrameTimeWriter;
class CAudioMixer;
class CVO;

class CStreamDataHandler
{
public:
    CStreamDataHandler();
    // Ends the audio mixer, if any (it deletes itself).
    virtual ~CStreamDataHandler();
    CStreamDataHandler(const CStreamDataHandler&) = delete;
    CStreamDataHandler& operator=(const CStreamDataHandler&) = delete;

    // i_ppVO: the two outputs of the stream (either may be null), or null
    // for none; not owned. The first writer given stays. On transmitter
    // device type 4 the writer also gets the audio-mix board's mix through
    // an audio mixer (one per handler). Returns 0.
    virtual SInt32 SetStreamWriter(CAVStreamWriter* i_pWriter, CVO** i_ppVO);
    // The timed writer is not kept here; only the mixer of device type 4
    // feeds it. Returns 0.
    virtual SInt32 SetFrameTimeWriter(CFrameTimeWriter* i_pWriter, CVO** i_ppVO);
    // One received datagram, unchanged.
    virtual void InputData(UInt8* i_pData, UInt32 i_u32Len) = 0;
    // The same for a datagram whose header the caller has read already; a
    // handler that cannot use what was read takes the datagram as it came.
    virtual void InputFramedTS(UInt8* i_pData, UInt32 i_u32Len, const T_FramedTS& i_stFramed)
    {
        (void)i_stFramed;
        InputData(i_pData, i_u32Len);
    }
    // The receiver had no data for one more second.
    virtual void OnStreamTimeout() {}
    virtual void Stop() {}
    virtual void DisableAudio() {}

    // Sets the outputs' display frame rate to a stream's rate: only for
    // rates 1 to 60, once per change of rate, and never on decoder device
    // type 1.
    void SetVoFrameRate(UInt32 i_u32FrameRate)
    {
        // Every datagram asks; almost always for the rate already applied.
        if (m_bFrameRateApplied && static_cast<SInt32>(i_u32FrameRate) == m_s32AppliedFrameRate)
            return;
        ApplyVoFrameRate(i_u32FrameRate);
    }

    // A program that follows its sources' HDCP flag installs this at
    // start-up; the video handlers call it with the flag of every header
    // they parse (true: the source is protected). Unset, nothing is called.
    typedef void (*HdcpFlagHook)(Bool i_bProtected);
    static void SetHdcpFlagHook(HdcpFlagHook i_pfnHook);
    static void ReportHdcpFlag(Bool i_bProtected)
    {
        HdcpFlagHook pfnHook = s_pfnHdcpFlagHook.load();
        if (pfnHook != nullptr)
            pfnHook(i_bProtected);
    }

    enum { NO_CLEAR_VO_SEQ = 0xFFFF };

    CMutex m_objHandlerMutex;
    CAVStreamWriter* m_pStreamWriter; // not owned
    CAudioMixer* m_pAudioMixer;       // owned (ended, never deleted here)
    UInt16 m_u16ClearVoSeq;           // NO_CLEAR_VO_SEQ until a notice was acted on
    CVO** m_ppVO;                     // not owned
    Bool m_bFrameRateApplied;
    SInt32 m_s32AppliedFrameRate; // -1 until a rate was applied

private:
    void ApplyVoFrameRate(UInt32 i_u32FrameRate);

    static std::atomic<HdcpFlagHook> s_pfnHdcpFlagHook;
};

#endif
