/*
 * Opens, configures, reads and writes a serial terminal on top of the event-watched CEventContext.
 * Open and CheckTerminal share OpenTerminal, so both apply the same tests to a path. A usable line
 * takes two calls in order: Open stores the descriptor, then SetUartOpt applies speed, framing and
 * raw mode to it. I/O errors come back as errno values, while the line-setting calls answer 0 or
 * -1.
 */
#include "veshcommon/uart.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"
#include "baselib/socket.h"

namespace {
struct T_SpeedEntry {
    UInt32 u32Rate;
    speed_t tSpeed;
};

// Pairs the plain number from the settings with its termios constant, as the B constants are
// symbols and need not equal the rate. A rate missing here makes MakeLineOpt return FALSE.
const T_SpeedEntry kSpeeds[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},       {200, B200},
    {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};
} // namespace

CUart::CUart(CTask* i_pTask, UInt32 i_u32Flags)
    : CEventContext(kInvalidFileDesc, CSocket::s_pEventThread), m_u32Flags(i_u32Flags)
{
    SetTask(i_pTask);
}

CUart::~CUart()
{
    EndWatchOnDelete();
}

OS_Error CUart::OpenTerminal(const char* i_pszPath, SInt32 i_s32OpenFlags, SInt32* o_ps32Fd)
{
    // The path comes from a datagram: only a character device is opened at
    // all (opening a FIFO or some other file may block or have effects).
    struct stat stPath;
    if (stat(i_pszPath, &stPath) != 0)
        return errno;
    if (!S_ISCHR(stPath.st_mode))
        return ENOTTY;
    int s32Fd;
    do {
        // O_NOCTTY keeps the line from becoming the process's controlling terminal, and O_NONBLOCK
        // keeps open from waiting for a carrier signal. Open takes the second flag off again for
        // blocking use.
        s32Fd = open(i_pszPath, i_s32OpenFlags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (s32Fd < 0 && errno == EINTR);
    if (s32Fd < 0)
        return errno;
    // Not every character device is a terminal: /dev/null passes the S_ISCHR test and is refused
    // here.
    if (!isatty(s32Fd)) {
        close(s32Fd);
        return ENOTTY;
    }
    *o_ps32Fd = s32Fd;
    return OS_NoErr;
}

// The descriptor is closed again at once, so the answer holds for this moment; a later Open
// repeats the tests and can still fail.
OS_Error CUart::CheckTerminal(const char* i_pszPath)
{
    SInt32 s32Fd = -1;
    OS_Error err = OpenTerminal(i_pszPath, O_RDWR, &s32Fd);
    if (err == OS_NoErr)
        close(s32Fd);
    return err;
}

OS_Error CUart::Open(const char* i_pszPath, SInt32 i_s32OpenFlags)
{
    KIV_ASSERT(CEventContext::m_s32FileDesc == CEventContext::kInvalidFileDesc);
    SInt32 s32Fd = -1;
    OS_Error err = OpenTerminal(i_pszPath, i_s32OpenFlags, &s32Fd);
    if (err != OS_NoErr)
        return err;
    if (m_u32Flags & kNonBlocking) {
        InitNonBlocking(s32Fd);
    } else {
        // Blocking use: O_NONBLOCK was added by OpenTerminal, so it is cleared unless the caller
        // asked for it.
        m_s32FileDesc = s32Fd;
        int s32FdFlags = fcntl(s32Fd, F_GETFL, 0);
        if (s32FdFlags != -1 && !(i_s32OpenFlags & O_NONBLOCK))
            (void)fcntl(s32Fd, F_SETFL, s32FdFlags & ~O_NONBLOCK);
    }
    return OS_NoErr;
}

OS_Error CUart::Close()
{
    KIV_ASSERT(CEventContext::m_s32FileDesc != CEventContext::kInvalidFileDesc);
    // Cleanup closes once: directly when the descriptor was never watched,
    // else through the event thread after its current select.
    Cleanup();
    return OS_NoErr;
}

// Success with a length of 0 is possible, for instance after a hang-up. On an error *o_pLengthRecv
// is left untouched; a non-blocking line without data gives EAGAIN.
OS_Error CUart::Read(void* io_pBuffer, UInt32 i_u32Size, UInt32* o_pLengthRecv)
{
    KIV_ASSERT_MSG(o_pLengthRecv != nullptr, "o_pLengthRecv != __null");
    KIV_ASSERT_MSG(io_pBuffer != nullptr, "io_pBuffer != __null");
    ssize_t sRead;
    do {
        sRead = read(m_s32FileDesc, io_pBuffer, i_u32Size);
    } while (sRead < 0 && errno == EINTR);
    if (sRead < 0)
        return errno;
    *o_pLengthRecv = static_cast<UInt32>(sRead);
    return OS_NoErr;
}

// One write may take fewer bytes than given. The caller has to compare *o_pLengthSent with its
// length and send the rest itself.
OS_Error CUart::Write(const void* i_pData, UInt32 i_u32Len, UInt32* o_pLengthSent)
{
    KIV_ASSERT_MSG(i_pData != nullptr, "i_pData != __null");
    ssize_t sWritten;
    do {
        sWritten = write(m_s32FileDesc, i_pData, i_u32Len);
    } while (sWritten < 0 && errno == EINTR);
    if (sWritten < 0)
        return errno;
    if (o_pLengthSent != nullptr)
        *o_pLengthSent = static_cast<UInt32>(sWritten);
    return OS_NoErr;
}

SInt32 CUart::SetUartOpt(UInt32 i_u32Baudrate, UInt32 i_u32DataBit, char i_cParity, UInt32 i_u32StopBit)
{
    return SetLineOpt(m_s32FileDesc, i_u32Baudrate, i_u32DataBit, i_cParity, i_u32StopBit);
}

SInt32 CUart::SetLineOpt(SInt32 i_s32Fd, UInt32 i_u32Baudrate, UInt32 i_u32DataBit, char i_cParity, UInt32 i_u32StopBit)
{
    termios stOpt;
    // An unlisted speed would leave the speed field 0 (B0, which hangs the
    // line up): refused, the line keeps its settings.
    if (!MakeLineOpt(i_u32Baudrate, i_u32DataBit, i_cParity, i_u32StopBit, &stOpt))
        return -1;
    return tcsetattr(i_s32Fd, TCSANOW, &stOpt) == 0 ? 0 : -1;
}

// Builds the settings from zero instead of from the line's present ones, so nothing set earlier
// survives. The structure is filled even when FALSE is returned.
Bool CUart::MakeLineOpt(UInt32 i_u32Baudrate, UInt32 i_u32DataBit, char i_cParity, UInt32 i_u32StopBit, termios* o_pOpt)
{
    termios& stOpt = *o_pOpt;
    std::memset(&stOpt, 0, sizeof(stOpt));
    cfmakeraw(&stOpt);
    // Without CREAD nothing would be received, and without CLOCAL a line
    // without modem signals would look hung up.
    stOpt.c_cflag |= CREAD | CLOCAL;

    Bool bSpeedListed = FALSE;
    for (const T_SpeedEntry& stEntry : kSpeeds) {
        if (stEntry.u32Rate == i_u32Baudrate) {
            cfsetispeed(&stOpt, stEntry.tSpeed);
            cfsetospeed(&stOpt, stEntry.tSpeed);
            bSpeedListed = TRUE;
            break;
        }
    }

    // The cast matters because tolower is undefined for negative char values. Other letters leave
    // parity off, as cfmakeraw cleared PARENB.
    switch (std::tolower(static_cast<unsigned char>(i_cParity))) {
    case 'n': stOpt.c_cflag &= ~PARENB; break;
    case 'e':
        stOpt.c_cflag |= PARENB;
        stOpt.c_cflag &= ~PARODD;
        break;
    case 'o': stOpt.c_cflag |= PARENB | PARODD; break;
    default: break;
    }

    // cfmakeraw has set CS8, so the size bits must be cleared first; or-ing CS7 onto CS8 would
    // leave 8 data bits.
    stOpt.c_cflag &= ~CSIZE;
    switch (i_u32DataBit) {
    case 5: stOpt.c_cflag |= CS5; break;
    case 6: stOpt.c_cflag |= CS6; break;
    case 7: stOpt.c_cflag |= CS7; break;
    case 8: stOpt.c_cflag |= CS8; break;
    default: break;
    }

    // A count of 1 gives one stop bit; any other value, 0 as well as 2, gives two.
    if (i_u32StopBit == 1)
        stOpt.c_cflag &= ~CSTOPB;
    else
        stOpt.c_cflag |= CSTOPB;
    return bSpeedListed;
}
