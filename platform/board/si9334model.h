// The IP decoder's SI9334 HDMI transmitter on bus 0 (board kind "ipdecoder"):
//
//   7-bit 0x39 (8-bit 0x72)  TPI registers, region "i2c-0@0x39"
//   7-bit 0x60 (8-bit 0xC0)  CEC unit, region "i2c-0@0x60"
//   7-bit 0x50 (8-bit 0xA0)  the sink's EDID over the DDC (CDdcEdidModel of
//                            sink "hdmi1"), only while TPI 0x1A bit 1 (DDC
//                            grant) is set
//
// TPI registers as the chip keeps them:
//   0x1B device id, 0x30 HDCP capability, 0x36..0x3A key selection vector:
//        read-only (the chip's identity, 0xB4, 0x12 and a vector with 20 one bits)
//   0x1A output control: a write with bit 2 (DDC request) set has the bus
//        granted (bit 1 reads 1) by the DDC policy: at once ("now", the
//        default), after N further reads of 0x1A ("after N") or never; a
//        write with bit 2 clear gives the bus back
//   0x29 HDCP status: bit 1 (start condition) reads 1 while TMDS is on
//        (0x1A bit 4 clear) in HDMI mode (bit 0) to a plugged sink; bits 7:6
//        link protection, 5:4 security state
//   0x2A HDCP control: once bit 0 is written as 1, the link protection
//        becomes 0x40 and status bit 7 is raised at the next status read;
//        written with bit 0 clear, the protection drops to 0
//   0x3D interrupt status: writing a bit as 1 clears it. Bit 2 is the
//        sink's hot-plug level, bit 3 its receiver-sense level (on while
//        plugged unless turned off from outside); each change of a level
//        raises bit 0 or bit 1, as does leaving reset with a sink plugged.
//        A plug "with bounce N" raises bit 0 N more times as it is cleared.
//   0xBC/0xBD/0xBE window onto the internal registers: page, offset, data
//        (pages 0..3 of 256 bytes; the driver uses page 1)
//   0xBF InfoFrame slot select (low 3 bits; 0x02 then 0xC2 selects slot 2
//        and enables it); 0xC0..0xDE the 31 bytes of the selected slot, each
//        slot kept apart. The AVI InfoFrame has its own registers 0x0C..0x19.
// CEC unit: writing 0x9F with bit 4 set sends one frame: initiator 0x88,
// destination 0x89, opcode 0x8F, the operands from 0x90 (count: the low 4
// bits of 0x9F). Frames are counted and kept (the last CEC_LOG) and noted on
// the board as bus "si9334" (CHdmiSink::NoteCec, "simctl hdmi show").
//
// Reset line: GPIO group 10 pin 4. While the pin is an output (0x201F0400
// bit 4) driven low (0x201F0040), the chip acknowledges none of its
// addresses; the rising edge restores the power-on values. A pin never
// configured leaves the chip running.
//
// All state lives in the board file, so simctl ("simctl si9334 show",
// "simctl i2c dump 0 0x39", "simctl chip dump si9334") and every process
// see one chip.
#ifndef PLATFORM_BOARD_SI9334MODEL_H
#define PLATFORM_BOARD_SI9334MODEL_H

#include <memory>
#include <string>
#include <vector>

#include "chipmodel.h"
#include "hdmisink.h"
#include "platformtypes.h"
#include "registerhook.h"

class CBoardFile;
class CDdcEdidModel;
class CI2cBus;
class CRegisterSpace;

class CSi9334Model : public IChipModel, public IRegisterHook
{
public:
    enum : UInt8 {
        TPI_ADDR = 0x39,
        CEC_ADDR = 0x60,
        DEVICE_ID = 0xB4,
        HDCP_CAPABLE = 0x12,
    };
    enum : UInt32 {
        RESET_GPIO_FIRST = 0x201F0000, // GPIO group 10: data window ...
        RESET_DIR_REG = 0x201F0400,    // ... and direction register
        RESET_DATA_REG = 0x201F0040,   // data address of pin 4 alone
        RESET_PIN = 0x10,
        INTERNAL_PAGES = 4,
        SLOTS = 8,
        SLOT_BYTES = 31,
        CEC_LOG = 16,
    };
    static constexpr const char* NAME = "si9334";
    static constexpr const char* SINK = CHdmiSink::SI9334_SINK; // HDMI sink 1
    static constexpr const char* CEC_BUS = "si9334";

