#include "7844vgainputdetect.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"

#include "extdrv_adv7844/adv784x.h"

namespace {
const char* const I2C_DEV = "/dev/i2c-0";

Bool InitVga(int fd, int port)
{
    if (adv784x_video_vga_init(fd, port) < 0) {
        LOG_ERROR("initialize adv7844 video failed");
        return FALSE;
    }
    return TRUE;
}
} // namespace

Bool C7844VGAInputDetect::Initialize(Bool i_bReset)
{
    return InitializePort(i_bReset, InitVga, "vga", "none");
}

SInt32 C7844VGAInputDetect::ReadStandard(int fd)
{
    // A failed or unmatched measurement leaves the code at 0: no signal.
    SInt32 s32Code = ADV784X_VGA_NO_SIGNAL;
    if (adv784x_vga_std_get(fd, m_s32Port, &s32Code) < 0)
        fprintf(stderr, "adv7844_vga_std_get failed!\n");
    return s32Code;
}

SInt32 C7844VGAInputDetect::Detect()
{
    int fd = open(I2C_DEV, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "open %s failed: %s\n", I2C_DEV, strerror(errno));
        return 1;
    }
    // The measurement is several separate reads: one that spans the source's
    // change mixes both timings, and the mix can match a third standard. A
    // new standard counts only when a second measurement agrees; otherwise
    // the next poll measures again.
    SInt32 s32Code = ReadStandard(fd);
    if (s32Code != m_s32Std && ReadStandard(fd) != s32Code)
        s32Code = m_s32Std;
    if (s32Code != m_s32Std) {
        LOG_INFO("something changed, std from 0x%x -> 0x%x, %s -> %s", m_s32Std, s32Code,
                 adv784x_vga_std_name(m_s32Std), adv784x_vga_std_name(s32Code));
        m_s32Std = s32Code;
        adv784x_vga_mode_set(fd, m_s32Port, s32Code);
        {
            CMutexGuard objGuard(&m_objMutex);
            ConvertTiming(INPUT_KIND_VGA, s32Code, 0, 0, m_u32AudioBitWidth, &m_stInfo);
            m_stInfo.u8AudioChanged = 0;
            m_stInfo.u8VideoChanged = 1;
        }
        const char* const aKeys[][2] = {{"vi", s32Code == ADV784X_VGA_NO_SIGNAL ? "no" : "yes"},
                                        {"vi_timing", adv784x_vga_std_name(s32Code)}};
        WriteStatus(aKeys, sizeof(aKeys) / sizeof(aKeys[0]));
    }
    close(fd);
    return 1;
}
