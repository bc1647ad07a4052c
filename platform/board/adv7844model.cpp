/*
 * Simulates the two receivers as register maps in board-file regions, with signal readings worked
 * out from the board's inputs at each read. A bus transfer passes the reset and multiplexer check,
 * then goes to the IO map or to whichever map the IO registers place at that address. RegWritten
 * and RegRead both sample the selected port in Update first, because the audio latch moves only
 * when registers are accessed; Compute then builds the value. The reset line arrives separately,
 * through a hook on its GPIO block. Output and SignalReport derive the picture and the report from
 * the same selection, under the same board lock.
 */
#include "adv7844model.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "boardfile.h"
#include "i2cbus.h"
#include "i2cregisterfile.h"
#include "pca9547model.h"
#include "registerspace.h"
#include "signalinputs.h"

namespace {
// Indexed by E_Map, as is MAP_ADDR_REG, so both tables must keep the enum's order. The names also
// form the board-file region names, such as "adv7844-1.hdmi".
const char* const MAP_NAMES[CAdv7844Model::MAP_COUNT] = {"io",   "cp",    "map48", "afe",   "rep",   "hdmi",
                                                         "edid", "map7c", "map80", "map82", "map90", "map94"};
// The IO register that holds each map's 8-bit address (0: the fixed IO map).
const uint8_t MAP_ADDR_REG[CAdv7844Model::MAP_COUNT] = {0,    0xFD, 0xFE, 0xF8, 0xF9, 0xFB,
                                                        0xFA, 0xF5, 0xF4, 0xF3, 0xF1, 0xF2};
// The board inputs on each receiver's ports, and its analogue input.
const char* const PORT_INPUTS[2][CAdv7844Model::PORTS] = {{"hdmi1", "hdmi2", "hdmi3", "hdmi4"},
                                                          {"hdmi5", "hdmi6", "dp", "hdbt"}};
// Used for the first receiver only; in analogue mode the second one finds no input.
const char* const VGA_INPUT = "vga";
// The names the board's front panel gives the ports.
const char* const PORT_NAMES[2][CAdv7844Model::PORTS] = {{"HDMI1", "HDMI2", "HDMI3", "HDMI4"},
                                                         {"HDMI5", "HDMI6", "DP", "HDBT"}};

// Model state beside the maps: "adv7844-N.model".
enum { ST_HELD, ST_LATCH, ST_LAST_POS, ST_LAST_RATE = 4, ST_SIZE = 16 };

// HDMI 0x00 values that select positions 0-3.
const uint8_t PORT_SELECT[CAdv7844Model::PORTS] = {0xF0, 0xF5, 0xFA, 0xFF};
// Reported in CP 0xB3 bits 7-3 whatever the signal, so a picture of 525 lines (0x20D) reads 0x22
// there and 0x0D in 0xB4.
const uint8_t VSYNC_LINES = 4;

// Rates are matched exactly: 48,000 gives 2, while 48,001 falls through to 1.
uint8_t AudioRateCode(uint32_t i_u32Rate)
{
    switch (i_u32Rate) {
    case 32000: return 3;
    case 44100: return 0;
    case 48000: return 2;
    case 88200: return 8;
    case 96000: return 10;
    case 176400: return 12;
    case 192000: return 14;
    default: return 1; // not indicated
    }
}

// A and B such that (A x 2 + bit 6 of B) + B / 128 comes closest to i_dMHz.
void EncodeClock(double i_dMHz, uint8_t& o_u8A, uint8_t& o_u8B)
{
    // Bit 6 of B counts twice, as 1 and again as 0.5 inside B / 128, so all 256 values of B are
    // tried, each with its nearest A. For 148.5 MHz the search ends at A = 73, B = 192: 146 + 1 +
    // 1.5.
    double dBest = 1e9;
    for (uint32_t b = 0; b < 256; ++b) {
        double dRest = i_dMHz - ((b >> 6) & 1) - b / 128.0;
        long a = std::lround(dRest / 2);
        // A clock smaller than B's own share would ask for a negative A; the clamp keeps the cast
        // to a byte from wrapping, as does the upper one.
        if (a < 0)
            a = 0;
        if (a > 255)
            a = 255;
        double dErr = std::fabs(2.0 * a + ((b >> 6) & 1) + b / 128.0 - i_dMHz);
        // The strict comparison keeps the lowest B among equally close pairs.
        if (dErr < dBest) {
            dBest = dErr;
            o_u8A = uint8_t(a);
            o_u8B = uint8_t(b);
        }
    }
}

// Rounds, then limits the result to the width of its register field, so that a very low frequency
// cannot spill into the flag bits stored above it.
uint32_t Capped(double i_d, uint32_t i_u32Max)
{
    long l = std::lround(i_d);
    return l < 0 ? 0 : (uint32_t(l) > i_u32Max ? i_u32Max : uint32_t(l));
}
} // namespace

