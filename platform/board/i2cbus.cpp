/*
 * Plays the kernel's I2C adapter for the board: Ioctl() answers the i2c-dev requests, and
 * Transfer() runs the messages of an I2C_RDWR call in order against device models. DeviceAt()
 * picks the model for each address, falling back to a plain register file when the board file
 * merely has a region for it. Attached devices are not owned and must be detached before they are
 * destroyed. A transfer holds the board lock throughout, while the list lock is held only for
 * short steps within it. Each transfer that passes the argument checks ends up in the journal,
 * whether it succeeds or fails.
 */
#include "i2cbus.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include "boardfile.h"
#include "i2cregisterfile.h"
#include "i2cwritelog.h"

namespace {
const UInt32 MAX_MSG_LEN = 8192;
const UInt32 JOURNAL_BYTES = 32; // bytes of a message shown in the journal

void AppendBytes(std::string& io_str, const UInt8* i_pData, UInt32 i_u32Len)
{
    char szByte[4];
    // Long messages are cut after 32 bytes and end in " ...", which keeps journal entries short.
    for (UInt32 i = 0; i < i_u32Len && i < JOURNAL_BYTES; ++i) {
        snprintf(szByte, sizeof(szByte), " %02x", i_pData[i]);
        io_str += szByte;
    }
    if (i_u32Len > JOURNAL_BYTES)
        io_str += " ...";
}
} // namespace

CI2cBus& CI2cBus::Instance(UInt32 i_u32Bus)
{
    static CI2cBus s_objBus0(CBoardFile::Instance(), 0);
    static CI2cBus s_objBus1(CBoardFile::Instance(), 1);
    // Any number other than 0 gives bus 1.
    return i_u32Bus == 0 ? s_objBus0 : s_objBus1;
}

CI2cBus::CI2cBus(CBoardFile& io_objBoard, UInt32 i_u32Bus) : m_objBoard(io_objBoard), m_u32Bus(i_u32Bus) {}

CI2cBus::~CI2cBus() = default;

std::string CI2cBus::RegionName(UInt32 i_u32Bus, UInt8 i_u8Addr)
{
    char szName[32];
    snprintf(szName, sizeof(szName), "i2c-%u@0x%02x", i_u32Bus, i_u8Addr);
    return szName;
}

void CI2cBus::Attach(UInt8 i_u8Addr, CI2cDevice* i_pDevice, std::function<bool()> i_fnReachable,
                     const std::string& i_strPath)
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    // Several devices may share an address. DeviceAt() tries them in this order, so the first
    // reachable one answers.
    m_vecDevices.push_back(T_Attached{i_u8Addr, i_pDevice, std::move(i_fnReachable), i_strPath});
}

void CI2cBus::Detach(CI2cDevice* i_pDevice)
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    m_vecDevices.erase(std::remove_if(m_vecDevices.begin(), m_vecDevices.end(),
                                      [&](const T_Attached& d) { return d.pDevice == i_pDevice; }),
                       m_vecDevices.end());
}

CI2cDevice* CI2cBus::DeviceAt(UInt8 i_u8Addr, std::string& o_strPath)
{
    o_strPath.clear();
    // The matching entries are copied so that the list lock can be released before their
    // conditions are called.
    std::vector<T_Attached> vecCandidates;
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        for (const T_Attached& d : m_vecDevices) {
            if (d.u8Addr == i_u8Addr)
                vecCandidates.push_back(d);
        }
    }
    // Conditions run without the list lock: they may look at other models.
    for (const T_Attached& d : vecCandidates) {
        // A device attached without a condition is always reachable.
        if (!d.fnReachable || d.fnReachable()) {
            o_strPath = d.strPath;
            return d.pDevice;
        }
    }
    std::string strRegion = RegionName(m_u32Bus, i_u8Addr);
    // A chip of another board kind keeps its registers in that region: it
    // is off the bus, not a plain register file.
    for (const T_Attached& d : vecCandidates) {
        // Compares region names because a chip may keep its registers under another name; such a
        // chip does not block the fallback below.
        const CI2cRegisterFile* pFile = dynamic_cast<const CI2cRegisterFile*>(d.pDevice);
        if (pFile && pFile->RegionName() == strRegion)
            return nullptr;
    }
    uint32_t u32Size = 0;
    if (!m_objBoard.FindRegion(strRegion, &u32Size))
        return nullptr;
    std::lock_guard<std::mutex> objGuard(m_objLock);
    std::unique_ptr<CI2cRegisterFile>& pFile = m_mapBoardFiles[i_u8Addr];
    // The register file is kept for later transfers and rebuilt only if the region's size has
    // changed.
    if (!pFile || pFile->Size() != u32Size)
        pFile.reset(new CI2cRegisterFile(m_objBoard, strRegion, u32Size, u32Size > 256 ? 2 : 1));
    return pFile.get();
}

