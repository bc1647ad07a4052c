// The linker sends every ioctl() of the programs here (-Wl,--wrap=ioctl):
// board devices are answered by their models, everything else (sockets,
// terminals, real files) by the C library's ioctl.
#include "devicemodel.h"
#include "deviceregistry.h"

#include <cstdarg>

extern "C" int __real_ioctl(int i_s32Fd, unsigned long i_u32Request, ...);
extern "C" int __wrap_ioctl(int i_s32Fd, unsigned long i_u32Request, ...);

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
