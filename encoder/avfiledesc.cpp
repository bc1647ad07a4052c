#include "avfiledesc.h"

#include <fcntl.h>
#include <unistd.h>

#include "baselib/socket.h"

CAVFileDesc::CAVFileDesc(CTask* i_pOwner) : CEventContext(kInvalidFileDesc, CSocket::s_pEventThread), m_pOwner(i_pOwner)
{
    SetTask(i_pOwner);
}

CAVFileDesc::~CAVFileDesc()
{
    EndWatchOnDelete();
}

Bool CAVFileDesc::Attach(SInt32 i_s32DeviceFd)
{
    // A second Attach replaces the watch of the first.
    Cleanup();
    if (i_s32DeviceFd < 0)
        return FALSE;
    // Not made non-blocking: the copy shares the device's file status
    // flags, and the device's own reads must keep theirs.
    SInt32 s32Fd = fcntl(i_s32DeviceFd, F_DUPFD_CLOEXEC, 0);
    if (s32Fd <= 0) {
        if (s32Fd == 0)
            close(s32Fd);
        return FALSE;
    }
    m_s32FileDesc = s32Fd;
    return TRUE;
}
