/*
 * Attaches one register file per table row to its bus, with a condition that compares the board's
 * kind. All rows are attached whatever the current kind is; the condition decides which of them
 * answer.
 */
#include "kindchips.h"

#include <memory>
#include <string>
#include <vector>

#include "boardfile.h"
#include "i2cbus.h"
#include "i2cregisterfile.h"

namespace {
const CKindChips::T_Chip s_astChips[] = {
    {"ipdecoder", 0, 0x69, "22393 audio clock chip"},
    {"ipdecoder", 0, 0x11, "CS4272 codec"},
    {"encoderlite", 0, 0x42, "board FPGA (the ADV7441's interrupt registers)"},
};

struct T_Attached {
    std::unique_ptr<CI2cRegisterFile> pFile;
    CI2cBus* pBus;
    ~T_Attached()
    {
        // The bus keeps only a raw pointer, so the chip is detached here, before the member's own
        // destruction frees it.
        if (pFile)
            pBus->Detach(pFile.get());
    }
};
} // namespace

const CKindChips::T_Chip* CKindChips::Table(UInt32* o_pu32Count)
{
    *o_pu32Count = UInt32(sizeof(s_astChips) / sizeof(s_astChips[0]));
    return s_astChips;
}

void CKindChips::AttachAll()
{
    // What the chips hang on is made first, so it outlives them at exit.
    CBoardFile& objBoard = CBoardFile::Instance();
    CI2cBus::Instance(0);
    CI2cBus::Instance(1);
    static std::vector<T_Attached> s_vecChips = [&] {
        // Made at full size and filled in place, because T_Attached can be neither copied nor
        // moved.
        std::vector<T_Attached> vec(sizeof(s_astChips) / sizeof(s_astChips[0]));
        for (size_t i = 0; i < vec.size(); ++i) {
            const T_Chip& c = s_astChips[i];
            CI2cBus& objBus = CI2cBus::Instance(c.u32Bus);
            vec[i].pBus = &objBus;
            vec[i].pFile.reset(new CI2cRegisterFile(objBoard, CI2cBus::RegionName(c.u32Bus, c.u8Addr)));
            std::string strKind = c.pszKind;
            // The kind is read at each call, so a changed board kind takes effect without
            // attaching again.
            objBus.Attach(c.u8Addr, vec[i].pFile.get(), [&objBoard, strKind] { return objBoard.Kind() == strKind; });
        }
        return vec;
    }();
}
