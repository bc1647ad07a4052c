// CSpeFrameTask: the bookkeeping of one source switch at the encoder. A
// switch is announced twice: the "switchopt" command says how many
// receivers take part in switch n (kind 1), and every ready receiver sends
// its own switch message for n (kind 2). One task per switch sequence, found
// through a static map in whichever order the two arrive, fires the
// application's request-frame callback once: as soon as all expected
// receivers have answered, at the latest when its idle timer ("vw_txtimeout"
// ms from its start) expires. A fired task leaves the map at once and stays
// alive until its timer ends it, so a late answer starts a new task.
#ifndef ENCODER_SPEFRAMETASK_H
#define ENCODER_SPEFRAMETASK_H

#include <map>

#include "baselib/idletask.h"
#include "baselib/mutex.h"

class CSpeFrameTask : public CIdleTask
{
public:
    typedef void (*PFN_REQUEST_FRAME)();

    // Kinds of ProcessSwitchOpt.
    enum {
        SWITCH_OPT_RX_NUM = 1,   // expected receiver count from "switchopt"
        SWITCH_OPT_BACK_MSG = 2, // one receiver answer
    };

    CSpeFrameTask();
    ~CSpeFrameTask() override;

    SInt64 Run() override;

    // Once at start-up, before the switch tasks exist. The callback runs on
    // a task thread with the map lock held and must be thread-safe.
    static void SetCallBack(PFN_REQUEST_FRAME i_pCallBack);
    // Finds or creates the task of the sequence and applies the call; any
    // task thread. Kinds other than 1 and 2 only create a task that fires at
    // its time limit.
    static void ProcessSwitchOpt(UInt32 i_u32Kind, UInt32 i_u32SwitchSeq, UInt32 i_u32RxNum);

    // The kind-1 and kind-2 steps of one task; map lock held.
    void SetRxNum(UInt32 i_u32RxNum, UInt32 i_u32SwitchSeq);
    void RecvRxBackMsg();
    void RemoveFromMap();

    // Number of sequences waiting for a decision (tests and logs).
    static size_t PendingCount();
    static Bool IsPending(UInt32 i_u32SwitchSeq);

private:
    void Fire(Bool i_bAllAnswered);

    UInt16 m_u16Requested;
    UInt32 m_u32RxNum;
    UInt32 m_u32BackMsgNum;
    UInt32 m_u32SwitchSeq;

    static PFN_REQUEST_FRAME m_pCallBack;
    // Never destroyed: a task's timer may fire while the process exits.
    static std::map<UInt32, CSpeFrameTask*>& m_objSwitchOptMap;
    // Guards the map and every task's counters and decision; recursive, as
    // a firing inside ProcessSwitchOpt takes it again to leave the map.
    static CMutex& m_objSwitchOptMapMutex;
};

#endif
