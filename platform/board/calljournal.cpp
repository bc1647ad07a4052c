/*
 * Stores texts in a vector that grows to its capacity and then becomes a ring, overwritten at the
 * head. One mutex guards the entries, the head and the total. Readers get copies, so they can walk
 * them while other threads keep adding.
 */
#include "calljournal.h"

#include <cstdarg>
#include <cstdio>

// A capacity of 0 becomes 1, so the modulo in Add cannot divide by zero.
CCallJournal::CCallJournal(size_t i_u32Capacity)
    : m_u32Capacity(i_u32Capacity ? i_u32Capacity : 1), m_u32Head(0), m_u64Total(0)
{
}

void CCallJournal::Add(const std::string& i_strEntry)
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    ++m_u64Total;
    if (m_vecEntries.size() < m_u32Capacity) {
        m_vecEntries.push_back(i_strEntry);
        return;
    }
    // With capacity 3 and A, B, C kept, adding D overwrites slot 0 and moves the head to 1, so
    // Entries returns B, C, D.
    m_vecEntries[m_u32Head] = i_strEntry;
    m_u32Head = (m_u32Head + 1) % m_u32Capacity;
}

void CCallJournal::Addf(const char* i_pszFormat, ...)
{
    char szBuf[512];
    va_list args;
    va_start(args, i_pszFormat);
    // Text beyond 511 characters is cut.
    vsnprintf(szBuf, sizeof(szBuf), i_pszFormat, args);
    va_end(args);
    Add(szBuf);
}

std::vector<std::string> CCallJournal::Entries() const
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    std::vector<std::string> vecOut;
    vecOut.reserve(m_vecEntries.size());
    for (size_t i = 0; i < m_vecEntries.size(); ++i)
        vecOut.push_back(m_vecEntries[(m_u32Head + i) % m_vecEntries.size()]);
    return vecOut;
}

std::vector<std::string> CCallJournal::EntriesStartingWith(const std::string& i_strPrefix) const
{
    std::vector<std::string> vecOut;
    for (const std::string& str : Entries()) {
        if (str.compare(0, i_strPrefix.size(), i_strPrefix) == 0)
            vecOut.push_back(str);
    }
    return vecOut;
}

uint64_t CCallJournal::Total() const
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    return m_u64Total;
}

size_t CCallJournal::Size() const
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    return m_vecEntries.size();
}

void CCallJournal::Clear()
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    m_vecEntries.clear();
    // Refilling starts at slot 0, so a head left over from before would make Entries return the
    // new texts out of order.
    m_u32Head = 0;
}
