// The sink-control serial port: opened with a settings text
// ("115200-8n1": speed, data bits, parity letter, stop bits), written whole
// in blocking mode, closed by the destructor.
#ifndef PELVAR_RS232_H
#define PELVAR_RS232_H

#include <termios.h>

#include "baselib/ostypes.h"

class CRS232
{
public:
    CRS232();
    ~CRS232();
    CRS232(const CRS232&) = delete;
    CRS232& operator=(const CRS232&) = delete;

    // Opens the device non-blocking and sets the line from "%d-%d%c%d".
    // 0 on success, -1 on a settings text of fewer than four fields, a
    // device that does not open or a line that cannot be set. Asserts that
    // no port is open.
    SInt32 Open(const char* i_pszDevice, const char* i_pszSettings);
    // Raw line at the given speed, data bits, parity letter and stop bits,
    // applied at once; 0 or -1.
    SInt32 SetParam(SInt32 i_s32Speed, SInt32 i_s32DataBits, char i_cParity, SInt32 i_s32StopBits);
    // Writes the whole buffer in blocking mode; the write result.
    SInt32 Write(const void* i_pData, SInt32 i_s32Length);

    // The line SetParam makes of io_pstLine: raw mode; speeds 50 ... 57600
    // and 230400 as given, any other number 115200; "e"/"E" even, "o"/"O"
    // odd, anything else no parity; 5, 6 or 7 data bits, anything else 8;
    // one stop bit for 1, else two.
    static void MakeLine(termios* io_pstLine, SInt32 i_s32Speed, SInt32 i_s32DataBits, char i_cParity,
                         SInt32 i_s32StopBits);

private:
    SInt32 m_s32Fd; // -1 while closed
};

#endif
