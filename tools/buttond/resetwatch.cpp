#include "resetwatch.h"

Bool CResetWatch::Poll(SInt64 i_s64NowMs, Bool i_bReadOk, UInt32 i_u32Word)
{
    // A word that cannot be read says nothing about the button; it counts
    // as released so that a failing read can never reset the board.
    Bool bPressed = i_bReadOk && i_u32Word != RESET_BUTTON_RELEASED;
    if (m_bRefSet && bPressed)
        return i_s64NowMs - m_s64RefMs > RESET_HOLD_MS;
    m_s64RefMs = i_s64NowMs;
    m_bRefSet = true;
    return false;
}
