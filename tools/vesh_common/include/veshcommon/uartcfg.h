// The UART settings record: what a 0x3002 message carries besides its data,
// what the settings file keeps in its SERIAL group, and what a UART task is
// created with.
#ifndef TOOLS_VESH_COMMON_UARTCFG_H
#define TOOLS_VESH_COMMON_UARTCFG_H

#include <string>

#include "baselib/ostypes.h"

struct T_UartCfg {
    UInt32 Baudrate;      // bits per second; only the rates CUart knows take effect
    UInt32 DataBit;       // 5 to 8
    UInt32 StopBit;       // 1 = one stop bit, anything else two
    UInt32 HexMode;       // to the UART: non-zero = content is hex text;
                          // from the UART: exactly 1 = forward as hex text
    UInt32 NeedReturn;    // exactly 1 appends CR to each block written
    UInt32 NeedEnter;     // exactly 1 appends LF after it
    UInt32 DtrDsr;        // kept and compared, never applied to the line
    UInt32 RtsCts;        // kept and compared, never applied to the line
    UInt32 Time;          // ms to wait before each UART read
    char CRMode;          // parity letter 'n', 'e' or 'o' in either case
    std::string UartPort; // device path
};

#endif
