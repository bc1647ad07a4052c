// The front-panel key device "/dev/keysint". On the board a driver queues
// the code of every key pressed (a native-endian 32-bit word each) and
// notifies its reader with SIGIO; in the sandbox the node is a FIFO, which
// does the same for a reader that set O_ASYNC and F_SETOWN. Pressing keys
// from outside is writing their codes into it.
#ifndef PLATFORM_BOARD_KEYDEVICE_H
#define PLATFORM_BOARD_KEYDEVICE_H

#include <string>
#include <vector>

#include "platformtypes.h"

class CKeyDevice
{
public:
    static const char* const PATH; // "/dev/keysint"

    // Queues the codes in one write, so the reader gets them in one read.
    // 0, or an errno value (ENXIO: nobody has the device open for reading).
    static int PressKeys(const std::vector<UInt32>& i_vecCodes, const std::string& i_strPath = PATH);
    // Any bytes (a driver that misbehaves: a code cut short).
    static int WriteRaw(const void* i_pData, size_t i_u32Size, const std::string& i_strPath = PATH);
};

#endif
