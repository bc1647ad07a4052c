// The encoder-recorder's one controller thread, g_objEncoder7844 (channel
// 0). It owns every media object of the capture, encode and playback paths
// and decides pass by pass what runs. Other threads never touch the media
// objects: they leave requests through the setters below, each under its
// own mutex, and the controller's loops consume them.
//
// Lock order: m_objHdmiRequestMutex before m_objHdmiMutex before
// m_objOsdInfoMutex (the output's re-configuration in playback redraws the
// OSD, which is replaced only under m_objOsdInfoMutex); no other of the
// controller's mutexes nest. m_objHdmiMutex is also taken by the media
// platform's HDMI event thread (HDMICallback), m_objSenderMutex by the
// special-frame task (RequestFrame).
//
// Sources by role: encoder7844.cpp (object, requests, HDMI output, audio
// outputs, thread body), encoder7844_encode.cpp (pipeline set-up and tear-
// down, encode loop), encoder7844_status.cpp (status file, on-screen texts,
// no-signal and standby display), encoder7844_playback.cpp (playback of
// the disk's recordings).
#ifndef PELVAR_ENCODER7844_H
#define PELVAR_ENCODER7844_H

#include <atomic>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/paramtable.h"
#include "baselib/thread.h"
#include "mpp/ai.h"
#include "mpp/ao.h"
#include "mpp/hdmi.h"
#include "mpp/vdec.h"
#include "mpp/venc.h"
#include "mpp/vi.h"
#include "mpp/vo.h"
#include "mpp/vpss.h"

#include "common/osd_hifb.h"

#include "encoder/mjpegencoder.h"

#include "standbymonitor.h"

class CAudioMicMixer;
class CInputDetect;
class CParseHandler;
class CSendHandler;
class CStreamReadAndSender;

// The no-signal picture sent to the processing group while the input is lost.
#define KIV_NOSIGNAL_PICTURE "/usr/local/share/1920_1080_yuv420_nosignal.yuv"

class CEncoder7844 : public CThread, public CStandbyOwner
{
public:
    // Bit of m_u32HdmiRequest: re-apply the forced output format and colour.
    enum { HDMI_REQUEST_REOUTPUT = 1 };
    // Colour of the REC/PLAY line.
    enum { REC_PLAY_COLOR = 0xfc00 };
    // VPSS channels of the encode path.
    enum { VPSS_CHN_MAIN = 0, VPSS_CHN_PREVIEW = 1, VPSS_CHN_LOOP = 2, VPSS_CHN_MJPEG = 3 };

    explicit CEncoder7844(SInt32 i_s32Chn);
    ~CEncoder7844() override;

    // Thread body: the playback loop in work mode 2, else the encode loop.
    void Entry() override;
    // Runs until the thread is asked to stop, the pipeline cannot be
    // started (false) or the work mode becomes playback.
    Bool EncodeLoop();

    // Requests of other threads.
    void RequestFrame();
    void RequestHdmiReoutput();
    void RequestReselect();
    void RequestMjpegSet();
    void SetPlayControl(UInt32 i_u32Request);
    void ClearPlayControl();
    UInt32 GetPlayControl() const { return m_u32PlayControl.load(); }
    // Encode passes completed since construction (for supervision and tests).
    UInt32 GetPassCount() const { return m_u32PassCount.load(); }

    // 1 system standby, 0 one-touch play, through the front end.
    void SendSinkCec(SInt32 i_s32Command) override;
    static SInt32 HDMICallback(HI_HDMI_EVENT_TYPE_E i_enEvent, VO_INTF_SYNC_E i_enSync, void* i_pContext);
    void HandleHDMIEvents(HI_HDMI_EVENT_TYPE_E i_enEvent, VO_INTF_SYNC_E i_enSync);
    void AdjustAudioOut();

