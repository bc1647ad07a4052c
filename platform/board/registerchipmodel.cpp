/*
 * Builds one register-file device for each table row, puts it behind a channel of the first
 * multiplexer and enters it in the chip model registry. The first call of AttachAll() or Find()
 * creates the whole set, which then lives until exit. A write passes the register-range and NAK
 * checks here before the base class handles it.
 */
#include "registerchipmodel.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "boardfile.h"
#include "i2cbus.h"
#include "pca9547model.h"

namespace {
const char* const MAP_NAME = "regs";
} // namespace

const std::vector<CRegisterChipModel::T_Chip>& CRegisterChipModel::Table()
{
    static const std::vector<T_Chip> s_vecChips = {
        {"epf021a", 0x64, 1, 3, "EPF021A front end: 0x00 HDCP, 0x01/0x02 CEC opcode to send on HDMI/HDBT"},
        {"cs4272-da", 0x11, 0, 256, "CS4272 codec, DA half (line out)"},
        {"cs4272-ad", 0x10, 0, 256, "CS4272 codec, AD half (analogue input)"},
        {"codec-d2", 0x69, 0, 256, "second audio codec"},
    };
    return s_vecChips;
}

namespace {
std::vector<std::unique_ptr<CRegisterChipModel>>& Chips()
{
    // What the chips hang on is made first, so it outlives them at exit.
    CBoardFile& objBoard = CBoardFile::Instance();
    CI2cBus& objBus = CI2cBus::Instance(0);
    CPca9547Model& objMux = CPca9547Model::Instance(CPca9547Model::FIRST_ADDR);
    static std::vector<std::unique_ptr<CRegisterChipModel>> s_vecChips = [&] {
        std::vector<std::unique_ptr<CRegisterChipModel>> vec;
        for (const CRegisterChipModel::T_Chip& c : CRegisterChipModel::Table())
            vec.emplace_back(new CRegisterChipModel(objBoard, objBus, objMux, c));
        return vec;
    }();
    return s_vecChips;
}
} // namespace

void CRegisterChipModel::AttachAll()
{
    // The first call constructs the chips, whose constructors do the attaching; later calls change
    // nothing.
    Chips();
}

CRegisterChipModel* CRegisterChipModel::Find(const std::string& i_strName)
{
    for (auto& pChip : Chips()) {
        if (pChip->Name() == i_strName)
            return pChip.get();
    }
    return nullptr;
}

CRegisterChipModel::CRegisterChipModel(CBoardFile& io_objBoard, CI2cBus& io_objBus, CPca9547Model& io_objMux,
                                       const T_Chip& i_stChip)
    : CI2cRegisterFile(io_objBoard, std::string(i_stChip.pszName) + "." + MAP_NAME, i_stChip.u32Registers),
      m_objBoard(io_objBoard), m_objBus(io_objBus), m_objMux(io_objMux), m_stChip(i_stChip)
{
    // Attaching goes through the multiplexer but the destructor detaches from m_objBus, so
    // io_objBus must be the bus that io_objMux sits on.
    m_objMux.AttachBehind(m_stChip.u32Channel, m_stChip.u8Addr, this);
    CChipModels::Register(this);
}

CRegisterChipModel::~CRegisterChipModel()
{
    CChipModels::Unregister(this);
    m_objBus.Detach(this);
}

bool CRegisterChipModel::NakArmed(UInt8 i_u8Reg)
{
    char szKey[80];
    snprintf(szKey, sizeof(szKey), "%s:0x%02x", m_stChip.pszName, i_u8Reg);
    // The injected error number only counts as zero or not: any failure armed for this key becomes
    // a refused message.
    if (m_objBus.Faults().Check("NAK", szKey) != 0)
        return true;
    std::string strValue;
    if (!m_objBoard.GetInput(CChipModels::NakInput(m_stChip.pszName), strValue))
        return false;
    // Base 0 accepts "0x10", "16" and "020" for the same register. Text without digits, such as
    // "off", or with anything after the number arms nothing, and a number above 255 can match no
    // register byte.
    char* pEnd = nullptr;
    unsigned long u32Reg = strtoul(strValue.c_str(), &pEnd, 0);
    return pEnd != strValue.c_str() && *pEnd == '\0' && u32Reg == i_u8Reg;
}

bool CRegisterChipModel::Write(const UInt8* i_pData, UInt32 i_u32Len)
{
    // Only the first byte, the register number, is judged here: with 3 registers, 0x02 passes and
    // 0x03 is refused, while with 256 no byte is out of range. An empty message goes straight to
    // the base class.
    if (i_u32Len > 0 && (i_pData[0] >= m_stChip.u32Registers || NakArmed(i_pData[0])))
        return false;
    return CI2cRegisterFile::Write(i_pData, i_u32Len);
}

std::string CRegisterChipModel::Describe()
{
    char szLine[200];
    snprintf(szLine, sizeof(szLine), "%s: bus 0 at 0x%02x behind PCA9547 0x%02x channel %u, %u registers",
             m_stChip.pszWhat, m_stChip.u8Addr, m_objMux.Address(), m_stChip.u32Channel, m_stChip.u32Registers);
    return szLine;
}

std::vector<IChipModel::T_Map> CRegisterChipModel::Maps()
{
    return {T_Map{MAP_NAME, RegionName(), m_stChip.u32Registers}};
}
