// The sink standby monitor: a task holding the standby timer of the
// display on the HDMI output. Activity (a usable picture) wakes the sink with
// CEC one-touch play and the configured RS-232 power-on command; the timer
// running out puts it to standby with CEC system standby and the RS-232
// standby command. The controller thread posts the events and reads the
// countdown; everything else happens on the task's own thread.
//
// Events: 1 kill, 4 (re)load the configuration, 0x10 activity, 8 time-out
// (from the monitor's own time-out task).
#ifndef PELVAR_STANDBYMONITOR_H
#define PELVAR_STANDBYMONITOR_H

#include <atomic>

#include "baselib/ostypes.h"
#include "baselib/task.h"

class CTimeoutTask;

// What the monitor asks of the controller that owns it: a CEC command to
// the sink through the front-end controller (0 one-touch play, 1 system
// standby). The capture and encode controller implements it.
class CStandbyOwner
{
public:
    virtual void SendSinkCec(SInt32 i_s32Command) = 0;

protected:
    ~CStandbyOwner() = default;
};

class CStandbyMonitor : public CTask
{
public:
    enum { SINK_UNKNOWN = 0, SINK_STANDBY_SENT = 1, SINK_POWERON_SENT = 2 };
    enum { COMMAND_SIZE = 256 };

    explicit CStandbyMonitor(CStandbyOwner* i_pOwner);
    ~CStandbyMonitor() override;

    // Controller thread. Start posts the configuration load, Stop the kill
    // (the scheduler deletes the task), NotifyActivity an activity event
    // while a time-out is configured.
    void Start();
    void Stop();
    void NotifyActivity();
    // Milliseconds left on the countdown (negative once run out or while
    // disarmed), 0 before the first configuration load.
    SInt64 GetTimeLeft();
    // The configured time-out in milliseconds (0: no standby).
    SInt64 GetStandbyTimeout();

    SInt64 Run() override;

    // For tests: the sink state and the command lengths.
    SInt32 GetSinkState() const { return m_eSinkState; }
    UInt32 GetStandbyCmdLen() const { return m_u32StandbyCmdLen; }
    UInt32 GetPoweronCmdLen() const { return m_u32PoweronCmdLen; }

private:
    void LoadConfig();
    void ProcessReadEvent();
    void ProcessTimeoutEvent();
    // To power-on sent or standby sent unless the sink is there already:
    // the CEC command, then the RS-232 command when one is configured.
    bool MoveSink(SInt32 i_eState);
    // Opens the sink-control port, writes one command, closes it.
    void SendRS232(const UInt8* i_pu8Cmd, UInt32 i_u32Len, const char* i_pszText);

    // Read by the controller thread while the task changes them.
    std::atomic<CTimeoutTask*> m_pTimeoutTask;
    std::atomic<SInt32> m_eSinkState;
    CStandbyOwner* const m_pOwner;
    std::atomic<SInt64> m_s64Timeout;
    UInt8 m_au8StandbyCmd[COMMAND_SIZE];
    UInt8 m_au8PoweronCmd[COMMAND_SIZE];
    std::atomic<UInt32> m_u32StandbyCmdLen;
    std::atomic<UInt32> m_u32PoweronCmdLen;
};

#endif
