// Base fixture of the tests that talk to the board's chips over "/dev/i2c-0"
// inside an appliance host: a fresh board, the bus journal and failure
// injection cleared before each test, the injection cleared again after it.
#ifndef TESTS_SUPPORT_SANDBOXBUSTEST_H
#define TESTS_SUPPORT_SANDBOXBUSTEST_H

#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "boardfile.h"
#include "i2cbus.h"
#include "signalinputs.h"

class CSandboxBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_s32Fd = open("/dev/i2c-0", O_RDWR);
        ASSERT_GE(m_s32Fd, 0) << "run inside an appliance host (kivhost)";
        CBoardFile::Instance().Clear();
        m_objBus.Journal().Clear();
        m_objBus.Faults().Clear();
    }
    void TearDown() override
    {
        m_objBus.Faults().Clear();
        if (m_s32Fd >= 0)
            close(m_s32Fd);
    }
    // Plays a signal scenario on one of the board's inputs.
    void Signal(const char* i_pszInput, const std::string& i_strScenario)
    {
        std::string strError;
        ASSERT_TRUE(
            CSignalInputs::Set(CBoardFile::Instance(), *CSignalInputs::Find(i_pszInput), i_strScenario, strError))
            << strError;
    }

    CI2cBus& m_objBus = CI2cBus::Instance(0);
    int m_s32Fd = -1;
};

#endif
