// The lite encoder's ADV7441 capture chip on bus 0 ("/dev/i2c-0") of a board
// of kind "encoderlite"; on other boards nothing answers at its addresses.
//
// Register maps, each a board-file region "adv7441.MAP" of 256 registers, at
// fixed 7-bit addresses (a second chip, made by a test, answers at the
// alternate ones and names its regions "NAME.MAP"):
//   main 0x21 (alternate 0x20), intr 0x23 (0x22), map31 0x31 (0x30),
//   edidctl 0x33 (0x32), hdmi 0x35 (0x34)
// and the EDID memory "adv7441.edid" at 0x50 (the first chip only): an
// EEPROM behind a write protect. While the board input "adv7441.edid_wp" is
// "on", data bytes written to it are acknowledged but stored only while
// GPIO8 bit 2 (0x201D0010) reads 0 and GPIO1 bit 1 (0x20160008) reads 1. A
// test can make one byte stick (StickEdidByte): the next n writes of it are
// acknowledged and dropped.
//
// Written registers are stored; 0x80 written to main 0x0F returns the four
// maps (not the EDID memory) to power-on state, every register 0. Once any
// board input carries a scenario (CSignalInputs::AnySet) these are computed
// at each read from the selected input (otherwise every register reads what
// was stored):
//   the selected input: main 0x05 low nibble 5 or 6: the HDMI port that HDMI
//   0x00 bit 0 names (0 "hdmi1", 1 "hdmi2"); 2: "vga"; 0 or 1: "cvbs" while
//   main 0x00 holds 0x0E, else "ypbpr";
//   HDMI 0x04 bit 3 / bit 2 port A / B has a signal, bit 1 the selected port
//   has one (HDMI mode), bit 0 it carries audio; 0x05 bit 6 the source
//   encrypts and HDMI 0x02 bit 3 (HDCP off) is clear; 0x06 the pixel clock /
//   1,060,605.875 Hz, rounded; 0x07/0x08 active width, 0x09/0x0A field 0's
//   active lines, 0x0B bit 4 interlaced and 0x0B/0x0C field 1's; 0x1E/0x1F
//   total width; 0x26/0x27 and 0x28/0x29 the fields' total heights counted
//   twice per line (progressive: twice the total lines, field 1 zero;
//   interlaced: the total lines, field 1 one less); 0x38 channels in bits
//   7-4, 0x39 the channel-status rate code, 0x3A the channel-status word
//   length, 0x91 channels - 1, 0x92 the infoframe rate code in bits 4-2
//   (0 with "cs") and size code in bits 1-0;
//   main 0xB1-0xB5, 0xCA/0xCB (VGA and YPbPr): 0xB1 bit 7 valid, bit 6
//   interlaced, BL = round(28,636,360 x 8 / line frequency) in 0xB1 bits 5-0
//   and 0xB2, vsync lines in 0xB3 bits 7-3 (4 unless given), lines per field
//   in 0xB3 bits 2-0 and 0xB4, 0xB5 bit 7 measurement valid (clear while
//   "unlocked"), bit 3 / bit 5 positive H / V sync, FCL = round(28,636,360 /
//   256 / field rate) in 0xCA bits 4-0 and 0xCB;
//   main 0x10 (CVBS): bits 6-4 0 for "ntsc", 4 for "pal", bit 0 in lock.
// Without a signal on the selected input the measurements read 0.
//
// What it passes on (Output): the selected input's picture at its active
// size, progressive at the frame rate, interlaced at half the field rate,
// named "HDMI1", "HDMI2", "VGA", "YPBPR" or "CVBS"; the selected HDMI port's
// audio while the audio-source line GPIO1 bit 0 (0x20160004) reads 0, the
// board's line input while it reads 1.
#ifndef PLATFORM_BOARD_ADV7441MODEL_H
#define PLATFORM_BOARD_ADV7441MODEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chipmodel.h"
#include "chipregistermap.h"
#include "receiverfeed.h"
#include "signalscenario.h"

class CBoardFile;
class CI2cBus;
class CRegisterSpace;

