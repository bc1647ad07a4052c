// The linker sends every open() and close() of the programs here
// (-Wl,--wrap=open, --wrap=open64, --wrap=close): they open and close as the
// C library does and keep CDeviceRegistry's notes of the descriptors whose
// reads go to a board device's model (see devicewrap.cpp). Kept apart from
// the ioctl and read wrappers so that a program outside an appliance host
// (a fuzz target) can put its own opens in.
#include <cstdarg>

#include <fcntl.h>
#include <sys/types.h>

#include "deviceregistry.h"

extern "C" int __real_open(const char* i_pszPath, int i_s32Flags, ...);
extern "C" int __wrap_open(const char* i_pszPath, int i_s32Flags, ...);
extern "C" int __real_open64(const char* i_pszPath, int i_s32Flags, ...);
extern "C" int __wrap_open64(const char* i_pszPath, int i_s32Flags, ...);
extern "C" int __real_close(int i_s32Fd);
extern "C" int __wrap_close(int i_s32Fd);

namespace {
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
