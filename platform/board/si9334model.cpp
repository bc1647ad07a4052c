/*
 * Models an HDMI transmitter on I2C bus 0 whose whole state lives in named board-file regions, so
 * the object itself holds only references and attached units. Two register-file adapters pass bus
 * accesses to the written/read handlers, which turn plain bytes into chip behaviour: latched
 * events, a DDC grant, banked windows and a CEC log. The reset line is checked on hooked GPIO
 * writes and whenever the bus asks if the chip answers, and leaving reset restores the power-on
 * registers. Public methods take the board lock and call Ready() before touching a region; the
 * private handlers count on both having been done.
 */
#include "si9334model.h"

#include <cstdio>
#include <cstring>

#include "boardfile.h"
#include "ddcedidmodel.h"
#include "hdmisink.h"
#include "i2cbus.h"
#include "i2cregisterfile.h"
#include "registerspace.h"

namespace {
const char* const KIND = "ipdecoder";
// This is both the size of a register file and the stride of an internal page. A UInt8 register
// number therefore cannot index past the end.
const UInt32 REGS = 256;

// TPI registers the model reacts to.
enum : UInt8 {
    TPI_OUTPUT = 0x1A,
    TPI_ID = 0x1B,
    TPI_HDCP_STATUS = 0x29,
    TPI_HDCP_CONTROL = 0x2A,
    TPI_HDCP_CAP = 0x30,
    TPI_KSV = 0x36, // 5 bytes
    TPI_STATUS = 0x3D,
    TPI_PAGE = 0xBC,
    TPI_OFFSET = 0xBD,
    TPI_DATA = 0xBE,
    TPI_SLOT = 0xBF,
    TPI_SLOT_DATA = 0xC0, // .. 0xDE
    OUTPUT_HDMI = 0x01,
    OUTPUT_DDC_GRANT = 0x02,
    OUTPUT_DDC_REQUEST = 0x04,
    OUTPUT_TMDS_OFF = 0x10,
    STATUS_HOT_PLUG_EVENT = 0x01,
    STATUS_RX_SENSE_EVENT = 0x02,
    STATUS_HOT_PLUG = 0x04,
    STATUS_RX_SENSE = 0x08,
    // These two bits are levels, not latched events: they are kept apart in ST_LEVELS and merged
    // in by LiveStatus(), so clearing the status cannot remove them.
    STATUS_LEVELS = STATUS_HOT_PLUG | STATUS_RX_SENSE,
    STATUS_SECURITY_EVENT = 0x20,
    STATUS_LINK_EVENT = 0x80,
    HDCP_START_CONDITION = 0x02,
    HDCP_SECURITY = 0x30,
    HDCP_LINK = 0xC0,
    HDCP_LINK_PROTECTED = 0x40,
};
// CEC unit registers.
enum : UInt8 {
    CEC_INITIATOR = 0x88,
    CEC_DESTINATION = 0x89,
    CEC_OPCODE = 0x8F,
    CEC_OPERANDS = 0x90,
    CEC_SEND = 0x9F,
    CEC_SEND_START = 0x10,
};
// The board-file state: whether the power-on values were set, the reset
// line as last seen, the latched interrupt events, the chip's identity; the
// sink's levels and plug count as last followed, the DDC policy and grant,
// a started HDCP not yet reported, bounces left, receiver sense turned off.
enum {
    // The values are byte offsets into the "state" region that all processes share, so moving an
    // entry changes how an existing board file is read.
    ST_READY,
    ST_HELD,
    ST_STATUS,
    ST_ID,
    ST_HDCP_CAP,
    ST_KSV,
    ST_LEVELS = ST_KSV + 5,
    ST_RX_OFF,
    ST_DDC_POLICY,
    ST_DDC_GRANT,
    ST_DDC_COUNTING,
    ST_HDCP_STARTING,
    ST_DDC_READS, // UInt32: reads of 0x1A before the grant (policy "after")
    ST_DDC_LEFT = ST_DDC_READS + 4,
    ST_BOUNCES = ST_DDC_LEFT + 4,
    // This works out to offset 28, which is not a multiple of 8, so the counter is copied with
    // memcpy and not read through a UInt64 pointer.
    ST_CHANGES = ST_BOUNCES + 4, // UInt64
    ST_SIZE = ST_CHANGES + 8,
};
// Key selection vectors with 20 one bits, as HDCP requires, and with 19.
const UInt8 KSV[5] = {0x5A, 0xA5, 0x3C, 0xC3, 0x0F};
// Each byte of the valid vector has four one bits, 5 x 4 = 20; 0x0E in place of 0x0F takes one
// away.
const UInt8 KSV_INVALID[5] = {0x5A, 0xA5, 0x3C, 0xC3, 0x0E};

// Goes through memcpy because the state is a byte array with no alignment promise for wider types.
UInt32 Get32(const UInt8* i_p)
{
    UInt32 u32 = 0;
    memcpy(&u32, i_p, sizeof(u32));
    return u32;
}
void Put32(UInt8* o_p, UInt32 i_u32)
{
    memcpy(o_p, &i_u32, sizeof(i_u32));
}
// Slots: 31 data bytes and the last select value written for the slot.
const UInt32 SLOT_SIZE = CSi9334Model::SLOT_BYTES + 1;
// CEC log: frames sent (8 bytes, little-endian), then CEC_LOG frames of
// {initiator, destination, opcode, operand count, 16 operands}.
const UInt32 FRAME_SIZE = 20;
// 8 + 16 * 20 = 328 bytes.
const UInt32 CEC_LOG_SIZE = 8 + CSi9334Model::CEC_LOG * FRAME_SIZE;

std::string RegionOf(const char* i_pszMap)
{
    return std::string(CSi9334Model::NAME) + "." + i_pszMap;
}

// Each step needs at most a space, two digits and the terminator, which is exactly the 4 bytes of
// szByte. The bytes 0x82 0x02 give "82 02".
std::string Hex(const UInt8* i_pData, UInt32 i_u32Len)
{
    std::string str;
    char szByte[4];
    for (UInt32 i = 0; i < i_u32Len; ++i) {
        snprintf(szByte, sizeof(szByte), "%s%02x", i ? " " : "", i_pData[i]);
        str += szByte;
    }
    return str;
}

UInt32 Le16(const UInt8* i_p)
{
    return UInt32(i_p[0]) | UInt32(i_p[1]) << 8;
}

// Colour space in bits 1:0 and depth in bits 7:6 of the format registers.
std::string FormatText(UInt8 i_u8Format)
{
    // Two-bit fields index both tables, so no register value falls outside them: 0x81 gives space
    // 1 and depth 2, "YCbCr 4:4:4 10-bit".
    static const char* const apszSpace[4] = {"RGB", "YCbCr 4:4:4", "YCbCr 4:2:2", "black"};
    static const char* const apszDepth[4] = {"8-bit", "16-bit", "10-bit", "12-bit"};
    char szText[64];
    snprintf(szText, sizeof(szText), "0x%02x: %s %s", i_u8Format, apszSpace[i_u8Format & 3],
             apszDepth[i_u8Format >> 6]);
    return szText;
}
} // namespace

