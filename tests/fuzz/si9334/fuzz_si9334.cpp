// libFuzzer target: the SI9334 driver's reading of a sink's EDID. The EDID
// is outside input (any display can be plugged in): the input's first 256
// bytes (zero-padded) are the EDID of sink 1, served by the transmitter's
// chip model over the DDC; the driver reads its blocks, searches the CEA
// block for the HDMI data block and picks the preferred output timing.
//
// The harness is no sandboxed host, so "/dev/i2c-0" does not exist: the
// opens of that node are answered with a descriptor registered as the
// board's bus (the stand-in's open and close wrappers are replaced here;
// its ioctl wrapper hands the descriptor to the bus).
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>

#include "boardfile.h"
#include "ddcedidmodel.h"
#include "deviceregistry.h"
#include "i2cbus.h"
#include "si9334.h"
#include "si9334_driver.h"
#include "si9334model.h"

extern "C" int __real_open(const char* i_pszPath, int i_s32Flags, ...);
extern "C" int __real_open64(const char* i_pszPath, int i_s32Flags, ...);
extern "C" int __real_close(int i_s32Fd);

namespace {
const char* const BUS_NODE = "/dev/i2c-0";

// The bus node is a descriptor of "/dev/null" registered as the bus; the
// rest opens as the stand-in's own wrapper does.
int Open(int (*i_pfnOpen)(const char*, int, ...), const char* i_pszPath, int i_s32Flags, va_list io_args)
{
    if (strcmp(i_pszPath, BUS_NODE) == 0) {
        int s32Fd = __real_open("/dev/null", O_RDWR);
        if (s32Fd >= 0)
            CDeviceRegistry::Instance().RegisterFd(s32Fd, BUS_NODE);
        return s32Fd;
    }
    mode_t mode = 0;
    if ((i_s32Flags & O_CREAT) || (i_s32Flags & O_TMPFILE) == O_TMPFILE)
        mode = mode_t(va_arg(io_args, int));
    int s32Fd = i_pfnOpen(i_pszPath, i_s32Flags, mode);
    CDeviceRegistry::NoteOpened(s32Fd, i_pszPath);
    return s32Fd;
}

void NoSleep(UInt32) {}
} // namespace

extern "C" int __wrap_open(const char* i_pszPath, int i_s32Flags, ...)
{
    va_list args;
    va_start(args, i_s32Flags);
    int s32Fd = Open(__real_open, i_pszPath, i_s32Flags, args);
    va_end(args);
    return s32Fd;
}

extern "C" int __wrap_open64(const char* i_pszPath, int i_s32Flags, ...)
{
    va_list args;
    va_start(args, i_s32Flags);
    int s32Fd = Open(__real_open64, i_pszPath, i_s32Flags, args);
    va_end(args);
    return s32Fd;
}

extern "C" int __wrap_close(int i_s32Fd)
{
    CDeviceRegistry::Instance().UnregisterFd(i_s32Fd);
    CDeviceRegistry::NoteClosed(i_s32Fd);
    return __real_close(i_s32Fd);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The dump of an EDID that does not parse goes to standard output.
    if (!freopen("/dev/null", "w", stdout))
        return 0;
    CBoardFile::Instance().SetKind("ipdecoder");
    CDeviceRegistry::Instance();
    SI9334_SetSleep(NoSleep);
    SI9334_Enable = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pu8Data, size_t i_u32Size)
{
    std::vector<UInt8> vecEdid(SI9334_EDID_BYTES, 0);
    memcpy(vecEdid.data(), i_pu8Data, i_u32Size < vecEdid.size() ? i_u32Size : vecEdid.size());
    CBoardFile& objBoard = CBoardFile::Instance();
    CSi9334Model& objChip = CSi9334Model::Instance();
    if (!CDdcEdidModel::Plug(objBoard, CSi9334Model::SINK, vecEdid, "fuzz"))
        return 0;
    objChip.SetTpi(0x1A, 0x06); // the DDC granted
    memset(Temp_Array_EDID, 0xFF, sizeof(Temp_Array_EDID));
    if (SI9334_ReadEdidBlocks() == 0)
        (void)SI9334_FindHdmiVsdb();
    CSI9334 objSi9334(nullptr, nullptr);
    (void)objSi9334.GetPreferredTiming();
    // The bus journal would grow with every input (and set off libFuzzer's
    // leak check each time).
    CI2cBus::Instance(0).Journal().Clear();
    return 0;
}
