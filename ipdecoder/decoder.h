// ipdecoder::CDecoder: the controller of the multi-window IP decoder
// (ipdecoder::g_objDecoder).
// Other threads (the event callback, the signal thread, the output-chip
// monitors, the stream receivers) only set bits of its event word; the
// controller thread alone does the media work those bits ask for.
//
// The class is one unit split by role:
//   decoder.cpp            members, callbacks, priority searches, the
//                          window chains (the event word is shared with the
//                          generic decoder: decoder/controllerevents.h)
//   decoder_work.cpp       the thread body: set-up, event loop, tear-down,
//                          restart
//   decoder_output.cpp     the physical output: set-up, rebuilds on a
//                          monitor's report or a forced format, CEC
//   decoder_reconnect.cpp  source reconnection, video-wall change
//   decoder_adjust.cpp     a changed wall reached in one small step
//   decoder_windows.cpp    the source windows and their pipelines
//   decoder_vvo.cpp        virtual output format, stacking, display rate
//   decoder_crop.cpp       window lists, window crop, wall-tile crop
//   decoder_osd.cpp        base map, on-screen display
//   decoder_venc.cpp       window re-encode
//   decoder_writer.*       the program's build of the stream writer
//
// State that the stream writers' threads share with the controller (work
// mode, window count, display areas, display rate, a window group's crop
// and the physical output's rate) is atomic or kept under
// m_objWindowStateMutex, a short lock that is never held while a pipeline
// is stopped.
#ifndef IPDECODER_DECODER_H
#define IPDECODER_DECODER_H

#include <atomic>
#include <string>

#include "baselib/mutex.h"
#include "baselib/mutexguard.h"
#include "baselib/ostypes.h"
#include "baselib/thread.h"
#include "mpp/ao.h"
#include "mpp/hdmi.h"
#include "mpp/vdec.h"
#include "mpp/venc.h"
#include "mpp/vo.h"
#include "mpp/vpss.h"

#include "decoder/controllerevents.h"
#include "decoder/displayowner.h"
#include "decoder/streamreceiveandwriter.h"
#include "decoder/streamreceiverhooks.h"

#include "vga.h"

class COsdHifb;
class CSI9334;
class CStreamReadAndSender;
class CTimeoutList;

// The program's switch time-out list; a reconnect posts its start event.
extern CTimeoutList* g_pTimeoutList;

// Where a window goes in the stack of the virtual output device.
typedef enum {
    E_VO_VIDEO_LAYER_BOTTOM = 0,
    E_VO_VIDEO_LAYER_TOP = 3,
    E_VO_VIDEO_LAYER_KEEP = 4,
} E_VO_VIDEO_LAYER;

// A rectangle (x, y, width, height) in a reference frame of reference
// width × reference height; the six values in this order.
enum { WINDOW_RECT_VALUES = 6 };
typedef struct {
    SInt32 s32RefWidth;
    SInt32 s32RefHeight;
    SInt32 s32X;
    SInt32 s32Y;
    SInt32 s32Width;
    SInt32 s32Height;
} T_WindowRect;

// The generic decoder's controller has the same name (generic_decoder/,
// namespace decoderapp); this one lives in this program's namespace.
namespace ipdecoder {

class CDecoder : public CThread, public CDisplayOwner, public CControllerEvents
{
public:
    enum {
        MAX_WINDOWS = 6,
        SRC_NAME_SIZE = 32,
        VIRTUAL_VO_DEV = 11,
        WINDOW_CHN_BASE = 30, // channel and priority of slot 0; slot i has 30 + i
        VIRTUAL_VO_DEFAULT_SYNC = 4,
        // The last chain carries the base map (the full-screen picture under
        // the windows): at most four windows open, so no window needs it.
        BASE_MAP_SLOT = MAX_WINDOWS - 1,
        // The base map pictures' size: the base map group's channel takes
        // them unscaled and its virtual output channel fits them to the wall.
        BASE_MAP_WIDTH = 1920,
        BASE_MAP_HEIGHT = 1080,
    };
    // Event bits besides EVENT_RECONNECT and EVENT_RESTART.
    enum {
        EVENT_HDMI_REOUTPUT = 0x4,
        EVENT_DVI_REOUTPUT = 0x8,
        EVENT_VGA_REOUTPUT = 0x10,
        EVENT_YPBPR_REOUTPUT = 0x20,
        EVENT_CVBS_REOUTPUT = 0x40,
        EVENT_VW_CHANGE = 0x80,
        EVENT_PNG_OVERLAY = 0x100,
        EVENT_OSD_ON = 0x200,
        EVENT_OSD_OFF = 0x400,
        EVENT_STREAM_LOST = 0x800,
        EVENT_STREAM_RECOVER = 0x1000,
        EVENT_SI9334 = 0x2000,
        EVENT_DVI = 0x4000,
        EVENT_VGA = 0x8000,
        EVENT_REOUTPUT_MASK = 0x7C,
        EVENT_OSD_MASK = 0x1F81,
        EVENT_OUTPUT_MASK = 0xE000,
    };

