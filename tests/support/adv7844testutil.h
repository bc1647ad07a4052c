// Fixture of the tests that drive the board's ADV7844 receivers over
// "/dev/i2c-0" inside an appliance host: a fresh board, the bus journal and
// failure injection cleared, and the scenario on an input set in-process.
#ifndef TESTS_SUPPORT_ADV7844TESTUTIL_H
#define TESTS_SUPPORT_ADV7844TESTUTIL_H

#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "adv7844model.h"
#include "boardfile.h"
#include "sandboxbustest.h"
#include "signalinputs.h"

class CAdv7844BusTest : public CSandboxBusTest
{
protected:
    void TearDown() override
    {
        m_objChip1.SetReadObserver(nullptr);
        m_objChip2.SetReadObserver(nullptr);
        CSandboxBusTest::TearDown();
    }

    // The register writes of the bus journal, without the multiplexer's.
    std::vector<std::string> Writes()
    {
        std::vector<std::string> vecOut;
        for (const std::string& e : m_objBus.Journal().Entries()) {
            if (e.find(" R ") == std::string::npos && e.compare(0, 4, "0x70") != 0)
                vecOut.push_back(e);
        }
        return vecOut;
    }

    CAdv7844Model& m_objChip1 = CAdv7844Model::Instance(1);
    CAdv7844Model& m_objChip2 = CAdv7844Model::Instance(2);
};

#endif
