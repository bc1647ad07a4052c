#include "deviceregistry.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "adv7441model.h"
#include "adv7844model.h"
#include "cecmodel.h"
#include "ddcedidmodel.h"
#include "eeprommodel.h"
#include "ep91a1kmodel.h"
#include "frontendfpga.h"
#include "i2cbus.h"
#include "kindchips.h"
#include "pca9547model.h"
#include "registerchipmodel.h"
#include "si9334model.h"
#include "vercheckmodel.h"

namespace {
// Zero-initialised before any code runs, so the open wrapper can note
// descriptors opened during static initialisation.
std::atomic<bool> s_abReadFds[CDeviceRegistry::READ_FD_SLOTS];
} // namespace

bool CDeviceRegistry::IsReadDevice(const char* i_pszPath)
{
    return i_pszPath && strcmp(i_pszPath, CVercheckModel::PATH) == 0;
}

void CDeviceRegistry::NoteOpened(int i_s32Fd, const char* i_pszPath)
{
    if (i_s32Fd >= 0 && i_s32Fd < READ_FD_SLOTS)
        s_abReadFds[i_s32Fd].store(IsReadDevice(i_pszPath), std::memory_order_relaxed);
}

void CDeviceRegistry::NoteClosed(int i_s32Fd)
{
    if (i_s32Fd >= 0 && i_s32Fd < READ_FD_SLOTS)
        s_abReadFds[i_s32Fd].store(false, std::memory_order_relaxed);
}

bool CDeviceRegistry::IsNotedReadFd(int i_s32Fd)
{
    return i_s32Fd >= 0 && i_s32Fd < READ_FD_SLOTS && s_abReadFds[i_s32Fd].load(std::memory_order_relaxed);
}

CDeviceRegistry& CDeviceRegistry::Instance()
{
    static CDeviceRegistry s_objRegistry;
    return s_objRegistry;
}

CDeviceRegistry::CDeviceRegistry()
{
    // The board's device nodes.
    m_mapModels["/dev/i2c-0"] = &CI2cBus::Instance(0);
    m_mapModels["/dev/i2c-1"] = &CI2cBus::Instance(1);
    m_mapModels["/dev/cec"] = &CCecModel::Instance();
    m_mapModels[CVercheckModel::PATH] = &CVercheckModel::Instance();
    // The multiplexers on bus 0 attach themselves when first asked for.
    CPca9547Model::Instance(CPca9547Model::FIRST_ADDR);
    // So do the manufacture EEPROM, the front-end FPGA, the receivers and the
    // plain register chips (front end, codecs).
    CEepromModel::Instance();
    CFrontEndFpga::Instance();
    CAdv7844Model::Instance(1);
    CAdv7844Model::Instance(2);
    CAdv7441Model::Instance();
    CRegisterChipModel::AttachAll();
    // The decoder boards' chips: each answers only on a board of its kind
    // (the board file's kind, which simctl may change while programs run).
    CKindChips::AttachAll();
    CEp91a1kModel::Instance();
    CDdcEdidModel::Vga();
    CSi9334Model::Instance();
}

void CDeviceRegistry::RegisterModel(const std::string& i_strPath, IDeviceModel* i_pModel)
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    if (i_pModel)
        m_mapModels[i_strPath] = i_pModel;
    else
        m_mapModels.erase(i_strPath);
}

IDeviceModel* CDeviceRegistry::Model(const std::string& i_strPath)
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    auto it = m_mapModels.find(i_strPath);
    return it == m_mapModels.end() ? nullptr : it->second;
}

void CDeviceRegistry::RegisterFd(int i_s32Fd, const std::string& i_strPath)
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    m_mapFds[i_s32Fd] = i_strPath;
    NoteOpened(i_s32Fd, i_strPath.c_str());
}

void CDeviceRegistry::UnregisterFd(int i_s32Fd)
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    m_mapFds.erase(i_s32Fd);
    NoteClosed(i_s32Fd);
}

IDeviceModel* CDeviceRegistry::ModelFor(int i_s32Fd)
{
    std::string strPath;
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        auto it = m_mapFds.find(i_s32Fd);
        if (it != m_mapFds.end())
            strPath = it->second;
    }
    if (strPath.empty()) {
        char szLink[32];
        char szPath[256];
        snprintf(szLink, sizeof(szLink), "/proc/self/fd/%d", i_s32Fd);
        ssize_t s32Len = readlink(szLink, szPath, sizeof(szPath) - 1);
        if (s32Len <= 0)
            return nullptr;
        szPath[s32Len] = '\0';
        strPath = szPath;
    }
    return Model(strPath);
}
