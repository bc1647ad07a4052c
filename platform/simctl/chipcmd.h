// "simctl signal ..." and "simctl chip ...": the signals on the board's
// inputs and the register maps of the chip models that receive them.
//   simctl signal INPUT SCENARIO...   put a source on an input (CSignalScenario)
//   simctl signal INPUT none          take it away
//   simctl signal show                every input's scenario and what the chips report
//   simctl chip list                  the chip models and their maps
//   simctl chip dump CHIP.MAP         a map's registers, sixteen a line
//   simctl chip dump CHIP             the same for a chip of one map
//   simctl chip nak CHIP REG|off      the chip refuses writes to one register
//                                     (CChipModels::NakInput) or no longer
//   simctl chip nak CHIP.MAP REG|off  one map of a chip of several refuses
//                                     reads of one register, or no longer
//   simctl chip edid CHIP FILE        the chip's EDID memory into FILE
#ifndef PLATFORM_SIMCTL_CHIPCMD_H
#define PLATFORM_SIMCTL_CHIPCMD_H

#include <cstdint>

class CBoardFile;

extern const char* const g_pszChipUsage;

// i_argv[0] is the sub-command; return simctl's exit status.
int SignalCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);
int ChipCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);

// Registers as "10: 00 11 22 ...", sixteen a line.
void PrintRegisterDump(const uint8_t* i_pRegs, uint32_t i_u32Size);

#endif
