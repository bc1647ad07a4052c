// The encoder-recorder's two ADV7844 receivers on bus 0 ("/dev/i2c-0"):
// receiver 1 (HDMI ports 0-3 and the VGA input) behind PCA9547 0x70 channel
// 0, receiver 2 (ports 4-7) behind channel 1. Port n of the board is
// position n mod 4 of its receiver; the ports carry the board inputs hdmi1..
// hdmi6, dp and hdbt in that order (CSignalInputs).
//
// Register maps, each a board-file region "adv7844-N.MAP" of 256 registers:
//   io    at the fixed 7-bit address 0x20 (8-bit 0x40)
//   cp, map48, afe, rep, hdmi, edid, map7c, map80, map82, map90, map94:
//         each at the 7-bit half of the address its IO register holds
//         (0xFD, 0xFE, 0xF8, 0xF9, 0xFB, 0xFA, 0xF5, 0xF4, 0xF3, 0xF1, 0xF2).
// Those IO registers are 0 at power-on, so the other maps are silent until
// the driver programs them. IO 0xFF := 0x80 returns the chip to its power-on
// state (every map zero). While the SoC drives the reset line (GPIO data
// address 0x201C0004, bit 0) low, both chips are held in reset: no address
// answers, and they come back in power-on state. The model sees the line
// through a register hook, so it is the last program write that counts.
//
// Written registers are stored. These are computed at each read from the
// scenarios on the inputs (CSignalInputs):
//   IO 0x6A bit (3 - pos)   TMDS clock on the port (any signal)
//   IO 0x6F bit (3 - pos)   +5 V on the port; bit (7 - pos) HDCP-encrypted
// and, for the port that HDMI 0x00 selects (0xF0, 0xF5, 0xFA, 0xFF = positions
// 0-3; any other value selects none):
//   HDMI 0x04 bit 1 video locked, bit 0 audio PLL locked; HDMI 0x05 bit 6 HDCP;
//   HDMI 0x07 bits 7, 5 both locks | width bits 12-8; 0x08 width; 0x09/0x0A
//   field 0 height, 0x0B bit 5 interlaced | field 1 height, 0x0C;
//   0x1E/0x1F total width; 0x20-0x25 front porch, sync, back porch;
//   0x26/0x27, 0x28/0x29 the fields' totals in half-lines;
//   0x51/0x52 the TMDS clock, encoded so that the driver's reading
//   (A x 2 + bit 6 of B) + B / 128 MHz gives the pixel clock;
//   IO 0x74 bit 0 while locked; audio: IO 0x65 bit 7 channel status valid
//   (bit 4 clear), HDMI 0x38 = 2 channels, 0x39 low nibble the rate code
//   (32000 3, 44100 0, 48000 2, 88200 8, 96000 10, 176400 12, 192000 14,
//   any other rate 1, "not indicated"), 0x3A low nibble 2 (16 bits);
//   IO 0x66 bit 7, the audio-changed latch: it rises when the selected port
//   changes to one with audio, when that port's audio changes, and when
//   HDMI 0x10 is written while the port has audio; writing IO 0x67 with bit
//   7 set clears it. The model notices changes at its next register access.
// While IO 0x01's low nibble is 2 (VGA), receiver 1's CP 0xB1-0xB5, 0xB8 and
// 0xB9 give the VGA input's sync measurement: block length round(229090880 /
// hfreq) in 0xB1 bits 5-0 and 0xB2 (0xB1 bit 7: a signal, bit 6:
// interlaced), lines in vsync (4) in 0xB3 bits 7-3, lines per field in 0xB3
// bits 2-0 and 0xB4, 0xB5 bit 7 measurement valid, bit 3 and bit 5 the sync
// flags, field length round(111860.78 / vfreq) in 0xB8 bits 4-0 and 0xB9.
// EDID memory is plain RAM.
// A read of one register of a map other than IO can be refused (NAK), for the
// drivers' failure paths: "simctl chip nak adv7844-N.MAP REG" from outside,
// or in-process the bus's fault rule "NAK" keyed "adv7844-N.MAP:0xRR".
//
// What a receiver passes on to the SoC's capture and audio inputs (Output):
// the picture of the selected port while it is locked (receiver 1 in VGA
// mode: the VGA input's, while its measurement is valid), with that port's
// audio; nothing while the chip is held in reset.
#ifndef PLATFORM_BOARD_ADV7844MODEL_H
#define PLATFORM_BOARD_ADV7844MODEL_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chipmodel.h"
#include "chipregistermap.h"
#include "receiverfeed.h"
#include "registerhook.h"
#include "signalscenario.h"

