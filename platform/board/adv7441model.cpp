/*
 * Simulates an ADV7441 video receiver: register maps kept in board-file regions answer on an I2C
 * bus, with a separate EDID memory on the primary chip. Control bytes are stored as written, while
 * status and measurement registers are worked out at read time from the signal scenario set for
 * the selected input. Reads go through RegRead to ComputeMain or ComputeHdmi, and both rely on
 * Selected to turn the stored routing registers into an input and its signal. Output gives the
 * capture side the same selection as a picture size and rate, and SignalReport puts it into text.
 * Get, Set, Peek and the other outside entry points that touch registers hold the board lock,
 * while the helpers beneath them take none.
 */
#include "adv7441model.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "boardfile.h"
#include "i2cbus.h"
#include "i2cregisterfile.h"
#include "registerspace.h"
#include "signalinputs.h"

namespace {
// Indexed by E_Map, and also the suffix of a map's region name, so "adv7441" and "main" give
// "adv7441.main". A changed entry moves that map to another region.
const char* const MAP_NAMES[CAdv7441Model::MAP_COUNT] = {"main", "intr", "map31", "edidctl", "hdmi", "edid"};
// Both address tables end before MAP_EDID, so the EDID memory must stay the last map in E_Map; its
// address comes from EDID_ADDR.
const uint8_t PRIMARY_ADDR[CAdv7441Model::MAP_EDID] = {0x21, 0x23, 0x31, 0x33, 0x35};
const uint8_t ALTERNATE_ADDR[CAdv7441Model::MAP_EDID] = {0x20, 0x22, 0x30, 0x32, 0x34};
// Indexed by E_Input. These strings are also the keys Selected looks signals up by, so they must
// match the names CSignalInputs::Find knows.
const char* const INPUT_NAMES[] = {"none", "hdmi1", "hdmi2", "vga", "ypbpr", "cvbs"};
const char* const PICTURE_NAMES[] = {"", "HDMI1", "HDMI2", "VGA", "YPBPR", "CVBS"};
const uint32_t DEFAULT_VSYNC = 4;
const uint8_t CVBS_MODE = 0x0E; // main 0x00 as the composite set-up leaves it

// Model state beside the maps, "NAME.model": the stuck EDID byte.
enum { ST_STUCK_OFFSET, ST_STUCK_WRITES, ST_SIZE = 8 };

// Rounds to the nearest integer and limits the result to the register field's width, so that a
// very low frequency cannot spill into neighbouring flag bits. With a limit of 0x3FFF the high
// byte is at most 0x3F, which leaves bits 7 and 6 of main 0xB1 free.
uint32_t Capped(double i_d, uint32_t i_u32Max)
{
    long l = std::lround(i_d);
    return l < 0 ? 0 : (uint32_t(l) > i_u32Max ? i_u32Max : uint32_t(l));
}

// Channel-status sampling-frequency code; 1 means "not indicated".
uint8_t StatusRateCode(uint32_t i_u32Rate)
{
    switch (i_u32Rate) {
    case 44100: return 0;
    case 48000: return 2;
    case 32000: return 3;
    case 88200: return 8;
    case 96000: return 10;
    case 176400: return 12;
    case 192000: return 14;
    // A rate outside the list, such as 22050, is passed on as "not indicated" rather than as the
    // nearest known rate.
    default: return 1;
    }
}

// Audio infoframe sampling-frequency code; 0 refers to the stream.
uint8_t InfoframeRateCode(uint32_t i_u32Rate)
{
    // The order of the table is the code: 48000 stands at index 2 and yields 3. Inserting a rate
    // would shift the codes behind it.
    static const uint32_t s_au32Rates[] = {32000, 44100, 48000, 88200, 96000, 176400, 192000};
    for (uint8_t i = 0; i < 7; ++i) {
        if (s_au32Rates[i] == i_u32Rate)
            return uint8_t(i + 1);
    }
    return 0;
}

// Channel-status word length: bits 3-1 the code, bit 0 the maximum-length bit.
uint8_t StatusWordLength(uint32_t i_u32Bits)
{
    // Two lengths can share a code and differ in bit 0 alone: 20 bits give 0x0A and 24 bits give
    // 0x0B. Unlisted lengths give 0.
    switch (i_u32Bits) {
    case 16: return 1 << 1;
    case 17: return 7 << 1;
    case 18: return 2 << 1;
    case 19: return 4 << 1;
    case 20: return 5 << 1;
    case 21: return (7 << 1) | 1;
    case 22: return (2 << 1) | 1;
    case 23: return (4 << 1) | 1;
    case 24: return (5 << 1) | 1;
    default: return 0;
    }
}

uint8_t InfoframeSizeCode(uint32_t i_u32Bits)
{
    // Sizes that have no code here, such as 18 bits, give 0; the exact length is then still
    // readable through StatusWordLength's register.
    return i_u32Bits == 16 ? 1 : i_u32Bits == 20 ? 2 : i_u32Bits == 24 ? 3 : 0;
}
} // namespace