// Bridges the TPI address to the model: the model's handlers supply the side effects, and the
// using-declaration makes Regs callable from the model.
class CSi9334Model::CTpi : public CI2cRegisterFile
{
public:
    CTpi(CSi9334Model& io_objModel, CBoardFile& io_objBoard)
        : CI2cRegisterFile(io_objBoard, CI2cBus::RegionName(0, TPI_ADDR), REGS), m_objModel(io_objModel)
    {
    }
    using CI2cRegisterFile::Regs;

protected:
    void OnRegWrite(UInt32 i_u32Reg, UInt8 i_u8Value) override { m_objModel.TpiWritten(i_u32Reg, i_u8Value); }
    UInt8 OnRegRead(UInt32 i_u32Reg, UInt8 i_u8Stored) override { return m_objModel.TpiRead(i_u32Reg, i_u8Stored); }

private:
    CSi9334Model& m_objModel;
};

// The CEC counterpart of CTpi. It overrides only the write side, as reading a CEC register
// triggers nothing in the model.
class CSi9334Model::CCecUnit : public CI2cRegisterFile
{
public:
    CCecUnit(CSi9334Model& io_objModel, CBoardFile& io_objBoard)
        : CI2cRegisterFile(io_objBoard, CI2cBus::RegionName(0, CEC_ADDR), REGS), m_objModel(io_objModel)
    {
    }
    using CI2cRegisterFile::Regs;

protected:
    void OnRegWrite(UInt32 i_u32Reg, UInt8 i_u8Value) override { m_objModel.CecWritten(i_u32Reg, i_u8Value); }

private:
    CSi9334Model& m_objModel;
};

CSi9334Model& CSi9334Model::Instance()
{
    // What the chip hangs on is made first, so it outlives the chip at exit.
    CI2cBus& objBus = CI2cBus::Instance(0);
    CRegisterSpace& objSpace = CRegisterSpace::Instance();
    static CSi9334Model s_objChip(CBoardFile::Instance(), objBus, objSpace);
    return s_objChip;
}

CSi9334Model::CSi9334Model(CBoardFile& io_objBoard, CI2cBus& io_objBus, CRegisterSpace& io_objSpace)
    : m_objBoard(io_objBoard), m_objBus(io_objBus), m_objSpace(io_objSpace)
{
    // Both units must exist before Attach, which is handed their raw pointers. They share the
    // Answers() check, so a held reset silences both addresses together.
    m_pTpi.reset(new CTpi(*this, m_objBoard));
    m_pCec.reset(new CCecUnit(*this, m_objBoard));
    m_objBus.Attach(TPI_ADDR, m_pTpi.get(), [this] { return Answers(); });
    m_objBus.Attach(CEC_ADDR, m_pCec.get(), [this] { return Answers(); });
    // The sink's EDID passes the chip only while it grants the DDC bus.
    m_pDdc.reset(new CDdcEdidModel(m_objBoard, m_objBus, SINK, KIND, [this] {
        // Answers() is evaluated before the grant bit because it may notice the end of a reset and
        // rewrite the output register, which withdraws an earlier grant.
        CBoardLockGuard objGuard(m_objBoard);
        UInt8* pRegs = TpiRegs();
        return Answers() && pRegs && (pRegs[TPI_OUTPUT] & OUTPUT_DDC_GRANT);
    }));
    // The range takes in the whole data window, not just the address of pin 4: a write to
    // 0x201F03FC, for example, selects all pins and moves the line too.
    m_objSpace.AddHook(RESET_GPIO_FIRST, RESET_DIR_REG, this);
    CChipModels::Register(this);
}