// One 7-bit bus address of the chip other than the IO map's: it answers for
// whichever map the IO registers place there.
class CAdv7844Model::CPort : public CI2cDevice
{
public:
    CPort(CAdv7844Model& io_objChip, uint8_t i_u8Addr) : m_objChip(io_objChip), m_u8Addr(i_u8Addr) {}
    // An address where no map is placed does not answer, even with the chip running and its
    // channel selected.
    bool Reachable() { return m_objChip.Reachable() && m_objChip.MapAt(m_u8Addr) != nullptr; }
    bool Write(const UInt8* i_pData, UInt32 i_u32Len) override
    {
        // Looked up anew at each transfer, since a write to the IO map may have moved or removed
        // the map since the last one.
        CMap* pMap = m_objChip.MapAt(m_u8Addr);
        return pMap && pMap->Write(i_pData, i_u32Len);
    }
    bool Read(UInt8* o_pData, UInt32 i_u32Len) override
    {
        CMap* pMap = m_objChip.MapAt(m_u8Addr);
        // The refusal is tested before the map's own Read is called, so a refused read never
        // reaches it.
        return pMap && !m_objChip.ReadNaks(*pMap) && pMap->Read(o_pData, i_u32Len);
    }

private:
    CAdv7844Model& m_objChip;
    uint8_t m_u8Addr;
};

// A snapshot of the port that HDMI 0x00 selects. Position -1 means the register holds none of the
// four known values, and the signal then keeps its defaults.
struct CAdv7844Model::T_Selected {
    int s32Pos = -1;
    CSignalScenario::T_Signal stSignal;
    bool bLocked = false;
    uint32_t u32Audio = 0; // rate in Hz while locked with audio
};

CAdv7844Model& CAdv7844Model::Instance(uint32_t i_u32Chip)
{
    // Precondition: without assertions, any number other than 1 yields the second receiver.
    assert(i_u32Chip == 1 || i_u32Chip == 2);
    // What the chips hang on is made first, so it outlives them at exit.
    CBoardFile& objBoard = CBoardFile::Instance();
    CI2cBus& objBus = CI2cBus::Instance(0);
    CPca9547Model& objMux = CPca9547Model::Instance(CPca9547Model::FIRST_ADDR);
    CRegisterSpace& objSpace = CRegisterSpace::Instance();
    // Both receivers are made on the first call, whichever is asked for: number 1 on multiplexer
    // channel 0, number 2 on channel 1.
    static CAdv7844Model s_objFirst(objBoard, objBus, objMux, objSpace, 1, 0);
    static CAdv7844Model s_objSecond(objBoard, objBus, objMux, objSpace, 2, 1);
    return i_u32Chip == 1 ? s_objFirst : s_objSecond;
}

CAdv7844Model::CAdv7844Model(CBoardFile& io_objBoard, CI2cBus& io_objBus, CPca9547Model& io_objMux,
                             CRegisterSpace& io_objSpace, uint32_t i_u32Chip, uint32_t i_u32Channel)
    : m_objBoard(io_objBoard), m_objBus(io_objBus), m_objMux(io_objMux), m_objSpace(io_objSpace), m_u32Chip(i_u32Chip),
      m_u32Channel(i_u32Channel), m_strName("adv7844-" + std::to_string(i_u32Chip))
{
    for (int i = 0; i < MAP_COUNT; ++i)
        m_vecMaps.emplace_back(new CMap(*this, m_objBoard, m_strName + "." + MAP_NAMES[i], E_Map(i)));
    std::string strPath = m_objMux.ChannelPath(m_u32Channel);
    m_objBus.Attach(
        IO_ADDR, m_vecMaps[MAP_IO].get(), [this] { return Reachable(); }, strPath);
    // The IO registers can place a map at any 7-bit address, so a port is attached at each one
    // from 0x01 to 0x7F except the IO map's own. Which of them answer is decided per transfer by
    // the Reachable check.
    for (uint8_t u8Addr = 1; u8Addr < 0x80; ++u8Addr) {
        if (u8Addr == IO_ADDR)
            continue;
        m_vecPorts.emplace_back(new CPort(*this, u8Addr));
        CPort* pPort = m_vecPorts.back().get();
        m_objBus.Attach(
            u8Addr, pPort, [pPort] { return pPort->Reachable(); }, strPath);
    }
    // Hooks the GPIO block's whole data window, offsets 0x000 to 0x3FC, because the address itself
    // selects the bits written and the reset bit can be driven through many of them.
    m_objSpace.AddHook(RESET_LINE_REG & ~0x3FFu, (RESET_LINE_REG & ~0x3FFu) + 0x3FC, this);
    CChipModels::Register(this);
}

