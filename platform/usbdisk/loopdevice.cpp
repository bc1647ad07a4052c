/*
 * Attaches a disk image to a free loop device and returns it open. AttachLoop asks the kernel for
 * a free number, has OpenLoopNode open that node, creating it if need be, and then configures it.
 * Asking reserves nothing, so another process can take the number first, and the sequence is
 * repeated with a fresh one. On success the caller owns the open descriptor, which keeps the loop
 * attached.
 */
#include "loopdevice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// Bounds the retries, so constant competition for loops ends in an error instead of an endless
// loop.
const int ATTACH_TRIES = 200;

std::string Errno(const char* i_pszWhat)
{
    return std::string(i_pszWhat) + ": " + strerror(errno);
}

// The device number of loop N as the kernel gave it (minors depend on the
// loop driver's partition setting), from the host's own sysfs.
bool LoopRdev(uint32_t i_u32Number, dev_t* o_pRdev)
{
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "/sys/block/loop%u/dev", i_u32Number);
    FILE* pFile = fopen(szPath, "r");
    if (!pFile)
        return false;
    unsigned u32Major = 0, u32Minor = 0;
    // The file holds text such as "7:3", major then minor; anything else counts as failure.
    bool bOk = fscanf(pFile, "%u:%u", &u32Major, &u32Minor) == 2;
    fclose(pFile);
    *o_pRdev = makedev(u32Major, u32Minor);
    return bOk;
}

int OpenLoopNode(uint32_t i_u32Number, std::string* o_pstrError)
{
    char szNode[32];
    snprintf(szNode, sizeof(szNode), "/dev/loop%u", i_u32Number);
    int s32Fd = open(szNode, O_RDWR | O_CLOEXEC);
    // Only a missing node is worth creating; any other error, such as lack of permission, is
    // reported as it is.
    if (s32Fd >= 0 || errno != ENOENT)
        return s32Fd >= 0 ? s32Fd : (*o_pstrError = Errno(szNode), -1);
    dev_t tRdev = 0;
    if (!LoopRdev(i_u32Number, &tRdev)) {
        *o_pstrError = std::string("no device number for ") + szNode;
        return -1;
    }
    // EEXIST means someone else made the node since the failed open, which serves just as well.
    if (mknod(szNode, S_IFBLK | 0600, tRdev) != 0 && errno != EEXIST) {
        *o_pstrError = Errno(szNode);
        return -1;
    }
    s32Fd = open(szNode, O_RDWR | O_CLOEXEC);
    if (s32Fd < 0)
        *o_pstrError = Errno(szNode);
    return s32Fd;
}
} // namespace

bool AttachLoop(int i_s32ImageFd, uint64_t i_u64Offset, uint64_t i_u64Size, T_LoopDevice* o_pstLoop,
                std::string* o_pstrError)
{
    int s32Control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (s32Control < 0) {
        *o_pstrError = Errno("/dev/loop-control");
        return false;
    }
    bool bDone = false;
    // o_pstrError must be empty on entry, since text in it stops the loop. That is also how a hard
    // configure error ends the retries, although it leaves the body through continue.
    for (int i = 0; i < ATTACH_TRIES && !bDone && o_pstrError->empty(); ++i) {
        int s32Number = ioctl(s32Control, LOOP_CTL_GET_FREE);
        if (s32Number < 0) {
            *o_pstrError = Errno("LOOP_CTL_GET_FREE");
            break;
        }
        int s32Fd = OpenLoopNode(uint32_t(s32Number), o_pstrError);
        if (s32Fd < 0)
            break;
        loop_config stConfig;
        memset(&stConfig, 0, sizeof(stConfig));
        stConfig.fd = uint32_t(i_s32ImageFd);
        stConfig.info.lo_offset = i_u64Offset;
        stConfig.info.lo_sizelimit = i_u64Size;
        // Makes the kernel detach the loop on last close, so no explicit detach is needed even if
        // the process dies.
        stConfig.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (ioctl(s32Fd, LOOP_CONFIGURE, &stConfig) != 0) {
            // EBUSY means the number was lost to another process and leaves the error empty, so
            // the next round runs. errno is read before close, which could change it.
            if (errno != EBUSY)
                *o_pstrError = Errno("LOOP_CONFIGURE");
            close(s32Fd);
            continue; // taken by someone else in the meantime
        }
        struct stat stNode;
        fstat(s32Fd, &stNode);
        // The descriptor is handed over open; closing it here would detach the image again.
        o_pstLoop->s32Fd = s32Fd;
        o_pstLoop->u32Number = uint32_t(s32Number);
        o_pstLoop->tRdev = stNode.st_rdev;
        bDone = true;
    }
    close(s32Control);
    if (!bDone && o_pstrError->empty())
        *o_pstrError = "no free loop device";
    return bDone;
}