    // The board's chip, attached the first time it is asked for (the
    // device registry does that when it is set up).
    static CSi9334Model& Instance();

    CSi9334Model(CBoardFile& io_objBoard, CI2cBus& io_objBus, CRegisterSpace& io_objSpace);
    ~CSi9334Model() override;
    CSi9334Model(const CSi9334Model&) = delete;
    CSi9334Model& operator=(const CSi9334Model&) = delete;

    // The board's side (tests, simctl): no reactions, no pointer change.
    bool InReset();
    UInt8 Tpi(UInt8 i_u8Reg);
    void SetTpi(UInt8 i_u8Reg, UInt8 i_u8Value);
    // Raises interrupt status bits (0x3D), as an event inside the chip does.
    void RaiseStatus(UInt8 i_u8Bits);
    UInt8 Cec(UInt8 i_u8Reg);
    UInt8 Internal(UInt8 i_u8Page, UInt8 i_u8Offset);

    // External inputs ("simctl si9334 ...", tests); kept across resets.
    enum E_DdcPolicy : UInt8 { DDC_NOW = 0, DDC_AFTER = 1, DDC_NEVER = 2 };
    void SetDdcPolicy(E_DdcPolicy i_ePolicy, UInt32 i_u32Reads = 0);
    void SetRxSense(bool i_bOn);
    // The next plug's hot-plug event comes back i_u32Times after being cleared.
    void SetBounce(UInt32 i_u32Times);
    void SetHdcpCapable(bool i_bCapable);
    // A key selection vector of 20 (valid) or 19 one bits.
    void SetKsvValid(bool i_bValid);
    void SetDeviceId(UInt8 i_u8Id);
    // Link protection (0x29 bits 7:6) with status bit 7, security state
    // (bits 5:4) with status bit 5: what the sink's side of HDCP reports.
    void SetLinkProtection(UInt8 i_u8Level);
    void SetSecurity(UInt8 i_u8State);
    // The 31 bytes of an InfoFrame slot and its last select value (0xBF).
    std::vector<UInt8> Slot(UInt32 i_u32Slot, UInt8* o_pu8Select = nullptr);
    struct T_CecFrame {
        UInt8 u8Initiator;
        UInt8 u8Destination;
        UInt8 u8Opcode;
        std::vector<UInt8> vecOperands;
    };
    // The kept frames, oldest first; o_pu64Count: frames sent since the board was made.
    std::vector<T_CecFrame> CecFrames(UInt64* o_pu64Count = nullptr);
    static std::string CecText(const T_CecFrame& i_stFrame);
    // The chip's state decoded from its registers ("simctl si9334 show").
    std::vector<std::string> Report();

    // IChipModel.
    std::string Name() override { return NAME; }
    std::string Describe() override;
    std::vector<T_Map> Maps() override;

    // IRegisterHook: the reset line.
    void OnRegWrite(UInt32 i_u32Addr, UInt32 i_u32Value) override;

private:
    class CTpi;
    class CCecUnit;
    friend class CTpi;
    friend class CCecUnit;

    // Board lock held for all of these.
    UInt8* State();
    UInt8* TpiRegs();
    UInt8* CecRegs();
    UInt8* InternalRegs();
    UInt8* Slots();
    UInt8* CecLog();
    bool Ready(); // first use on this board: the power-on values
    void PowerOn();
    bool Answers();
    bool TrackResetLine(); // true while held
    UInt8 Identity(UInt8 i_u8Reg, bool* o_pbReadOnly);
    void Refresh(); // follows the sink: levels and their events
    UInt8 LiveStatus();
    void SetHdcpStatus(UInt8 i_u8Bits, UInt8 i_u8Value, UInt8 i_u8Event);
    void SetIdentity(UInt32 i_u32State, const UInt8* i_pValue, UInt32 i_u32Len, UInt8 i_u8Reg);
    void TpiWritten(UInt32 i_u32Reg, UInt8 i_u8Value);
    UInt8 TpiRead(UInt32 i_u32Reg, UInt8 i_u8Stored);
    void CecWritten(UInt32 i_u32Reg, UInt8 i_u8Value);

    CBoardFile& m_objBoard;
    CI2cBus& m_objBus;
    CRegisterSpace& m_objSpace;
    std::unique_ptr<CTpi> m_pTpi;
    std::unique_ptr<CCecUnit> m_pCec;
    std::unique_ptr<CDdcEdidModel> m_pDdc;
};

#endif