CAdv7844Model::~CAdv7844Model()
{
    // Undoes the constructor's steps in reverse. The bus and the register space hold plain
    // pointers to this object, its maps and its ports, so they must let go before the members are
    // destroyed.
    CChipModels::Unregister(this);
    m_objSpace.RemoveHook(this);
    m_objBus.Detach(m_vecMaps[MAP_IO].get());
    for (auto& pPort : m_vecPorts)
        m_objBus.Detach(pPort.get());
}

const char* CAdv7844Model::MapName(E_Map i_eMap)
{
    return MAP_NAMES[i_eMap];
}

uint8_t* CAdv7844Model::State()
{
    // Can be null when the region is not to be had, so callers test it before use.
    return m_objBoard.Region(m_strName + ".model", ST_SIZE);
}

bool CAdv7844Model::Reachable()
{
    // Shared by the IO map and the ports. A chip without its state region, held in reset or behind
    // an unselected channel does not answer.
    CBoardLockGuard objGuard(m_objBoard);
    uint8_t* pState = State();
    return pState && !pState[ST_HELD] && m_objMux.IsSelected(m_u32Channel);
}

CAdv7844Model::CMap* CAdv7844Model::MapAt(uint8_t i_u8Addr)
{
    CBoardLockGuard objGuard(m_objBoard);
    uint8_t* pIo = m_vecMaps[MAP_IO]->Registers();
    if (!pIo)
        return nullptr;
    for (int i = MAP_IO + 1; i < MAP_COUNT; ++i) {
        // The register holds the 8-bit form: 0x68 in IO 0xFB puts the HDMI map at 7-bit 0x34. Zero
        // means not placed, so after power-on only the IO map answers until the others are given
        // addresses. If two maps share an address, the earlier one in E_Map wins.
        uint8_t u8Addr = pIo[MAP_ADDR_REG[i]];
        if (u8Addr != 0 && (u8Addr >> 1) == i_u8Addr)
            return m_vecMaps[i].get();
    }
    return nullptr;
}

bool CAdv7844Model::ReadNaks(CMap& i_objMap)
{
    // Only the register the pointer stands on counts; a longer read that starts below an armed
    // register and runs over it is not refused.
    const UInt32 u32Reg = i_objMap.Pointer();
    char szKey[80];
    // The key for the fault list reads like "adv7844-1.hdmi:0x04", always with two hex digits.
    snprintf(szKey, sizeof(szKey), "%s:0x%02x", i_objMap.RegionName().c_str(), u32Reg);
    if (m_objBus.Faults().Check("NAK", szKey) != 0)
        return true;
    std::string strValue;
    if (!m_objBoard.GetInput(CChipModels::NakInput(i_objMap.RegionName()), strValue))
        return false;
    // Base 0 accepts "0x04" as well as "4". The whole text has to be a number: an empty string or
    // trailing characters arm nothing, rather than arming register 0.
    char* pEnd = nullptr;
    unsigned long u32Armed = strtoul(strValue.c_str(), &pEnd, 0);
    return pEnd != strValue.c_str() && *pEnd == '\0' && u32Armed == u32Reg;
}

void CAdv7844Model::PowerOn()
{
    for (auto& pMap : m_vecMaps) {
        uint8_t* pRegs = pMap->Registers();
        if (pRegs)
            memset(pRegs, 0, MAP_SIZE);
    }
    uint8_t* pState = State();
    // Starts after ST_HELD, so a power-on clear leaves the state of the reset line as it was. The
    // latch, last position and last rate return to 0.
    if (pState)
        memset(pState + ST_LATCH, 0, ST_SIZE - ST_LATCH);
}

