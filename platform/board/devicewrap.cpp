// The linker sends every ioctl() of the programs here (-Wl,--wrap=ioctl):
// board devices are answered by their models, everything else (sockets,
// terminals, real files) by the C library's ioctl. Reads are wrapped the
// same way for the devices whose models answer reads; open() and close()
// keep the notes of which descriptors those are (see CDeviceRegistry).
#include "devicemodel.h"
#include "deviceregistry.h"

#include <cstdarg>
#include <fcntl.h>
#include <sys/types.h>

extern "C" int __real_ioctl(int i_s32Fd, unsigned long i_u32Request, ...);
extern "C" int __wrap_ioctl(int i_s32Fd, unsigned long i_u32Request, ...);
extern "C" ssize_t __real_read(int i_s32Fd, void* o_pBuf, size_t i_u32Count);
extern "C" ssize_t __wrap_read(int i_s32Fd, void* o_pBuf, size_t i_u32Count);
extern "C" int __real_open(const char* i_pszPath, int i_s32Flags, ...);
extern "C" int __wrap_open(const char* i_pszPath, int i_s32Flags, ...);
extern "C" int __real_open64(const char* i_pszPath, int i_s32Flags, ...);
extern "C" int __wrap_open64(const char* i_pszPath, int i_s32Flags, ...);
extern "C" int __real_close(int i_s32Fd);
extern "C" int __wrap_close(int i_s32Fd);

int __wrap_ioctl(int i_s32Fd, unsigned long i_u32Request, ...)
{
    va_list args;
    va_start(args, i_u32Request);
    void* pArg = va_arg(args, void*);
    va_end(args);
    IDeviceModel* pModel = CDeviceRegistry::Instance().ModelFor(i_s32Fd);
    if (pModel)
        return pModel->Ioctl(i_s32Fd, i_u32Request, pArg);
    return __real_ioctl(i_s32Fd, i_u32Request, pArg);
}

ssize_t __wrap_read(int i_s32Fd, void* o_pBuf, size_t i_u32Count)
{
    if (CDeviceRegistry::IsNotedReadFd(i_s32Fd)) {
        IDeviceModel* pModel = CDeviceRegistry::Instance().ModelFor(i_s32Fd);
        if (pModel && pModel->AnswersReads())
            return pModel->Read(i_s32Fd, o_pBuf, i_u32Count);
    }
    return __real_read(i_s32Fd, o_pBuf, i_u32Count);
}

namespace
{
// Opens with one of the C library's opens and notes the descriptor; the
// mode argument exists only when the flags create a file.
int OpenNoted(int (*i_pfnOpen)(const char*, int, ...), const char* i_pszPath, int i_s32Flags, va_list io_args)
{
    mode_t mode = 0;
    if ((i_s32Flags & O_CREAT) || (i_s32Flags & O_TMPFILE) == O_TMPFILE)
        mode = mode_t(va_arg(io_args, int));
    int s32Fd = i_pfnOpen(i_pszPath, i_s32Flags, mode);
    CDeviceRegistry::NoteOpened(s32Fd, i_pszPath);
    return s32Fd;
}
} // namespace

int __wrap_open(const char* i_pszPath, int i_s32Flags, ...)
{
    va_list args;
    va_start(args, i_s32Flags);
    int s32Fd = OpenNoted(__real_open, i_pszPath, i_s32Flags, args);
    va_end(args);
    return s32Fd;
}

int __wrap_open64(const char* i_pszPath, int i_s32Flags, ...)
{
    va_list args;
    va_start(args, i_s32Flags);
    int s32Fd = OpenNoted(__real_open64, i_pszPath, i_s32Flags, args);
    va_end(args);
    return s32Fd;
}

int __wrap_close(int i_s32Fd)
{
    // Before the number can be handed out again.
    CDeviceRegistry::NoteClosed(i_s32Fd);
    return __real_close(i_s32Fd);
}
