/*
 * Models the manufacture EEPROM on top of a register file whose bytes live in a board-file region.
 * StoreRecord and Decode are the two halves of one 46-byte layout, so a changed offset must change
 * in both. The contents are handled under the board lock, while presence is a separate board input
 * under the region's name, which the bus callback consults.
 */
#include "eeprommodel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "boardfile.h"
#include "i2cbus.h"

namespace {
const char* ABSENT = "absent";

// Callers hold the board lock, so other processes that take it do not see half a record.
void StoreRecord(UInt8* o_pRegs, const CEepromModel::T_ManuRecord& i_stRecord)
{
    UInt8* p = o_pRegs;
    // Zeroing first pads short strings; bytes from 46 on keep their old contents.
    memset(p, 0, 46);
    p[0] = 0x55;
    p[1] = 0xAA;
    p[2] = 0x33;
    p[3] = 0xCC;
    // Copying at most 15 of the field's 16 bytes leaves a NUL at offset 19.
    memcpy(p + 4, i_stRecord.strBoardName.data(), std::min<size_t>(i_stRecord.strBoardName.size(), 15));
    memcpy(p + 20, i_stRecord.strVersion.data(), std::min<size_t>(i_stRecord.strVersion.size(), 4));
    memcpy(p + 24, i_stRecord.strDate.data(), std::min<size_t>(i_stRecord.strDate.size(), 8));
    // High byte first: serial 1001 is 0x03E9, stored as 03 E9.
    p[32] = UInt8(i_stRecord.u16Serial >> 8);
    p[33] = UInt8(i_stRecord.u16Serial);
    memcpy(p + 34, i_stRecord.au8Mac0, 6);
    memcpy(p + 40, i_stRecord.au8Mac1, 6);
}
} // namespace

CEepromModel& CEepromModel::Instance()
{
    // The bus is made first, so it outlives the chip at exit.
    CI2cBus& objBus = CI2cBus::Instance(0);
    static CEepromModel s_objEeprom(CBoardFile::Instance(), objBus, ADDR);
    return s_objEeprom;
}

CEepromModel::CEepromModel(CBoardFile& io_objBoard, CI2cBus& io_objBus, UInt8 i_u8Addr)
    : CI2cRegisterFile(io_objBoard, RegionName(io_objBus.Number(), i_u8Addr), SIZE, 1), m_objBus(io_objBus),
      m_strRegion(RegionName(io_objBus.Number(), i_u8Addr))
{
    {
        // The first process of the board to see the chip programs it.
        CBoardLockGuard objGuard(io_objBoard);
        // Check and fill share one hold of the lock, so two processes starting together cannot
        // both program the chip. A region that exists is left alone, which keeps a record
        // programmed or blanked earlier.
        if (!io_objBoard.FindRegion(m_strRegion)) {
            UInt8* pRegs = io_objBoard.Region(m_strRegion, SIZE);
            if (pRegs) {
                memset(pRegs, 0xFF, SIZE);
                StoreRecord(pRegs, DefaultRecord());
            }
        }
    }
    m_objBus.Attach(i_u8Addr, this, [this] { return IsPresent(); });
}

CEepromModel::~CEepromModel()
{
    m_objBus.Detach(this);
}

std::string CEepromModel::RegionName(UInt32 i_u32Bus, UInt8 i_u8Addr)
{
    char szName[32];
    snprintf(szName, sizeof(szName), "eeprom-%u@0x%02x", i_u32Bus, i_u8Addr);
    return szName;
}

CEepromModel::T_ManuRecord CEepromModel::DefaultRecord()
{
    T_ManuRecord stRecord;
    stRecord.strBoardName = "KIV-HI3531-MB";
    stRecord.strVersion = "V1.0";
    stRecord.strDate = "20261201";
    stRecord.u16Serial = 1001;
    const UInt8 au8Mac0[6] = {0x02, 0x4b, 0x49, 0x56, 0x00, 0x01};
    const UInt8 au8Mac1[6] = {0x02, 0x4b, 0x49, 0x56, 0x00, 0x02};
    memcpy(stRecord.au8Mac0, au8Mac0, 6);
    memcpy(stRecord.au8Mac1, au8Mac1, 6);
    return stRecord;
}

void CEepromModel::Program(const T_ManuRecord& i_stRecord)
{
    CBoardLockGuard objGuard(Board());
    UInt8* pRegs = Regs();
    if (pRegs)
        StoreRecord(pRegs, i_stRecord);
    SetPresent(true);
}

void CEepromModel::Blank()
{
    CBoardLockGuard objGuard(Board());
    UInt8* pRegs = Regs();
    if (pRegs)
        memset(pRegs, 0xFF, SIZE);
    SetPresent(true);
}

void CEepromModel::SetPresent(bool i_bPresent)
{
    // Presence is stored as the lack of an input, so a board where nothing was set has its chip.
    if (i_bPresent)
        Board().RemoveInput(m_strRegion);
    else
        Board().SetInput(m_strRegion, ABSENT);
}

bool CEepromModel::IsPresent()
{
    std::string strValue;
    // An input with some other value also counts as present.
    return !Board().GetInput(m_strRegion, strValue) || strValue != ABSENT;
}

bool CEepromModel::Decode(T_ManuRecord& o_stRecord, UInt32* o_pu32Magic)
{
    UInt8 au8Rec[46];
    {
        CBoardLockGuard objGuard(Board());
        UInt8* pRegs = Regs();
        if (!pRegs)
            return false;
        // Copies the record out so that the lock is released before decoding.
        memcpy(au8Rec, pRegs, sizeof(au8Rec));
    }
    // The bytes 55 AA 33 CC give 0x55AA33CC; a blanked chip gives 0xFFFFFFFF and is refused below,
    // leaving o_stRecord untouched.
    UInt32 u32Magic = (UInt32(au8Rec[0]) << 24) | (UInt32(au8Rec[1]) << 16) | (UInt32(au8Rec[2]) << 8) | au8Rec[3];
    if (o_pu32Magic)
        *o_pu32Magic = u32Magic;
    if (u32Magic != 0x55AA33CC)
        return false;
    o_stRecord.strBoardName.assign(reinterpret_cast<char*>(au8Rec + 4),
                                   strnlen(reinterpret_cast<char*>(au8Rec + 4), 16));
    // A full field has no terminating NUL ("V1.0" fills all 4 bytes), so strnlen has to stop at
    // the field's width or the date would run into the version.
    o_stRecord.strVersion.assign(reinterpret_cast<char*>(au8Rec + 20),
                                 strnlen(reinterpret_cast<char*>(au8Rec + 20), 4));
    o_stRecord.strDate.assign(reinterpret_cast<char*>(au8Rec + 24), strnlen(reinterpret_cast<char*>(au8Rec + 24), 8));
    o_stRecord.u16Serial = UInt16((au8Rec[32] << 8) | au8Rec[33]);
    memcpy(o_stRecord.au8Mac0, au8Rec + 34, 6);
    memcpy(o_stRecord.au8Mac1, au8Rec + 40, 6);
    return true;
}