void CAdv7844Model::OnRegWrite(uint32_t i_u32Addr, uint32_t i_u32Value)
{
    uint32_t u32Key = 0, u32Bits = 0;
    // A write whose address does not select bit 0 leaves the reset line untouched, whatever its
    // data.
    if (!CRegisterSpace::IsGpioData(i_u32Addr, &u32Key, &u32Bits) || !(u32Bits & 1))
        return;
    CBoardLockGuard objGuard(m_objBoard);
    uint8_t* pState = State();
    if (!pState)
        return;
    // The line is active low. The maps are cleared only on the change from released to held, so
    // repeated writes of 0 do not clear again, and a release finds the registers at 0.
    bool bHeld = (i_u32Value & 1) == 0;
    if (bHeld && !pState[ST_HELD])
        PowerOn();
    pState[ST_HELD] = bHeld;
}

CSignalScenario::T_Signal CAdv7844Model::PortSignal(uint32_t i_u32Pos)
{
    const CSignalInputs::T_Input* pInput = CSignalInputs::Find(PORT_INPUTS[m_u32Chip - 1][i_u32Pos]);
    // A name that CSignalInputs does not know counts as a default signal instead of failing.
    return pInput ? CSignalInputs::Get(m_objBoard, *pInput) : CSignalScenario::T_Signal();
}

CAdv7844Model::T_Selected CAdv7844Model::Selected()
{
    T_Selected st;
    uint8_t* pHdmi = m_vecMaps[MAP_HDMI]->Registers();
    if (!pHdmi)
        return st;
    // The whole byte has to match: 0xF5 selects position 1, but 0x05 selects nothing, and neither
    // does the 0 left by power-on.
    for (uint32_t i = 0; i < PORTS; ++i) {
        if (pHdmi[0x00] == PORT_SELECT[i])
            st.s32Pos = int(i);
    }
    if (st.s32Pos < 0)
        return st;
    st.stSignal = PortSignal(uint32_t(st.s32Pos));
    // A present but unlocked signal keeps its details in stSignal, yet reports no lock and no
    // audio.
    st.bLocked = st.stSignal.bPresent && !st.stSignal.bUnlocked;
    st.u32Audio = st.bLocked ? st.stSignal.u32AudioRate : 0;
    return st;
}

// The audio-changed latch follows the selected port's audio.
void CAdv7844Model::Update()
{
    uint8_t* pState = State();
    if (!pState)
        return;
    T_Selected st = Selected();
    uint32_t u32LastRate = 0;
    // Copied byte by byte because the region is a plain byte array; the rate takes bytes 4 to 7.
    memcpy(&u32LastRate, pState + ST_LAST_RATE, 4);
    // Stored one higher than the position, so that a zeroed state reads as no port selected.
    uint8_t u8Pos = uint8_t(st.s32Pos + 1);
    // A new port or rate raises the latch only if there is audio now. Losing audio is recorded
    // without touching the latch, so 48,000 to 0 and back to 48,000 raises it again. A dropout
    // that begins and ends between two register accesses goes unnoticed.
    if (u8Pos != pState[ST_LAST_POS] || st.u32Audio != u32LastRate) {
        if (st.u32Audio != 0)
            pState[ST_LATCH] = 1;
        pState[ST_LAST_POS] = u8Pos;
        memcpy(pState + ST_LAST_RATE, &st.u32Audio, 4);
    }
}

void CAdv7844Model::RegWritten(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Value)
{
    // Bit 7 of IO 0xFF is the software reset. Returning here leaves the latch and the recorded
    // port at their cleared values until the next access.
    if (i_eMap == MAP_IO && i_u8Reg == 0xFF && (i_u8Value & 0x80)) {
        PowerOn();
        return;
    }
    // Has to come before the latch is cleared: a change not yet sampled is then recorded and
    // acknowledged by this write, instead of raising the latch at the next read.
    Update();
    uint8_t* pState = State();
    if (!pState)
        return;
    if (i_eMap == MAP_IO && i_u8Reg == 0x67 && (i_u8Value & 0x80))
        pState[ST_LATCH] = 0;
    // A write of any value to HDMI 0x10 raises the latch again while the selected port carries
    // audio, even with port and rate unchanged.
    if (i_eMap == MAP_HDMI && i_u8Reg == 0x10 && Selected().u32Audio != 0)
        pState[ST_LATCH] = 1;
}