class CAdv7441Model : public IChipModel, public IReceiverFeed
{
public:
    enum E_Map { MAP_MAIN, MAP_INTR, MAP_31, MAP_EDIDCTL, MAP_HDMI, MAP_EDID, MAP_COUNT };
    enum E_Input { INPUT_NONE, INPUT_HDMI1, INPUT_HDMI2, INPUT_VGA, INPUT_YPBPR, INPUT_CVBS };
    enum : uint32_t {
        MAP_SIZE = 256,
        EDID_ADDR = 0x50,            // 7-bit
        WP_LINE_REG = 0x201D0010,    // GPIO8 bit 2: EEPROM write protect, 0 releases it
        EDID_LINE_REG = 0x20160008,  // GPIO1 bit 1: 1 while the EDID is written
        AUDIO_LINE_REG = 0x20160004, // GPIO1 bit 0: 1 selects the line input
    };
    static constexpr const char* BOARD_KIND = "encoderlite";
    static constexpr const char* EDID_WP_INPUT = "adv7441.edid_wp";
    static constexpr double TMDS_STEP_HZ = 1060605.875;
    static constexpr double STDI_CLOCK_HZ = 28636360.0;

    // The board's chip, made and attached on first use (the device registry
    // does that when it is set up).
    static CAdv7441Model& Instance();

    // A chip named i_strName ("adv7441") at the primary or the alternate
    // addresses; only a chip at the primary ones has the EDID memory.
    CAdv7441Model(CBoardFile& io_objBoard, CI2cBus& io_objBus, CRegisterSpace& io_objSpace,
                  const std::string& i_strName, bool i_bAlternate);
    ~CAdv7441Model() override;
    CAdv7441Model(const CAdv7441Model&) = delete;
    CAdv7441Model& operator=(const CAdv7441Model&) = delete;

    static const char* MapName(E_Map i_eMap);
    static uint8_t MapAddress(E_Map i_eMap, bool i_bAlternate);

    // The board's side (tests, simctl): stored registers, no reaction.
    uint8_t Get(E_Map i_eMap, uint8_t i_u8Reg);
    void Set(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Value);
    // What the driver would read now, without side effects.
    uint8_t Peek(E_Map i_eMap, uint8_t i_u8Reg);
    E_Input SelectedInput();
    // The next i_u32Writes writes of EDID byte i_u8Offset are dropped.
    void StickEdidByte(uint8_t i_u8Offset, uint32_t i_u32Writes);

    // IReceiverFeed; the board's chip feeds capture device 0 and audio
    // device 0 of a board of kind "encoderlite".
    T_Output Output() override;
    bool SwitchesLineInput() override { return true; }
    static CAdv7441Model* FeedingCapture(int i_s32ViDev);
    static CAdv7441Model* FeedingAudio(int i_s32AiDev);

    // IChipModel.
    std::string Name() override { return m_strName; }
    std::string Describe() override;
    std::vector<T_Map> Maps() override;
    std::string EdidMap() override { return m_bAlternate ? "" : MapName(MAP_EDID); }
    std::vector<std::string> SignalReport() override;

private:
    using CMap = TChipRegisterMap<CAdv7441Model>;
    friend CMap;
    class CEdidMemory;
    struct T_Selected {
        E_Input eInput = INPUT_NONE;
        CSignalScenario::T_Signal stSignal;
        bool bLocked = false;
    };

    // All below: hold the board lock.
    bool OnBoard();
    uint8_t* State();
    uint8_t* Regs(E_Map i_eMap);
    void PowerOn();
    void RegWritten(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Value);
    uint8_t RegRead(E_Map i_eMap, uint8_t i_u8Reg, uint8_t i_u8Stored);
    uint8_t ComputeMain(uint8_t i_u8Reg, uint8_t i_u8Stored);
    uint8_t ComputeHdmi(uint8_t i_u8Reg, uint8_t i_u8Stored);
    CSignalScenario::T_Signal InputSignal(const char* i_pszInput);
    T_Selected Selected();
    bool EdidStores(uint8_t i_u8Offset);

    CBoardFile& m_objBoard;
    CI2cBus& m_objBus;
    CRegisterSpace& m_objSpace;
    std::string m_strName;
    bool m_bAlternate;
    std::vector<std::unique_ptr<CMap>> m_vecMaps; // MAP_MAIN .. MAP_HDMI
    std::unique_ptr<CEdidMemory> m_pEdid;         // the first chip only
};

#endif
