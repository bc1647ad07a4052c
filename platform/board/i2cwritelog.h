// Every write message that reaches the board's I2C buses 0 and 1, from any
// process of the appliance, kept in a ring of the newest BOARD_I2C_WRITES in
// the board file. A write is where a chip takes a command, so this is the
// record a black-box test reads: a register it set, also one that holds no
// state (a CEC opcode the chip sends on at once). "simctl i2c log [BUS]"
// prints it oldest first, one message a line:
//
//   SEQ pid PID bus BUS PATH 0xAA W BYTES [...] [NAK|FAIL]
//   17 pid 4242 bus 0 0x70:1 0x64 W 01 36
//
// PATH is the multiplexer channel ("0x70:1": PCA9547 at 7-bit 0x70, channel
// 1) or GPIO branch ("gpio9") the chip sits behind, "-" directly on the bus;
// 0xAA the 7-bit address; "..." when the message was longer than the bytes
// kept; NAK when the chip (or nobody) refused it, FAIL when an injected
// failure ended the transfer first.
#ifndef PLATFORM_BOARD_I2CWRITELOG_H
#define PLATFORM_BOARD_I2CWRITELOG_H

#include <string>
#include <vector>

#include "platformtypes.h"

class CBoardFile;

class CI2cWriteLog
{
public:
    enum E_Status { WRITE_ACKED = 0, WRITE_NAKED = 1, WRITE_FAILED = 2 };

    struct T_Entry {
        UInt64 u64Seq;
        SInt32 s32Pid;
        UInt32 u32Bus;
        std::string strPath; // "" directly on the bus
        UInt8 u8Addr;        // 7-bit
        E_Status eStatus;
        UInt32 u32Len;
        std::vector<UInt8> vecData; // the first bytes, at most BOARD_I2C_LOG_BYTES
    };

    // Records one write message of this process.
    static void Add(CBoardFile& io_objBoard, UInt32 i_u32Bus, const std::string& i_strPath, UInt8 i_u8Addr,
                    const UInt8* i_pData, UInt32 i_u32Len, E_Status i_eStatus);
    // Kept entries, oldest first; of one bus, or of both with a negative i_s32Bus.
    static std::vector<T_Entry> Entries(CBoardFile& io_objBoard, SInt32 i_s32Bus = -1);
    // Empties the ring; the numbering goes on.
    static void Clear(CBoardFile& io_objBoard);
    // The entry as "simctl i2c log" prints it (without the newline).
    static std::string Format(const T_Entry& i_stEntry);
};

#endif
