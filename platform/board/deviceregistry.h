// Which descriptors are board devices, and which model answers them.
//
// Programs link with -Wl,--wrap=ioctl (an interface option of kiv_board), so
// every ioctl() of the system's code reaches __wrap_ioctl (ioctlwrap.cpp),
// which asks ModelFor(fd): first the descriptors registered by RegisterFd
// (unit tests register a temporary file as "/dev/i2c-0"), else the path the
// descriptor was opened under (/proc/self/fd/N; in the sandbox the board's
// device nodes are regular files under its private /dev). Descriptors that
// are no board device go to the real ioctl.
//
// The board's device models are registered when the registry is first used
// (see the constructor); later models are added there, or at run time with
// RegisterModel.
#ifndef PLATFORM_BOARD_DEVICEREGISTRY_H
#define PLATFORM_BOARD_DEVICEREGISTRY_H

#include <map>
#include <mutex>
#include <string>

class IDeviceModel;

class CDeviceRegistry
{
public:
    static CDeviceRegistry& Instance();

    // The model of a device path; nullptr removes it. Not owned: the model
    // must outlive its registration.
    void RegisterModel(const std::string& i_strPath, IDeviceModel* i_pModel);
    IDeviceModel* Model(const std::string& i_strPath);

    // Treats descriptor i_s32Fd as the device i_strPath until UnregisterFd;
    // unregister before closing it, since the number gets reused.
    void RegisterFd(int i_s32Fd, const std::string& i_strPath);
    void UnregisterFd(int i_s32Fd);

    // The model for a descriptor, nullptr when it is no board device.
    IDeviceModel* ModelFor(int i_s32Fd);

private:
    CDeviceRegistry();

    std::mutex m_objLock;
    std::map<std::string, IDeviceModel*> m_mapModels;
    std::map<int, std::string> m_mapFds;
};

#endif