// The EDID EEPROM: a byte that the write protect or a stuck cell refuses
// keeps its old value, though the write is acknowledged.
class CAdv7441Model::CEdidMemory : public CI2cRegisterFile
{
public:
    explicit CEdidMemory(CAdv7441Model& io_objChip)
        : CI2cRegisterFile(io_objChip.m_objBoard, io_objChip.m_strName + "." + MAP_NAMES[MAP_EDID], MAP_SIZE),
          m_objChip(io_objChip)
    {
    }
    uint8_t* Registers() { return Regs(); }

    bool Write(const UInt8* i_pData, UInt32 i_u32Len) override
    {
        // The lock spans the snapshot, the write and the putting back, so another holder of the
        // board lock cannot see a refused byte with its new value.
        CBoardLockGuard objGuard(m_objChip.m_objBoard);
        uint8_t* pRegs = Regs();
        if (!pRegs)
            return false;
        // The base class stores the whole message first, so the old contents are needed to undo
        // the refused bytes afterwards.
        uint8_t au8Before[MAP_SIZE];
        memcpy(au8Before, pRegs, MAP_SIZE);
        if (!CI2cRegisterFile::Write(i_pData, i_u32Len))
            return false;
        // Byte 0 of the message is the start offset and data begins at index 1. The offset wraps
        // at 256: a start of 0xFE with four data bytes checks 0xFE, 0xFF, 0x00 and 0x01.
        // EdidStores has a side effect, so it must be asked once per data byte.
        for (UInt32 i = 1; i < i_u32Len; ++i) {
            uint8_t u8Offset = uint8_t(i_pData[0] + i - 1);
            if (!m_objChip.EdidStores(u8Offset))
                pRegs[u8Offset] = au8Before[u8Offset];
        }
        return true;
    }

private:
    CAdv7441Model& m_objChip;
};

CAdv7441Model& CAdv7441Model::Instance()
{
    // What the chip hangs on is made first, so it outlives it at exit.
    CBoardFile& objBoard = CBoardFile::Instance();
    CI2cBus& objBus = CI2cBus::Instance(0);
    CRegisterSpace& objSpace = CRegisterSpace::Instance();
    static CAdv7441Model s_objChip(objBoard, objBus, objSpace, "adv7441", false);
    return s_objChip;
}

CAdv7441Model::CAdv7441Model(CBoardFile& io_objBoard, CI2cBus& io_objBus, CRegisterSpace& io_objSpace,
                             const std::string& i_strName, bool i_bAlternate)
    : m_objBoard(io_objBoard), m_objBus(io_objBus), m_objSpace(io_objSpace), m_strName(i_strName),
      m_bAlternate(i_bAlternate)
{
    // Maps are added in E_Map order because Regs uses the map number as the index into m_vecMaps.
    // The callback asks for the board kind when it is called, so the answer is not fixed at
    // construction.
    for (int i = 0; i < MAP_EDID; ++i) {
        m_vecMaps.emplace_back(new CMap(*this, m_objBoard, m_strName + "." + MAP_NAMES[i], E_Map(i)));
        m_objBus.Attach(MapAddress(E_Map(i), m_bAlternate), m_vecMaps.back().get(), [this] { return OnBoard(); });
    }
    // An alternate chip has no EDID memory; m_pEdid stays null and Regs returns null for MAP_EDID,
    // so a Get of that map yields 0.
    if (!m_bAlternate) {
        m_pEdid.reset(new CEdidMemory(*this));
        m_objBus.Attach(EDID_ADDR, m_pEdid.get(), [this] { return OnBoard(); });
    }
    // Registration comes last, when the maps a listing would walk through exist.
    CChipModels::Register(this);
}