    explicit CDecoder(UInt32 i_u32DecoderIdx);
    ~CDecoder() override;

    // Output types (m_eOutputType).
    enum { OUTPUT_HDMI = 0, OUTPUT_DVI = 1, OUTPUT_VGA = 2, OUTPUT_YPBPR = 3, OUTPUT_CVBS = 4 };

    // The thread body: StartWork, the event loop until the stop request,
    // StopWork (decoder_work.cpp).
    void Entry() override;
    // Memory configuration, the six window chains, the main decoder and
    // group, then the output; false when a step that reports failed.
    Bool StartWork();
    // Tears down whatever exists, in reverse; tolerates a partial StartWork.
    Bool StopWork();
    // The whole media set-up again; the windows follow with the reconnect.
    void Restart();
    // One batch of event bits, served in the loop's fixed order.
    void ServeEvents(UInt32 i_u32Bits);

    // The physical output (decoder_output.cpp).
    Bool SetupOutput();
    void HandleOutputEvents(UInt32 i_u32Bits);
    void HandleSI9334Events(SInt32 i_s32Attached);
    void HandleVGAEvents(SInt32 i_s32NoPlug);
    void HandleDVIEvents(HI_HDMI_EVENT_TYPE_E i_eEvent);
    void HandleReoutputChange(UInt32 i_u32Bits);
    // 0 one-touch play, 1 standby on the SI9334's CEC; others send nothing.
    // Called from the event thread: waits while the chip is replaced.
    void SendCECCommand(SInt32 i_s32Command);
    // The four forced formats into "/var/tmpfs/device_info.xml".
    static void WriteForceOutputKeys();

    // The writer's display owner: the controller's own decoder channel and
    // processing group.
    CVDEC* DisplayVDEC() override { return &m_objVDEC; }
    CVPSS* DisplayVPSS() override { return &m_objVPSS; }

    void NotifyHDMIReoutput() { SetEvent(EVENT_HDMI_REOUTPUT); }
    void NotifyDVIReoutput() { SetEvent(EVENT_DVI_REOUTPUT); }
    void NotifyVGAReoutput() { SetEvent(EVENT_VGA_REOUTPUT); }
    void NotifyYPbPrReoutput() { SetEvent(EVENT_YPBPR_REOUTPUT); }
    void NotifyCVBSReoutput() { SetEvent(EVENT_CVBS_REOUTPUT); }
    void NotifyVideoWallChange() { SetEvent(EVENT_VW_CHANGE); }
    void NotifyPngOverlay() { SetEvent(EVENT_PNG_OVERLAY); }
    void NotifyOSDSwitch(Bool i_bOn) { SetEvent(i_bOn ? EVENT_OSD_ON : EVENT_OSD_OFF); }
    void NotifyStreamLost() { SetEvent(EVENT_STREAM_LOST); }
    void NotifyStreamRecover() { SetEvent(EVENT_STREAM_RECOVER); }

    // Output-chip monitors' callbacks; the context is the CDecoder.
    static int SI9334CallBack(int i_s32Event, void* i_pContext);
    static int VGACallback(VGA_EVENT_TYPE_E i_eEvent, VO_INTF_SYNC_E i_eSync, void* i_pContext);
    static SInt32 DVICallback(HI_HDMI_EVENT_TYPE_E i_eEvent, VO_INTF_SYNC_E i_eSync, void* i_pContext);

    void SetOutputType(SInt32 i_eType) { m_eOutputType = i_eType; }
    void SetVwDebug(Bool i_bOn) { m_bVwDebug = i_bOn; }