uint8_t CAdv7844Model::RegRead(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Stored, bool i_bObserve)
{
    // The observer runs before the value is computed, so a board input it changes already shows in
    // this read.
    if (i_bObserve && m_fnObserver)
        m_fnObserver(i_eMap, i_u8Reg);
    Update();
    return Compute(i_eMap, i_u8Reg, i_u8Stored);
}

uint8_t CAdv7844Model::Compute(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Stored)
{
    // Works from the inputs and stored registers and writes neither the maps nor the model state,
    // which is what lets Peek use it without side effects.
    if (i_eMap == MAP_IO) {
        switch (i_u8Reg) {
        case 0x6A:
        case 0x6F: {
            // Port 0 sits in the highest bit of each nibble. An encrypted signal on port 1 alone
            // gives 0x44 in 0x6F: bit 2 for presence, bit 6 for encryption. In 0x6A the upper
            // nibble stays as stored.
            uint8_t u8Value = i_u8Reg == 0x6A ? (i_u8Stored & 0xF0) : 0;
            for (uint32_t i = 0; i < PORTS; ++i) {
                CSignalScenario::T_Signal st = PortSignal(i);
                if (st.bPresent)
                    u8Value |= 1u << (3 - i);
                if (i_u8Reg == 0x6F && st.bPresent && st.bHdcp)
                    u8Value |= 1u << (7 - i);
            }
            return u8Value;
        }
        // Bit 7 here is the live audio state, while bit 7 of 0x66 is the latch, which stays up
        // after the audio has gone.
        case 0x65: return (i_u8Stored & 0x6F) | (Selected().u32Audio ? 0x80 : 0);
        case 0x66: {
            uint8_t* pState = State();
            return (i_u8Stored & 0x7F) | (pState && pState[ST_LATCH] ? 0x80 : 0);
        }
        case 0x74: return (i_u8Stored & 0xFE) | (Selected().bLocked ? 1 : 0);
        default: return i_u8Stored;
        }
    }

    if (i_eMap == MAP_CP && i_u8Reg >= 0xB1 && i_u8Reg <= 0xB9 && i_u8Reg != 0xB6 && i_u8Reg != 0xB7) {
        uint8_t* pIo = m_vecMaps[MAP_IO]->Registers();
        // The analogue measurements exist only while the low nibble of IO 0x01 is 2; in other
        // modes these registers return what was stored.
        if (!pIo || (pIo[0x01] & 0x0F) != 2)
            return i_u8Stored;
        CSignalScenario::T_Signal st;
        const CSignalInputs::T_Input* pVga = m_u32Chip == 1 ? CSignalInputs::Find(VGA_INPUT) : nullptr;
        if (pVga)
            st = CSignalInputs::Get(m_objBoard, *pVga);
        if (!st.bPresent)
            return 0;
        // The time of eight lines in 28,636,360 Hz clock ticks. At 31,469 Hz that is 7280
        // (0x1C70): 0x1C in the low bits of 0xB1 and 0x70 in 0xB2. The cap keeps it within 14
        // bits, clear of the flags in 0xB1.
        uint32_t u32Block = Capped(229090880.0 / st.u32HFreq, 0x3FFF);
        // The field time in units of 256 clock ticks: 60 Hz gives 1864 (0x748), read as 0x07 in
        // 0xB8 and 0x48 in 0xB9.
        uint32_t u32Field = Capped(111860.78 / st.dVFreq, 0x1FFF);
        switch (i_u8Reg) {
        case 0xB1: return uint8_t(0x80 | (st.bInterlaced ? 0x40 : 0) | (u32Block >> 8));
        case 0xB2: return uint8_t(u32Block);
        case 0xB3: return uint8_t((VSYNC_LINES << 3) | ((st.u32Lines >> 8) & 0x07));
        case 0xB4: return uint8_t(st.u32Lines);
        case 0xB5: return uint8_t((st.bUnlocked ? 0 : 0x80) | (st.bFlagA ? 0x08 : 0) | (st.bFlagB ? 0x20 : 0));
        case 0xB8: return uint8_t(u32Field >> 8);
        default: return uint8_t(u32Field);
        }
    }

    if (i_eMap != MAP_HDMI)
        return i_u8Stored;
    // HDMI registers outside these ranges, apart from 0x04 and 0x05, return their stored value
    // without looking at the inputs.
    bool bMeasured = (i_u8Reg >= 0x07 && i_u8Reg <= 0x0C) || (i_u8Reg >= 0x1E && i_u8Reg <= 0x29) ||
                     (i_u8Reg >= 0x38 && i_u8Reg <= 0x3A) || i_u8Reg == 0x51 || i_u8Reg == 0x52;
    if (i_u8Reg != 0x04 && i_u8Reg != 0x05 && !bMeasured)
        return i_u8Stored;
    T_Selected stSel = Selected();
    const CSignalScenario::T_Signal& st = stSel.stSignal;
    if (i_u8Reg == 0x04)
        return (i_u8Stored & 0xFC) | (stSel.bLocked ? 0x02 : 0) | (stSel.u32Audio ? 0x01 : 0);
    if (i_u8Reg == 0x05)
        return (i_u8Stored & 0xBF) | (st.bPresent && st.bHdcp ? 0x40 : 0);
    // Presence decides here, not lock: an unlocked signal still shows its sizes. 0x04 and 0x05 are
    // answered earlier because they keep some stored bits even without a signal.
    if (!st.bPresent)
        return 0;
    // An odd line goes to field 0: a height of 487 splits into 244 and 243.
    uint32_t u32Field0 = st.bInterlaced ? (st.u32Height + 1) / 2 : st.u32Height;
    uint32_t u32Field1 = st.bInterlaced ? st.u32Height / 2 : 0;
    uint32_t u32Blank = st.u32TotalWidth - st.u32Width;
    // The inputs give only the total blanking, so it is divided 30 % front porch, 15 % sync and
    // the rest back porch. Taking the remainder makes the parts add up despite rounding: 2200 -
    // 1920 = 280 becomes 84, 42 and 154.
    uint32_t u32Front = u32Blank * 3 / 10;
    uint32_t u32Sync = u32Blank * 3 / 20;
    uint32_t u32Back = u32Blank - u32Front - u32Sync;
    // Half-lines of each field: a progressive frame is one field of all its lines.
    uint32_t u32Half0 = st.bInterlaced ? st.u32TotalLines : 2 * st.u32TotalLines;
    // With 1125 total lines, interlaced gives 1125 for both fields; progressive gives 2250 and 0.
    uint32_t u32Half1 = st.bInterlaced ? st.u32TotalLines : 0;
    uint8_t u8A = 0, u8B = 0;
    switch (i_u8Reg) {
    // A locked width of 1920 (0x780) reads 0xA7 here and 0x80 in 0x08.
    case 0x07: return uint8_t((stSel.bLocked ? 0xA0 : 0) | ((st.u32Width >> 8) & 0x1F));
    case 0x08: return uint8_t(st.u32Width);
    case 0x09: return uint8_t((u32Field0 >> 8) & 0x1F);
    case 0x0A: return uint8_t(u32Field0);
    case 0x0B: return uint8_t(st.bInterlaced ? 0x20 | ((u32Field1 >> 8) & 0x1F) : 0);
    case 0x0C: return uint8_t(u32Field1);
    case 0x1E: return uint8_t((st.u32TotalWidth >> 8) & 0x3F);
    case 0x1F: return uint8_t(st.u32TotalWidth);
    case 0x20: return uint8_t((u32Front >> 8) & 0x1F);
    case 0x21: return uint8_t(u32Front);
    case 0x22: return uint8_t((u32Sync >> 8) & 0x1F);
    case 0x23: return uint8_t(u32Sync);
    case 0x24: return uint8_t((u32Back >> 8) & 0x1F);
    case 0x25: return uint8_t(u32Back);
    case 0x26: return uint8_t((u32Half0 >> 8) & 0x3F);
    case 0x27: return uint8_t(u32Half0);
    case 0x28: return uint8_t((u32Half1 >> 8) & 0x3F);
    case 0x29: return uint8_t(u32Half1);
    case 0x38: return stSel.u32Audio ? 2 : 0;
    case 0x39: return stSel.u32Audio ? AudioRateCode(stSel.u32Audio) : 0;
    case 0x3A: return stSel.u32Audio ? 2 : 0;
    case 0x51:
    // Each of the two reads repeats the search, so the bytes form a matching pair as long as the
    // clock does not change between them.
    case 0x52: EncodeClock(st.dClockMHz, u8A, u8B); return i_u8Reg == 0x51 ? u8A : u8B;
    default: return i_u8Stored;
    }
}

