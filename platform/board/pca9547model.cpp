/*
 * Models the two multiplexers as devices on bus 0 whose only chip state is one byte in a
 * board-file region, fetched again under the board lock for each access. Chips behind a channel or
 * GPIO branch are attached to the same bus, each with a condition that reads the current switch
 * position when it is called. Changing the control byte or a GPIO line therefore reroutes the bus
 * without another attach or detach.
 */
#include "pca9547model.h"

#include <cstdio>

#include "boardfile.h"
#include "i2cbus.h"
#include "platformassert.h"
#include "registerspace.h"

CPca9547Model& CPca9547Model::Instance(UInt8 i_u8Addr)
{
    PLATFORM_ASSERT(i_u8Addr == FIRST_ADDR || i_u8Addr == SECOND_ADDR);
    // The bus is made before the multiplexers, so it outlives them at exit.
    static CPca9547Model s_objFirst(CBoardFile::Instance(), CI2cBus::Instance(0), FIRST_ADDR);
    static CPca9547Model s_objSecond(CBoardFile::Instance(), CI2cBus::Instance(0), SECOND_ADDR);
    return i_u8Addr == FIRST_ADDR ? s_objFirst : s_objSecond;
}

CPca9547Model::CPca9547Model(CBoardFile& io_objBoard, CI2cBus& io_objBus, UInt8 i_u8Addr)
    : m_objBoard(io_objBoard), m_objBus(io_objBus), m_u8Addr(i_u8Addr),
      m_strRegion(RegionName(io_objBus.Number(), i_u8Addr))
{
    m_objBus.Attach(m_u8Addr, this, [this] { return m_objBoard.HasEncoderI2cSwitch(); });
}

CPca9547Model::~CPca9547Model()
{
    // The bus was given this pointer and a condition that captures it, so the entry must go before
    // the object does.
    m_objBus.Detach(this);
}

std::string CPca9547Model::RegionName(UInt32 i_u32Bus, UInt8 i_u8Addr)
{
    char szName[32];
    snprintf(szName, sizeof(szName), "pca9547-%u@0x%02x", i_u32Bus, i_u8Addr);
    return szName;
}

std::string CPca9547Model::ChannelPath(UInt32 i_u32Channel) const
{
    char szPath[16];
    snprintf(szPath, sizeof(szPath), "0x%02x:%u", m_u8Addr, i_u32Channel);
    return szPath;
}

UInt8* CPca9547Model::ControlReg()
{
    // Looked up on each use: a test or simctl may have cleared the board.
    return m_objBoard.Region(m_strRegion, 1);
}

bool CPca9547Model::Write(const UInt8* i_pData, UInt32 i_u32Len)
{
    CBoardLockGuard objGuard(m_objBoard);
    UInt8* pReg = ControlReg();
    if (!pReg)
        return false;
    // A zero-length write succeeds and leaves the channel as it was; the bytes 0x09 0x0A leave
    // 0x0A, which is channel 2.
    if (i_u32Len > 0)
        *pReg = i_pData[i_u32Len - 1];
    return true;
}

bool CPca9547Model::Read(UInt8* o_pData, UInt32 i_u32Len)
{
    CBoardLockGuard objGuard(m_objBoard);
    UInt8* pReg = ControlReg();
    if (!pReg)
        return false;
    for (UInt32 i = 0; i < i_u32Len; ++i)
        o_pData[i] = *pReg;
    return true;
}

UInt8 CPca9547Model::Control()
{
    CBoardLockGuard objGuard(m_objBoard);
    UInt8* pReg = ControlReg();
    // Without the region this gives 0, whose enable bit is clear, so IsSelected() finds no channel
    // connected.
    return pReg ? *pReg : 0;
}

void CPca9547Model::SetControl(UInt8 i_u8Control)
{
    CBoardLockGuard objGuard(m_objBoard);
    UInt8* pReg = ControlReg();
    if (pReg)
        *pReg = i_u8Control;
}

bool CPca9547Model::IsSelected(UInt32 i_u32Channel)
{
    // One read serves both tests, so they judge the same switch position: 0x09 selects channel 1,
    // while 0x01 selects none because the enable bit is clear.
    UInt8 u8Control = Control();
    return (u8Control & ENABLE_BIT) && (u8Control & CHANNEL_MASK) == i_u32Channel;
}

bool CPca9547Model::IsBranchConnected(CRegisterSpace& io_objSpace, UInt32 i_u32Branch)
{
    // Peek() returns only the bits the address selects, bit 0 for 0x20150004 and bit 1 for
    // 0x20150008, hence the masks 1 and 2. It also keeps these checks out of the register journal.
    if (i_u32Branch == BRANCH_9)
        return (io_objSpace.Peek(BRANCH_9_REG) & 1) != 0;
    if (i_u32Branch == BRANCH_10)
        return (io_objSpace.Peek(BRANCH_10_REG) & 2) != 0;
    return false;
}

void CPca9547Model::AttachBehind(UInt32 i_u32Channel, UInt8 i_u8DevAddr, CI2cDevice* i_pDevice)
{
    PLATFORM_ASSERT(i_u32Channel < CHANNELS);
    // The condition captures this multiplexer, so the device has to leave the bus before the
    // multiplexer is destroyed.
    m_objBus.Attach(
        i_u8DevAddr, i_pDevice,
        [this, i_u32Channel]() { return m_objBoard.HasEncoderI2cSwitch() && IsSelected(i_u32Channel); },
        ChannelPath(i_u32Channel));
}

void CPca9547Model::AttachOnBranch(UInt32 i_u32Branch, UInt8 i_u8DevAddr, CI2cDevice* i_pDevice)
{
    PLATFORM_ASSERT(i_u32Branch == BRANCH_9 || i_u32Branch == BRANCH_10);
    CI2cBus::Instance(0).Attach(
        i_u8DevAddr, i_pDevice,
        [i_u32Branch]() {
            CRegisterSpace& objSpace = CRegisterSpace::Instance();
            return objSpace.Board().HasEncoderI2cSwitch() && IsBranchConnected(objSpace, i_u32Branch);
        },
        "gpio" + std::to_string(i_u32Branch));
}
