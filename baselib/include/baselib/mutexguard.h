// Scoped holder of a CMutex; a null mutex makes it do nothing.
#ifndef BASELIB_MUTEXGUARD_H
#define BASELIB_MUTEXGUARD_H

#include "baselib/mutex.h"

class CMutexGuard
{
public:
    explicit CMutexGuard(CMutex* i_pMutex) : m_pMutex(i_pMutex)
    {
        if (m_pMutex)
            m_pMutex->RecursiveLock();
    }
    ~CMutexGuard() { Unlock(); }
    CMutexGuard(const CMutexGuard&) = delete;
    CMutexGuard& operator=(const CMutexGuard&) = delete;

    // Early release; the destructor then does nothing.
    void Unlock()
    {
        if (m_pMutex)
            m_pMutex->RecursiveUnlock();
        m_pMutex = nullptr;
    }

private:
    CMutex* m_pMutex;
};

#endif