CSi9334Model::~CSi9334Model()
{
    // Taken down in reverse order: the hook goes before anything it leads to, and both units are
    // detached while their objects still exist.
    CChipModels::Unregister(this);
    m_objSpace.RemoveHook(this);
    m_pDdc.reset();
    m_objBus.Detach(m_pCec.get());
    m_objBus.Detach(m_pTpi.get());
}

UInt8* CSi9334Model::State()
{
    // The region can come back null. Ready() tests for that once, and the code behind it uses the
    // pointers unchecked.
    return m_objBoard.Region(RegionOf("state"), ST_SIZE);
}
UInt8* CSi9334Model::TpiRegs()
{
    return m_pTpi->Regs();
}
UInt8* CSi9334Model::CecRegs()
{
    return m_pCec->Regs();
}
UInt8* CSi9334Model::InternalRegs()
{
    return m_objBoard.Region(RegionOf("internal"), INTERNAL_PAGES * REGS);
}
UInt8* CSi9334Model::Slots()
{
    // 8 slots of 32 bytes: slot 2 has its data at 64..94 and its select value at 95.
    return m_objBoard.Region(RegionOf("infoframes"), SLOTS * SLOT_SIZE);
}
UInt8* CSi9334Model::CecLog()
{
    return m_objBoard.Region(RegionOf("ceclog"), CEC_LOG_SIZE);
}

bool CSi9334Model::Ready()
{
    // Asks for every region up front, so a true result means none of the accessors gave null.
    UInt8* pState = State();
    if (!pState || !TpiRegs() || !CecRegs() || !InternalRegs() || !Slots() || !CecLog())
        return false;
    if (!pState[ST_READY]) {
        // The identity goes into the state first because PowerOn() copies it from there into the
        // registers. ST_READY is set last, and later calls from any process then leave the chip's
        // values alone.
        pState[ST_ID] = DEVICE_ID;
        pState[ST_HDCP_CAP] = HDCP_CAPABLE;
        memcpy(pState + ST_KSV, KSV, sizeof(KSV));
        PowerOn();
        pState[ST_READY] = 1;
    }
    return true;
}

// Clears what a reset clears and nothing more: the DDC policy, receiver-sense switch, remaining
// bounces, identity and CEC log are not touched, so they survive. The regions must already be
// known to exist.
void CSi9334Model::PowerOn()
{
    UInt8* pState = State();
    UInt8* pTpi = TpiRegs();
    memset(pTpi, 0, REGS);
    pTpi[TPI_ID] = pState[ST_ID];
    pTpi[TPI_HDCP_CAP] = pState[ST_HDCP_CAP];
    memcpy(pTpi + TPI_KSV, pState + ST_KSV, 5);
    pTpi[TPI_OUTPUT] = OUTPUT_TMDS_OFF; // no TMDS until the driver turns it on
    pState[ST_STATUS] = 0;
    // Out of reset the chip sees a plugged sink's levels rise.
    pState[ST_LEVELS] = 0;
    // The present plug count is taken as seen, so plugs made before or during the reset are not
    // reported by count. A sink still plugged shows up through the zeroed levels instead.
    UInt64 u64Changes = CHdmiSink::Changes(m_objBoard, nullptr, SINK);
    memcpy(pState + ST_CHANGES, &u64Changes, sizeof(u64Changes));
    pState[ST_DDC_GRANT] = 0;
    pState[ST_DDC_COUNTING] = 0;
    pState[ST_HDCP_STARTING] = 0;
    memset(CecRegs(), 0, REGS);
    memset(InternalRegs(), 0, INTERNAL_PAGES * REGS);
    memset(Slots(), 0, SLOTS * SLOT_SIZE);
}

bool CSi9334Model::TrackResetLine()
{
    // Held means output and low: direction 0x10 with data 0x00 holds the chip, while direction
    // 0x00 leaves it running whatever the data says. Peek is used because Read would be journaled
    // and shown to the hooks, this one included.
    bool bHeld = (m_objSpace.Peek(RESET_DIR_REG) & RESET_PIN) && !(m_objSpace.Peek(RESET_DATA_REG) & RESET_PIN);
    UInt8* pState = State();
    // Only the change from held to not held restores the registers. Turning the pin back into an
    // input counts as a release as well. ST_HELD is shared, so an edge handled by one process is
    // not handled again by another.
    if (pState[ST_HELD] && !bHeld)
        PowerOn();
    pState[ST_HELD] = bHeld;
    return bHeld;
}

void CSi9334Model::OnRegWrite(UInt32 i_u32Addr, UInt32 i_u32Value)
{
    (void)i_u32Addr;
    (void)i_u32Value;
    // The line depends on both the direction and the data register, so the one value passed in is
    // not enough and both are looked up afresh.
    CBoardLockGuard objGuard(m_objBoard);
    if (Ready())
        TrackResetLine();
}

