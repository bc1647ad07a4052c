// A simulated I2C bus behind "/dev/i2c-N": answers the Linux i2c-dev
// requests of the system's code.
//
// - I2C_RDWR (struct i2c_rdwr_ioctl_data): the messages go, in order, to
//   the device at each message's 7-bit address; the result is the number of
//   messages. An address nobody answers fails the transfer with errno ENXIO
//   (no ACK in the address phase, as the kernel's adapters report it); a
//   device refusing data fails it with EREMOTEIO. More than 42 messages,
//   ten-bit addresses, a message longer than 8192 bytes or a null buffer:
//   EINVAL.
// - I2C_SLAVE, I2C_SLAVE_FORCE, I2C_TENBIT 0, I2C_TIMEOUT, I2C_RETRIES: accepted;
//   I2C_FUNCS reports plain I2C. Any other request: ENOTTY.
//
// Devices: chip models attached in this process (Attach), each optionally
// reachable only while a condition holds (a multiplexer channel selected);
// two devices may share an address when at most one is reachable at a time.
// An address with no attached device answers as a plain register file when
// the board file holds its region (RegionName), e.g. one made by
// "simctl i2c set", unless an attached chip keeps its registers there
// (a chip of another board kind, see CKindChips).
//
// Failure injection: call "RDWR" with key "0x%02x" of the first message's
// address (or any); the armed code is the errno of the failed transfer.
// Journal: one entry per transfer, messages joined by " | ":
//   "0x50 W 00 | 0x50 R 4 = 12 34 56 78" ; "0x51 W 00 NAK" ; "0x50 W 00 FAIL 5".
// Every write message also goes into the board's shared write log
// (CI2cWriteLog), with the path given when its chip was attached.
#ifndef PLATFORM_BOARD_I2CBUS_H
#define PLATFORM_BOARD_I2CBUS_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "calljournal.h"
#include "devicemodel.h"
#include "faultinjector.h"
#include "platformtypes.h"

class CBoardFile;
class CI2cDevice;
class CI2cRegisterFile;

class CI2cBus : public IDeviceModel
{
public:
    // Buses 0 and 1 ("/dev/i2c-0", "/dev/i2c-1") on CBoardFile::Instance().
    static CI2cBus& Instance(UInt32 i_u32Bus);
    CI2cBus(CBoardFile& io_objBoard, UInt32 i_u32Bus);
    ~CI2cBus() override;

    // Board-file region of a register-file chip at a 7-bit address on bus N: "i2c-N@0xAA".
    static std::string RegionName(UInt32 i_u32Bus, UInt8 i_u8Addr);

    // i_pDevice answers at i_u8Addr (7-bit) whenever i_fnReachable is empty
    // or returns true. Not owned: detach before destroying it. i_strPath
    // names the switch in front of it for the write log ("0x70:1", "gpio9").
    void Attach(UInt8 i_u8Addr, CI2cDevice* i_pDevice, std::function<bool()> i_fnReachable = {},
                const std::string& i_strPath = "");
    void Detach(CI2cDevice* i_pDevice);

    int Ioctl(int i_s32Fd, unsigned long i_u32Request, void* io_pArg) override;

    UInt32 Number() const { return m_u32Bus; }
    CCallJournal& Journal() { return m_objJournal; }
    CFaultInjector& Faults() { return m_objFaults; }

private:
    struct T_Attached {
        UInt8 u8Addr;
        CI2cDevice* pDevice;
        std::function<bool()> fnReachable;
        std::string strPath;
    };
    int Transfer(void* io_pArg);
    CI2cDevice* DeviceAt(UInt8 i_u8Addr, std::string& o_strPath);

    CBoardFile& m_objBoard;
    UInt32 m_u32Bus;
    CCallJournal m_objJournal;
    CFaultInjector m_objFaults;
    std::mutex m_objLock; // the device lists; transfers hold the board lock
    std::vector<T_Attached> m_vecDevices;
    std::map<UInt8, std::unique_ptr<CI2cRegisterFile>> m_mapBoardFiles;
};

#endif
