// Byte layout of the shared board file. Every process of one simulated
// appliance maps the same file, so this is a plain structure of fixed-size
// tables; pointers never go into it (each process maps it elsewhere), only
// offsets. Change BOARD_LAYOUT_VERSION whenever the layout changes: a file
// of another version is set up afresh.
#ifndef PLATFORM_BOARD_BOARDLAYOUT_H
#define PLATFORM_BOARD_BOARDLAYOUT_H

#include <cstdint>

#include <pthread.h>

enum : uint32_t {
    BOARD_LAYOUT_VERSION = 3,
    BOARD_REG_SLOTS = 8192,   // distinct register addresses ever touched
    BOARD_REG_WRITES = 4096,  // ring of the newest register writes
    BOARD_I2C_WRITES = 4096,  // ring of the newest I2C write messages
    BOARD_I2C_LOG_BYTES = 32, // bytes of a write message kept in it
    BOARD_I2C_PATH_LEN = 16,
    BOARD_INPUTS = 256,  // named external inputs (text values)
    BOARD_REGIONS = 256, // named byte regions
    BOARD_NAME_LEN = 64,
    BOARD_VALUE_LEN = 192,
    BOARD_KIND_LEN = 32,
    BOARD_FILE_SIZE = 64u << 20, // sparse: only touched pages take memory
};

#define BOARD_MAGIC "KIVBOARD"

enum : uint32_t {
    BOARD_REG_USED = 1u << 0,
};

// One register address. A read returns the written value except in the
// bits of u32PresetMask, which read u32Preset (an input driven from outside).
struct T_BoardRegSlot {
    uint32_t u32Addr;
    uint32_t u32Flags;
    uint32_t u32Value;
    uint32_t u32Preset;
    uint32_t u32PresetMask;
};

// One register write of a program, in the order the board saw them.
struct T_BoardRegWrite {
    uint64_t u64Seq; // 1, 2, ...; 0 marks an empty entry
    uint32_t u32Addr;
    uint32_t u32Value;
    int32_t s32Pid;
    int32_t s32Result;  // what the program got back
    uint64_t u64TimeUs; // CLOCK_MONOTONIC, the same clock in every process
};

// One write message of an I2C transfer on bus 0 or 1, as the chip saw it.
struct T_BoardI2cWrite {
    uint64_t u64Seq; // 1, 2, ...; 0 marks an empty entry
    int32_t s32Pid;
    uint8_t u8Bus;
    uint8_t u8Addr;   // 7-bit
    uint8_t u8Status; // 0 acknowledged, 1 NAK, 2 failed by injection
    uint8_t u8Reserved;
    uint32_t u32Len;                 // bytes of the message; the first BOARD_I2C_LOG_BYTES are kept
    char szPath[BOARD_I2C_PATH_LEN]; // "0x70:1", "gpio9", "" when directly on the bus
    uint8_t au8Data[BOARD_I2C_LOG_BYTES];
};

struct T_BoardInput {
    char szName[BOARD_NAME_LEN]; // empty: free entry
    char szValue[BOARD_VALUE_LEN];
};

struct T_BoardRegion {
    char szName[BOARD_NAME_LEN]; // empty: free entry
    uint64_t u64Offset;          // from the start of the file
    uint32_t u32Size;
    uint32_t u32Reserved;
};

struct T_BoardFileHeader {
    char acMagic[8];
    uint32_t u32Version;
    uint32_t u32Reserved;
    uint64_t u64FileSize;
    pthread_mutex_t objLock; // process-shared and robust
    uint64_t u64WriteSeq;
    uint64_t u64HeapUsed; // bytes handed out to regions after the header
    uint64_t u64I2cWriteSeq;
    T_BoardRegSlot aRegs[BOARD_REG_SLOTS];
    T_BoardRegWrite aWrites[BOARD_REG_WRITES];
    T_BoardI2cWrite aI2cWrites[BOARD_I2C_WRITES];
    T_BoardInput aInputs[BOARD_INPUTS];
    T_BoardRegion aRegions[BOARD_REGIONS];
    // The hardware the board models, a plain word ("encrec"); empty for the
    // generic board. It outlives Clear(): resetting a board's state does not
    // change its hardware.
    char szKind[BOARD_KIND_LEN];
};

#endif
