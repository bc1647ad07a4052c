/*
 * Emulates a two-register HDMI chip on I2C bus 0, with its registers and test controls in the
 * board file rather than in the object. The bus asks Answers() before each message, and a no makes
 * the transfer fail with ENXIO. Write() screens a message before the base register file stores it,
 * and a refusal there becomes EREMOTEIO. The static calls set and read the same controls from
 * outside, so they need a board file but no chip object.
 */
#include "ep91a1kmodel.h"

#include <cstdlib>

#include "boardfile.h"
#include "i2cbus.h"

namespace {
const char* const KIND = "decoder";
const char* const MAP_NAME = "regs";
const char* const PRESENCE_INPUT = "ep91a1k presence";
const char* const FAIL_INPUT = "ep91a1k fail-writes";

std::string RegionOf()
{
    return std::string(CEp91a1kModel::NAME) + "." + MAP_NAME;
}
} // namespace

CEp91a1kModel& CEp91a1kModel::Instance()
{
    // The bus is made first, so it outlives the chip at exit.
    CI2cBus& objBus = CI2cBus::Instance(0);
    static CEp91a1kModel s_objChip(CBoardFile::Instance(), objBus);
    return s_objChip;
}

CEp91a1kModel::CEp91a1kModel(CBoardFile& io_objBoard, CI2cBus& io_objBus)
    : CI2cRegisterFile(io_objBoard, RegionOf(), REGISTERS), m_objBus(io_objBus)
{
    // The bus keeps this raw pointer and the lambda, so the destructor has to detach before the
    // object goes away.
    m_objBus.Attach(ADDR, this, [this] { return Answers(); });
    CChipModels::Register(this);
}

CEp91a1kModel::~CEp91a1kModel()
{
    CChipModels::Unregister(this);
    m_objBus.Detach(this);
}

bool CEp91a1kModel::Answers()
{
    return Board().Kind() == KIND && IsPresent(Board());
}

bool CEp91a1kModel::Write(const UInt8* i_pData, UInt32 i_u32Len)
{
    // Checked before the failure count, so a message for register 2 or above is refused without
    // using up one of the armed failures.
    if (i_u32Len > 0 && i_pData[0] >= REGISTERS)
        return false;
    if (i_u32Len >= 2) {
        CBoardLockGuard objGuard(Board());
        // The guard keeps reading and lowering the count one step across processes. With a count
        // of 2, two writes are refused, the input is removed at 0, and the third write is stored.
        UInt32 u32Left = FailWrites(Board());
        if (u32Left > 0) {
            SetFailWrites(Board(), u32Left - 1);
            return false;
        }
    }
    return CI2cRegisterFile::Write(i_pData, i_u32Len);
}

void CEp91a1kModel::SetPresent(CBoardFile& io_objBoard, bool i_bPresent)
{
    if (i_bPresent)
        io_objBoard.RemoveInput(PRESENCE_INPUT);
    else
        io_objBoard.SetInput(PRESENCE_INPUT, "absent");
}

bool CEp91a1kModel::IsPresent(CBoardFile& io_objBoard)
{
    std::string strValue;
    // A missing input means present, so a new board has the chip without any setup.
    return !io_objBoard.GetInput(PRESENCE_INPUT, strValue) || strValue != "absent";
}

void CEp91a1kModel::SetFailWrites(CBoardFile& io_objBoard, UInt32 i_u32Count)
{
    if (i_u32Count == 0)
        io_objBoard.RemoveInput(FAIL_INPUT);
    else
        io_objBoard.SetInput(FAIL_INPUT, std::to_string(i_u32Count));
}

UInt32 CEp91a1kModel::FailWrites(CBoardFile& io_objBoard)
{
    std::string strValue;
    if (!io_objBoard.GetInput(FAIL_INPUT, strValue))
        return 0;
    // Text that does not start with a number gives 0, which means no failures are armed.
    return UInt32(strtoul(strValue.c_str(), nullptr, 10));
}

void CEp91a1kModel::Registers(CBoardFile& io_objBoard, UInt8* o_pu8Hdcp, UInt8* o_pu8Mute)
{
    CBoardLockGuard objGuard(io_objBoard);
    UInt32 u32Size = 0;
    const UInt8* pRegs = io_objBoard.FindRegion(RegionOf(), &u32Size);
    // A missing or short region reads as zeros, so the outputs are set on every path.
    bool bStored = pRegs != nullptr && u32Size >= REGISTERS;
    *o_pu8Hdcp = bStored ? pRegs[REG_HDCP] : 0;
    *o_pu8Mute = bStored ? pRegs[REG_MUTE] : 0;
}

std::string CEp91a1kModel::Describe()
{
    return "EP91A1K HDMI chip: bus 0 at 0x59 (board kind decoder), 0x00 HDCP, 0x01 line-out mute";
}

std::vector<IChipModel::T_Map> CEp91a1kModel::Maps()
{
    return {T_Map{MAP_NAME, RegionOf(), REGISTERS}};
}
