// The EDID load: write the memory byte by byte, read it back and rewrite the
// bytes that did not take (an EEPROM behind a write protect may drop some).
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "baselib/fatalcheck.h"

#include "extdrv_adv7441/adv7441.h"

namespace {
// Loads an EDID into the chip and makes sure that it took. adv7441_edid_init drives the whole
// path: adv7441_edid_write sends the bytes in order, reads them back into a local buffer and has
// Adv7441CheckEdid rewrite those that differ; a settle pause follows only on success. The length
// of that pause is the one piece of shared state, atomic so that another thread can change it
// while a load runs. A stage that returns a negative result ends the load.
std::atomic<unsigned int> s_u32SettleMs{250};

// One EDID byte, up to seven attempts; the last attempt's result.
template <typename F> int Tries(F i_fnAccess)
{
    int s32Ret = -1;
    // Stops at the first result that is not negative, so a good access costs one call.
    for (int i = 0; i < ADV7441_WRITE_TRIES; ++i) {
        s32Ret = i_fnAccess();
        if (s32Ret >= 0)
            break;
    }
    return s32Ret;
}
} // namespace

void adv7441_edid_settle_ms_set(unsigned int ms)
{
    s_u32SettleMs.store(ms);
}

unsigned int adv7441_edid_settle_ms_get(void)
{
    return s_u32SettleMs.load();
}

int adv7441_edid_w(int fd, unsigned int chipno, const unsigned char* buf, unsigned int len)
{
    (void)chipno;
    KIV_ASSERT(buf);
    int s32Ret = 0;
    for (unsigned int i = 0; i < len; ++i) {
        unsigned char au8Row[3] = {ADV7441_EDID, (unsigned char)i, buf[i]};
        s32Ret = Tries([&] { return adv7441_write_byte(fd, au8Row); });
        // A byte that fails all its attempts ends the load; the bytes before it stay written.
        if (s32Ret < 0) {
            fprintf(stderr, "adv7441 write edid failed:%s\n", strerror(errno));
            return s32Ret;
        }
    }
    return s32Ret;
}

int adv7441_edid_r(int fd, unsigned int chipno, unsigned char* buf, unsigned int len)
{
    (void)chipno;
    KIV_ASSERT(buf);
    int s32Ret = 0;
    for (unsigned int i = 0; i < len; ++i) {
        unsigned char au8Row[3] = {ADV7441_EDID, (unsigned char)i, 0};
        s32Ret = Tries([&] { return adv7441_read_byte(fd, au8Row); });
        if (s32Ret < 0) {
            fprintf(stderr, "adv7441 read edid failed:%s\n", strerror(errno));
            return s32Ret;
        }
        buf[i] = au8Row[2];
    }
    return s32Ret;
}

int Adv7441EdidRead(int fd, unsigned int chipno, unsigned char* buf, unsigned int len)
{
    int s32Ret = adv7441_edid_r(fd, chipno, buf, len);
    if (s32Ret < 0)
        fprintf(stderr, "Adv7441EdidRead Function call adv7441_edid_r failure!\n");
    return s32Ret;
}

int Adv7441CheckEdid(int fd, unsigned int chipno, const unsigned char* i_pBuf, unsigned char* i_pReadBack,
                     unsigned int len)
{
    (void)chipno;
    KIV_ASSERT(i_pBuf && i_pReadBack);
    // Stays 0 when no byte differs, so a full match returns 0 without touching the chip.
    int s32Ret = 0;
    for (unsigned int i = 0; i < len; ++i) {
        if (i_pReadBack[i] == i_pBuf[i])
            continue;
        // Each round is a write, a wait and a read; when the rounds are used up, the check stops
        // at this byte and leaves the later ones unchecked.
        for (int u32Try = 1;; ++u32Try) {
            if (u32Try > ADV7441_EDID_REWRITES) {
                fprintf(stderr, "In Adv7441CheckEdid init edid error!\n");
                return -1;
            }
            fprintf(stderr,
                    "Now EDID Map Address 0x[%02x], offset 0x[%02x] = 0x[%02x], Should be 0x[%02x]. Change it\n",
                    ADV7441_EDID, i, i_pReadBack[i], i_pBuf[i]);
            unsigned char au8Row[3] = {ADV7441_EDID, (unsigned char)i, i_pBuf[i]};
            if (adv7441_write_byte(fd, au8Row) < 0)
                fprintf(stderr, "In Adv7441CheckEdid call adv7441_write_byte error!\n");
            // The wait grows with the round: 1 ms, then 2 ms, then 3 ms.
            usleep(1000u * u32Try);
            // Removes the byte just written from the row, so that the compare below depends on
            // what the read delivers.
            au8Row[2] = 0;
            s32Ret = adv7441_read_byte(fd, au8Row);
            // A failed read uses up a round, and i_pReadBack[i] keeps its old value for the next
            // message.
            if (s32Ret < 0) {
                fprintf(stderr, "In Adv7441CheckEdid call adv7441_read_byte error!\n");
                continue;
            }
            i_pReadBack[i] = au8Row[2];
            if (au8Row[2] == i_pBuf[i])
                break;
        }
    }
    return s32Ret;
}

int adv7441_edid_write(int fd, unsigned int chipno, const unsigned char* edid, unsigned int len)
{
    KIV_ASSERT(edid);
    int s32Ret = adv7441_edid_w(fd, chipno, edid, len);
    if (s32Ret < 0) {
        fprintf(stderr, "adv7441_edid_write call adv7441_edid_w failed!:[%s]\n", strerror(errno));
        return s32Ret;
    }
    unsigned char au8ReadBack[ADV7441_EDID_LEN] = {};
    // The local buffer holds ADV7441_EDID_LEN bytes, so the read-back and the compare cover at
    // most that many.
    unsigned int u32Len = len > ADV7441_EDID_LEN ? (unsigned int)ADV7441_EDID_LEN : len;
    s32Ret = Adv7441EdidRead(fd, chipno, au8ReadBack, u32Len);
    if (s32Ret < 0) {
        fprintf(stderr, "adv7441 read hdmi edid failed!:[%s]\n", strerror(errno));
        return s32Ret;
    }
    s32Ret = Adv7441CheckEdid(fd, chipno, edid, au8ReadBack, u32Len);
    if (s32Ret < 0)
        fprintf(stderr, "adv7441 check hdmi edid failed!:[%s]\n", strerror(errno));
    return s32Ret;
}

int adv7441_edid_init(int fd, unsigned int chipno, const unsigned char* edid, unsigned int len)
{
    int s32Ret = adv7441_edid_write(fd, chipno, edid, len);
    if (s32Ret < 0) {
        fprintf(stderr, "adv7441 init hdmi edid failed!:%s", strerror(errno));
        return s32Ret;
    }
    // The setting is in milliseconds and usleep takes microseconds: the default 250 becomes
    // 250000. It is loaded here, so a change made during the write still counts.
    usleep(1000u * s_u32SettleMs.load());
    return s32Ret;
}
