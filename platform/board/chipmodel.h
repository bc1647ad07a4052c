// Register-map chips of the board as simctl shows them ("simctl chip list |
// dump NAME | edid CHIP FILE", "simctl signal show"). A chip model registers
// itself here when it is made; its maps are board-file regions, so simctl
// reads what every process of the appliance wrote.
#ifndef PLATFORM_BOARD_CHIPMODEL_H
#define PLATFORM_BOARD_CHIPMODEL_H

#include <cstdint>
#include <string>
#include <vector>

class IChipModel
{
public:
    struct T_Map {
        std::string strName;   // "hdmi"
        std::string strRegion; // board-file region: "adv7844-2.hdmi"
        uint32_t u32Size;
    };

    virtual ~IChipModel() = default;
    virtual std::string Name() = 0;     // "adv7844-2"
    virtual std::string Describe() = 0; // where the chip sits, one line
    virtual std::vector<T_Map> Maps() = 0;
    // The map that holds the chip's EDID memory; empty when it has none.
    virtual std::string EdidMap() { return ""; }
    // Lines for "simctl signal show": what the chip reports of its inputs now.
    virtual std::vector<std::string> SignalReport() { return {}; }
    // Registers below this number can be made to NAK from outside
    // ("simctl chip nak"); 0 when the chip has no such input.
    virtual uint32_t NakRegisters() { return 0; }
    // Chips of several maps: reads of registers below this number of any of
    // its maps can be refused ("simctl chip nak CHIP.MAP REG", board input
    // NakInput("CHIP.MAP")); 0 when the chip's maps cannot.
    virtual uint32_t NakMapRegisters() { return 0; }
};

class CChipModels
{
public:
    static void Register(IChipModel* i_pChip);
    static void Unregister(IChipModel* i_pChip);
    static std::vector<IChipModel*> All();
    static IChipModel* Find(const std::string& i_strName);

    // The board input that arms a chip's NAK on one register ("nak.epf021a",
    // value "0x00"); absent when none is armed.
    static std::string NakInput(const std::string& i_strChip) { return "nak." + i_strChip; }
};

#endif
