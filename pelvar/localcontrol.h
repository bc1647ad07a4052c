// The encoder-recorder's local control vocabulary: the callback of the local
// event task (UDP 127.0.0.1 port 1234), the work-mode state machine (idle,
// record, playback), the play controls and the per-input HDCP lines.
//
// The work mode itself is g_eWorkMode (globals.h). Its changes and the play
// status changes run under one lock, so a command from the event task and
// the main loop's automatic recording never interleave: the recorder runs
// exactly while the mode is record.
//
// What the vocabulary makes happen elsewhere (the controller's requests, the
// plug detector, the recorder, the disk, the chips, the parameter file) goes
// through one CControlActions object: the program's own
// (localcontrolactions.h) unless another is installed.
#ifndef PELVAR_LOCALCONTROL_H
#define PELVAR_LOCALCONTROL_H

#include <atomic>

#include "baselib/globals.h"
#include "baselib/ostypes.h"

// Play status in work mode 2, polled by the controller thread.
enum { PLAYBACK_STATUS_PLAY = 0, PLAYBACK_STATUS_PAUSE = 1 };
extern std::atomic<UInt32> g_ePlaybackStatus;
// Last applied "hdmi_fource_output_format" and "fource_output_color_space":
// an event re-configures the output only when a value differs from these.
extern char g_szHDMILastForceOutputFmt[32];
extern char g_szLastForceOutputCS[32];

// Play-control requests of the controller (0 none).
enum { PLAY_CONTROL_PREV = 1, PLAY_CONTROL_NEXT = 2 };

class CControlActions
{
public:
    virtual ~CControlActions() = default;
    // Re-reads one key of section "CHANNEL_1" of the parameter file
    // (ReloadParams); FALSE when the file does not parse (the buffer keeps
    // its value).
    virtual Bool ReloadParam(const char* i_pszKey) = 0;
    // The front end's HDCP method re-applied; CEC to the sink (1 standby, 0
    // one-touch play).
    virtual void AdjustFrontEnd() = 0;
    virtual void SendSinkCec(SInt32 i_s32Command) = 0;
    // Requests of the capture and encode controller.
    virtual void RequestReselect() = 0;
    virtual void RequestHdmiReoutput() = 0;
    virtual void RequestMjpegSet() = 0;
    virtual void SetPlayControl(UInt32 i_u32Request) = 0;
    // The REC/PLAY line: "HDCP" or "REC" in the record colour, or hidden.
    virtual void ShowRecordLine() = 0;
    virtual void HideWorkModeInfo() = 0;
    // The plug detector.
    virtual void ButtonSelect() = 0;
    virtual void SetPlugDetectEnable(Bool i_bEnable) = 0;
    // The line out's settings re-read and applied.
    virtual void AdjustAudio() = 0;
    // The per-input HDCP lines.
    virtual void ApplyHDCPSettings() = 0;
    // The USB disk and the TS recorder.
    virtual Bool IsDiskMounted() = 0;
    virtual UInt32 GetDiskSpace() = 0;
    virtual Bool StartRecord() = 0;
    virtual void StopRecord() = 0;
};

// The program's own actions (defined with them, localcontrolactions.cpp).
CControlActions& ProgramControlActions();
// Installs other actions (a test's controller, a fuzz harness's fakes);
// nullptr returns to the program's. Not while a command is handled.
void SetControlActions(CControlActions* i_pActions);

// The local event callback: event names (no reply) or mode commands.
void EventCallbackFeedback(const char* i_pszMessage, char* o_pszReply, int i_s32ReplySize);
// 1 when the text was a mode command ("setworkmode_...", "playcontrol_...",
// "getworkmode", "getplaymode"), 0 otherwise. Clears the reply first.
SInt32 HandleModeCommand(const char* i_pszMessage, char* o_pszReply, int i_s32ReplySize);
// The work-mode state machine; also called by the main loop for automatic
// recording. 1 when accepted or already so, 0 when refused.
SInt32 HandleSetWorkMode(const char* i_pszMessage, char* o_pszReply, int i_s32ReplySize);
// Play controls; 1 when accepted.
SInt32 HandlePlayControl(const char* i_pszMessage, char* o_pszReply, int i_s32ReplySize);
void RequestReselect();
void SetPlayControl(UInt32 i_u32Request);
// Mode name of a work mode ("idle", "record", "playback").
const char* WorkModeName(UInt32 i_u32Mode);

#endif
