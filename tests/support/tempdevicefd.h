// A descriptor that the board stand-in takes for a device node: a temporary
// file (already unlinked) registered under the node's path, as a driver's
// caller would have opened the device. Header-only, for any test that links
// the board library.
#ifndef TESTS_SUPPORT_TEMPDEVICEFD_H
#define TESTS_SUPPORT_TEMPDEVICEFD_H

#include <string>

#include <stdlib.h>
#include <unistd.h>

#include "deviceregistry.h"

class CTempDeviceFd
{
public:
    CTempDeviceFd() = default;
    CTempDeviceFd(const CTempDeviceFd&) = delete;
    CTempDeviceFd& operator=(const CTempDeviceFd&) = delete;
    ~CTempDeviceFd() { Close(); }

    // Opens and registers the descriptor as i_strPath; returns it, -1 on failure.
    int Open(const std::string& i_strPath)
    {
        Close();
        char szPath[] = "/tmp/kivdevtest.XXXXXX";
        m_s32Fd = mkstemp(szPath);
        if (m_s32Fd < 0)
            return -1;
        unlink(szPath);
        CDeviceRegistry::Instance().RegisterFd(m_s32Fd, i_strPath);
        return m_s32Fd;
    }
    void Close()
    {
        if (m_s32Fd < 0)
            return;
        CDeviceRegistry::Instance().UnregisterFd(m_s32Fd);
        close(m_s32Fd);
        m_s32Fd = -1;
    }

private:
    int m_s32Fd = -1;
};

#endif
