/*
 * Puts a plain register file on I2C bus 0 whose one special trait is its power-on value. Each read
 * and write first makes sure the board-file region exists, then leaves the transfer to the base
 * class.
 */
#include "frontendfpga.h"

#include "boardfile.h"
#include "i2cbus.h"

CFrontEndFpga& CFrontEndFpga::Instance()
{
    // The bus is made first, so it outlives the chip at exit.
    CI2cBus& objBus = CI2cBus::Instance(0);
    static CFrontEndFpga s_objFpga(CBoardFile::Instance(), objBus);
    return s_objFpga;
}

CFrontEndFpga::CFrontEndFpga(CBoardFile& io_objBoard, CI2cBus& io_objBus)
    : CI2cRegisterFile(io_objBoard, CI2cBus::RegionName(io_objBus.Number(), ADDR)), m_objBus(io_objBus)
{
    PowerOnIfNew();
    m_objBus.Attach(ADDR, this);
}

CFrontEndFpga::~CFrontEndFpga()
{
    m_objBus.Detach(this);
}

void CFrontEndFpga::PowerOnIfNew()
{
    CBoardLockGuard objGuard(Board());
    // An existing region is left alone, so a process starting later does not reset registers
    // already written.
    if (Board().FindRegion(RegionName()))
        return;
    UInt8* pRegs = Regs();
    // Without a region there is nothing to preset.
    if (pRegs)
        pRegs[HPD_REG] = HPD_POWER_ON;
}

bool CFrontEndFpga::Write(const UInt8* i_pData, UInt32 i_u32Len)
{
    // Repeated on each access because the region may be missing by then, and the base class knows
    // nothing of the power-on value.
    PowerOnIfNew();
    return CI2cRegisterFile::Write(i_pData, i_u32Len);
}

bool CFrontEndFpga::Read(UInt8* o_pData, UInt32 i_u32Len)
{
    PowerOnIfNew();
    return CI2cRegisterFile::Read(o_pData, i_u32Len);
}