bool CSi9334Model::Answers()
{
    // The board kind is tested first, so on another kind of board the chip neither answers nor
    // sets up its regions from here.
    CBoardLockGuard objGuard(m_objBoard);
    // The line is looked at on every transfer too: a process without this
    // hook (simctl) may have moved it.
    return m_objBoard.Kind() == KIND && Ready() && !TrackResetLine();
}

UInt8 CSi9334Model::Identity(UInt8 i_u8Reg, bool* o_pbReadOnly)
{
    // The flag, not the returned value, tells whether the register is an identity one, since 0 is
    // a possible identity too. Register 0x38 maps to the third byte of the vector.
    const UInt8* pState = State();
    *o_pbReadOnly = true;
    if (i_u8Reg == TPI_ID)
        return pState[ST_ID];
    if (i_u8Reg == TPI_HDCP_CAP)
        return pState[ST_HDCP_CAP];
    if (i_u8Reg >= TPI_KSV && i_u8Reg < TPI_KSV + 5)
        return pState[ST_KSV + i_u8Reg - TPI_KSV];
    *o_pbReadOnly = false;
    return 0;
}

void CSi9334Model::Refresh()
{
    // Compares the sink with what was last followed and latches the differences. After a reset
    // with a sink plugged, the levels go from 0 to 0x0C, both events are latched and the status
    // reads 0x0F.
    UInt8* pState = State();
    bool bPlugged = false;
    UInt64 u64Changes = CHdmiSink::Changes(m_objBoard, &bPlugged, SINK);
    UInt64 u64Seen = 0;
    memcpy(&u64Seen, pState + ST_CHANGES, sizeof(u64Seen));
    UInt8 u8Levels = bPlugged ? UInt8(STATUS_HOT_PLUG | (pState[ST_RX_OFF] ? 0 : STATUS_RX_SENSE)) : 0;
    UInt8 u8Changed = u8Levels ^ pState[ST_LEVELS];
    // A plug and unplug between two looks is a change too.
    if ((u8Changed & STATUS_HOT_PLUG) || u64Changes != u64Seen)
        pState[ST_STATUS] |= STATUS_HOT_PLUG_EVENT;
    // Tested on the level alone: a quick unplug and replug leaves the levels equal and so raises
    // only the hot-plug event.
    if (u8Changed & STATUS_RX_SENSE)
        pState[ST_STATUS] |= STATUS_RX_SENSE_EVENT;
    pState[ST_LEVELS] = u8Levels;
    memcpy(pState + ST_CHANGES, &u64Changes, sizeof(u64Changes));
    // The register copy is brought up to date too, for readers that take the raw byte, such as
    // Tpi() and Report().
    TpiRegs()[TPI_STATUS] = LiveStatus();
}

UInt8 CSi9334Model::LiveStatus()
{
    const UInt8* pState = State();
    return UInt8((pState[ST_STATUS] & ~STATUS_LEVELS) | pState[ST_LEVELS]);
}

void CSi9334Model::TpiWritten(UInt32 i_u32Reg, UInt8 i_u8Value)
{
    // Works on top of the byte the register file keeps: identity registers are put back, status
    // and output get their computed value, and the rest keep what was written.
    UInt8* pTpi = TpiRegs();
    UInt8* pState = State();
    bool bReadOnly = false;
    UInt8 u8Identity = Identity(UInt8(i_u32Reg), &bReadOnly);
    if (bReadOnly) {
        pTpi[i_u32Reg] = u8Identity;
    } else if (i_u32Reg == TPI_STATUS) {
        // The chip follows the sink all the time, so what is cleared is
        // what had happened by now.
        Refresh();
        // With events 0x03 latched, writing 0x01 leaves 0x02; with a plugged sink the register
        // then reads 0x0E, as the levels are added back.
        pState[ST_STATUS] &= UInt8(~i_u8Value);
        // Each write with bit 0 set uses up one bounce and sets the event again at once. With 2
        // bounces, the first two clears appear to have no effect and the third one works.
        if ((i_u8Value & STATUS_HOT_PLUG_EVENT) && Get32(pState + ST_BOUNCES) > 0) {
            Put32(pState + ST_BOUNCES, Get32(pState + ST_BOUNCES) - 1);
            pState[ST_STATUS] |= STATUS_HOT_PLUG_EVENT;
        }
        pTpi[TPI_STATUS] = LiveStatus();
    } else if (i_u32Reg == TPI_OUTPUT) {
        if (!(i_u8Value & OUTPUT_DDC_REQUEST)) {
            pState[ST_DDC_GRANT] = 0;
            // Acts only on a fresh request: writing the request bit again while granted or
            // counting does not restart the count. Under DDC_NEVER neither branch applies and the
            // grant stays 0.
            pState[ST_DDC_COUNTING] = 0;
        } else if (!pState[ST_DDC_GRANT] && !pState[ST_DDC_COUNTING]) {
            if (pState[ST_DDC_POLICY] == DDC_NOW) {
                pState[ST_DDC_GRANT] = 1;
            } else if (pState[ST_DDC_POLICY] == DDC_AFTER) {
                pState[ST_DDC_COUNTING] = 1;
                Put32(pState + ST_DDC_LEFT, Get32(pState + ST_DDC_READS));
            }
        }
        // The grant bit is the chip's to set, so the written one is discarded: 0x06 without a
        // grant is stored as 0x04.
        pTpi[TPI_OUTPUT] = UInt8((i_u8Value & ~OUTPUT_DDC_GRANT) | (pState[ST_DDC_GRANT] ? OUTPUT_DDC_GRANT : 0));
    } else if (i_u32Reg == TPI_HDCP_CONTROL) {
        // Only remembered here; TpiRead() completes the start at the next status read. Clearing
        // the bit before that read cancels it.
        pState[ST_HDCP_STARTING] = i_u8Value & 0x01;
        if (!(i_u8Value & 0x01))
            pTpi[TPI_HDCP_STATUS] &= UInt8(~HDCP_LINK);
    } else if (i_u32Reg == TPI_DATA) {
        // Page and offset come from the registers as last written, and the offset does not advance
        // by itself. Page 1, offset 0x10 lands at 0x110; pages from 4 up are ignored because the
        // region ends there.
        if (pTpi[TPI_PAGE] < INTERNAL_PAGES)
            InternalRegs()[pTpi[TPI_PAGE] * REGS + pTpi[TPI_OFFSET]] = i_u8Value;
    } else if (i_u32Reg == TPI_SLOT) {
        // The data registers show the selected slot.
        UInt8* pSlot = Slots() + (i_u8Value % SLOTS) * SLOT_SIZE;
        // The select value is stored whole, so its upper bits can be reported later: 0xC2 % 8
        // picks slot 2, yet 0xC2 is what is kept.
        pSlot[SLOT_BYTES] = i_u8Value;
        memcpy(pTpi + TPI_SLOT_DATA, pSlot, SLOT_BYTES);
    } else if (i_u32Reg >= TPI_SLOT_DATA && i_u32Reg < TPI_SLOT_DATA + SLOT_BYTES) {
        // Written through to the slot so that it survives selecting another one: 0xC5 with slot 2
        // selected goes to 2 * 32 + 5 = 69.
        Slots()[(pTpi[TPI_SLOT] % SLOTS) * SLOT_SIZE + i_u32Reg - TPI_SLOT_DATA] = i_u8Value;
    }
}

