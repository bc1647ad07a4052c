#include <cstdlib>

#include <gtest/gtest.h>

#include "boardpins.h"
#include "devicetype/devicetypepins.h"
#include "registerspace.h"
#include "testselect.h"

namespace {
// This process's board is a private one, whatever the caller's environment
// says.
// At start-up of a run of this source's tests only (testselect.h).
const int s_s32NoBoard = kivtest::SourceSelected(__FILE__) ? unsetenv("KIV_BOARD") : 0;
} // namespace

TEST(DeviceType, ReadsTheFourPinsAfterSelectingTheirGPIOFunction)
{
    CRegisterSpace& objSpace = CRegisterSpace::Instance();
    const CBoardPins::T_Pin* pPins = CBoardPins::Find("devtype");
    ASSERT_NE(pPins, nullptr);
    // Pin-mux registers start non-zero so the writes show.
    const UInt32 au32Mux[] = {0x200F0138, 0x200F013C, 0x200F0140, 0x200F0144};
    for (UInt32 u32Value : {0u, 3u, 5u, 8u, 10u, 15u}) {
        for (UInt32 u32Reg : au32Mux)
            objSpace.Poke(u32Reg, 0x3);
        ASSERT_EQ(CBoardPins::Set(objSpace, *pPins, u32Value), 0);
        objSpace.ClearWrites();
        EXPECT_EQ(detect_device_type(), SInt32(u32Value));
        auto vecWrites = objSpace.Writes();
        ASSERT_EQ(vecWrites.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(vecWrites[i].u32Addr, au32Mux[i]);
            EXPECT_EQ(vecWrites[i].u32Value, 0u);
            EXPECT_EQ(objSpace.Peek(au32Mux[i]), 0u);
        }
    }
}

TEST(DeviceType, FailedReadCountsAsLow)
{
    CRegisterSpace& objSpace = CRegisterSpace::Instance();
    ASSERT_EQ(CBoardPins::Set(objSpace, *CBoardPins::Find("devtype"), 15), 0);
    objSpace.Faults().FailAlways("GetReg", 0x77, "0x201E0100"); // the pin of bit 3
    EXPECT_EQ(detect_device_type(), 7);
    objSpace.Faults().Clear();
    EXPECT_EQ(detect_device_type(), 15);
}
