/*
 * Reads the setting into a local structure first, so that a failed parse leaves the caller's
 * output untouched.
 */
#include "linesetting.h"

#include <cstdio>

Bool parse_line_setting(const char* i_pszText, T_LineSetting* o_pSetting)
{
    if (i_pszText == nullptr)
        return FALSE;
    T_LineSetting st{};
    if (std::sscanf(i_pszText, "%d-%d%c%d", &st.s32Baudrate, &st.s32DataBit, &st.cParity, &st.s32StopBit) != 4)
        return FALSE;
    *o_pSetting = st;
    return TRUE;
}
