// The generic decoder's controller: one thread that owns the one stream's
// picture path (decoder channel, processing group, output device 1 with
// its HDMI transmitter, two audio outputs), the stream's receive-and-write
// pipeline, the engineering on-screen display and the PNG overlay. Other
// threads never drive these objects: they set request bits in the event
// word (SetEvent and the Notify calls) and the controller's loop consumes
// them every 10 ms in a fixed order.
//
// The IP decoder's controller has the same name: this one lives in the
// program's namespace, decoderapp.
//
// It also shows the no-source picture when no source is configured,
// cropped to this decoder's tile of a video wall, writes the stream keys of
// "/var/tmpfs/device_info.xml", and keeps the HDMI output timing and colour
// space in line with the forced settings and the sink.
#ifndef GENERIC_DECODER_DECODER_H
#define GENERIC_DECODER_DECODER_H

#include <atomic>
#include <string>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/thread.h"
#include "mpp/ao.h"
#include "mpp/hdmi.h"
#include "mpp/vdec.h"
#include "mpp/vo.h"
#include "mpp/vpss.h"

#include "decoder/controllerevents.h"
#include "decoder/displayowner.h"
#include "decoder/streamreceiveandwriter.h"

class CEventMonitorTask;
class COsdHifb;
class CTimeoutList;
struct T_ProgramStop;

namespace decoderapp {

class CDecoder : public CThread, public CDisplayOwner, public CControllerEvents
{
public:
    enum {
        // Request bits of the event word besides EVENT_RECONNECT (for the
        // OSD also: the input changed) and EVENT_RESTART.
        EVENT_REOUTPUT = 0x4,        // apply the forced output format
        EVENT_PNG_OVERLAY = 0x8,     // reload and repaint the PNG overlay
        EVENT_OSD_ON = 0x10,         // show the engineering OSD
        EVENT_OSD_OFF = 0x20,        // hide it
        EVENT_STREAM_LOST = 0x40,    // the stream is gone
        EVENT_STREAM_RECOVER = 0x80, // the stream is back
        EVENT_HDMI_PLUG = 0x100,     // sink plugged or output timing to apply
        EVENT_HDMI_UNPLUG = 0x200,   // sink unplugged
        EVENT_AUDIO = 0x400,         // apply the stream audio mute and delay
        EVENT_OSD_BITS = 0xF9,
        EVENT_HDMI_BITS = 0x300,
    };

    explicit CDecoder(SInt32 i_s32Index = 0);
    // The media objects are stopped by Entry on its way out, not here.
    ~CDecoder() override;

    void Entry() override;
    Bool StartWork();
    Bool StopWork();
    void Restart();
    void ReconnectStream();
    void ApplyForceOutputFormat();
    void HandleHDMIEvents(UInt32 i_u32Bits);
    void ApplyHDMIAudio();

    void NotifyReoutput() { SetEvent(EVENT_REOUTPUT); }
    void NotifyPngOverlay() { SetEvent(EVENT_PNG_OVERLAY); }
    void NotifyOSDSwitch(Bool i_bOn) { SetEvent(i_bOn ? EVENT_OSD_ON : EVENT_OSD_OFF); }
    void NotifyStreamLost() { SetEvent(EVENT_STREAM_LOST); }
    void NotifyStreamRecover() { SetEvent(EVENT_STREAM_RECOVER); }

    // The output's timing from the SDK's HDMI thread (or the controller's
    // own ApplyForceOutputFormat); i_pContext is the controller.
    static SInt32 HDMICallback(HI_HDMI_EVENT_TYPE_E i_enEvent, VO_INTF_SYNC_E i_enSync, void* i_pContext);

    // Keeps the last event text that asked for a reconnect with a switch
    // sequence; the next reconnect queues the switch.
    void SetReconnectText(const std::string& i_strText);
    std::string GetReconnectText();

    // A reconnect text "<word>:<word>:<sequence>[:...]" queues one pending
    // switch for the sequence and is cleared; one with fewer words is kept;
    // one without ':' is cleared.
    void QueuePendingSwitch();

    // Crops the processing group to this decoder's tile of the no-source
    // picture ("crop_param", "mon_info"); disabled when none is set or the
    // setting is invalid.
    void ApplyNoSourceCrop();

    // The engineering OSD and the PNG overlay on output device 1.
    void InitOSDObject();
    void CancelOSD();
    void DestroyOSDObject();
    void HandleOSDEvents(UInt32 i_u32Bits);

    CVDEC* DisplayVDEC() override { return &m_objVDEC; }
    CVPSS* DisplayVPSS() override { return &m_objVPSS; }
    CVPSS& GetVPSS() { return m_objVPSS; }

    // Controller thread only, apart from the event word, the mutex-guarded
    // text and m_eHDMISync (atomic: the HDMI thread writes it).
    SInt32 m_s32Index;
    CVDEC m_objVDEC;
    CVPSS m_objVPSS;
    CVO m_objVO;
    CVO* m_apVO[2];
    CAO m_objAO;
    CAO m_objAO2;
    CAO* m_apAO[2];
    CHDMI m_objHDMI;
    CStreamReceiveAndWriter* m_pStreamReceiveAndWriter;
    std::atomic<SInt32> m_eHDMISync;
    CMutex m_objTextMutex;
    std::string m_strReconnectText;
    COsdHifb* m_pOSDHifb;
    Bool m_bPngDisplayed;
    Bool m_bOSDOn;
    Bool m_bOSDDisplayed;
    struct {
        UInt32 u32X;
        UInt32 u32Y;
        UInt32 u32Width;
        UInt32 u32Height;
    } m_stOSDRect;
    T_SrcAddrInfo m_stSrcAddrInfo;
    // The decoder channel is bound to the group and the group to the
    // output: the unbinds of StopWork refuse links that were never made.
    Bool m_bBound;

private:
    // (Re)starts output device 1 at a timing and the channel on the whole
    // screen; the screen's size comes back.
    void StartOutput(VO_INTF_SYNC_E i_enSync, UInt32* o_pu32Width, UInt32* o_pu32Height, UInt32* o_pu32Rate);
    // The engineering OSD painted / hidden, with its flag on success.
    void PaintEngineeringOSD();
    void HideEngineeringOSD();
    void PaintPng();
    // The pipeline's stream state, 0 without a pipeline.
    Bool StreamOn();
    void WriteDeviceInfo(SInt32 i_s32Count, const char* i_pszVideoMac, const char* i_pszVideoGroup,
                         const char* i_pszAudioMac, const char* i_pszAudioGroup);
};

extern CDecoder g_objDecoder;
// The switch time-out list; created by the start-up before the controller
// starts.
extern CTimeoutList* g_pTimeoutList;

// The stream receivers' hook pair: ten time-outs in a row, and the first
// datagram after them. Both only set a bit of g_objDecoder.
void OnStreamLost();
void OnStreamRecover();
// Installs the pair with the stream receivers (start-up).
void InstallStreamHooks();

// The program's own steps of its end (StopProgram), after the local event
// task i_pEventTask: the controller stopped and joined, then the output,
// then the switch time-out list told to stop arming (CTimeoutList::
// StopArming: its pending timer cancelled, none left by a start event from
// then on), while the pools still run; once no pool thread runs a task,
// the pending timer cancelled again (whatever armed it directly) and the
// link LED stopped.
T_ProgramStop ProgramStop(CEventMonitorTask* i_pEventTask);

} // namespace decoderapp

#endif
