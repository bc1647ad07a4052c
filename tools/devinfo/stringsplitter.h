// CStringSplitter: the non-empty parts of a text between delimiters.
#ifndef TOOLS_DEVINFO_STRINGSPLITTER_H
#define TOOLS_DEVINFO_STRINGSPLITTER_H

#include <string>
#include <vector>

#include "baselib/ostypes.h"

class CStringSplitter
{
public:
    explicit CStringSplitter(const std::string& i_strSource) : m_strSource(i_strSource) {}

    // Splits the source at every occurrence of i_strDelimiter; empty parts
    // (runs of delimiters, one at either end) are dropped.
    void Split(const std::string& i_strDelimiter);
    UInt32 Count() const { return UInt32(m_vecParts.size()); }
    const std::string& At(UInt32 i_u32Index) const { return m_vecParts.at(i_u32Index); }

private:
    std::string m_strSource;
    std::vector<std::string> m_vecParts;
};

#endif