CAdv7441Model::~CAdv7441Model()
{
    // Undoes the constructor: off the model list first, then off the bus, since the bus holds raw
    // pointers to maps that are freed once this body ends.
    CChipModels::Unregister(this);
    for (auto& pMap : m_vecMaps)
        m_objBus.Detach(pMap.get());
    if (m_pEdid)
        m_objBus.Detach(m_pEdid.get());
}

const char* CAdv7441Model::MapName(E_Map i_eMap)
{
    return MAP_NAMES[i_eMap];
}

uint8_t CAdv7441Model::MapAddress(E_Map i_eMap, bool i_bAlternate)
{
    // Answers for the alternate chip too, although its constructor attaches nothing at this
    // address.
    if (i_eMap == MAP_EDID)
        return EDID_ADDR;
    return i_bAlternate ? ALTERNATE_ADDR[i_eMap] : PRIMARY_ADDR[i_eMap];
}

bool CAdv7441Model::OnBoard()
{
    return m_objBoard.Kind() == BOARD_KIND;
}

uint8_t* CAdv7441Model::State()
{
    return m_objBoard.Region(m_strName + ".model", ST_SIZE);
}

uint8_t* CAdv7441Model::Regs(E_Map i_eMap)
{
    if (i_eMap == MAP_EDID)
        return m_pEdid ? m_pEdid->Registers() : nullptr;
    return m_vecMaps[i_eMap]->Registers();
}

void CAdv7441Model::PowerOn()
{
    // Clears the chip's own maps. The EDID memory and the stuck-byte state are left out, so both
    // survive a reset.
    for (auto& pMap : m_vecMaps) {
        uint8_t* pRegs = pMap->Registers();
        if (pRegs)
            memset(pRegs, 0, MAP_SIZE);
    }
}

void CAdv7441Model::RegWritten(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Value)
{
    // Bit 7 of main 0x0F is the reset command. PowerOn zeroes this register along with the rest.
    if (i_eMap == MAP_MAIN && i_u8Reg == 0x0F && (i_u8Value & 0x80))
        PowerOn();
}

// Decides whether one written byte sticks. A stuck cell is tested before the write protect, so a
// refused write uses up one stuck count even while the protect is on. With a count of 2, the first
// two writes to that offset are refused and the third goes on to the protect check.
bool CAdv7441Model::EdidStores(uint8_t i_u8Offset)
{
    uint8_t* pState = State();
    if (pState && pState[ST_STUCK_WRITES] > 0 && pState[ST_STUCK_OFFSET] == i_u8Offset) {
        --pState[ST_STUCK_WRITES];
        return false;
    }
    std::string strWp;
    if (!m_objBoard.GetInput(EDID_WP_INPUT, strWp) || strWp != "on")
        return true;
    // With the protect on, a byte is stored when bit 2 of the protect line register is clear and
    // bit 1 of the EDID line register is set; either one wrong refuses it.
    return (m_objSpace.Peek(WP_LINE_REG) & 0x04) == 0 && (m_objSpace.Peek(EDID_LINE_REG) & 0x02) != 0;
}

void CAdv7441Model::StickEdidByte(uint8_t i_u8Offset, uint32_t i_u32Writes)
{
    CBoardLockGuard objGuard(m_objBoard);
    uint8_t* pState = State();
    if (!pState)
        return;
    // There is room for one stuck offset, so a second call replaces the first, and a count of 0
    // frees the cell.
    pState[ST_STUCK_OFFSET] = i_u8Offset;
    // The count is kept in a single byte: 300 becomes 255 instead of wrapping to 44.
    pState[ST_STUCK_WRITES] = uint8_t(i_u32Writes > 255 ? 255 : i_u32Writes);
}

CSignalScenario::T_Signal CAdv7441Model::InputSignal(const char* i_pszInput)
{
    const CSignalInputs::T_Input* pInput = CSignalInputs::Find(i_pszInput);
    // An unknown input name gives a default-constructed signal rather than an error.
    return pInput ? CSignalInputs::Get(m_objBoard, *pInput) : CSignalScenario::T_Signal();
}

