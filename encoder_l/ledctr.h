// CLedCtr: the lite encoder's work LED on GPIO6 bit 3. Init makes the pin
// a GPIO output, Apply lights or darkens it once, Off darkens it; the
// thread (Entry) blinks it, 1.2 s lit and 1.2 s dark, on the boards whose
// LED blinks. main sets the members before these calls and before Start;
// the thread reads them without a lock.
#ifndef ENCODER_L_LEDCTR_H
#define ENCODER_L_LEDCTR_H

#include "baselib/thread.h"

enum : SInt32 {
    LEDCTR_DEV_BLINK = 5,      // the blinking LED (model 7)
    LEDCTR_DEV_STEADY = 6,     // a steady LED (models 8, 10, 11)
    LEDCTR_DEV_SETUP_ONLY = 7, // accepted by Init and Apply only
    LEDCTR_DEV_UNSET = 10002,
    LEDCTR_LED_GPIO6_3 = 0, // the only LED type known
    LEDCTR_MODE_LIT = 0,
    LEDCTR_MODE_DARK = 1,
    LEDCTR_MODE_BLINK = 2,
};

enum : UInt32 {
    LEDCTR_REG_MUX = 0x200F0074,  // pin multiplexing of GPIO6 bit 3; 0 selects GPIO
    LEDCTR_REG_DIR = 0x201B0400,  // GPIO6 direction, written whole: bit 3 out, the others in
    LEDCTR_REG_DATA = 0x201B0020, // masked data address of GPIO6 bit 3 alone
    LEDCTR_MUX_GPIO = 0,
    LEDCTR_DIR_OUT = 8,
    LEDCTR_DATA_LIT = 0, // the LED is lit while the line is low
    LEDCTR_DATA_DARK = 8,
    LEDCTR_BLINK_MS = 1200,
};

class CLedCtr : public CThread
{
public:
    CLedCtr();
    ~CLedCtr() override;

    void Entry() override;

    void Init();
    void Apply();
    void Off();

    SInt32 m_s32DevType;
    SInt32 m_s32LedType;
    Bool m_bInitOk;
    SInt32 m_s32Mode;

private:
    // Writes the data line; a failure is logged with its "on" or "off" text.
    void SetLine(UInt32 i_u32Value);
};

#endif
