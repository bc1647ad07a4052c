// The line setting text of the command line, "sss-dps": baud rate, '-',
// data bits, parity letter, stop bits, for example "115200-8n1".
#ifndef TOOLS_VESH_LINESETTING_H
#define TOOLS_VESH_LINESETTING_H

#include "baselib/ostypes.h"

struct T_LineSetting {
    SInt32 s32Baudrate;
    SInt32 s32DataBit;
    char cParity; // exactly as typed
    SInt32 s32StopBit;
};

// TRUE when the text is there and all four items convert.
Bool parse_line_setting(const char* i_pszText, T_LineSetting* o_pSetting);

#endif