UInt8 CSi9334Model::TpiRead(UInt32 i_u32Reg, UInt8 i_u8Stored)
{
    UInt8* pTpi = TpiRegs();
    UInt8* pState = State();
    if (i_u32Reg == TPI_STATUS) {
        // Done before the status is put together, so the very read that completes the HDCP start
        // already shows the link event.
        if (pState[ST_HDCP_STARTING]) {
            pState[ST_HDCP_STARTING] = 0;
            pTpi[TPI_HDCP_STATUS] = UInt8((pTpi[TPI_HDCP_STATUS] & ~HDCP_LINK) | HDCP_LINK_PROTECTED);
            pState[ST_STATUS] |= STATUS_LINK_EVENT;
        }
        Refresh();
        return LiveStatus();
    }
    if (i_u32Reg == TPI_OUTPUT && pState[ST_DDC_COUNTING]) {
        // With a count of 2, two reads return the ungranted byte and the third returns the grant;
        // a count of 0 grants on the first read.
        UInt32 u32Left = Get32(pState + ST_DDC_LEFT);
        if (u32Left > 0) {
            Put32(pState + ST_DDC_LEFT, u32Left - 1);
            return i_u8Stored;
        }
        pState[ST_DDC_COUNTING] = 0;
        pState[ST_DDC_GRANT] = 1;
        pTpi[TPI_OUTPUT] |= OUTPUT_DDC_GRANT;
        return pTpi[TPI_OUTPUT];
    }
    if (i_u32Reg == TPI_HDCP_STATUS) {
        // The start condition is worked out for each read and not stored. The change count is
        // ignored here, so a plug is still left for Refresh() to report.
        bool bPlugged = false;
        CHdmiSink::Changes(m_objBoard, &bPlugged, SINK);
        bool bStart = bPlugged && !(pTpi[TPI_OUTPUT] & OUTPUT_TMDS_OFF) && (pTpi[TPI_OUTPUT] & OUTPUT_HDMI);
        return UInt8((i_u8Stored & ~HDCP_START_CONDITION) | (bStart ? HDCP_START_CONDITION : 0));
    }
    if (i_u32Reg == TPI_DATA)
        return pTpi[TPI_PAGE] < INTERNAL_PAGES ? InternalRegs()[pTpi[TPI_PAGE] * REGS + pTpi[TPI_OFFSET]] : 0;
    if (i_u32Reg >= TPI_SLOT_DATA && i_u32Reg < TPI_SLOT_DATA + SLOT_BYTES)
        return Slots()[(pTpi[TPI_SLOT] % SLOTS) * SLOT_SIZE + i_u32Reg - TPI_SLOT_DATA];
    return i_u8Stored;
}