    // The parameters the encode pipeline reads, for one channel. Other
    // threads reload the table's buffers at any time, so the controller
    // reads them only through such a copy, taken under CParamTableLock.
    struct T_EncodeSettings {
        char szSource[sizeof(g_szch_select[0])];
        char szHdcpEnable[sizeof(g_szHDCPEnable)];
        char szTransport[sizeof(g_szTransportType[0])];
        char szBigEnable[sizeof(g_szEncBigStreamEnable)];
        char szSmallEnable[sizeof(g_szEncSmallStreamEnable)];
        char szMjpegEnable[sizeof(g_szEncMjpegStreamEnable)];
        char szPureAudioEnable[sizeof(g_szPureAudStreamEnable)];
        // The main and the preview encoder.
        struct T_Venc {
            char szProfile[sizeof(g_szVencH264Profile[0])];
            char szGop[sizeof(g_szVencGOP[0])];
            char szTargetRate[sizeof(g_szVencTargetFramerate[0])];
            char szCbrKbps[sizeof(g_szVencHDCBRBitrate_Kbps[0])];
            char szRcMode[sizeof(g_szRCMode[0])];
            char szRcLevel[sizeof(g_szRcModeLevel[0])];
            char szVbrMax[sizeof(g_szVBRMaxBitRate[0])];
            char szVbrMaxQp[sizeof(g_szVBRMaxQp[0])];
            char szVbrMinQp[sizeof(g_szVBRMinQp[0])];
            char szIQp[sizeof(g_szFIXQPIQp[0])];
            char szPQp[sizeof(g_szFIXQPPQp)];
        } stMain, stPreview;
    };
    T_EncodeSettings CopyEncodeSettings() const;

    // Encode pipeline.
    void SelectInput();
    Bool StartEncode();
    Bool UpdateInput();
    void StopEncode();
    // Rate control of both encoders from the current settings.
    void LoadVencConfig();
    void LoadVencConfig(const T_EncodeSettings& i_stSettings);
    Bool SetConfWorkMode(SInt32 i_s32Mode);

    // Playback of the disk's recordings. The loop runs until the work mode
    // leaves playback (with a reselect request), the thread is asked to stop
    // or the pipeline cannot be started (false).
    Bool PlaybackLoop();
    Bool StartPlayback();
    Bool StopPlayback();
    Bool GetRecordDir(char* o_pszDir, SInt32 i_s32Size);
    Bool GetRecordSeqRange(const char* i_pszDir, UInt64* o_pu64Lowest, UInt64* o_pu64Highest);
    Bool FindRecordFile(const char* i_pszDir, UInt64 i_u64Seq, char* o_pszPath, SInt32 i_s32Size);
    Bool UpdateConf();

    // Status file and on-screen texts.
    void WriteEncodeInfo();
    void CreateOsd();
    void ResetOsd();
    void ShowWorkModeInfo();
    void HideWorkModeInfo();
    void DisplayVarInfo(const T_OsdInfo* i_pstInfo);
    void CheckNoSignal(Bool i_bInputUsable);
    void UpdateStandbyInfo();