CAdv7441Model::T_Selected CAdv7441Model::Selected()
{
    // Works from the stored control bytes and returns the default selection when a map is
    // unavailable or the routing value is not handled.
    T_Selected st;
    uint8_t* pMain = Regs(MAP_MAIN);
    uint8_t* pHdmi = Regs(MAP_HDMI);
    if (!pMain || !pHdmi)
        return st;
    // The low four bits of main 0x05 pick the input group, and a second register settles the rest.
    // After PowerOn both main 0x05 and main 0x00 are 0, which selects YPbPr.
    switch (pMain[0x05] & 0x0F) {
    case 5:
    case 6: st.eInput = (pHdmi[0x00] & 1) ? INPUT_HDMI2 : INPUT_HDMI1; break;
    case 2: st.eInput = INPUT_VGA; break;
    case 0:
    case 1: st.eInput = pMain[0x00] == CVBS_MODE ? INPUT_CVBS : INPUT_YPBPR; break;
    default: return st;
    }
    st.stSignal = InputSignal(INPUT_NAMES[st.eInput]);
    // Present and locked are separate: a signal marked unlocked still counts as present, and the
    // measurements in ComputeMain still report it.
    st.bLocked = st.stSignal.bPresent && !st.stSignal.bUnlocked;
    return st;
}

uint8_t CAdv7441Model::RegRead(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Stored)
{
    // With no signal input set, reads return the stored bytes, so status values placed with Set
    // come through unchanged.
    if (!CSignalInputs::AnySet(m_objBoard))
        return i_u8Stored;
    if (i_eMap == MAP_MAIN)
        return ComputeMain(i_u8Reg, i_u8Stored);
    if (i_eMap == MAP_HDMI)
        return ComputeHdmi(i_u8Reg, i_u8Stored);
    return i_u8Stored;
}

uint8_t CAdv7441Model::ComputeMain(uint8_t i_u8Reg, uint8_t i_u8Stored)
{
    bool bStdi = (i_u8Reg >= 0xB1 && i_u8Reg <= 0xB5) || i_u8Reg == 0xCA || i_u8Reg == 0xCB;
    if (!bStdi && i_u8Reg != 0x10)
        return i_u8Stored;
    T_Selected stSel = Selected();
    const CSignalScenario::T_Signal& st = stSel.stSignal;
    if (i_u8Reg == 0x10) {
        if (stSel.eInput != INPUT_CVBS)
            return i_u8Stored;
        // The mask 0x8E clears bits 6-4 and bit 0 before they are filled in. PAL puts 4 into bits
        // 6-4, other standards 0. The standard follows presence, while bit 0 needs lock.
        return uint8_t((i_u8Stored & 0x8E) | (st.bPresent && st.bPal ? 0x40 : 0) | (stSel.bLocked ? 0x01 : 0));
    }
    // Returning 0 also clears bit 7 of 0xB1, which SignalReport reads as an invalid measurement.
    // The two frequency checks guard the divisions below.
    if ((stSel.eInput != INPUT_VGA && stSel.eInput != INPUT_YPBPR) || !st.bPresent || st.u32HFreq == 0 ||
        st.dVFreq <= 0)
        return 0;
    // Block is the clock count over eight lines and field the clock count of one vertical period
    // divided by 256. They are split over 0xB1/0xB2 and 0xCA/0xCB.
    uint32_t u32Block = Capped(STDI_CLOCK_HZ * 8 / st.u32HFreq, 0x3FFF);
    uint32_t u32Field = Capped(STDI_CLOCK_HZ / 256 / st.dVFreq, 0x1FFF);
    uint32_t u32Vsync = st.u32VsyncLines ? st.u32VsyncLines : DEFAULT_VSYNC;
    switch (i_u8Reg) {
    case 0xB1: return uint8_t(0x80 | (st.bInterlaced ? 0x40 : 0) | (u32Block >> 8));
    case 0xB2: return uint8_t(u32Block);
    // The sync width shares this byte with the top three bits of the line count. For 525 lines
    // (0x20D) and the default width of 4, 0xB3 reads 0x22 and 0xB4 reads 0x0D.
    case 0xB3: return uint8_t((u32Vsync << 3) | ((st.u32Lines >> 8) & 0x07));
    case 0xB4: return uint8_t(st.u32Lines);
    case 0xB5: return uint8_t((st.bUnlocked ? 0 : 0x80) | (st.bFlagA ? 0x08 : 0) | (st.bFlagB ? 0x20 : 0));
    case 0xCA: return uint8_t(u32Field >> 8);
    default: return uint8_t(u32Field);
    }
}

