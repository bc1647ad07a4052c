/*
 * Cuts the source text from left to right at each delimiter and keeps the pieces that are not
 * empty.
 */
#include "stringsplitter.h"

void CStringSplitter::Split(const std::string& i_strDelimiter)
{
    m_vecParts.clear();
    // find matches an empty delimiter without moving on, so the loop below would never end.
    if (i_strDelimiter.empty()) {
        if (!m_strSource.empty())
            m_vecParts.push_back(m_strSource);
        return;
    }
    size_t u32Start = 0;
    for (;;) {
        size_t u32End = m_strSource.find(i_strDelimiter, u32Start);
        std::string strPart =
            m_strSource.substr(u32Start, u32End == std::string::npos ? std::string::npos : u32End - u32Start);
        if (!strPart.empty())
            m_vecParts.push_back(strPart);
        if (u32End == std::string::npos)
            return;
        u32Start = u32End + i_strDelimiter.size();
    }
}