    // Priority searches over the started window channels 0 to 3 other than
    // i_u32Idx (see decoder.cpp).
    Bool GetChnBelowMin(SInt32* o_ps32Value, UInt32 i_u32Idx);
    Bool GetPriBelowMin(SInt32* o_ps32Value, UInt32 i_u32Idx);
    Bool GetChnAboveMax(SInt32* o_ps32Value, UInt32 i_u32Idx);
    Bool GetPriAboveMax(SInt32* o_ps32Value, UInt32 i_u32Idx);
    static Bool MidPriority(SInt32 i_s32Low, SInt32 i_s32High, SInt32* o_ps32Mid);
    static Bool MidPriorityU(UInt32 i_u32Low, UInt32 i_u32High, UInt32* o_pu32Mid);
    void ResetVirtualVoPri();
    void UnbindWindowChains(SInt32 i_s32Count);

    // The six window chains (decoder channel i + 1, processing group i + 1,
    // virtual output channel 30 + i, the sixth on channel 0 for the base
    // map), created and nothing started; the set-up makes them first.
    void CreateWindowChains();
    // Unbinds and stops every chain, then deletes them (tear-down).
    void DeleteWindowChains();
    void StopWindowChains();
    void FreeWindowChains();

    // Virtual output layout and display rate (decoder_vvo.cpp).
    Bool GetVirtualVoIntfSync(const char* i_pszName);
    // The next reconnect outside the video wall, or with another format,
    // starts the display rate again from the format's rate.
    void ForgetVirtualVoFmt();
    Bool AdjustVirtualVo(UInt32 i_u32Idx, E_VO_VIDEO_LAYER i_eLayer);
    Bool AdjustVirtualVoPri(UInt32 i_u32Idx, E_VO_VIDEO_LAYER i_eLayer);
    void SetVoDispFrameRate(SInt32 i_s32FrameRate);
    void CheckVoStatus(SInt32 i_s32WorkMode);
    // Low-delay decoding of the windows (not on CVBS).
    Bool LowDelay() const;
    // The wall's pictures reach the output one composition of the virtual
    // device later, so the virtual device is started an eighth of the
    // output's period before one of the output's periods ends
    // (decoder_windows.cpp): each of its pictures then makes the
    // output's next composition instead of missing it by a little and
    // waiting almost a whole period. The output's start time and period are
    // noted when it starts (decoder_output.cpp), on the steady
    // clock in nanoseconds (MonotonicNs), with the rate it composes at.
    void NoteOutputStart(SInt64 i_s64StartNs, UInt32 i_u32Rate);
    void StartVirtualDevBeforeOutput(UInt32 i_u32BufLen);
    static SInt64 MonotonicNs();
    // The clock and the sleep that start (nanoseconds), which a test
    // replaces to start the wall at moments of its choosing.
    static SInt64 (*s_pfnWallClockNs)();
    static void (*s_pfnWallSleepNs)(SInt64 i_s64Ns);
    // Nanoseconds from i_s64NowNs until i_s64LeadNs before the end of a
    // period of a clock that started at i_s64OriginNs with periods of
    // i_s64PeriodNs; 0 for an unknown clock (no period, or a start later
    // than now).
    static SInt64 WaitBeforePeriodEnd(SInt64 i_s64OriginNs, SInt64 i_s64PeriodNs, SInt64 i_s64LeadNs,
                                      SInt64 i_s64NowNs);