uint8_t CAdv7441Model::ComputeHdmi(uint8_t i_u8Reg, uint8_t i_u8Stored)
{
    // Registers listed here read 0 without lock. One added to the switch below must be listed too,
    // or the early return hands out its stored byte.
    bool bMeasured = (i_u8Reg >= 0x06 && i_u8Reg <= 0x0C) || i_u8Reg == 0x1E || i_u8Reg == 0x1F ||
                     (i_u8Reg >= 0x26 && i_u8Reg <= 0x29) || (i_u8Reg >= 0x38 && i_u8Reg <= 0x3A) || i_u8Reg == 0x91 ||
                     i_u8Reg == 0x92;
    if (i_u8Reg != 0x04 && i_u8Reg != 0x05 && !bMeasured)
        return i_u8Stored;
    T_Selected stSel = Selected();
    bool bHdmi = stSel.eInput == INPUT_HDMI1 || stSel.eInput == INPUT_HDMI2;
    bool bLocked = bHdmi && stSel.bLocked;
    const CSignalScenario::T_Signal& st = stSel.stSignal;
    uint32_t u32Audio = bLocked ? st.u32AudioRate : 0;
    if (i_u8Reg == 0x04) {
        // Bits 3 and 2 show presence on both ports whichever is selected; bits 1 and 0 concern the
        // selected input and need lock.
        return uint8_t((i_u8Stored & 0xF0) | (InputSignal("hdmi1").bPresent ? 0x08 : 0) |
                       (InputSignal("hdmi2").bPresent ? 0x04 : 0) | (bLocked ? 0x02 : 0) | (u32Audio ? 0x01 : 0));
    }
    if (i_u8Reg == 0x05) {
        uint8_t* pHdmi = Regs(MAP_HDMI);
        // Decryption needs a present HDCP signal on the selected HDMI port, but not lock. Bit 3 of
        // HDMI 0x02 is a disable bit, so a clear bit means enabled.
        bool bDecrypting = bHdmi && st.bPresent && st.bHdcp && pHdmi && !(pHdmi[0x02] & 0x08);
        return uint8_t((i_u8Stored & 0xBF) | (bDecrypting ? 0x40 : 0));
    }
    if (!bLocked)
        return 0;
    // An odd interlaced height gives field 0 the extra line: 487 becomes 244 and 243. A
    // progressive picture is carried by field 0, with field 1 at 0.
    uint32_t u32Field0 = st.bInterlaced ? (st.u32Height + 1) / 2 : st.u32Height;
    uint32_t u32Field1 = st.bInterlaced ? st.u32Height / 2 : 0;
    // These totals count half lines. A progressive total of 750 gives 1500, read as 0x05 and 0xDC;
    // an interlaced total of 1125 gives 1125 and 1124.
    uint32_t u32Half0 = st.bInterlaced ? st.u32TotalLines : 2 * st.u32TotalLines;
    uint32_t u32Half1 = st.bInterlaced ? st.u32TotalLines - 1 : 0;
    switch (i_u8Reg) {
    case 0x06: return uint8_t(Capped(st.dClockMHz * 1e6 / TMDS_STEP_HZ, 0xFF));
    case 0x07: return uint8_t((st.u32Width >> 8) & 0x0F);
    case 0x08: return uint8_t(st.u32Width);
    case 0x09: return uint8_t((u32Field0 >> 8) & 0x0F);
    case 0x0A: return uint8_t(u32Field0);
    case 0x0B: return uint8_t((st.bInterlaced ? 0x10 : 0) | ((u32Field1 >> 8) & 0x0F));
    case 0x0C: return uint8_t(u32Field1);
    case 0x1E: return uint8_t((st.u32TotalWidth >> 8) & 0x0F);
    case 0x1F: return uint8_t(st.u32TotalWidth);
    case 0x26: return uint8_t((u32Half0 >> 8) & 0x0F);
    case 0x27: return uint8_t(u32Half0);
    case 0x28: return uint8_t((u32Half1 >> 8) & 0x0F);
    case 0x29: return uint8_t(u32Half1);
    case 0x38: return u32Audio ? 0x20 : 0;
    // 0 is ambiguous here, as it is the code for 44100 and also the answer without audio; 0x38 or
    // 0x91 tells the two apart.
    case 0x39: return u32Audio ? StatusRateCode(u32Audio) : 0;
    case 0x3A: return u32Audio ? StatusWordLength(st.u32AudioBits) : 0;
    case 0x91: return u32Audio ? 1 : 0;
    case 0x92:
        if (!u32Audio)
            return 0;
        // At 48000 Hz and 24 bits this is (3 << 2) | 3 = 0x0F. With bAudioCsOnly the rate part is
        // 0, giving 0x03, and the rate has to be taken from 0x39.
        return uint8_t(((st.bAudioCsOnly ? 0 : InfoframeRateCode(u32Audio)) << 2) | InfoframeSizeCode(st.u32AudioBits));
    default: return i_u8Stored;
    }
}

