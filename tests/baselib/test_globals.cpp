/*
 * Checks the start values of four globals, then that InitEthSelect() rereads KIV_ETH_SELECT on
 * repeated calls, with "eth0" for unset or empty.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"

TEST(Globals, EthSelectFromEnvironment)
{
    EXPECT_STREQ(g_szEthSelect, "eth0");
    EXPECT_EQ(g_eTXDeviceType, static_cast<UInt32>(TX_DEVICE_NONE));
    EXPECT_EQ(g_eWorkMode, 0u);
    EXPECT_TRUE(g_bRunFlag);
    struct {
        const char* pszEnv; // null: unset
        const char* pszName;
    } aCases[] = {{"eth1", "eth1"}, {"enp0s31f6", "enp0"}, {"", "eth0"}, {nullptr, "eth0"}, {"br", "br"}};
    // "enp0s31f6" comes out as "enp0", so four characters of the name are kept.
    for (auto& c : aCases) {
        if (c.pszEnv != nullptr)
            setenv("KIV_ETH_SELECT", c.pszEnv, 1);
        else
            unsetenv("KIV_ETH_SELECT");
        InitEthSelect();
        EXPECT_STREQ(g_szEthSelect, c.pszName) << (c.pszEnv ? c.pszEnv : "(unset)");
    }
}
