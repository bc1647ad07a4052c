#include "keydevice.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

const char* const CKeyDevice::PATH = "/dev/keysint";

int CKeyDevice::PressKeys(const std::vector<UInt32>& i_vecCodes, const std::string& i_strPath)
{
    return WriteRaw(i_vecCodes.data(), i_vecCodes.size() * sizeof(UInt32), i_strPath);
}

int CKeyDevice::WriteRaw(const void* i_pData, size_t i_u32Size, const std::string& i_strPath)
{
    // Non-blocking: with no reader the open fails at once (ENXIO) instead of
    // waiting for one.
    // A FIFO takes up to PIPE_BUF bytes in one piece; more could reach the
    // reader split, with a code cut in two, so it is refused.
    if (i_u32Size > PIPE_BUF)
        return EMSGSIZE;
    int fd = open(i_strPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int s32Ret = 0;
    ssize_t s32Written = write(fd, i_pData, i_u32Size);
    if (s32Written < 0)
        s32Ret = errno;
    else if (size_t(s32Written) != i_u32Size)
        s32Ret = EAGAIN;
    close(fd);
    return s32Ret;
}