class CBoardFile;
class CI2cBus;
class CPca9547Model;
class CRegisterSpace;

class CAdv7844Model : public IChipModel, public IRegisterHook, public IReceiverFeed
{
public:
    enum E_Map {
        MAP_IO,
        MAP_CP,
        MAP_48,
        MAP_AFE,
        MAP_REP,
        MAP_HDMI,
        MAP_EDID,
        MAP_7C,
        MAP_80,
        MAP_82,
        MAP_90,
        MAP_94,
        MAP_COUNT
    };
    enum : uint32_t {
        IO_ADDR = 0x20, // 7-bit
        MAP_SIZE = 256,
        PORTS = 4,
        RESET_LINE_REG = 0x201C0004, // GPIO data address of the line (bit 0)
    };

    // Receiver 1 or 2 of the board; both are made and attached on first use
    // (the device registry does that when it is set up).
    static CAdv7844Model& Instance(uint32_t i_u32Chip);

    // Receiver i_u32Chip (1 or 2) behind channel i_u32Channel of io_objMux.
    CAdv7844Model(CBoardFile& io_objBoard, CI2cBus& io_objBus, CPca9547Model& io_objMux, CRegisterSpace& io_objSpace,
                  uint32_t i_u32Chip, uint32_t i_u32Channel);
    ~CAdv7844Model() override;
    CAdv7844Model(const CAdv7844Model&) = delete;
    CAdv7844Model& operator=(const CAdv7844Model&) = delete;

    static const char* MapName(E_Map i_eMap);

    // The board's side (tests, simctl): stored registers, no reaction.
    uint8_t Get(E_Map i_eMap, uint8_t i_u8Reg);
    void Set(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Value);
    // What the driver would read now, without side effects.
    uint8_t Peek(E_Map i_eMap, uint8_t i_u8Reg);
    bool InReset();
    bool AudioLatched();
    // Selected position 0-3, -1 for none.
    int SelectedPosition();

    // IReceiverFeed: s32Port is the board port 0-7 (the VGA input counts as
    // port 0), the name "HDMI1" ... "HDMI6", "DP", "HDBT" or "VGA".
    T_Output Output() override;
    // The receiver wired to a SoC capture device (0: receiver 1, 2:
    // receiver 2) or audio input (0, 1), once the board's inputs carry
    // signals (CSignalInputs::AnySet); nullptr for any other device and on
    // boards without signals.
    static CAdv7844Model* FeedingCapture(int i_s32ViDev);
    static CAdv7844Model* FeedingAudio(int i_s32AiDev);

    // Tests: called on every register the driver reads (board lock held),
    // before the value is worked out; may change the board's inputs.
    void SetReadObserver(std::function<void(E_Map, uint8_t)> i_fnObserver);

    // IChipModel.
    std::string Name() override;
    std::string Describe() override;
    std::vector<T_Map> Maps() override;
    std::string EdidMap() override { return MapName(MAP_EDID); }
    std::vector<std::string> SignalReport() override;
    uint32_t NakMapRegisters() override { return MAP_SIZE; }

    // IRegisterHook: the reset line.
    void OnRegWrite(uint32_t i_u32Addr, uint32_t i_u32Value) override;

private:
    using CMap = TChipRegisterMap<CAdv7844Model>;
    friend CMap;
    class CPort;
    struct T_Selected;

    // All below: hold the board lock.
    uint8_t* State();
    bool Reachable();
    CMap* MapAt(uint8_t i_u8Addr);
    // The read at the map's pointer is armed to NAK.
    bool ReadNaks(CMap& i_objMap);
    void PowerOn();
    void Update();
    void RegWritten(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Value);
    uint8_t RegRead(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Stored, bool i_bObserve = true);
    uint8_t Compute(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Stored);
    CSignalScenario::T_Signal PortSignal(uint32_t i_u32Pos);
    T_Selected Selected();

    CBoardFile& m_objBoard;
    CI2cBus& m_objBus;
    CPca9547Model& m_objMux;
    CRegisterSpace& m_objSpace;
    uint32_t m_u32Chip;
    uint32_t m_u32Channel;
    std::string m_strName;
    std::vector<std::unique_ptr<CMap>> m_vecMaps;
    std::vector<std::unique_ptr<CPort>> m_vecPorts;
    std::function<void(E_Map, uint8_t)> m_fnObserver; // set and used under the board lock
};

#endif