    // Source windows (decoder_windows.cpp).
    void IntfSyncCheck();
    Bool ResumeStreamDelivery();
    void StartDecode(SInt32 i_s32Num);
    Bool AddStream(E_VO_VIDEO_LAYER i_eLayer, UInt8 i_u8Pos, char* i_pszName, SInt8 i_s8NameLen,
                   SInt32* i_ps32DisplayArea, UInt8 i_u8AreaCount, SInt32* i_ps32OverlayPos, UInt8 i_u8PosCount);
    Bool DelStream(UInt8 i_u8RecvIdx, UInt8 i_u8Slot, char* i_pszName, SInt8 i_s8NameLen);
    Bool SrcExist(const char* i_pszName, SInt32* i_ps32DisplayArea, UInt8 i_u8AreaCount, SInt32* i_ps32OverlayPos,
                  UInt8 i_u8PosCount);
    Bool GetOldIdx(const char* i_pszName, SInt32* i_ps32DisplayArea, UInt8 i_u8AreaCount, SInt32* i_ps32OverlayPos,
                   UInt8 i_u8PosCount, SInt32* o_ps32Pos);
    Bool StopCoveredStreams();
    Bool PrintSrcConfig(const char* i_pszCaption, char i_aszNames[][32], SInt32 i_s32Num, SInt32* i_ps32DisplayArea,
                        UInt8 i_u8Count, SInt32* i_ps32OverlayPos);
    Bool PrintDecoderStatus(const char* i_pszCaption);
    // Applying a changed window list of the same length
    // (decoder_adjust.cpp).
    Bool AdjustStream(char i_aszNames[][32], SInt32 i_s32Num, SInt32* i_ps32DisplayArea, UInt8 i_u8Count,
                      SInt32* i_ps32OverlayPos);
    // Window geometry: the slot group's channel size and the slot
    // channel's rectangle from an overlay position, with the messages of
    // the start-up (i_bStartDecode) or of a single window.
    void SetWindowChnMode(UInt32 i_u32Slot, SInt32 i_s32Idx, const T_WindowRect& i_stPos, Bool i_bStartDecode,
                          Bool i_bApply);
    RECT_S WindowRect(UInt32 i_u32Slot, SInt32 i_s32Idx, const T_WindowRect& i_stPos, Bool i_bStartDecode);
    // A given name matches a stored window name when it begins with it,
    // without regard to case.
    static Bool NameMatches(const char* i_pszGiven, const char* i_pszStored);

    // Source reconnection and the video-wall change
    // (decoder_reconnect.cpp).
    void ReconnectStreams();
    // Stops and deletes every window pipeline and their array.
    void DeletePipelines();
    // One step from the shown windows to the list in the settings (one
    // window opened or closed, or the windows adjusted in place); a
    // reconnect when no step reaches it.
    void HandleVideoWallChange();
    void SetSwitchOptText(const char* i_pszText);
    void QueueSwitchOpt();
    // "vw_overlay" saved into the parameter file and every setting reloaded
    // from it, then a reconnect; nothing when it already holds the value.
    // False, with the file and the settings untouched, when the file does
    // not load or parse.
    Bool SetVideoOverlay(Bool i_bOn);

    // Base map and on-screen display (decoder_osd.cpp). Base map
    // type 0 is the background picture, 1 the no-source picture.
    Bool UpdateBaseMap(SInt32 i_s32Type);
    Bool CloseBaseMap();
    // The OSD on the current output, recreated after every output rebuild;
    // the forced flag survives it.
    void InitOSDObject();
    void CloseOSD();
    // i_u32Bits already masked with EVENT_OSD_MASK.
    void HandleOSDEvents(UInt32 i_u32Bits);
    // Reactions to one stream resumed and to every stream lost; the event
    // bits are served by HandleOSDEvents, so nothing calls these yet.
    void OnStreamResume();
    void OnAllStreamsBreak();
    // True without pipelines, or when neither the first pipeline nor any
    // of pipelines 1 to 3 receives.
    Bool AllStreamsBroken();

    // Window re-encode (decoder_venc.cpp): the encoder from the
    // settings, and the read-and-send object of m_objVENC stored through
    // the pointer; each stop refuses (false) when there is nothing to stop.
    Bool StartVenc(CVENC* i_pVenc);
    Bool StartSender(CStreamReadAndSender** io_ppSender);
    Bool StopSender(CStreamReadAndSender** io_ppSender);
    Bool StopVenc(CVENC* i_pVenc);
    // The re-encode's sender and encoder stopped and the encoder unbound from
    // the main group, when it runs (a reconnect, and the tear-down, so that
    // no encoder outlives the controller).
    void StopReencode();

    // Window lists and crops (decoder_crop.cpp).
    Bool GetSrcCropInfo(SInt32 i_s32DecNum, SInt32* o_ps32DisplayArea);
    void GetSrcConfigInfo(SInt32 i_s32DecNum, SInt32* o_ps32OverlayPos, Bool i_bUseDefault);
    void SetSrcCropInfo(UInt32 i_s32ChnIdx, UInt8 i_u8SrcIdc, SInt32 i_s32Width, SInt32 i_s32Height);
    void SetNoSourceCrop();