uint8_t CAdv7441Model::Get(E_Map i_eMap, uint8_t i_u8Reg)
{
    CBoardLockGuard objGuard(m_objBoard);
    uint8_t* pRegs = Regs(i_eMap);
    // Returns the stored byte without the computed status; Peek gives what RegRead makes of it.
    return pRegs ? pRegs[i_u8Reg] : 0;
}

void CAdv7441Model::Set(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Value)
{
    CBoardLockGuard objGuard(m_objBoard);
    uint8_t* pRegs = Regs(i_eMap);
    if (pRegs)
        pRegs[i_u8Reg] = i_u8Value;
}

uint8_t CAdv7441Model::Peek(E_Map i_eMap, uint8_t i_u8Reg)
{
    CBoardLockGuard objGuard(m_objBoard);
    uint8_t* pRegs = Regs(i_eMap);
    return RegRead(i_eMap, i_u8Reg, pRegs ? pRegs[i_u8Reg] : 0);
}

CAdv7441Model::E_Input CAdv7441Model::SelectedInput()
{
    CBoardLockGuard objGuard(m_objBoard);
    return Selected().eInput;
}

CAdv7441Model* CAdv7441Model::FeedingCapture(int i_s32ViDev)
{
    CBoardFile& objBoard = CBoardFile::Instance();
    if (i_s32ViDev != 0 || objBoard.Kind() != BOARD_KIND || !CSignalInputs::AnySet(objBoard))
        return nullptr;
    return &Instance();
}

CAdv7441Model* CAdv7441Model::FeedingAudio(int i_s32AiDev)
{
    return FeedingCapture(i_s32AiDev);
}

IReceiverFeed::T_Output CAdv7441Model::Output()
{
    CBoardLockGuard objGuard(m_objBoard);
    T_Output stOut;
    stOut.bLineInput = (m_objSpace.Peek(AUDIO_LINE_REG) & 0x01) != 0;
    T_Selected stSel = Selected();
    if (stSel.eInput == INPUT_NONE)
        return stOut;
    stOut.s32Port = int(stSel.eInput) - 1;
    stOut.pszName = PICTURE_NAMES[stSel.eInput];
    const CSignalScenario::T_Signal& st = stSel.stSignal;
    if (!stSel.bLocked)
        return stOut;
    bool bHdmi = stSel.eInput == INPUT_HDMI1 || stSel.eInput == INPUT_HDMI2;
    double dRate = bHdmi || stSel.eInput == INPUT_CVBS ? st.dRate : st.dVFreq;
    if (dRate <= 0)
        return stOut;
    stOut.bVideo = true;
    stOut.u32Rate = uint32_t(std::lround(st.bInterlaced ? dRate / 2 : dRate));
    stOut.u32Height = st.u32Height;
    stOut.u32Width = st.u32Width;
    if (stOut.u32Height == 0) {
        // Given by its lines and rates alone, the picture is the lines less
        // the blanking a twentieth of the picture adds.
        uint32_t u32Lines = st.bInterlaced ? 2 * st.u32Lines : st.u32Lines;
        stOut.u32Height = (u32Lines - u32Lines / 21) & ~1u;
        stOut.u32Width = (stOut.u32Height * 4 / 3) & ~1u;
    }
    stOut.u32AudioRate = bHdmi ? st.u32AudioRate : 0;
    return stOut;
}