void CSi9334Model::CecWritten(UInt32 i_u32Reg, UInt8 i_u8Value)
{
    // The send register is the trigger, so addresses, opcode and operands must have been written
    // before it. 0x12 sends a frame with two operands.
    if (i_u32Reg != CEC_SEND || !(i_u8Value & CEC_SEND_START))
        return;
    const UInt8* pCec = CecRegs();
    UInt8* pLog = CecLog();
    UInt64 u64Count = 0;
    memcpy(&u64Count, pLog, sizeof(u64Count));
    // The log is a ring indexed by the running total: with 16 frames already sent, the next goes
    // to place 0 and replaces the oldest.
    UInt8* pFrame = pLog + 8 + (u64Count % CEC_LOG) * FRAME_SIZE;
    T_CecFrame stFrame;
    stFrame.u8Initiator = pFrame[0] = pCec[CEC_INITIATOR] & 0x0F;
    stFrame.u8Destination = pFrame[1] = pCec[CEC_DESTINATION] & 0x0F;
    stFrame.u8Opcode = pFrame[2] = pCec[CEC_OPCODE];
    // The mask limits the count to 15, so a reader taking that many operands stays within the 16
    // bytes stored with each frame.
    pFrame[3] = i_u8Value & 0x0F;
    memcpy(pFrame + 4, pCec + CEC_OPERANDS, 16);
    stFrame.vecOperands.assign(pCec + CEC_OPERANDS, pCec + CEC_OPERANDS + pFrame[3]);
    ++u64Count;
    memcpy(pLog, &u64Count, sizeof(u64Count));
    CHdmiSink::NoteCec(m_objBoard, CEC_BUS, CecText(stFrame));
}

std::string CSi9334Model::CecText(const T_CecFrame& i_stFrame)
{
    // The initiator is left out and callers add it if they want it, as Report() does. A frame
    // without operands ends after the opcode.
    char szText[48];
    snprintf(szText, sizeof(szText), "to %u opcode 0x%02x", i_stFrame.u8Destination, i_stFrame.u8Opcode);
    std::string str = szText;
    if (!i_stFrame.vecOperands.empty())
        str += " operands " + Hex(i_stFrame.vecOperands.data(), UInt32(i_stFrame.vecOperands.size()));
    return str;
}

bool CSi9334Model::InReset()
{
    CBoardLockGuard objGuard(m_objBoard);
    // Asking can itself restore the power-on values, if this is the first look since the line was
    // released.
    return Ready() && TrackResetLine();
}

UInt8 CSi9334Model::Tpi(UInt8 i_u8Reg)
{
    // Looks without the reactions of a bus read: a started HDCP stays pending and a DDC countdown
    // does not move.
    CBoardLockGuard objGuard(m_objBoard);
    if (!Ready())
        return 0;
    // The status follows the sink without being read over the bus.
    if (i_u8Reg == TPI_STATUS)
        Refresh();
    return TpiRegs()[i_u8Reg];
}

void CSi9334Model::SetTpi(UInt8 i_u8Reg, UInt8 i_u8Value)
{
    CBoardLockGuard objGuard(m_objBoard);
    // Skips TpiWritten(), so no side effects follow. A value put into the status register lasts
    // only until the status is next computed.
    if (Ready())
        TpiRegs()[i_u8Reg] = i_u8Value;
}

void CSi9334Model::RaiseStatus(UInt8 i_u8Bits)
{
    CBoardLockGuard objGuard(m_objBoard);
    if (!Ready())
        return;
    // Level bits are dropped, since they follow the sink: 0x0F latches just 0x03.
    State()[ST_STATUS] |= i_u8Bits & ~STATUS_LEVELS;
    TpiRegs()[TPI_STATUS] = LiveStatus();
}

void CSi9334Model::SetDdcPolicy(E_DdcPolicy i_ePolicy, UInt32 i_u32Reads)
{
    CBoardLockGuard objGuard(m_objBoard);
    if (!Ready())
        return;
    // The policy is looked at when the driver requests the bus. A grant already given stays, and a
    // count already running goes on with its old number.
    State()[ST_DDC_POLICY] = i_ePolicy;
    Put32(State() + ST_DDC_READS, i_u32Reads);
}

void CSi9334Model::SetRxSense(bool i_bOn)
{
    CBoardLockGuard objGuard(m_objBoard);
    // Only the switch is set here; the change of level and its event come with the next Refresh().
    if (Ready())
        State()[ST_RX_OFF] = i_bOn ? 0 : 1;
}

void CSi9334Model::SetBounce(UInt32 i_u32Times)
{
    CBoardLockGuard objGuard(m_objBoard);
    if (Ready())
        Put32(State() + ST_BOUNCES, i_u32Times);
}

void CSi9334Model::SetIdentity(UInt32 i_u32State, const UInt8* i_pValue, UInt32 i_u32Len, UInt8 i_u8Reg)
{
    CBoardLockGuard objGuard(m_objBoard);
    if (!Ready())
        return;
    // Both copies are needed: the state is what PowerOn() and a write to the register restore, the
    // register is what a read returns. The length must fit the field at i_u32State.
    memcpy(State() + i_u32State, i_pValue, i_u32Len);
    memcpy(TpiRegs() + i_u8Reg, i_pValue, i_u32Len);
}

void CSi9334Model::SetHdcpCapable(bool i_bCapable)
{
    UInt8 u8Cap = i_bCapable ? HDCP_CAPABLE : 0;
    SetIdentity(ST_HDCP_CAP, &u8Cap, 1, TPI_HDCP_CAP);
}

void CSi9334Model::SetKsvValid(bool i_bValid)
{
    SetIdentity(ST_KSV, i_bValid ? KSV : KSV_INVALID, 5, TPI_KSV);
}

void CSi9334Model::SetDeviceId(UInt8 i_u8Id)
{
    SetIdentity(ST_ID, &i_u8Id, 1, TPI_ID);
}