    // Members in their declared order.
    UInt32 m_u32DecoderIdx;
    CVDEC m_objVDEC;
    CVPSS m_objVPSS;
    CVDEC** m_pVDEC;
    CVPSS** m_pVPSS;
    CVO** m_pVirtualVO;
    CVO m_objVO;
    CVO* m_pVO;
    // The outputs handed to every window pipeline: its data handlers walk
    // two entries (main and second output), so m_pVO alone is not enough.
    CVO* m_apPipelineVO[2];
    CAO m_objAO;
    CAO* m_pAO;
    // The single-source pipeline's audio outputs: its stream writer reads
    // two entries, as with m_apPipelineVO.
    CAO* m_apPipelineAO[2];
    CHDMI m_objHDMI;
    CVGA* m_pVGA;
    CSI9334* m_pSI9334;
    CMutex m_objSI9334Mutex;
    CStreamReceiveAndWriter** m_pStreamReceiver;
    SInt32 m_eOutputType;
    std::atomic<VO_INTF_SYNC_E> m_eIntfSync; // written by the monitors' threads
    COsdHifb* m_pOsd;
    Bool m_bEngOsdShown;
    Bool m_bPngShown;
    Bool m_bOsdForcedOn;
    UInt32 m_stOsdRect[4];
    std::atomic<SInt8> m_s8SrcNum;
    UInt32 m_u32VirtualVoWidth;
    UInt32 m_u32VirtualVoHeight;
    char m_aszSrcName[MAX_WINDOWS][SRC_NAME_SIZE];
    T_WindowRect m_as32SrcDisplayArea[MAX_WINDOWS]; // under m_objWindowStateMutex
    T_WindowRect m_as32SrcOverlayPos[MAX_WINDOWS];
    std::atomic<Bool> m_bVwDebug; // set by the event thread, read by both
    std::atomic<SInt32> m_eWorkMode;
    T_SrcAddrInfo m_objSrcAddr;
    std::atomic<UInt32> m_u32VirtualVoFrameRate;
    VO_INTF_SYNC_E m_eVirtualVoIntfSync;
    Bool m_bVirtualVoDoubleFrame;
    CVENC m_objVENC;
    CStreamReadAndSender* m_pSender;
    CMutex m_objSwitchOptMutex;
    std::string m_strSwitchOpt;

    // Display-rate settling: the format of the last video-wall reconnect
    // (VO_OUTPUT_BUTT after any other) and the largest rate the windows
    // reported since the rate was last taken from the format. Under
    // m_objWindowStateMutex.
    VO_INTF_SYNC_E m_eLastWallIntfSync;
    UInt32 m_u32MaxReportedFrameRate;
    // The output check asked for a re-output that no output restart has
    // served yet. Under m_objWindowStateMutex.
    Bool m_bOutputRestartPending;
    // The output device's last start (steady clock, read just before it, so
    // never after the device's own clock began) and its composition period;
    // a period of 0 when not known. The controller's thread only.
    SInt64 m_s64OutputStartNs;
    SInt64 m_s64OutputPeriodNs;
    CMutex m_objWindowStateMutex;
    // Held by the controller while it creates, stops or deletes pipelines
    // or their array, and for each whole step that makes, frees or changes
    // the window chains (start-up, tear-down, reconnect, video-wall change,
    // the OSD's reactions); held by the event thread's calls that walk
    // either. Taken before m_objWindowStateMutex and m_objSI9334Mutex; the
    // stream writers' threads never take it (a pipeline is stopped under it).
    CMutex m_objPipelineMutex;

    // Unbinds a pair that may not be bound (a refusal is ignored).
    static void UnbindIfBound(MOD_ID_E i_eSrcMod, HI_S32 i_s32SrcDev, HI_S32 i_s32SrcChn, MOD_ID_E i_eDestMod,
                              HI_S32 i_s32DestDev, HI_S32 i_s32DestChn);

