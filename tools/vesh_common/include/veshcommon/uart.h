// The relayed UART as an event context: raw mode with the asked speed and
// character format; readiness reaches the owner task as event 0x10.
#ifndef TOOLS_VESH_COMMON_UART_H
#define TOOLS_VESH_COMMON_UART_H

#include <termios.h>

#include "baselib/eventcontext.h"
#include "baselib/ostypes.h"

class CTask;

class CUart : public CEventContext
{
public:
    enum { kNonBlocking = 0x1 };

    // Bound to CSocket::s_pEventThread; registered there by the first
    // RequestEvent.
    CUart(CTask* i_pTask, UInt32 i_u32Flags);
    ~CUart() override;

    // Opens the device with the given open flags plus O_NOCTTY|O_NONBLOCK
    // (a serial line without carrier must not block the open, and must never
    // become our controlling terminal), then refuses anything that is not a
    // terminal (ENOTTY). Blocking mode is restored unless kNonBlocking was
    // given. Returns 0 or the error number. Fatal when already open.
    OS_Error Open(const char* i_pszPath, SInt32 i_s32OpenFlags);
    // Closes the descriptor exactly once (at once, or by the event thread
    // when it was watched) and ends the registration. Fatal when not open.
    OS_Error Close();
    // Retry on EINTR; EAGAIN when the non-blocking device has nothing.
    OS_Error Read(void* io_pBuffer, UInt32 i_u32Size, UInt32* o_pLengthRecv);
    // Retry on EINTR; may write fewer bytes than asked.
    OS_Error Write(const void* i_pData, UInt32 i_u32Len, UInt32* o_pLengthSent);
    // Raw mode with the speed, data bits (5 to 8, else 5), parity letter
    // ('n', 'e', 'o' in either case, else none) and stop bits (1, else 2).
    // 0, or -1 when the line settings were not taken; a speed the table does
    // not list is refused and the line keeps its settings.
    SInt32 SetUartOpt(UInt32 i_u32Baudrate, UInt32 i_u32DataBit, char i_cParity, UInt32 i_u32StopBit);

    // 0 when the path is a character device and opens (read-write, as Open
    // does) as a terminal, else the error number (ENOTTY for anything else;
    // a path that is no character device is not even opened); nothing stays
    // open.
    static OS_Error CheckTerminal(const char* i_pszPath);

    // The same line set-up on any terminal descriptor (the command-line
    // tool uses it on its own descriptor).
    // The record that SetLineOpt applies (some terminals, ptys for one,
    // keep only part of it); false for a speed the table does not list.
    static Bool MakeLineOpt(UInt32 i_u32Baudrate, UInt32 i_u32DataBit, char i_cParity, UInt32 i_u32StopBit,
                            termios* o_pOpt);
    static SInt32 SetLineOpt(SInt32 i_s32Fd, UInt32 i_u32Baudrate, UInt32 i_u32DataBit, char i_cParity,
                             UInt32 i_u32StopBit);

private:
    // stat (a character device only), open with O_NOCTTY|O_NONBLOCK, then
    // the terminal check.
    static OS_Error OpenTerminal(const char* i_pszPath, SInt32 i_s32OpenFlags, SInt32* o_ps32Fd);

    UInt32 m_u32Flags;
};

#endif
