// CSI9334: the IP decoder's HDMI transmitter on its own thread. Entry takes
// the chip through its reset on GPIO 10 pin 4, initialises the driver and
// runs the driver loop (si9334_driver.h) until Stop. The controller hears of
// plugged (event 1) and unplugged (event 0) sinks through the callback,
// which runs on this thread and must only record the event; it then reads
// the sink's EDID (SI9334_GetEdidBuffer, GetPreferredTiming) and asks for
// its output with SI9334_SetOutputMode on its own thread.
#ifndef IPDECODER_SI9334_H
#define IPDECODER_SI9334_H

#include "baselib/ostypes.h"
#include "baselib/thread.h"

#include "hi_vo_types.h"
#include "si9334_state.h"

class CSI9334 : public CThread
{
public:
    enum : UInt32 {
        GPIO10_DIR_REG = 0x201F0400,   // direction of GPIO group 10
        GPIO10_PIN4_DATA = 0x201F0040, // data of group 10 addressed for pin 4 alone
        GPIO10_PIN4 = 0x10,
        RESET_HOLD_MS = 100,
    };

    CSI9334(T_SI9334Callback i_pCallback, void* i_pUserData);
    ~CSI9334() override;

    void Entry() override;
    // Stops the driver loop (within one 50 ms tick, or a wait step of the
    // plug handling) and joins the thread.
    void Stop();
    // The sink's preferred output timing from its EDID: the CEA block's
    // native format, then the detailed, standard and established timings,
    // each looked up at 60 Hz; VO_OUTPUT_BUTT (24) when none is usable.
    VO_INTF_SYNC_E GetPreferredTiming();

    T_SI9334Callback m_pCallback;
    void* m_pUserData;
};

#endif