    // Stops slot k's chain, gives its channel priority p and number c and
    // starts it again, keeping its group's crop. The slot's decoder is held
    // under its use lock throughout: the window's stream writer, which feeds
    // it from its own thread, never finds it stopped.
    void ReseatWindow(UInt32 i_u32Idx, UInt32 i_u32Priority, SInt32 i_s32Chn);

private:
    void SeatOrStore(UInt32 i_u32Idx, UInt32 i_u32Priority, SInt32 i_s32Chn);
    void RenumberAll(UInt32 i_u32Idx, SInt32 i_s32Own, SInt32 i_s32Shift);
    void ApplyPriority(UInt32 i_u32Idx, UInt32 i_u32Priority);
    void BindWindowChain(UInt32 i_u32Slot, Bool i_bDecoderToo);
    Bool SlotFree(UInt32 i_u32Slot) const;
    // A new pipeline for slot i_u32Slot and position i_u8Pos in entry
    // i_s32Entry, started.
    CStreamReceiveAndWriter* OpenPipeline(UInt32 i_u32Slot, UInt8 i_u8Pos, const char* i_pszVideoIp, SInt32 i_s32Entry);
    struct T_NewList;
    Bool SameArea(const SInt32* i_ps32Area, SInt32 i_s32Old);
    Bool SameWindow(const T_NewList& i_stNew, SInt32 i_s32New, SInt32 i_s32Old);
    // Entry of the pipeline with window position i_u8Pos among the first
    // i_u32Entries, or -1.
    SInt32 PipelineAt(UInt8 i_u8Pos, UInt32 i_u32Entries);
    void RewriteRecords(const T_NewList& i_stNew, SInt32 i_s32Num);
    void ClearRecord(SInt32 i_s32Pos);
    template <typename T_Fn>
    Bool Restack(UInt8 i_u8Pos, E_VO_VIDEO_LAYER i_eLayer, UInt32 i_u32Entries, Bool i_bIdxInText, T_Fn i_fnNewPos);
    Bool ReopenWindow(const T_NewList& i_stNew, SInt32 i_s32Pos, E_VO_VIDEO_LAYER i_eLayer, const char* i_pszAddFail);
    Bool AdjustOneWindow(T_NewList& io_stNew);
    Bool FindWindow(const char* i_pszName, SInt32* i_ps32DisplayArea, UInt8 i_u8AreaCount, SInt32* i_ps32OverlayPos,
                    UInt8 i_u8PosCount, SInt32* o_ps32Pos, const char* i_pszCaller);
    // AdjustVirtualVo's move to the bottom or the top of the stack.
    Bool MoveToEdge(UInt32 i_u32Idx, E_VO_VIDEO_LAYER i_eLayer);
    // Output device and interface type restarted at a timing, then the OSD
    // and the windows rebuilt on it.
    void RestartOutput(UInt32 i_u32IntfType, VO_INTF_SYNC_E i_eSync);
    // SI9334 thread made and started under m_objSI9334Mutex (held by the
    // caller).
    void NewSI9334();
    void DeleteSI9334();
    // The video-wall change's steps (decoder_reconnect.cpp): the
    // new list as the settings give it, then one step by how its length
    // compares with the shown windows'; a step that cannot be taken logs why
    // and reports false, and the change falls back to a reconnect.
    struct T_WallList {
        SInt32 s32Num;
        char aszName[MAX_WINDOWS][SRC_NAME_SIZE];
        T_WindowRect astArea[MAX_WINDOWS];
        T_WindowRect astPos[MAX_WINDOWS];
    };
    Bool ReadWallList(T_WallList& o_stNew);
    // Windows 0 to i_s32Last - 1 of the new list are the shown ones; the
    // texts name the step in the log.
    Bool WindowsKept(const T_WallList& i_stNew, SInt32 i_s32Last, const char* i_pszIdx, const char* i_pszStep);
    Bool OpenOneWindow(T_WallList& io_stNew, SInt32 i_s32Old);
    Bool CloseOneWindow(const T_WallList& i_stNew, SInt32 i_s32Old);
    Bool AdjustWindows(T_WallList& io_stNew, SInt32 i_s32Old);
    void FallBackToReconnect(Bool i_bStatusPrint);
    // The base map group's channel at the base map pictures' size, applied
    // when the group next starts.
    void SetBaseMapChnMode();
    // OSD steps shared by several events (decoder_osd.cpp).
    void PaintEngOsd(const char* i_pszWhy);
    void RepaintPng(const char* i_pszWhy);
    void ResumeFollowedOsd();
};

extern CDecoder g_objDecoder;

// The stream receivers' hooks: post "stream lost" / "stream back" to
// g_objDecoder. The program installs g_objDecoderReceiverHooks with
// CStreamReceiver::SetHooks at start-up.
void OnStreamLost();
void OnStreamRecover();

class CDecoderReceiverHooks : public CStreamReceiverHooks
{
public:
    void OnStreamLost() override { ipdecoder::OnStreamLost(); }
    void OnStreamRecover() override { ipdecoder::OnStreamRecover(); }
};
extern CDecoderReceiverHooks g_objDecoderReceiverHooks;

} // namespace ipdecoder

#endif