void CSi9334Model::SetHdcpStatus(UInt8 i_u8Bits, UInt8 i_u8Value, UInt8 i_u8Event)
{
    CBoardLockGuard objGuard(m_objBoard);
    if (!Ready())
        return;
    UInt8* pTpi = TpiRegs();
    // Replaces only the selected bits: status 0x40 with bits 0x30 and value 0x20 becomes 0x60. The
    // event is latched even if the value did not change.
    pTpi[TPI_HDCP_STATUS] = UInt8((pTpi[TPI_HDCP_STATUS] & ~i_u8Bits) | (i_u8Value & i_u8Bits));
    State()[ST_STATUS] |= i_u8Event;
    pTpi[TPI_STATUS] = LiveStatus();
}

void CSi9334Model::SetLinkProtection(UInt8 i_u8Level)
{
    // The level is given in register position, 0x40 and not 1, as bits outside 7:6 are masked
    // away.
    SetHdcpStatus(HDCP_LINK, i_u8Level, STATUS_LINK_EVENT);
}

void CSi9334Model::SetSecurity(UInt8 i_u8State)
{
    SetHdcpStatus(HDCP_SECURITY, i_u8State, STATUS_SECURITY_EVENT);
}

UInt8 CSi9334Model::Cec(UInt8 i_u8Reg)
{
    CBoardLockGuard objGuard(m_objBoard);
    return Ready() ? CecRegs()[i_u8Reg] : 0;
}

UInt8 CSi9334Model::Internal(UInt8 i_u8Page, UInt8 i_u8Offset)
{
    CBoardLockGuard objGuard(m_objBoard);
    // The page test belongs to the condition, so a page outside the region gives 0, just as an
    // unavailable board does.
    return Ready() && i_u8Page < INTERNAL_PAGES ? InternalRegs()[i_u8Page * REGS + i_u8Offset] : 0;
}

std::vector<UInt8> CSi9334Model::Slot(UInt32 i_u32Slot, UInt8* o_pu8Select)
{
    CBoardLockGuard objGuard(m_objBoard);
    // Cleared before the checks, so the caller gets a defined value along with the empty vector
    // when the slot number is out of range.
    if (o_pu8Select)
        *o_pu8Select = 0;
    if (!Ready() || i_u32Slot >= SLOTS)
        return {};
    const UInt8* pSlot = Slots() + i_u32Slot * SLOT_SIZE;
    if (o_pu8Select)
        *o_pu8Select = pSlot[SLOT_BYTES];
    return std::vector<UInt8>(pSlot, pSlot + SLOT_BYTES);
}

std::vector<CSi9334Model::T_CecFrame> CSi9334Model::CecFrames(UInt64* o_pu64Count)
{
    CBoardLockGuard objGuard(m_objBoard);
    std::vector<T_CecFrame> vecFrames;
    UInt64 u64Count = 0;
    if (Ready())
        memcpy(&u64Count, CecLog(), sizeof(u64Count));
    if (o_pu64Count)
        *o_pu64Count = u64Count;
    // With 20 frames sent, n runs from 4 to 19 and reads places 4..15 and then 0..3, which is
    // oldest first. When the chip is not ready the count stays 0 and the log is not touched.
    UInt64 u64First = u64Count > CEC_LOG ? u64Count - CEC_LOG : 0;
    for (UInt64 n = u64First; n < u64Count; ++n) {
        const UInt8* pFrame = CecLog() + 8 + (n % CEC_LOG) * FRAME_SIZE;
        vecFrames.push_back(
            T_CecFrame{pFrame[0], pFrame[1], pFrame[2], std::vector<UInt8>(pFrame + 4, pFrame + 4 + pFrame[3])});
    }
    return vecFrames;
}

