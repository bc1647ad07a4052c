// CMultiTask: the encoder's listener for switch messages (T_SpeIFrameReq)
// on 226.2.0.0 port 4321. A message from a ready receiver that names this
// encoder counts one receiver answer for its switch sequence with the
// special-frame request tasks (CSpeFrameTask). The program creates one at
// start-up, keeps it in g_pMultiTask and posts the start event; a socket
// that cannot be set up at start ends the process with status 1.
#ifndef ENCODER_MULTITASK_H
#define ENCODER_MULTITASK_H

#include "common/speiframereq.h"

#include "encoder/switchlistentask.h"

enum : UInt32 { SWITCH_MSG_MAX_LEN = 1024 };

class CMultiTask : public CSwitchListenTask
{
public:
    CMultiTask();
    ~CMultiTask() override;

    void ProcessReadEvent() override;
    void ParseMessage(const UInt8* i_pData, UInt32 i_u32Len);
    // Kind-1 call for a switch sequence (the receiver count of a command).
    void RequestSpeIFrame(UInt32 i_u32RxNum, UInt32 i_u32SwitchSeq);

protected:
    // Logs "Init fail, exit" and ends the process with status 1.
    void OnSetupFailed() override;
};

extern CMultiTask* g_pMultiTask;

#endif
