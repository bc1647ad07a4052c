// Moves encoded video from one encoder channel to one stream sender: on
// each read event it takes the coded frame, follows its place in the GOP,
// drops frames when the frame-rate control asks for it, and hands the rest
// to the sender. It also keeps the sender's group membership alive. Runs in
// task-thread pool 0.
//
// Ending it: Stop clears reading under the task lock that every run holds
// and posts the kill event; the task deletes itself on its task thread.
// Once Stop has returned no frame reaches the sender, so the owner may
// delete the sender at once.
#ifndef ENCODER_VEDIOSTREAMREADANDSENDTASK_H
#define ENCODER_VEDIOSTREAMREADANDSENDTASK_H

#include <atomic>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/task.h"
#include "baselib/timeouttask.h"
#include "mpp/venc.h"

#include "common/frameratectrl.h"

class CAVFileDesc;
class CStreamSender;

class CVedioStreamReadAndSendTask : public CTask
{
public:
    CVedioStreamReadAndSendTask();

    SInt64 Run() override;
    // Results: 0, 10001 without encoder or sender, 10000 when the encoder
    // cannot be watched.
    SInt32 Init(CVENC* i_pVenc, SInt32 i_s32PicSize, SInt32 i_s32Norm, CStreamSender* i_pSender, SInt32 i_s32ChnIdx);
    void Stop();
    // Non-zero while the capture source is protected; any thread.
    void SetHDCPFlag(UInt8 i_u8Protected) { m_u8SrcProtected.store(i_u8Protected); }

protected:
    ~CVedioStreamReadAndSendTask() override;

private:
    void ReadAndSend();

    CVENC* m_pVenc;
    SInt32 m_s32PicSize;
    SInt32 m_s32Norm;
    CStreamSender* m_pSender;
    CAVFileDesc* m_pFileDesc;
    CMutex m_objTaskMutex;
    UInt16 m_u16Reading; // under the task lock
    SInt32 m_s32ChnIdx;
    CTimeoutTask m_objRejoinTimer;
    CGOPCalc m_objGOPCalc;
    CFrameRateCtrl m_objFrmRateCtrl;
    CMutex m_objFrmRateMutex; // guards the two above
    std::atomic<UInt8> m_u8SrcProtected;
};

#endif
