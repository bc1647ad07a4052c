/*
 * Sets up a serial line from a short settings text and writes commands to it. Open parses the
 * text, opens the device and has SetParam read the current line settings, reshape them through
 * MakeLine and apply them. The descriptor is -1 until Open succeeds, and Write needs an open port.
 */
#include "rs232.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"

namespace {
speed_t LineSpeed(SInt32 i_s32Speed)
{
    static const struct {
        SInt32 s32Speed;
        speed_t tSpeed;
    } s_astSpeeds[] = {{50, B50},       {75, B75},        {110, B110},   {134, B134},     {150, B150},
                       {200, B200},     {300, B300},      {600, B600},   {1200, B1200},   {1800, B1800},
                       {2400, B2400},   {4800, B4800},    {9600, B9600}, {19200, B19200}, {38400, B38400},
                       {57600, B57600}, {230400, B230400}};
    for (const auto& stEntry : s_astSpeeds)
        if (stEntry.s32Speed == i_s32Speed)
            return stEntry.tSpeed;
    // 115200 itself is not in the table and gets here like any unlisted speed.
    return B115200;
}
} // namespace

CRS232::CRS232() : m_s32Fd(-1) {}

CRS232::~CRS232()
{
    if (m_s32Fd >= 0)
        close(m_s32Fd);
}

SInt32 CRS232::Open(const char* i_pszDevice, const char* i_pszSettings)
{
    KIV_ASSERT(m_s32Fd < 0);
    SInt32 s32Speed = 0, s32DataBits = 0, s32StopBits = 0;
    char cParity = 0;
    // "115200-8n1" yields 115200, 8, 'n' and 1.
    if (i_pszSettings == nullptr ||
        sscanf(i_pszSettings, "%d-%d%c%d", &s32Speed, &s32DataBits, &cParity, &s32StopBits) < 4)
        return -1;
    // Never the program's controlling terminal: a hang-up on the line must
    // not stop it.
    m_s32Fd = open(i_pszDevice, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_s32Fd < 0)
        return -1;
    if (SetParam(s32Speed, s32DataBits, cParity, s32StopBits) != 0) {
        fprintf(stderr, "open rs232 failed.\n");
        // Back to -1 after closing, so a later Open passes the assertion and the destructor does
        // not close the same number again.
        close(m_s32Fd);
        m_s32Fd = -1;
        return -1;
    }
    return 0;
}

void CRS232::MakeLine(termios* io_pstLine, SInt32 i_s32Speed, SInt32 i_s32DataBits, char i_cParity,
                      SInt32 i_s32StopBits)
{
    // Must come before parity and size are set, since raw mode itself clears parity and selects 8
    // bits.
    cfmakeraw(io_pstLine);
    speed_t tSpeed = LineSpeed(i_s32Speed);
    cfsetispeed(io_pstLine, tSpeed);
    cfsetospeed(io_pstLine, tSpeed);
    io_pstLine->c_cflag &= ~(PARENB | PARODD);
    if (i_cParity == 'e' || i_cParity == 'E')
        io_pstLine->c_cflag |= PARENB;
    else if (i_cParity == 'o' || i_cParity == 'O')
        io_pstLine->c_cflag |= PARENB | PARODD;
    // The size is a bit field, not a single flag: on Linux, CS7 ORed onto the CS8 left by raw mode
    // would still read as CS8.
    io_pstLine->c_cflag &= ~CSIZE;
    switch (i_s32DataBits) {
    case 5: io_pstLine->c_cflag |= CS5; break;
    case 6: io_pstLine->c_cflag |= CS6; break;
    case 7: io_pstLine->c_cflag |= CS7; break;
    default: io_pstLine->c_cflag |= CS8; break;
    }
    if (i_s32StopBits == 1)
        io_pstLine->c_cflag &= ~CSTOPB;
    else
        io_pstLine->c_cflag |= CSTOPB;
}

SInt32 CRS232::SetParam(SInt32 i_s32Speed, SInt32 i_s32DataBits, char i_cParity, SInt32 i_s32StopBits)
{
    termios stLine;
    if (tcgetattr(m_s32Fd, &stLine) != 0)
        return -1;
    MakeLine(&stLine, i_s32Speed, i_s32DataBits, i_cParity, i_s32StopBits);
    return tcsetattr(m_s32Fd, TCSANOW, &stLine) == 0 ? 0 : -1;
}

SInt32 CRS232::Write(const void* i_pData, SInt32 i_s32Length)
{
    if (i_s32Length < 0)
        return -1;
    // Open leaves the port non-blocking, where a full output queue could cut the write short or
    // refuse it; blocking mode waits instead.
    SInt32 s32Flags = fcntl(m_s32Fd, F_GETFL);
    if (s32Flags >= 0)
        fcntl(m_s32Fd, F_SETFL, s32Flags & ~O_NONBLOCK);
    SInt32 s32Ret = SInt32(write(m_s32Fd, i_pData, size_t(i_s32Length)));
    if (s32Flags >= 0)
        fcntl(m_s32Fd, F_SETFL, s32Flags | O_NONBLOCK);
    return s32Ret;
}
