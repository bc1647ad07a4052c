// The sink-control port's settings from the parameter file: the settings
// text up to the first new line is parsed and applied to a descriptor that
// is no terminal (the settings failure path); the rest is a hexadecimal
// command converted into at most 256 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "baselib/stringparser.h"

#include "rs232.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_uSize)
{
    std::string strIn(reinterpret_cast<const char*>(i_pData), i_uSize);
    size_t uEnd = strIn.find('\n');
    std::string strSettings = strIn.substr(0, uEnd);
    std::string strCommand = uEnd == std::string::npos ? "" : strIn.substr(uEnd + 1);
    {
        CRS232 objPort;
        if (objPort.Open("/dev/null", strSettings.c_str()) == 0)
            __builtin_trap(); // /dev/null takes no line settings
    }
    termios stLine{};
    int s32Speed = 0, s32Bits = 0, s32Stop = 0;
    char cParity = 0;
    if (sscanf(strSettings.c_str(), "%d-%d%c%d", &s32Speed, &s32Bits, &cParity, &s32Stop) == 4)
        CRS232::MakeLine(&stLine, s32Speed, s32Bits, cParity, s32Stop);
    char acCmd[256];
    UInt32 u32Len = 0;
    char* pBad = nullptr;
    if (HexStringToBytes(strCommand.c_str(), acCmd, sizeof(acCmd), &u32Len, &pBad) && u32Len > sizeof(acCmd))
        __builtin_trap();
    return 0;
}
