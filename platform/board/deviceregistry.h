// Which descriptors are board devices, and which model answers them.
//
// Programs link with -Wl,--wrap=ioctl (an interface option of kiv_board), so
// every ioctl() of the system's code reaches __wrap_ioctl (devicewrap.cpp),
// which asks ModelFor(fd): first the descriptors registered by RegisterFd
// (unit tests register a temporary file as "/dev/i2c-0"), else the path the
// descriptor was opened under (/proc/self/fd/N; in the sandbox the board's
// device nodes are regular files under its private /dev). Descriptors that
// are no board device go to the real ioctl.
//
// The board's device models are registered when the registry is first used
// (see the constructor); later models are added there, or at run time with
// RegisterModel.
//
// Reads are wrapped too (-Wl,--wrap=read), and every read of every
// descriptor passes the wrapper, so it must cost next to nothing: only
// descriptors noted when they were opened on a device whose model answers
// reads (IsReadDevice; the open and close wrappers and RegisterFd keep the
// notes) go to a model, every other read costs one look-up in a table of
// flags by descriptor number.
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

    // Whether reads of the path go to its model ("/dev/vercheck"). A plain
    // table, usable while the registry itself is still being made (the
    // board file is opened then).
    static bool IsReadDevice(const char* i_pszPath);
    // The read notes: set for a descriptor just opened on a read device,
    // cleared when it is closed. Lock-free; descriptors from READ_FD_SLOTS on
    // are never noted.
    enum { READ_FD_SLOTS = 65536 };
    static void NoteOpened(int i_s32Fd, const char* i_pszPath);
    static void NoteClosed(int i_s32Fd);
    static bool IsNotedReadFd(int i_s32Fd);

private:
    CDeviceRegistry();

    std::mutex m_objLock;
    std::map<std::string, IDeviceModel*> m_mapModels;
    std::map<int, std::string> m_mapFds;
};

#endif
