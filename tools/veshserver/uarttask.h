// Moves bytes between the UART and the command task: writes the blocks the
// command task queues (with CR/LF as the settings ask, resuming partial
// writes) and hands every block read from the UART to the command task.
#ifndef TOOLS_VESHSERVER_UARTTASK_H
#define TOOLS_VESHSERVER_UARTTASK_H

#include <atomic>
#include <deque>
#include <string>

#include "baselib/mutex.h"
#include "baselib/task.h"
#include "baselib/timeouttask.h"

#include "veshcommon/uartcfg.h"

class CCmdTask;
class CUart;

// One block for the UART: its bytes (the length is the string's).
struct T_UartMsg {
    std::string strData;
};

class CUartTask : public CTask
{
public:
    enum {
        kBufSize = 5 * 1024,    // bounds one read and one written block
        kMaxQueuedBlocks = 256, // beyond this the oldest waiting block goes
    };

    CUartTask(const T_UartCfg& i_stCfg, CCmdTask* i_pOwner);
    ~CUartTask() override;

    SInt64 Run() override;

    // Command task side (any thread).
    void PushUartMsg(const T_UartMsg& i_stMsg);
    Bool IsUartMsgQueueEmpty();
    // True once the start could not open or set up the UART: the task then
    // only waits for its owner to end it (it never ends itself, so the
    // owner's pointer stays valid until the owner lets go).
    Bool HasFailed() const { return m_bFailed.load(); }

    void CloseUart();

private:
    SInt32 InitUart();
    void ReadUart();
    void HandleUartData();
    void SendUartData();
    Bool SendUartMsg(const UInt8* i_pData, UInt32 i_u32Len, UInt32* o_pu32Sent);
    // Removes the front block once it is written (or dropped); posts 0x20
    // when more wait.
    void RemoveFrontBlock();
    void ArmWatch();

    const T_UartCfg m_stCfg;
    CCmdTask* m_pOwner;
    CUart* m_pUart;
    UInt8 m_au8RcvBuf[kBufSize + 1];
    UInt32 m_u32RcvBufLen;
    UInt8 m_au8SendBuf[kBufSize + 3];
    UInt32 m_u32SendLen;
    Bool m_bPending;
    OS_Error m_s32LastWriteErr;
    UInt32 m_u32WatchMask;
    // A read error other than EAGAIN: the read watch rests until the retry
    // time-out fires, so a dead line does not spin the task.
    Bool m_bReadResting;
    // The settings' wait before a read runs: the read comes with the timer.
    Bool m_bReadWaiting;
    std::atomic<bool> m_bFailed;

    std::deque<T_UartMsg> m_objUartMsgQueue;
    // The front block has been copied into the send buffer: an overflowing
    // queue must not drop it from under the write.
    Bool m_bFrontInUse;
    CMutex m_objMutex; // guards the queue and m_bFrontInUse

    CTimeoutTask m_objWriteRetry; // posts 0x20 after a failed write
    CTimeoutTask m_objReadRetry;  // posts 0x10 after a failed read
};

#endif
