/*
 * Defines the process-wide state with its start values and lets the environment choose the network
 * interface.
 */
#include "baselib/globals.h"

#include <cstdlib>

#include "baselib/devicetypes.h"
#include "baselib/stringparser.h"

char g_szEthSelect[5] = "eth0";
std::atomic<UInt32> g_eWorkMode(WORK_MODE_IDLE);
std::atomic<UInt32> g_u32SrcHDCPStatus(0);
UInt32 g_eTXDeviceType = TX_DEVICE_NONE;
UInt32 g_eRXDeviceType = RX_DEVICE_DECODER;
std::atomic<Bool> g_bRunFlag(TRUE);

void InitEthSelect()
{
    const char* pszEth = std::getenv("KIV_ETH_SELECT");
    // The size includes the terminator, leaving four characters.
    SafeStrNCpy(g_szEthSelect, (pszEth != nullptr && pszEth[0] != '\0') ? pszEth : "eth0", sizeof g_szEthSelect);
}