std::vector<std::string> CSi9334Model::Report()
{
    // Slot() and CecFrames() take the board lock again further down, so this relies on the guard
    // nesting within a thread.
    CBoardLockGuard objGuard(m_objBoard);
    std::vector<std::string> vecLines;
    if (!Ready())
        return {"si9334: the board file has no room for the chip"};
    char szLine[256];
    // All lines share szLine; each is cut to 255 characters if longer and copied before the next
    // one is formatted.
    auto Add = [&](const char* i_pszFormat, auto... i_args) {
        snprintf(szLine, sizeof(szLine), i_pszFormat, i_args...);
        vecLines.push_back(szLine);
    };
    // Comes before any register is read, because it may restore the power-on values.
    bool bHeld = TrackResetLine();
    const UInt8* pTpi = TpiRegs();
    UInt8 u8Out = pTpi[TPI_OUTPUT];
    Add("si9334: %s%s", bHeld ? "held in reset" : "running",
        m_objBoard.Kind() == KIND ? "" : " (not on this board kind)");
    Add("output 0x%02x: TMDS %s, %s, AV mute %s, DDC request %s, DDC grant %s", u8Out, (u8Out & 0x10) ? "off" : "on",
        (u8Out & 0x01) ? "HDMI" : "DVI", (u8Out & 0x08) ? "on" : "off", (u8Out & 0x04) ? "yes" : "no",
        (u8Out & 0x02) ? "yes" : "no");
    // Needed before the status line below, which prints the stored register and would otherwise
    // miss a recent plug.
    Refresh();
    const UInt8* pState = State();
    static const char* const apszPolicy[3] = {"now", "after", "never"};
    // A stored byte outside the enum is shown as "never", which keeps the table index in range.
    UInt8 u8Policy = pState[ST_DDC_POLICY] < 3 ? pState[ST_DDC_POLICY] : UInt8(DDC_NEVER);
    char szPolicy[32];
    // The read count is passed in either case; the plain "%s" format simply leaves it unused.
    snprintf(szPolicy, sizeof(szPolicy), u8Policy == DDC_AFTER ? "%s %u reads" : "%s", apszPolicy[u8Policy],
             Get32(pState + ST_DDC_READS));
    Add("status 0x%02x: hot plug %s, receiver sense %s (%s), DDC grant policy %s, hot-plug bounces left %u",
        pTpi[TPI_STATUS], (pTpi[TPI_STATUS] & STATUS_HOT_PLUG) ? "high" : "low",
        (pTpi[TPI_STATUS] & STATUS_RX_SENSE) ? "high" : "low", pState[ST_RX_OFF] ? "turned off" : "on while plugged",
        szPolicy, Get32(pState + ST_BOUNCES));
    // Kept in hundredths: bytes 0x02 0x3A make 0x3A02 = 14850, printed as 148.50 MHz.
    UInt32 u32Clock = Le16(pTpi + 0x00);
    UInt32 u32Freq = Le16(pTpi + 0x02);
    Add("pixel clock %u.%02u MHz, vertical frequency %u.%02u Hz, totals %u x %u", u32Clock / 100, u32Clock % 100,
        u32Freq / 100, u32Freq % 100, Le16(pTpi + 0x04), Le16(pTpi + 0x06));
    // Sizes are split into a low byte and a few high bits, the rest of the high byte being masked
    // off: 0x00 and 0x05 give 1280.
    const UInt8* pDe = pTpi + 0x62;
    Add("DE generator: active %u x %u, start %u, %u", pDe[4] | (pDe[5] & 0x0F) << 8, pDe[6] | (pDe[7] & 0x07) << 8,
        pDe[0] | (pDe[1] & 0x03) << 8, pDe[2] & 0x7F);
    Add("input bus 0x%02x, input format %s, output format %s", pTpi[0x08], FormatText(pTpi[0x09]).c_str(),
        FormatText(pTpi[0x0A]).c_str());
    const UInt8* pAvi = pTpi + 0x0C;
    static const char* const apszAspect[4] = {"no aspect", "4:3", "16:9", "aspect 3"};
    // The aspect is in bits 5:4 of the third byte, so 0x28 gives index 2, "16:9".
    Add("AVI InfoFrame: %s (VIC %u, %s)", Hex(pAvi, 14).c_str(), pAvi[4] & 0x7F, apszAspect[(pAvi[2] >> 4) & 3]);
    UInt8 u8Select = 0;
    std::vector<UInt8> vecAudio = Slot(2, &u8Select);
    // Taking 14 bytes is within bounds because Slot() returns all 31 for a valid slot once the
    // chip is ready.
    Add("audio InfoFrame (slot 2, select 0x%02x): %s", u8Select, Hex(vecAudio.data(), 14).c_str());
    std::vector<UInt8> vecVendor = Slot(6, &u8Select);
    Add("vendor InfoFrame (slot 6, select 0x%02x): %s", u8Select, Hex(vecVendor.data(), SLOT_BYTES).c_str());
    int s32Ones = 0;
    // Counts over the register copy, giving 20 for the valid vector and 19 for the invalid one.
    for (int i = 0; i < 5; ++i)
        s32Ones += __builtin_popcount(pTpi[TPI_KSV + i]);
    Add("HDCP: control 0x%02x, status 0x%02x, capability 0x%02x, KSV %s (%d one bits)", pTpi[0x2A], pTpi[0x29],
        pTpi[TPI_HDCP_CAP], Hex(pTpi + TPI_KSV, 5).c_str(), s32Ones);
    UInt64 u64Count = 0;
    std::vector<T_CecFrame> vecFrames = CecFrames(&u64Count);
    Add("CEC: logical address %u, frames sent %llu", CecRegs()[CEC_INITIATOR], (unsigned long long)u64Count);
    for (const T_CecFrame& f : vecFrames)
        Add("CEC frame: from %u %s", f.u8Initiator, CecText(f).c_str());
    return vecLines;
}

std::string CSi9334Model::Describe()
{
    return "SI9334 HDMI transmitter: bus 0 at 0x39 (TPI) and 0x60 (CEC), sink EDID at 0x50 while the DDC is "
           "granted (board kind ipdecoder), reset on GPIO 10 pin 4";
}

std::vector<IChipModel::T_Map> CSi9334Model::Maps()
{
    // Names and sizes must agree with those the region accessors use, as both describe the same
    // memory.
    return {T_Map{"tpi", CI2cBus::RegionName(0, TPI_ADDR), REGS}, T_Map{"cec", CI2cBus::RegionName(0, CEC_ADDR), REGS},
            T_Map{"internal", RegionOf("internal"), INTERNAL_PAGES * REGS},
            T_Map{"infoframes", RegionOf("infoframes"), SLOTS * SLOT_SIZE}};
}
