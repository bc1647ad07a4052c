/*
 * Carries out the signal and chip commands: setting inputs, listing chips, dumping registers,
 * saving EDID and making a chip refuse a register. SignalCommand and ChipCommand first touch the
 * device registry, then pass the work to helpers that look up a chip or map by name. Registers are
 * read as copies from the board, and settings are stored in it as inputs. Wrong usage or a bad
 * register number returns 2, other failures return 1.
 */
#include "chipcmd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boardfile.h"
#include "chipmodel.h"
#include "deviceregistry.h"
#include "signalinputs.h"

const char* const g_pszChipUsage =
    "       simctl signal INPUT SCENARIO... | INPUT none | show\n"
    "       simctl chip list | dump CHIP.MAP | dump CHIP | edid CHIP FILE | nak CHIP[.MAP] REG|off\n";

namespace {
int Usage()
{
    fprintf(stderr, "usage:\n%s", g_pszChipUsage);
    return 2;
}

void ListInputs()
{
    fprintf(stderr, "inputs:");
    for (const CSignalInputs::T_Input& in : CSignalInputs::All())
        fprintf(stderr, " %s", in.pszName);
    fprintf(stderr, "\n");
}

// A chip's map by "CHIP.MAP", or by "CHIP" for a chip of one map; false
// with a message when there is none.
bool FindMap(const std::string& i_strName, IChipModel::T_Map& o_stMap)
{
    // The whole name is tried first, so a chip with a single map needs no map name. A chip with
    // several maps does not match here and must be given as "CHIP.MAP".
    IChipModel* pWhole = CChipModels::Find(i_strName);
    if (pWhole && pWhole->Maps().size() == 1) {
        o_stMap = pWhole->Maps()[0];
        return true;
    }
    // Splits at the last dot, so a chip name may hold dots itself: "a.b.c" is map "c" of chip
    // "a.b".
    size_t u32Dot = i_strName.rfind('.');
    IChipModel* pChip = u32Dot == std::string::npos ? nullptr : CChipModels::Find(i_strName.substr(0, u32Dot));
    if (pChip) {
        for (const IChipModel::T_Map& m : pChip->Maps()) {
            if (m.strName == i_strName.substr(u32Dot + 1)) {
                o_stMap = m;
                return true;
            }
        }
    }
    fprintf(stderr, "simctl: no chip map <%s> (see simctl chip list)\n", i_strName.c_str());
    return false;
}

// A copy of a map's registers (zero when nobody has touched the chip yet).
std::vector<uint8_t> ReadMap(CBoardFile& io_objBoard, const IChipModel::T_Map& i_stMap)
{
    // Starts as zeros of the map's size, which is what the caller gets when the region is absent
    // or has another size.
    std::vector<uint8_t> vecRegs(i_stMap.u32Size, 0);
    // Held until the return, because pRegs points at the board's data and the copy must be
    // finished before the guard goes.
    CBoardLockGuard objGuard(io_objBoard);
    uint32_t u32Size = 0;
    const uint8_t* pRegs = io_objBoard.FindRegion(i_stMap.strRegion, &u32Size);
    if (pRegs && u32Size == i_stMap.u32Size)
        memcpy(vecRegs.data(), pRegs, u32Size);
    return vecRegs;
}

int ChipList()
{
    for (IChipModel* pChip : CChipModels::All()) {
        printf("%s  %s\n  maps:", pChip->Name().c_str(), pChip->Describe().c_str());
        for (const IChipModel::T_Map& m : pChip->Maps())
            printf(" %s", m.strName.c_str());
        printf("\n");
    }
    return 0;
}

int ChipEdid(CBoardFile& io_objBoard, const char* i_pszChip, const char* i_pszFile)
{
    IChipModel* pChip = CChipModels::Find(i_pszChip);
    IChipModel::T_Map stMap;
    if (!pChip || pChip->EdidMap().empty()) {
        fprintf(stderr, "simctl: no chip <%s> with EDID memory (see simctl chip list)\n", i_pszChip);
        return 1;
    }
    // Goes through FindMap with the full "CHIP.MAP" name; FindMap prints its own message when it
    // fails.
    if (!FindMap(pChip->Name() + "." + pChip->EdidMap(), stMap))
        return 1;
    std::vector<uint8_t> vecEdid = ReadMap(io_objBoard, stMap);
    // Opened only after the chip and map are found, so a mistyped chip name does not empty an
    // existing file.
    FILE* pFile = fopen(i_pszFile, "wb");
    if (!pFile) {
        fprintf(stderr, "simctl: cannot write <%s>: %s\n", i_pszFile, strerror(errno));
        return 1;
    }
    bool bOk = fwrite(vecEdid.data(), 1, vecEdid.size(), pFile) == vecEdid.size();
    // fclose stands first so that it runs even after a short write, and its result counts because
    // buffered data may fail to reach the file only then.
    bOk = fclose(pFile) == 0 && bOk;
    if (!bOk) {
        fprintf(stderr, "simctl: cannot write <%s>\n", i_pszFile);
        return 1;
    }
    return 0;
}

// Sets or removes the input that makes a chip refuse one register. The name may be a chip or one
// map of it; the two cases take their register limit from different calls, and a limit of 0 means
// there is nothing to refuse.
int ChipNak(CBoardFile& io_objBoard, const char* i_pszChip, const char* i_pszReg)
{
    IChipModel* pChip = CChipModels::Find(i_pszChip);
    uint32_t u32Registers = pChip ? pChip->NakRegisters() : 0;
    // "CHIP.MAP": one map of a chip of several.
    const char* pszDot = strrchr(i_pszChip, '.');
    IChipModel* pOwner = pChip == nullptr && pszDot ? CChipModels::Find(std::string(i_pszChip, pszDot)) : nullptr;
    if (pOwner != nullptr) {
        // The full typed name is compared with the map's region here, whereas FindMap compares
        // only the part after the dot with the map's name.
        for (const IChipModel::T_Map& stMap : pOwner->Maps())
            if (stMap.strRegion == i_pszChip)
                pChip = pOwner;
        u32Registers = pChip ? pChip->NakMapRegisters() : 0;
    }
    if (!pChip || u32Registers == 0) {
        fprintf(stderr, "simctl: no chip <%s> that can refuse a register (see simctl chip list)\n", i_pszChip);
        return 1;
    }
    std::string strInput = CChipModels::NakInput(i_pszChip);
    // Checked before the number is parsed, since "off" is not one.
    if (strcmp(i_pszReg, "off") == 0) {
        io_objBoard.RemoveInput(strInput);
        return 0;
    }
    char* pEnd = nullptr;
    errno = 0;
    unsigned long u32Reg = strtoul(i_pszReg, &pEnd, 0);
    // Base 0 takes "31", "0x1f" and "037" as the same register. The minus sign is refused because
    // strtoul would wrap it to a large number; *pEnd catches trailing text and errno an overflow.
    if (!*i_pszReg || *i_pszReg == '-' || *pEnd || errno || u32Reg >= u32Registers) {
        fprintf(stderr, "simctl: bad register <%s> of %s (0 to 0x%x, or off)\n", i_pszReg, i_pszChip, u32Registers - 1);
        return 2;
    }
    char szValue[16];
    // Stores one form whatever was typed: "10" becomes "0x0a". The value is below a 32-bit limit,
    // so at most ten characters and the end mark go into the 16 bytes.
    snprintf(szValue, sizeof(szValue), "0x%02lx", u32Reg);
    if (!io_objBoard.SetInput(strInput, szValue)) {
        fprintf(stderr, "simctl: the board has no room for input <%s>\n", strInput.c_str());
        return 1;
    }
    return 0;
}

int SignalShow(CBoardFile& io_objBoard)
{
    for (const CSignalInputs::T_Input& in : CSignalInputs::All())
        printf("%-6s %s\n", in.pszName, CSignalInputs::Text(io_objBoard, in).c_str());
    for (IChipModel* pChip : CChipModels::All()) {
        for (const std::string& strLine : pChip->SignalReport())
            printf("%s\n", strLine.c_str());
    }
    return 0;
}
} // namespace

