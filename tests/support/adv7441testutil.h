// Fixture of the tests that drive the ADV7441 chip model over "/dev/i2c-0"
// on a lite encoder board inside an appliance host: a fresh board, the bus
// journal and failure injection cleared, a second chip at the alternate
// addresses, no EDID settle delay, scenarios set in-process.
#ifndef TESTS_SUPPORT_ADV7441TESTUTIL_H
#define TESTS_SUPPORT_ADV7441TESTUTIL_H

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extdrv_adv7441/adv7441.h"

#include "adv7441model.h"
#include "boardfile.h"
#include "i2cbus.h"
#include "registerspace.h"
#include "sandboxbustest.h"
#include "signalinputs.h"

namespace adv7441test {
typedef CAdv7441Model M;

inline bool Contains(const std::string& i_strText, const std::string& i_strPart)
{
    return i_strText.find(i_strPart) != std::string::npos;
}

inline size_t Count(const std::string& i_strText, const std::string& i_strPart)
{
    size_t n = 0;
    for (size_t u32At = 0; (u32At = i_strText.find(i_strPart, u32At)) != std::string::npos; ++u32At)
        ++n;
    return n;
}

// Rows written as the set-up tables are given ("42:03=0c 42:05=02") turned
// into the bus journal's entries ("0x21 W 03 0c"), on the alternate
// addresses when asked.
inline std::vector<std::string> Journal(const std::string& i_strRows, bool i_bAlternate = false)
{
    std::vector<std::string> vec;
    std::istringstream objIn(i_strRows);
    for (std::string strRow; objIn >> strRow;) {
        unsigned u32Slave = 0, u32Reg = 0, u32Value = 0;
        EXPECT_EQ(sscanf(strRow.c_str(), "%x:%x=%x", &u32Slave, &u32Reg, &u32Value), 3) << strRow;
        unsigned u32Addr = u32Slave >> 1;
        if (i_bAlternate && u32Slave != 0xA0 && u32Slave != 0x84)
            u32Addr -= 1;
        char szEntry[32];
        snprintf(szEntry, sizeof(szEntry), "0x%02x W %02x %02x", u32Addr, u32Reg, u32Value);
        vec.push_back(szEntry);
    }
    return vec;
}

// A register table's rows as the bus journal shows them on the primary chip.
inline std::vector<std::string> TableJournal(const unsigned char* i_pTable)
{
    std::vector<std::string> vec;
    for (const unsigned char* p = i_pTable; p[0] != ADV7441_TABLE_END; p += 3) {
        char szEntry[32];
        snprintf(szEntry, sizeof(szEntry), "0x%02x W %02x %02x", p[0] >> 1, p[1], p[2]);
        vec.push_back(szEntry);
    }
    return vec;
}

class Adv7441 : public CSandboxBusTest
{
protected:
    void SetUp() override
    {
        CSandboxBusTest::SetUp();
        ASSERT_EQ(CBoardFile::Instance().Kind(), "encoderlite") << "run with kivhost --board-kind encoderlite";
        adv7441_edid_settle_ms_set(0);
        // A second chip at the alternate addresses, for chipno 2 and 3.
        m_pSecond.reset(new M(CBoardFile::Instance(), m_objBus, CRegisterSpace::Instance(), "adv7441-2", true));
    }
    void TearDown() override
    {
        adv7441_edid_settle_ms_set(250);
        m_pSecond.reset();
        CSandboxBusTest::TearDown();
    }

    // The register writes of the bus journal since it was last cleared.
    std::vector<std::string> Writes()
    {
        std::vector<std::string> vec;
        for (const std::string& e : m_objBus.Journal().Entries()) {
            if (!Contains(e, " R "))
                vec.push_back(e);
        }
        return vec;
    }

    // A register as the driver reads it.
    int Read(unsigned char i_u8Slave, unsigned char i_u8Reg)
    {
        unsigned char au8Row[3] = {i_u8Slave, i_u8Reg, 0};
        int s32Ret = adv7441_read_byte(m_s32Fd, au8Row);
        return s32Ret < 0 ? s32Ret : au8Row[2];
    }
    int Read12(unsigned char i_u8Slave, unsigned char i_u8High, unsigned char i_u8Low, unsigned i_u32HighMask)
    {
        return int((unsigned(Read(i_u8Slave, i_u8High)) & i_u32HighMask) << 8 | unsigned(Read(i_u8Slave, i_u8Low)));
    }

    // What the call printed on standard error.
    std::string Stderr(const std::function<void()>& i_fnCall)
    {
        testing::internal::CaptureStderr();
        i_fnCall();
        return testing::internal::GetCapturedStderr();
    }

    M& m_objChip = M::Instance();
    std::unique_ptr<M> m_pSecond;
};
} // namespace adv7441test

#endif