uint8_t CAdv7844Model::Get(E_Map i_eMap, uint8_t i_u8Reg)
{
    // Returns the stored byte; Peek returns what a bus read would compute.
    return m_vecMaps[i_eMap]->Get(i_u8Reg);
}

void CAdv7844Model::Set(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Value)
{
    m_vecMaps[i_eMap]->Set(i_u8Reg, i_u8Value);
}

uint8_t CAdv7844Model::Peek(E_Map i_eMap, uint8_t i_u8Reg)
{
    CBoardLockGuard objGuard(m_objBoard);
    uint8_t* pRegs = m_vecMaps[i_eMap]->Registers();
    // Skips Update and the observer, so looking never moves the latch; an audio change not yet
    // sampled by a register access does not show in it either. A missing region counts as a stored
    // 0.
    return Compute(i_eMap, i_u8Reg, pRegs ? pRegs[i_u8Reg] : 0);
}

bool CAdv7844Model::InReset()
{
    CBoardLockGuard objGuard(m_objBoard);
    uint8_t* pState = State();
    return pState && pState[ST_HELD];
}

bool CAdv7844Model::AudioLatched()
{
    return Peek(MAP_IO, 0x66) & 0x80;
}

int CAdv7844Model::SelectedPosition()
{
    CBoardLockGuard objGuard(m_objBoard);
    return Selected().s32Pos;
}

