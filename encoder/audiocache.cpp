#include "encoder/audiocache.h"

#include <cstdlib>

#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"

#include "encoder/streamsender.h"

namespace {
const UInt32 MAX_DELAY_MS = 1000;
const UInt32 IDLE_SLEEP_MS = 10;
} // namespace

CAudioCache::CAudioCache()
    : m_u32Depth(0), m_u32Count(0), m_pAI(nullptr), m_pFirstSender(nullptr), m_pSecondSender(nullptr), m_s32Channel(0)
{
}

CAudioCache::~CAudioCache()
{
    // The thread uses the queue and its lock: it ends first.
    StopAndJoin();
    Clear();
}

void CAudioCache::Init(CAI* i_pAI, CStreamSender* i_pFirstSender, CStreamSender* i_pSecondSender, SInt32 i_s32Channel)
{
    m_pAI = i_pAI;
    m_pFirstSender = i_pFirstSender;
    m_pSecondSender = i_pSecondSender;
    m_s32Channel = i_s32Channel;
}

void CAudioCache::UpdateDelay()
{
    if (m_pAI == nullptr)
        return;
    // Copies: another thread may reload the settings meanwhile.
    UInt32 u32DelayMs = static_cast<UInt32>(strtol(CopyParam(g_szAudioDelayMs).c_str(), nullptr, 10) +
                                            strtol(CopyParam(g_szLipSyncAudioDelayMs).c_str(), nullptr, 10));
    // Unsigned: a negative sum counts as the maximum.
    if (u32DelayMs > MAX_DELAY_MS)
        u32DelayMs = MAX_DELAY_MS;
    // An input without a rate, or with frames under a millisecond, gives
    // no delay rather than a division by zero.
    UInt32 u32FrameMs = 0;
    if (m_pAI->m_SampleRate > 0)
        u32FrameMs = 1000 * m_pAI->m_PtNumPerFrm / static_cast<UInt32>(m_pAI->m_SampleRate);
    CMutexGuard objGuard(&m_objMutex);
    m_u32Depth = u32FrameMs != 0 ? u32DelayMs / u32FrameMs : 0;
    while (m_u32Count > m_u32Depth) {
        T_AudioFrm::Release(m_lstFrames.front());
        m_lstFrames.pop_front();
        --m_u32Count;
    }
}

void CAudioCache::PushFrame(const T_AudioFrm* i_pFrm)
{
    T_AudioFrm* pCopy = T_AudioFrm::Clone(i_pFrm);
    if (pCopy == nullptr)
        return;
    CMutexGuard objGuard(&m_objMutex);
    m_lstFrames.push_back(pCopy);
    ++m_u32Count;
}

void CAudioCache::Clear()
{
    CMutexGuard objGuard(&m_objMutex);
    for (T_AudioFrm* pFrm : m_lstFrames)
        T_AudioFrm::Release(pFrm);
    m_lstFrames.clear();
    m_u32Count = 0;
}

void CAudioCache::Entry()
{
    while (!IsStopRequested()) {
        T_AudioFrm* pFrm = nullptr;
        {
            CMutexGuard objGuard(&m_objMutex);
            if (m_u32Count > m_u32Depth) {
                pFrm = m_lstFrames.front();
                m_lstFrames.pop_front();
                --m_u32Count;
            }
        }
        if (pFrm == nullptr) {
            SleepMs(IDLE_SLEEP_MS);
            continue;
        }
        // The senders are called outside the lock: the producer never waits
        // for the network.
        if (m_pFirstSender != nullptr)
            m_pFirstSender->SendAudioFrame(m_s32Channel, pFrm);
        if (m_pSecondSender != nullptr) {
            // Lower-case "y" only: the pure-audio stream is interleaved.
            // Read under the table's lock: a switch message or a local
            // event may reload the settings meanwhile.
            {
                CParamTableLock objLock;
                pFrm->u16Flag = g_szPureAudioInterMode[0] == 'y' ? 1 : 0;
            }
            m_pSecondSender->SendAudioFrame(m_s32Channel, pFrm);
        }
        T_AudioFrm::Release(pFrm);
    }
}

UInt32 CAudioCache::GetDepth()
{
    CMutexGuard objGuard(&m_objMutex);
    return m_u32Depth;
}

UInt32 CAudioCache::GetQueuedCount()
{
    CMutexGuard objGuard(&m_objMutex);
    return m_u32Count;
}
