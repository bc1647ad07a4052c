/*
 * Maps model names to device-type codes and back with one table, and keeps the chosen code in a
 * global.
 */
#include "devicetype.h"

#include <strings.h>

SInt32 g_eDEVType = DEV_TYPE_UNKNOWN;

namespace {
const struct {
    const char* pszName;
    SInt32 s32Type;
} s_aModels[] = {
    {"Tornel", 1000}, {"Tornex", 10001}, {"Ulvesk", 102},  {"Ulvarn", 100},   {"Ulvarnel", 101},
    {"Oskerin", 103}, {"Merion", 8},     {"Merisk", 9},    {"Merodan", 10},   {"Valdren", 104},
    {"Valmor", 105},  {"Valtesh", 106},  {"Gristam", 107}, {"Valmorin", 108},
};
} // namespace

// Since whole names are compared, "valmorin" gives 108 and not Valmor's 105. A null name counts as
// unknown and resets an earlier choice.
SInt32 SetDeviceType(const char* i_pszModel)
{
    for (const auto& m : s_aModels) {
        if (i_pszModel && strcasecmp(i_pszModel, m.pszName) == 0) {
            g_eDEVType = m.s32Type;
            return 1;
        }
    }
    g_eDEVType = DEV_TYPE_UNKNOWN;
    return 0;
}

const char* GetDeviceTypeName(SInt32 i_s32Type)
{
    for (const auto& m : s_aModels) {
        if (m.s32Type == i_s32Type)
            return m.pszName;
    }
    return nullptr;
}
