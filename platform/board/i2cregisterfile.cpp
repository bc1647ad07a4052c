/*
 * Plays a register chip for the bus master: a write message sets the pointer and then stores
 * bytes, a read continues from wherever the pointer was left. Setting the pointer and reading may
 * therefore be separate messages. The registers are in the board file, but the pointer belongs to
 * this object alone.
 */
#include "i2cregisterfile.h"

#include "boardfile.h"

// A size of 0 becomes 1 so that the modulo operations below never divide by zero; an address width
// other than 2 counts as 1.
CI2cRegisterFile::CI2cRegisterFile(CBoardFile& io_objBoard, const std::string& i_strRegion, UInt32 i_u32Size,
                                   UInt32 i_u32AddrBytes)
    : m_objBoard(io_objBoard), m_strRegion(i_strRegion), m_u32Size(i_u32Size ? i_u32Size : 1),
      m_u32AddrBytes(i_u32AddrBytes == 2 ? 2 : 1)
{
}

UInt8* CI2cRegisterFile::Regs()
{
    // Looked up on each use: simctl or a test may have cleared the board.
    return m_objBoard.Region(m_strRegion, m_u32Size);
}

bool CI2cRegisterFile::Write(const UInt8* i_pData, UInt32 i_u32Len)
{
    CBoardLockGuard objGuard(m_objBoard);
    UInt8* pRegs = Regs();
    if (!pRegs)
        return false;
    UInt32 i = 0;
    if (i_u32Len >= m_u32AddrBytes) {
        UInt32 u32Pointer = 0;
        for (; i < m_u32AddrBytes; ++i)
            u32Pointer = (u32Pointer << 8) | i_pData[i];
        // Bytes 12 34 give 0x1234, which a 256-register map reduces to 0x34.
        m_u32Pointer = u32Pointer % m_u32Size;
    } else if (i_u32Len > 0) {
        // Half a 16-bit address: the chip has not latched a pointer yet.
        return true;
    }
    for (; i < i_u32Len; ++i) {
        // Stored before the hook runs, so an override finds the new byte in the map and can
        // replace it.
        pRegs[m_u32Pointer] = i_pData[i];
        OnRegWrite(m_u32Pointer, i_pData[i]);
        m_u32Pointer = (m_u32Pointer + 1) % m_u32Size;
    }
    return true;
}

bool CI2cRegisterFile::Read(UInt8* o_pData, UInt32 i_u32Len)
{
    CBoardLockGuard objGuard(m_objBoard);
    UInt8* pRegs = Regs();
    if (!pRegs)
        return false;
    for (UInt32 i = 0; i < i_u32Len; ++i) {
        o_pData[i] = OnRegRead(m_u32Pointer, pRegs[m_u32Pointer]);
        m_u32Pointer = (m_u32Pointer + 1) % m_u32Size;
    }
    return true;
}

UInt8 CI2cRegisterFile::Get(UInt32 i_u32Reg)
{
    CBoardLockGuard objGuard(m_objBoard);
    UInt8* pRegs = Regs();
    return pRegs ? pRegs[i_u32Reg % m_u32Size] : 0;
}

void CI2cRegisterFile::Set(UInt32 i_u32Reg, UInt8 i_u8Value)
{
    CBoardLockGuard objGuard(m_objBoard);
    UInt8* pRegs = Regs();
    if (pRegs)
        pRegs[i_u32Reg % m_u32Size] = i_u8Value;
}
