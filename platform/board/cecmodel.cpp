/*
 * Runs a request through a number check and then the fault injector, so one that fails either is
 * journaled with its error but not noted on the board.
 */
#include "cecmodel.h"

#include <cerrno>
#include <cstdio>

#include "boardfile.h"
#include "hdmisink.h"

CCecModel& CCecModel::Instance()
{
    static CCecModel s_objModel;
    return s_objModel;
}

int CCecModel::Ioctl(int /*i_s32Fd*/, unsigned long i_u32Request, void* /*io_pArg*/)
{
    char szKey[24];
    snprintf(szKey, sizeof(szKey), "0x%lx", i_u32Request);
    const char* pszWhat = nullptr;
    if (i_u32Request == REQ_ONE_TOUCH_PLAY)
        pszWhat = "one touch play";
    else if (i_u32Request == REQ_STANDBY)
        pszWhat = "standby";
    if (pszWhat == nullptr) {
        m_objJournal.Addf("CEC ioctl %s -> EINVAL", szKey);
        errno = EINVAL;
        return -1;
    }
    // The key is lower-case hex because of %lx: request 0xAAAA is looked up as "0xaaaa". Zero
    // means no fault is due.
    int s32Code = m_objFaults.Check("ioctl", szKey);
    if (s32Code != 0) {
        m_objJournal.Addf("CEC %s -> errno %d", pszWhat, s32Code);
        errno = s32Code;
        return -1;
    }
    m_objJournal.Addf("CEC %s", pszWhat);
    CHdmiSink::NoteCec(CBoardFile::Instance(), "dev", pszWhat);
    return 0;
}
