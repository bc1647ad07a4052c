/*
 * Decouples the producer of audio frames from the target sender: SendAudioFrame clones a frame
 * into a queue, and Run, woken by a read event, takes one frame off and forwards it. Two locks
 * keep the sides apart: the queue lock is held only to touch the queue, the forward lock during
 * the call to the target. Stop must come before the target goes away.
 */
#include "aud2tsstreamproxysender.h"

#include "baselib/mutexguard.h"

#include "tsstreamsender.h"

CAud2TSStreamProxySender::CAud2TSStreamProxySender(CTSStreamSender* i_pTarget)
    : m_pTarget(i_pTarget), m_bForwarding(TRUE)
{
    SetThreadPoolID(0);
}

CAud2TSStreamProxySender::~CAud2TSStreamProxySender()
{
    // Frames that came after Stop are dropped here.
    CMutexGuard objGuard(&m_objQueueLock);
    for (T_QueuedFrame& stFrame : m_deqFrames)
        T_AudioFrm::Release(stFrame.pFrame);
    m_deqFrames.clear();
}

SInt32 CAud2TSStreamProxySender::InitSender(UInt32, UInt16, SInt32, SInt32, Bool, Bool)
{
    return STREAM_OK;
}

SInt32 CAud2TSStreamProxySender::SendAudioFrame(SInt32 i_s32ChnIdx, T_AudioFrm* i_pFrame)
{
    T_AudioFrm* pCopy = T_AudioFrm::Clone(i_pFrame);
    if (pCopy == nullptr)
        return STREAM_ERR_NO_ARG;
    {
        CMutexGuard objGuard(&m_objQueueLock);
        // The queue owns the clone from here; Run or the destructor releases it.
        m_deqFrames.push_back(T_QueuedFrame{i_s32ChnIdx, pCopy});
    }
    PostEvents(TASK_EVENT_READ);
    return STREAM_OK;
}

void CAud2TSStreamProxySender::Stop()
{
    {
        // Run holds this lock during the whole call to the target, so taking it here waits for a
        // forward in progress, and the cleared flag bars the next one.
        CMutexGuard objGuard(&m_objForwardLock);
        m_bForwarding = FALSE;
    }
    PostEvents(TASK_EVENT_KILL);
}

SInt64 CAud2TSStreamProxySender::Run()
{
    UInt32 u32Events = TakeEvents();
    // Kill wins over a read event taken with it; frames still queued are left to the destructor.
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    if (u32Events & TASK_EVENT_READ) {
        T_QueuedFrame stFrame{0, nullptr};
        Bool bMore = FALSE;
        {
            CMutexGuard objGuard(&m_objQueueLock);
            if (!m_deqFrames.empty()) {
                stFrame = m_deqFrames.front();
                m_deqFrames.pop_front();
            }
            // Read under the same lock as the pop, so a frame queued later is covered by its own
            // event. With three frames waiting, the first two runs each post another read and the
            // third does not.
            bMore = m_deqFrames.empty() ? FALSE : TRUE;
        }
        if (stFrame.pFrame != nullptr) {
            {
                CMutexGuard objGuard(&m_objForwardLock);
                if (m_bForwarding && m_pTarget != nullptr)
                    (void)m_pTarget->SendAudioFrame(stFrame.s32ChnIdx, stFrame.pFrame);
            }
            T_AudioFrm::Release(stFrame.pFrame);
        }
        // One frame per run lets the thread's other tasks in between.
        if (bMore)
            PostEvents(TASK_EVENT_READ);
    }
    return 0;
}
