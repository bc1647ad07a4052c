// CLinkLED: the front-panel link LED. Stream consumers report liveness as
// bits of one flag word (bit n for channel n, set while data arrives); the
// LED thread holds the LED steady while any bit is set and blinks it (200 ms
// per level, starting dark) while none is. The LED is the GPIO data bit at
// the masked address 0x20200080: 0x20 lights it, 0 darkens it.
//
// The decoders start the thread at start-up and stop it at exit; a program
// that never starts it still keeps the flags.
#ifndef COMMON_LINKLED_H
#define COMMON_LINKLED_H

#include <atomic>

#include "baselib/mutex.h"
#include "baselib/thread.h"

enum : UInt32 {
    LINK_LED_REG = 0x20200080,
    LINK_LED_ON = 0x20,
    LINK_LED_OFF = 0,
    LINK_LED_STEP_MS = 200,
};

class CLinkLED : public CThread
{
public:
    CLinkLED();
    // Stops and joins the thread, then darkens the LED.
    ~CLinkLED() override;

    void Entry() override;

    // Any thread. Bit numbers of 32 and more change nothing.
    static void SetLinkFlag(UInt32 i_u32Bit);
    static void ClearLinkFlag(UInt32 i_u32Bit);
    static void StartLinkLED();
    // Returns within one step.
    static void StopLinkLED();

    static CLinkLED m_objLinkLED;
    // Changed under m_mtxLinkFlag, read by the LED thread without it.
    static std::atomic<UInt32> m_u32LinkFlag;
    static CMutex m_mtxLinkFlag;
};

#endif
