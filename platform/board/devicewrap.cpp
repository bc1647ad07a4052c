// The linker sends every ioctl() of the programs here (-Wl,--wrap=ioctl):
// board devices are answered by their models, everything else (sockets,
// terminals, real files) by the C library's ioctl. Reads are wrapped the
// same way for the devices whose models answer reads; the open() and
// close() wrappers (openwrap.cpp) keep the notes of which descriptors those
// are (see CDeviceRegistry).
#include <cstdarg>

#include <fcntl.h>
#include <sys/types.h>

#include "devicemodel.h"
#include "deviceregistry.h"

extern "C" int __real_ioctl(int i_s32Fd, unsigned long i_u32Request, ...);
extern "C" int __wrap_ioctl(int i_s32Fd, unsigned long i_u32Request, ...);
extern "C" ssize_t __real_read(int i_s32Fd, void* o_pBuf, size_t i_u32Count);
extern "C" ssize_t __wrap_read(int i_s32Fd, void* o_pBuf, size_t i_u32Count);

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