CAdv7844Model* CAdv7844Model::FeedingCapture(int i_s32ViDev)
{
    // Capture devices 0 and 2 belong to receivers 1 and 2. With no scenario set the answer is
    // null, and the chips are not created just by asking.
    if ((i_s32ViDev != 0 && i_s32ViDev != 2) || !CSignalInputs::AnySet(CBoardFile::Instance()))
        return nullptr;
    return &Instance(i_s32ViDev == 0 ? 1 : 2);
}

CAdv7844Model* CAdv7844Model::FeedingAudio(int i_s32AiDev)
{
    // Audio devices are numbered without a gap, unlike the capture devices: 0 and 1 map to
    // receivers 1 and 2.
    if ((i_s32AiDev != 0 && i_s32AiDev != 1) || !CSignalInputs::AnySet(CBoardFile::Instance()))
        return nullptr;
    return &Instance(uint32_t(i_s32AiDev) + 1);
}

CAdv7844Model::T_Output CAdv7844Model::Output()
{
    // InReset and Get are called with the lock already held, and InReset takes it again, so the
    // board lock has to allow nesting.
    CBoardLockGuard objGuard(m_objBoard);
    T_Output stOut;
    if (InReset())
        return stOut;
    // In analogue mode the HDMI port selection is ignored, and the output carries no audio rate.
    if (m_u32Chip == 1 && (Get(MAP_IO, 0x01) & 0x0F) == 2) {
        const CSignalInputs::T_Input* pVga = CSignalInputs::Find(VGA_INPUT);
        CSignalScenario::T_Signal st = pVga ? CSignalInputs::Get(m_objBoard, *pVga) : CSignalScenario::T_Signal();
        stOut.s32Port = 0;
        stOut.pszName = "VGA";
        // Port and name are already filled in, so the caller still learns which input is selected
        // when there is no picture.
        if (!st.bPresent || st.bUnlocked || st.dVFreq <= 0)
            return stOut;
        stOut.bVideo = true;
        // Given by its lines and rates alone, the picture is the lines less
        // the blanking a twentieth of the picture adds.
        stOut.u32Height = st.u32Height ? st.u32Height : (st.u32Lines - st.u32Lines / 21) & ~1u;
        // Assumes a 4:3 picture and rounds down to an even width: 525 lines give a height of 500
        // and a width of 666.
        stOut.u32Width = st.u32Width ? st.u32Width : (stOut.u32Height * 4 / 3) & ~1u;
        stOut.u32Rate = uint32_t(std::lround(st.dVFreq));
        return stOut;
    }
    T_Selected stSel = Selected();
    if (stSel.s32Pos < 0)
        return stOut;
    // Ports are numbered across both receivers: position 2 on the second one is 6, named "DP".
    stOut.s32Port = int(m_u32Chip - 1) * int(PORTS) + stSel.s32Pos;
    stOut.pszName = PORT_NAMES[m_u32Chip - 1][stSel.s32Pos];
    if (!stSel.bLocked)
        return stOut;
    stOut.bVideo = true;
    stOut.u32Width = stSel.stSignal.u32Width;
    stOut.u32Height = stSel.stSignal.u32Height;
    // Rounded to whole frames, so 59.94 is passed on as 60.
    stOut.u32Rate = uint32_t(std::lround(stSel.stSignal.dRate));
    stOut.u32AudioRate = stSel.u32Audio;
    return stOut;
}

