// Test helper: one chip's register writes read back from the board's shared
// I2C write log (bus 0), each "RR VV" with " NAK" when the chip refused it,
// in order. Called as ChipWrites(): the writes since the last call.
#ifndef TESTS_SUPPORT_CHIPWRITES_H
#define TESTS_SUPPORT_CHIPWRITES_H

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/ostypes.h"

#include "boardfile.h"
#include "i2cwritelog.h"

class CChipWrites
{
public:
    // i_u8Addr: the chip's 7-bit address; i_pszPath: the multiplexer path
    // every write must take ("" directly on the bus); i_bFoldRetries: a
    // refused write repeated at once is one line (for routines that retry).
    CChipWrites(UInt8 i_u8Addr, const char* i_pszPath, bool i_bFoldRetries)
        : m_u8Addr(i_u8Addr), m_strPath(i_pszPath), m_bFoldRetries(i_bFoldRetries)
    {
    }

    std::vector<std::string> operator()()
    {
        std::vector<std::string> vecOut;
        for (const CI2cWriteLog::T_Entry& e : CI2cWriteLog::Entries(CBoardFile::Instance(), 0)) {
            if (e.u64Seq <= m_u64Seen)
                continue;
            m_u64Seen = e.u64Seq;
            if (e.u8Addr != m_u8Addr || e.u32Len < 2)
                continue;
            EXPECT_EQ(e.strPath, m_strPath) << "the chip's bus path";
            char szLine[16];
            snprintf(szLine, sizeof(szLine), "%02x %02x%s", e.vecData[0], e.vecData[1],
                     e.eStatus == CI2cWriteLog::WRITE_ACKED ? "" : " NAK");
            if (!m_bFoldRetries || vecOut.empty() || vecOut.back() != szLine || e.eStatus == CI2cWriteLog::WRITE_ACKED)
                vecOut.push_back(szLine);
        }
        return vecOut;
    }

    // The board was cleared: it numbers its writes afresh.
    void Restart() { m_u64Seen = 0; }

private:
    const UInt8 m_u8Addr;
    const std::string m_strPath;
    const bool m_bFoldRetries;
    // The number of the last write read.
    UInt64 m_u64Seen = 0;
};

#endif
