// HDMI transmitter stand-in: the output's state (initialised, open,
// started, attributes, AVI and audio infoframes), the sink's EDID read
// from the board (CHdmiSink), the SoC's CEC, and the platform's HDMI event
// thread. That thread starts with the first HI_MPI_HDMI_Init and polls the
// board's sink every POLL_MS; each plug raises HI_HDMI_EVENT_HOTPLUG, each
// unplug of a plugged sink HI_HDMI_EVENT_NO_PLUG, through the program's
// callback on that thread. A repeated Init takes the new callback and keeps
// the thread. A sink already plugged is reported once the output has been
// opened after each Init (never at Init itself), since a hot-plug handler
// restarts the transmitter and needs it open. Callers of the state operations
// hold CMediaPlatform's lock; the event thread holds it only to read what
// it needs, never while it calls the program.
#ifndef PLATFORM_MEDIA_MEDIAHDMI_H
#define PLATFORM_MEDIA_MEDIAHDMI_H

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "mpi_hdmi.h"

class CMediaHdmi
{
public:
    enum { POLL_MS = 20 };

    static CMediaHdmi& Instance();

    HI_S32 Init(const HI_HDMI_INIT_PARA_S* i_pstPara);
    // Ends the event thread; waits for a callback in progress. Called
    // without the platform lock (the thread may be waiting for it).
    HI_S32 DeInit();
    HI_S32 Open(HI_HDMI_ID_E i_enHdmi);
    HI_S32 Close(HI_HDMI_ID_E i_enHdmi);
    HI_S32 Start(HI_HDMI_ID_E i_enHdmi);
    HI_S32 Stop(HI_HDMI_ID_E i_enHdmi);
    HI_S32 GetAttr(HI_HDMI_ID_E i_enHdmi, HI_HDMI_ATTR_S* o_pstAttr) const;
    HI_S32 SetAttr(HI_HDMI_ID_E i_enHdmi, const HI_HDMI_ATTR_S* i_pstAttr);
    HI_S32 GetInfoFrame(HI_HDMI_ID_E i_enHdmi, HI_HDMI_INFOFRAME_TYPE_E i_enType,
                        HI_HDMI_INFOFRAME_S* o_pstFrame) const;
    HI_S32 SetInfoFrame(HI_HDMI_ID_E i_enHdmi, const HI_HDMI_INFOFRAME_S* i_pstFrame);
    HI_S32 ForceGetEdid(HI_HDMI_ID_E i_enHdmi, HI_HDMI_EDID_S* o_pstEdid) const;
    HI_S32 CecEnable(HI_HDMI_ID_E i_enHdmi);
    HI_S32 CecGetStatus(HI_HDMI_ID_E i_enHdmi, HI_HDMI_CEC_STATUS_S* o_pstStatus) const;
    HI_S32 CecSendCommand(HI_HDMI_ID_E i_enHdmi, const HI_HDMI_CEC_CMD_S* i_pstCmd);

    // For tests and the state dump.
    bool IsInit() const { return m_bInit; }
    bool IsStarted() const { return m_bStarted; }
    // The event thread's id (default-constructed while there is none).
    std::thread::id EventThreadId() const;
    // Events raised since the process started.
    HI_U64 EventsRaised() const { return m_u64Events; }
    // Board polls the event thread has finished, so a test can wait until
    // the thread has seen a state (and raised nothing for it).
    HI_U64 Polls() const { return m_u64Polls; }

    void Dump(std::string& io_strOut) const;
    // Power-on state; ends the event thread like DeInit.
    void Reset();

private:
    struct T_EventCtl;
    CMediaHdmi();
    ~CMediaHdmi();
    void EventLoop(std::shared_ptr<T_EventCtl> i_pCtl);
    // Ends the current event thread; false when called on that thread.
    bool EndEventThread();
    HI_S32 CheckInit(HI_HDMI_ID_E i_enHdmi) const;
    HI_S32 CheckOpen(HI_HDMI_ID_E i_enHdmi) const;

    bool m_bInit;
    bool m_bOpen;
    bool m_bStarted;
    HI_U32 m_u32InitGen; // Init calls since power-on
    HI_U32 m_u32OpenGen; // the Init count at the last Open
    HI_HDMI_INIT_PARA_S m_stPara;
    HI_HDMI_ATTR_S m_stAttr;
    HI_HDMI_INFOFRAME_S m_stAvi;
    HI_HDMI_INFOFRAME_S m_stAudio;
    HI_HDMI_CEC_STATUS_S m_stCec;
    HI_U64 m_u64CecCommands;
    HI_HDMI_CEC_CMD_S m_stLastCec;
    std::atomic<HI_U64> m_u64Events;
    std::atomic<HI_U64> m_u64Polls;
    std::shared_ptr<T_EventCtl> m_pEventCtl;
    std::thread m_objEventThread;
};

#endif