    SInt32 m_s32Chn;
    CAI m_objAI;
    CAI m_objAnalogAI;
    CVI m_objVI;
    CVPSS m_objVPSS;
    CVENC m_objMainVENC;
    CVENC m_objPreviewVENC;
    CMjpegEncoder m_objMjpegEncoder;
    CAO m_objAO5;
    CAO m_objAO4;
    CAO* m_apAO[2];
    CVO m_objVOLoop;
    CHDMI m_objHDMILoop;
    CMutex m_objSenderMutex;
    CStreamReadAndSender* m_pStreamSender; // under m_objSenderMutex
    CInputDetect* m_pInputDetect;
    // The screen the OSD was made for and the no-signal and standby
    // records: under m_objOsdInfoMutex (the HDMI event thread remakes the
    // OSD in playback).
    struct {
        UInt32 u32X;
        UInt32 u32Y;
        UInt32 u32Width;
        UInt32 u32Height;
    } m_stScreenRect;
    Bool m_bScreenValid;
    Bool m_bNoSignalShown;
    UInt32 m_u32NoSignalSince;
    std::atomic<Bool> m_bReselect; // written under m_objRequestMutex
    CMutex m_objRequestMutex;
    UInt32 m_u32HdmiRequest; // under m_objHdmiRequestMutex
    CMutex m_objHdmiRequestMutex;
    COsdHifb* m_pOsd;
    CMutex m_objOsdInfoMutex;
    std::atomic<UInt32> m_u32HdmiEventCount; // written under m_objHdmiMutex
    CMutex m_objHdmiMutex;
    CStandbyMonitor* m_pStandbyMonitor;
    Bool m_bMjpegSet;      // under m_objRequestMutex
    Bool m_bStandbyActive; // under m_objOsdInfoMutex
    UInt32 m_u32UnstableCount;
    Bool m_abReselectPending[2]; // under m_objRequestMutex
    CVDEC m_objVDEC;
    CParseHandler* m_pParseHandler;
    CSendHandler* m_pVideoSendHandler;
    CSendHandler* m_pAudioSendHandler;
    UInt32 m_u32VoFrameRateLimit;
    // The HDCP build's microphone reader of a VGA source, on m_objAnalogAI.
    CAudioMicMixer* m_pMicMixer;
    std::atomic<UInt32> m_u32PlayControl; // written under m_objPlayMutex
    CMutex m_objPlayMutex;
    T_OsdInfo m_stRecPlayInfo;

private:
    // Builds the playback handler chain (parse handler, two send handlers).
    void CreatePlayHandlers();
    // Initialises the HDMI output (48 kHz, 16-bit audio) and starts it.
    Bool StartHdmiOutput();
    // One step of the encode loop each.
    void ConsumeHdmiRequest();
    void Reselect();
    // Stops and deletes the stream sender under m_objSenderMutex and
    // parks the mix sender's input.
    void DeleteStreamSender();
    // Sizes one audio output for the work mode; true when it was restarted.
    static Bool ResizeAudioOut(CAO* io_pAo, UInt32 i_u32Frames, UInt32 i_u32Points, UInt32 i_u32Retries);
    // The HDCP build's microphone path of a VGA source: the analogue input
    // and its reader, made once; and both ended (the reader first).
    void StartMicAudio();
    void StopMicAudio();
    // Target frame rate of one encoder from its setting, limited to the
    // input's rate; logs an over-60 setting.
    static UInt32 TargetFrameRate(const char* i_pszSetting, UInt32 i_u32InputRate);
    // Hides the fixed information (and the REC/PLAY line) and deletes the
    // OSD, under m_objOsdInfoMutex.
    void DeleteOsd(Bool i_bHideRecPlay);
    // The same with m_objOsdInfoMutex held.
    void DropOsd(Bool i_bHideRecPlay);
    // The end of a loop: the OSD deleted and the REC/PLAY line record cleared.
    void EndOsd(Bool i_bHideRecPlay);
    // Plays one open file block by block. FALSE when the run must end (the
    // mode left playback or the thread is asked to stop).
    Bool PlayFile(SInt32 i_s32Fd, const char* i_pszPath, UInt64 i_u64Lowest, UInt64 i_u64Highest, UInt64* io_pu64Seq);
    // Sleeps up to a second for the file and folder retries; FALSE when the
    // run must end.
    Bool RetryWait();
    // Draws the OSD's time line; m_objOsdInfoMutex held.
    void ShowTimeLine(const char* i_pszText);
    // Waits up to i_u32Ms in short steps, returning early on a stop request.
    void SleepUnlessStopped(UInt32 i_u32Ms);
    // The highest HDMI video format whose output timing is the sync (the
    // last format when none is).
    static SInt32 VideoFormatOf(VO_INTF_SYNC_E i_enSync);
    // Copies the output rectangle under m_objHdmiMutex.
    RECT_S LoopRect();

    // What the pipeline has bound, so that a tear-down after a failed or
    // partial start unbinds only that (the bind helpers abort on a refusal).
    Bool m_bViBound;
    Bool m_bVpssBound;
    Bool m_bAnalogAIStarted;
    // The decoder and the output are bound for playback.
    Bool m_bPlayBound;
    std::atomic<UInt32> m_u32PassCount;
};

extern CEncoder7844 g_objEncoder7844;

// The special-frame task's callback: an IDR picture from the running sender.
void RequestFrameCB();

#endif