int CI2cBus::Ioctl(int i_s32Fd, unsigned long i_u32Request, void* io_pArg)
{
    (void)i_s32Fd;
    switch (i_u32Request) {
    case I2C_RDWR: return Transfer(io_pArg);
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE:
        // Only the range is checked and the address is not kept, since each I2C_RDWR message
        // carries its own.
        if (reinterpret_cast<unsigned long>(io_pArg) > 0x7F) {
            errno = EINVAL;
            return -1;
        }
        return 0;
    case I2C_TENBIT:
        // Turning ten-bit mode off is accepted, as it is never on.
        if (io_pArg != nullptr) {
            errno = EINVAL; // seven-bit addresses only
            return -1;
        }
        return 0;
    case I2C_TIMEOUT:
    // Accepted without effect: nothing here waits or tries again.
    case I2C_RETRIES: return 0;
    case I2C_FUNCS:
        if (!io_pArg) {
            errno = EFAULT;
            return -1;
        }
        *static_cast<unsigned long*>(io_pArg) = I2C_FUNC_I2C;
        return 0;
    // The usual errno for a request that a device does not know.
    default: errno = ENOTTY; return -1;
    }
}

int CI2cBus::Transfer(void* io_pArg)
{
    i2c_rdwr_ioctl_data* pData = static_cast<i2c_rdwr_ioctl_data*>(io_pArg);
    if (!pData || !pData->msgs || pData->nmsgs == 0 || pData->nmsgs > I2C_RDWR_IOCTL_MAX_MSGS) {
        errno = pData ? EINVAL : EFAULT;
        return -1;
    }
    // All messages are checked before the first one runs, so a malformed later message cannot
    // leave a transfer half done.
    for (UInt32 i = 0; i < pData->nmsgs; ++i) {
        const i2c_msg& msg = pData->msgs[i];
        if ((msg.flags & I2C_M_TEN) || msg.addr > 0x7F || msg.len > MAX_MSG_LEN || (msg.len && !msg.buf)) {
            errno = EINVAL;
            return -1;
        }
    }

    char szKey[8];
    // Fault rules are matched once per transfer, by the first message's address in this spelling:
    // 0x50 gives "0x50", and a rule keyed "80" would not match.
    snprintf(szKey, sizeof(szKey), "0x%02x", pData->msgs[0].addr);
    std::string strEntry;
    int s32Errno = m_objFaults.Check("RDWR", szKey);
    std::vector<CI2cDevice*> vecTouched;
    {
        // The whole transfer is one bus transaction for every process of the board.
        CBoardLockGuard objGuard(m_objBoard);
        for (UInt32 i = 0; i < pData->nmsgs; ++i) {
            i2c_msg& msg = pData->msgs[i];
            bool bRead = msg.flags & I2C_M_RD;
            char szHead[32];
            // A register read is journalled as "0x50 W 00 | 0x50 R 2 = 12 34": the byte count
            // first, then the data once it has been read.
            snprintf(szHead, sizeof(szHead), "%s0x%02x %c", i ? " | " : "", msg.addr, bRead ? 'R' : 'W');
            strEntry += szHead;
            if (bRead)
                strEntry += " " + std::to_string(msg.len);
            else
                AppendBytes(strEntry, msg.buf, msg.len);
            // An injected failure ends the transfer at its first message, before any device is
            // looked up, and its code becomes errno.
            if (s32Errno != 0) {
                strEntry += " FAIL " + std::to_string(s32Errno);
                if (!bRead)
                    CI2cWriteLog::Add(m_objBoard, m_u32Bus, "", UInt8(msg.addr), msg.buf, msg.len,
                                      CI2cWriteLog::WRITE_FAILED);
                break;
            }
            std::string strPath;
            CI2cDevice* pDevice = DeviceAt(UInt8(msg.addr), strPath);
            if (!pDevice) {
                strEntry += " NAK";
                // Nobody at the address gives ENXIO, whereas a device that refuses the message
                // gives EREMOTEIO below. Messages already carried out keep their effect in both
                // cases.
                s32Errno = ENXIO;
                if (!bRead)
                    CI2cWriteLog::Add(m_objBoard, m_u32Bus, "", UInt8(msg.addr), msg.buf, msg.len,
                                      CI2cWriteLog::WRITE_NAKED);
                break;
            }
            // A device addressed by several messages is listed once, so it gets a single Stop().
            if (std::find(vecTouched.begin(), vecTouched.end(), pDevice) == vecTouched.end())
                vecTouched.push_back(pDevice);
            bool bAck = bRead ? pDevice->Read(msg.buf, msg.len) : pDevice->Write(msg.buf, msg.len);
            // Refused writes are logged too, with their own result; reads go only to the journal.
            if (!bRead)
                CI2cWriteLog::Add(m_objBoard, m_u32Bus, strPath, UInt8(msg.addr), msg.buf, msg.len,
                                  bAck ? CI2cWriteLog::WRITE_ACKED : CI2cWriteLog::WRITE_NAKED);
            if (!bAck) {
                strEntry += " NAK";
                s32Errno = EREMOTEIO;
                break;
            }
            if (bRead) {
                strEntry += " =";
                AppendBytes(strEntry, msg.buf, msg.len);
            }
        }
        // Runs after a failed message as well, and still under the board lock, so no other process
        // can start a transfer before the devices have seen the stop.
        for (CI2cDevice* pDevice : vecTouched)
            pDevice->Stop();
    }
    m_objJournal.Add(strEntry);
    // errno is set last, so the journal and the Stop() calls cannot overwrite it.
    if (s32Errno != 0) {
        errno = s32Errno;
        return -1;
    }
    // Success is the number of messages, as I2C_RDWR callers expect, not 0.
    return int(pData->nmsgs);
}