std::string CAdv7441Model::Describe()
{
    char szLine[200];
    if (m_bAlternate)
        snprintf(szLine, sizeof(szLine), "ADV7441 capture chip: bus 0, maps at 0x20 0x22 0x30 0x32 0x34 (%s board)",
                 BOARD_KIND);
    else
        snprintf(szLine, sizeof(szLine),
                 "ADV7441 capture chip: bus 0, maps at 0x21 0x23 0x31 0x33 0x35, EDID memory at 0x%02x (%s board)",
                 EDID_ADDR, BOARD_KIND);
    return szLine;
}

std::vector<IChipModel::T_Map> CAdv7441Model::Maps()
{
    std::vector<T_Map> vecMaps;
    for (auto& pMap : m_vecMaps)
        vecMaps.push_back(T_Map{pMap->RegionName().substr(m_strName.size() + 1), pMap->RegionName(), MAP_SIZE});
    if (m_pEdid)
        vecMaps.push_back(T_Map{MapName(MAP_EDID), m_pEdid->RegionName(), MAP_SIZE});
    return vecMaps;
}

std::vector<std::string> CAdv7441Model::SignalReport()
{
    CBoardLockGuard objGuard(m_objBoard);
    std::vector<std::string> vecLines;
    if (!OnBoard())
        return vecLines;
    char szLine[256];
    uint8_t u8Status = Peek(MAP_HDMI, 0x04);
    snprintf(szLine, sizeof(szLine), "%s port A (hdmi1): %s; port B (hdmi2): %s", m_strName.c_str(),
             u8Status & 0x08 ? "signal" : "no signal", u8Status & 0x04 ? "signal" : "no signal");
    vecLines.push_back(szLine);
    T_Selected stSel = Selected();
    snprintf(szLine, sizeof(szLine), "%s selected: %s (main 0x05 = 0x%02x, main 0x00 = 0x%02x, HDMI 0x00 = 0x%02x)",
             m_strName.c_str(), INPUT_NAMES[stSel.eInput], Get(MAP_MAIN, 0x05), Get(MAP_MAIN, 0x00),
             Get(MAP_HDMI, 0x00));
    vecLines.push_back(szLine);
    if (stSel.eInput == INPUT_HDMI1 || stSel.eInput == INPUT_HDMI2) {
        snprintf(szLine, sizeof(szLine), "%s reports: %s, audio %s, TMDS 0x06 = %u, hdcp status %s", m_strName.c_str(),
                 u8Status & 0x02 ? "signal" : "no signal", u8Status & 0x01 ? "yes" : "no", Peek(MAP_HDMI, 0x06),
                 Peek(MAP_HDMI, 0x05) & 0x40 ? "yes" : "no");
    } else if (stSel.eInput == INPUT_VGA || stSel.eInput == INPUT_YPBPR) {
        snprintf(szLine, sizeof(szLine), "%s reports: stdi %s, measurement %s", m_strName.c_str(),
                 Peek(MAP_MAIN, 0xB1) & 0x80 ? "valid" : "invalid",
                 Peek(MAP_MAIN, 0xB5) & 0x80 ? "valid" : "not valid");
    } else if (stSel.eInput == INPUT_CVBS) {
        uint8_t u8Cvbs = Peek(MAP_MAIN, 0x10);
        snprintf(szLine, sizeof(szLine), "%s reports: cvbs %s, standard bits %u", m_strName.c_str(),
                 u8Cvbs & 0x01 ? "in lock" : "no lock", (u8Cvbs >> 4) & 7);
    } else {
        snprintf(szLine, sizeof(szLine), "%s reports: nothing (no input selected)", m_strName.c_str());
    }
    vecLines.push_back(szLine);
    uint8_t u8Hdcp = Get(MAP_HDMI, 0x02), u8Select = Get(MAP_EDIDCTL, 0x73);
    snprintf(szLine, sizeof(szLine), "%s hdcp enable: %s (HDMI 0x02 = 0x%02x); internal edid select 0x33:0x73 = 0x%02x",
             m_strName.c_str(), u8Hdcp & 0x08 ? "off" : "on", u8Hdcp, u8Select);
    vecLines.push_back(szLine);
    std::string strWp;
    snprintf(szLine, sizeof(szLine), "%s edid write protect: %s", m_strName.c_str(),
             m_objBoard.GetInput(EDID_WP_INPUT, strWp) && strWp == "on" ? "on" : "off");
    vecLines.push_back(szLine);
    return vecLines;
}
