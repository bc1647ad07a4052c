// Ordered, thread-safe journal of the calls a stand-in unit received, so
// tests can check what the system's code asked of the board and in which
// order. Each stand-in unit (register space, an I2C bus, a media unit...)
// owns one. Entries are short texts chosen by the unit, e.g.
// "SetReg 0x20150400 0x00000001" or "RDWR 0x50 W 00 | R 4".
#ifndef PLATFORM_BOARD_CALLJOURNAL_H
#define PLATFORM_BOARD_CALLJOURNAL_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CCallJournal
{
public:
    // A long-running program calls the stand-in without end (a software I2C
    // line toggles a register thousands of times), so the journal keeps only
    // the newest i_u32Capacity entries; Total() still counts every one.
    explicit CCallJournal(size_t i_u32Capacity = 100000);

    void Add(const std::string& i_strEntry);
    // printf-style form of Add.
    void Addf(const char* i_pszFormat, ...) __attribute__((format(printf, 2, 3)));

    // Copy of the kept entries, oldest first.
    std::vector<std::string> Entries() const;
    // Kept entries that start with i_strPrefix, oldest first.
    std::vector<std::string> EntriesStartingWith(const std::string& i_strPrefix) const;
    // Number of entries ever added (including those dropped or cleared).
    uint64_t Total() const;
    size_t Size() const;
    void Clear();

private:
    mutable std::mutex m_objLock;
    size_t m_u32Capacity;
    size_t m_u32Head; // index of the oldest entry once the ring is full
    uint64_t m_u64Total;
    std::vector<std::string> m_vecEntries;
};

#endif