void CAdv7844Model::SetReadObserver(std::function<void(E_Map, uint8_t)> i_fnObserver)
{
    CBoardLockGuard objGuard(m_objBoard);
    // An empty function switches observation off, as RegRead tests it before calling.
    m_fnObserver = std::move(i_fnObserver);
}

std::string CAdv7844Model::Name()
{
    return m_strName;
}

std::string CAdv7844Model::Describe()
{
    char szLine[160];
    snprintf(szLine, sizeof(szLine), "ADV7844 receiver %u: bus 0 behind PCA9547 0x%02x channel %u, IO map at 0x%02x",
             m_u32Chip, m_objMux.Address(), m_u32Channel, IO_ADDR);
    return szLine;
}

std::vector<IChipModel::T_Map> CAdv7844Model::Maps()
{
    std::vector<T_Map> vecMaps;
    for (auto& pMap : m_vecMaps)
        vecMaps.push_back(T_Map{pMap->RegionName().substr(m_strName.size() + 1), pMap->RegionName(), MAP_SIZE});
    return vecMaps;
}

std::vector<std::string> CAdv7844Model::SignalReport()
{
    CBoardLockGuard objGuard(m_objBoard);
    std::vector<std::string> vecLines;
    char szLine[256];
    // A held chip has nothing more to report, so the port lines are left out.
    if (InReset()) {
        vecLines.push_back(m_strName + ": held in reset by the SoC's reset line");
        return vecLines;
    }
    // Read through Peek, so that printing a report neither samples nor raises the audio latch.
    uint8_t u8Clock = Peek(MAP_IO, 0x6A), u8Cable = Peek(MAP_IO, 0x6F);
    for (uint32_t i = 0; i < PORTS; ++i) {
        snprintf(szLine, sizeof(szLine), "%s port %u (%s): clock %s, +5V %s, hdcp %s", m_strName.c_str(), i,
                 PORT_INPUTS[m_u32Chip - 1][i], (u8Clock >> (3 - i)) & 1 ? "yes" : "no",
                 (u8Cable >> (3 - i)) & 1 ? "yes" : "no", (u8Cable >> (7 - i)) & 1 ? "yes" : "no");
        vecLines.push_back(szLine);
    }
    T_Selected stSel = Selected();
    uint8_t u8Mode = Get(MAP_IO, 0x01);
    if (stSel.s32Pos < 0) {
        snprintf(szLine, sizeof(szLine), "%s selected: none (HDMI 0x00 = 0x%02x), mode 0x%02x", m_strName.c_str(),
                 Get(MAP_HDMI, 0x00), u8Mode);
    } else {
        snprintf(szLine, sizeof(szLine),
                 "%s selected: port %d (%s), mode 0x%02x, video %s, audio %u Hz, hdcp %s, audio latch %s",
                 m_strName.c_str(), stSel.s32Pos, PORT_INPUTS[m_u32Chip - 1][stSel.s32Pos], u8Mode,
                 stSel.bLocked ? "locked" : "not locked", stSel.u32Audio, Peek(MAP_HDMI, 0x05) & 0x40 ? "yes" : "no",
                 AudioLatched() ? "raised" : "clear");
    }
    vecLines.push_back(szLine);
    // Reported only in the mode in which the CP measurements are computed; otherwise Peek would
    // return stored bytes here.
    if (m_u32Chip == 1 && (u8Mode & 0x0F) == 2) {
        uint8_t u8B1 = Peek(MAP_CP, 0xB1), u8B5 = Peek(MAP_CP, 0xB5);
        snprintf(szLine, sizeof(szLine), "%s vga: %s, measurement %s", m_strName.c_str(),
                 u8B1 & 0x80 ? "signal" : "no signal", u8B5 & 0x80 ? "valid" : "not valid");
        vecLines.push_back(szLine);
    }
    return vecLines;
}
