// The server's command task: owns the UDP socket on port 10003 and the UART
// task, handles the 0x3001 and 0x3002 datagrams, and sends what the UART
// delivers to the control box as 0x2001 datagrams.
#ifndef TOOLS_VESHSERVER_CMDTASK_H
#define TOOLS_VESHSERVER_CMDTASK_H

#include <deque>
#include <memory>
#include <string>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/task.h"

#include "veshcommon/veshmsg.h"

// Where the 0x2001 datagrams go while the settings file's NET group names
// no address (a control box sets its own with 0x3001): the multicast group
// 226.2.0.0, UDP port 10000. Written into the file when missing there.
constexpr UInt32 VESH_FEEDBACK_DEFAULT_IP = 0xE2020000; // 226.2.0.0
constexpr UInt16 VESH_FEEDBACK_DEFAULT_PORT = 10000;

class CUartTask;
class CUDPSocket;

class CCmdTask : public CTask
{
public:
    enum {
        kRecvBufSize = 1024,     // longer datagrams are cut and then refused
        kMaxFeedBackItems = 256, // beyond this the oldest unsent block goes
    };

    CCmdTask();
    ~CCmdTask() override;

    SInt64 Run() override;

    SInt32 Initialize();
    SInt32 ReadHostName();
    void ProcessCmdMsg();
    void HandleInitMsg(const UInt8* i_pData, UInt32 i_u32Len);
    void HandleVeshMsg(const UInt8* i_pData, UInt32 i_u32Len);
    void SendFeedBack();
    // Called by the UART task from its own thread.
    void PushFeedBackData(const std::string& i_strData);
    SInt32 StartUartTask();
    void EndUartTask();

private:
    void DiscardSocket();
    // A settings change waits until the old UART task has written all it
    // accepted (bounded). The wait is a timed re-run of this task, never a
    // blocked task thread: the UART task may be queued on the very thread
    // that runs us.
    Bool IsUartQueueDrained();
    void FinishSettingsChange();

    std::deque<std::string> m_objFeedBackQueue;
    CMutex m_objMutex; // guards m_objFeedBackQueue
    CUartTask* m_pUartTask;
    CUDPSocket* m_pSocket;
    std::string m_strHostName;
    // The 0x3002 whose new settings wait for the old UART task's queue;
    // no further datagram is read meanwhile.
    std::unique_ptr<CVeshMsg> m_pPendingChange;
    SInt64 m_s64DrainDeadline;
};

#endif
