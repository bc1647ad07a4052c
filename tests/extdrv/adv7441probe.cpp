// A program on the lite encoder's board that sets up HDMI port A of the
// ADV7441 and then watches it as a detector does, printing what it sees:
// "ready" after the set-up, then "signal 0" or "signal 1 width W total T"
// at every change, until it has seen a signal (status 0) or 20 s pass
// (status 1).
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "extdrv_adv7441/adv7441.h"

int main()
{
    int fd = open("/dev/i2c-0", O_RDWR);
    if (fd < 0 || adv7441_video_hmdi_init(fd, 0) < 0) {
        fprintf(stderr, "adv7441probe: no chip\n");
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    int s32Last = -1;
    for (int i = 0; i < 2000; ++i) {
        int s32Signal = adv7441_hdmi_signal_detect(fd, 0);
        if (s32Signal != s32Last) {
            s32Last = s32Signal;
            if (s32Signal == 1) {
                unsigned char au8Regs[4][3] = {
                    {ADV7441_HDMI, 0x07, 0}, {ADV7441_HDMI, 0x08, 0}, {ADV7441_HDMI, 0x1e, 0}, {ADV7441_HDMI, 0x1f, 0}};
                for (auto& r : au8Regs)
                    adv7441_read_byte(fd, r);
                printf("signal 1 width %d total %d\n", (au8Regs[0][2] & 0x0f) << 8 | au8Regs[1][2],
                       (au8Regs[2][2] & 0x0f) << 8 | au8Regs[3][2]);
                fflush(stdout);
                close(fd);
                return 0;
            }
            printf("signal %d\n", s32Signal);
            fflush(stdout);
        }
        usleep(10 * 1000);
    }
    close(fd);
    return 1;
}
