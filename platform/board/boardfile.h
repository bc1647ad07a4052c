// The board's state shared by every process of one simulated appliance: a
// memory-mapped file named by the environment variable KIV_BOARD, created
// and sized on first use. Without KIV_BOARD a process gets a private board
// in its own memory (unit tests). The file holds the SoC register space (see
// CRegisterSpace), named text inputs of the chip models ("signal on input 1",
// "EDID file") and named byte regions (an EEPROM's contents, the register
// file of an I2C device), all guarded by one process-shared lock inside it.
#ifndef PLATFORM_BOARD_BOARDFILE_H
#define PLATFORM_BOARD_BOARDFILE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct T_BoardFileHeader;

class CBoardFile
{
public:
    // The process's board: KIV_BOARD's file, or a private board when the
    // variable is unset or the file cannot be used (a message on stderr says so).
    static CBoardFile& Instance();

    // i_pszPath nullptr or empty: a private board.
    explicit CBoardFile(const char* i_pszPath);
    ~CBoardFile();
    CBoardFile(const CBoardFile&) = delete;
    CBoardFile& operator=(const CBoardFile&) = delete;

    // True when the state lives in a file other processes can map.
    bool IsShared() const { return m_bShared; }
    const std::string& Path() const { return m_strPath; }
    // Why the file could not be used (empty when it could).
    const std::string& Error() const { return m_strError; }

    // The board-wide lock. Everything below takes it by itself; chip models
    // take it around a read-modify-write of their regions. Recursive.
    void Lock();
    void Unlock();
    // Raw layout, for the units of the board stand-in; hold the lock.
    T_BoardFileHeader* Header() { return m_pHeader; }

    // Named byte region: found, or created zero-filled with i_u32Size bytes.
    // nullptr when it exists with another size or there is no room left.
    // The pointer stays valid until Clear().
    uint8_t* Region(const std::string& i_strName, uint32_t i_u32Size);
    // Existing region or nullptr; its size in o_pu32Size when not null.
    uint8_t* FindRegion(const std::string& i_strName, uint32_t* o_pu32Size = nullptr);
    // Names and sizes of all regions, in creation order.
    std::vector<std::pair<std::string, uint32_t>> Regions();

    // Named external inputs (text). Names up to 63 and values up to 191
    // bytes; returns false when they do not fit or the table is full.
    bool SetInput(const std::string& i_strName, const std::string& i_strValue);
    bool GetInput(const std::string& i_strName, std::string& o_strValue);
    bool RemoveInput(const std::string& i_strName);
    std::vector<std::pair<std::string, std::string>> Inputs();

    // The board kind: which hardware the stand-in models ("encrec" ...), ""
    // for the generic board. It decides which input pins the board has and
    // their idle levels (CBoardPins). SetKind refuses a kind that is not in
    // KnownKinds; a change puts the pins at the new board's idle levels.
    std::string Kind();
    bool SetKind(const std::string& i_strKind);
    struct T_Kind {
        const char* pszName;
        const char* pszWhat;
        // The encoder-recorder's I2C switching (the PCA9547 multiplexers,
        // the GPIO branches and every chip behind them) is on this board.
        bool bEncoderI2cSwitch;
        // The media platform has the second memory zone "ddr1" beside the
        // default one (the Hi3531 boards); the Hi3520D board has only the default.
        bool bSecondMemoryZone;
    };
    static const std::vector<T_Kind>& KnownKinds();
    // Whether the board carries the encoder-recorder's I2C switching; the
    // generic board does, so tests without a kind keep every chip.
    bool HasEncoderI2cSwitch();
    // Whether the media platform has the zone "ddr1"; the generic board does.
    bool HasSecondMemoryZone();

    // Forgets every register, input and region (a fresh board of its kind,
    // whose input pins stand at their idle levels: the reset button
    // released where the board has one).
    void Clear();

private:
    bool MapFile(const char* i_pszPath);
    void MapPrivate();
    void InitHeader();
    // The entry of the board's kind; nullptr for the generic board.
    const T_Kind* CurrentKind();
    // Input pins at their idle levels (see CBoardPins::SetDefaults).
    void SetDefaultInputs();

    T_BoardFileHeader* m_pHeader = nullptr;
    uint64_t m_u64MapSize = 0;
    bool m_bShared = false;
    std::string m_strPath;
    std::string m_strError;
};

// Holds the board lock for a scope.
class CBoardLockGuard
{
public:
    explicit CBoardLockGuard(CBoardFile& io_objBoard) : m_objBoard(io_objBoard) { m_objBoard.Lock(); }
    ~CBoardLockGuard() { m_objBoard.Unlock(); }
    CBoardLockGuard(const CBoardLockGuard&) = delete;
    CBoardLockGuard& operator=(const CBoardLockGuard&) = delete;

private:
    CBoardFile& m_objBoard;
};

#endif
