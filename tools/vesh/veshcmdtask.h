// The task that sends the tool's one 0x3002 datagram to the local server:
// start binds the tool's socket, then the message goes out, then the task
// ends and sets g_bEnd for the waiting main thread.
#ifndef TOOLS_VESH_VESHCMDTASK_H
#define TOOLS_VESH_VESHCMDTASK_H

#include <atomic>

#include "baselib/ostypes.h"
#include "baselib/task.h"

#include "veshcommon/veshmsg.h"

class CUDPSocket;

// Set once by the task thread when the task has finished; read by the main
// thread.
extern std::atomic<Bool> g_bEnd;
// errno of the failed send, 0 when the datagram went out.
extern std::atomic<SInt32> g_s32SendError;

class CVeshCmdTask : public CTask
{
public:
    enum {
        kLocalPort = 10002, // the tool's own port
        kBufferSize = 512,  // the encoded message must fit
        kSendPauseMs = 20,
    };

    explicit CVeshCmdTask(const CVeshMsg& i_objMsg);
    ~CVeshCmdTask() override;

    SInt64 Run() override;
    void OpenSocket();
    void SendMsg();

private:
    CVeshMsg m_objMsg;
    CUDPSocket* m_pSocket;
};

#endif