// Prints rows of 16 bytes, each led by its offset in hex. A last short row still gets its line
// end: 20 bytes give row "00:" with 16 values and row "10:" with 4. A size of 0 prints nothing.
void PrintRegisterDump(const uint8_t* i_pRegs, uint32_t i_u32Size)
{
    for (uint32_t i = 0; i < i_u32Size; ++i) {
        if (i % 16 == 0)
            printf("%02x:", i);
        printf(" %02x", i_pRegs[i]);
        if (i % 16 == 15 || i + 1 == i_u32Size)
            printf("\n");
    }
}

int SignalCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    // The chip models register themselves with the board's devices.
    CDeviceRegistry::Instance();
    // Tested before the count check below, as "show" is the one form with a single argument.
    if (i_argc == 1 && strcmp(i_argv[0], "show") == 0)
        return SignalShow(io_objBoard);
    if (i_argc < 2)
        return Usage();
    const CSignalInputs::T_Input* pInput = CSignalInputs::Find(i_argv[0]);
    if (!pInput) {
        fprintf(stderr, "simctl: no input <%s>; ", i_argv[0]);
        ListInputs();
        return 1;
    }
    // Joins the remaining arguments with single spaces, so a scenario of several words needs no
    // quotes: "a" "b" becomes "a b".
    std::string strText;
    for (int i = 1; i < i_argc; ++i)
        strText += std::string(i > 1 ? " " : "") + i_argv[i];
    std::string strError;
    if (!CSignalInputs::Set(io_objBoard, *pInput, strText, strError)) {
        fprintf(stderr, "simctl: %s: %s\n", pInput->pszName, strError.c_str());
        return 1;
    }
    return 0;
}

int ChipCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    // Needed before the lookups below, which search the registered chip models.
    CDeviceRegistry::Instance();
    // Each sub-command is matched together with its exact argument count; a missing, unknown or
    // miscounted one falls through to the usage text.
    std::string strCmd = i_argc > 0 ? i_argv[0] : "";
    if (strCmd == "list" && i_argc == 1)
        return ChipList();
    if (strCmd == "dump" && i_argc == 2) {
        IChipModel::T_Map stMap;
        if (!FindMap(i_argv[1], stMap))
            return 1;
        std::vector<uint8_t> vecRegs = ReadMap(io_objBoard, stMap);
        PrintRegisterDump(vecRegs.data(), uint32_t(vecRegs.size()));
        return 0;
    }
    if (strCmd == "edid" && i_argc == 3)
        return ChipEdid(io_objBoard, i_argv[1], i_argv[2]);
    if (strCmd == "nak" && i_argc == 3)
        return ChipNak(io_objBoard, i_argv[1], i_argv[2]);
    return Usage();
}
