// CResetWatch: decides when the reset button was held long enough. The
// button's data word reads 128 while it is released; anything else is a
// press. A press counts from the last poll that saw the button released (or
// from the first poll), and must outlast 5000 ms.
#ifndef TOOLS_BUTTOND_RESETWATCH_H
#define TOOLS_BUTTOND_RESETWATCH_H

#include "baselib/ostypes.h"

enum : UInt32 {
    RESET_BUTTON_REG = 0x201C0200,
    RESET_BUTTON_RELEASED = 128,
};
enum : SInt64 {
    RESET_HOLD_MS = 5000,
};

class CResetWatch
{
public:
    // One poll at monotonic time i_s64NowMs with the button word read;
    // i_bReadOk false when the word could not be read. True when the reset
    // is due.
    Bool Poll(SInt64 i_s64NowMs, Bool i_bReadOk, UInt32 i_u32Word);

private:
    Bool m_bRefSet = false;
    SInt64 m_s64RefMs = 0;
};

#endif
