/*
 * Reloads a group of parameters and tells whether one of them now differs, ignoring case, from the
 * copy its caller keeps. The copies are then brought up to date, so the next call compares with
 * this call's values. A failed reload also gives false and leaves the copies untouched.
 */
#include "common/forcedoutput.h"

#include <cstdio>
#include <string>
#include <vector>

#include <strings.h>

bool ReloadForcedOutput(const T_ForcedOutputParam* i_pParams, UInt32 i_u32Count)
{
    // No key would reload every one.
    if (i_u32Count == 0)
        return false;
    std::vector<stParamKey> vecKeys;
    for (UInt32 i = 0; i < i_u32Count; ++i)
        vecKeys.push_back(i_pParams[i].stKey);
    // The values are taken under the table's lock, as long as the last
    // copies hold them.
    std::vector<std::string> vecNew(i_u32Count);
    if (!ReloadParams(vecKeys.data(), i_u32Count, [&] {
            for (UInt32 i = 0; i < i_u32Count; ++i) {
                const T_ForcedOutputParam& stParam = i_pParams[i];
                // Cutting the value to the size of the last copy before comparing keeps an
                // overlong value from counting as changed on every call. The size must be at least
                // 1, for the terminator.
                std::vector<char> vecCopy(stParam.u32LastSize);
                snprintf(vecCopy.data(), vecCopy.size(), "%s", stParam.pszBuffer);
                vecNew[i] = vecCopy.data();
            }
        }))
        return false;
    bool bChanged = false;
    for (UInt32 i = 0; i < i_u32Count; ++i) {
        const T_ForcedOutputParam& stParam = i_pParams[i];
        if (strcasecmp(vecNew[i].c_str(), stParam.pszLast) != 0)
            bChanged = true;
        snprintf(stParam.pszLast, stParam.u32LastSize, "%s", vecNew[i].c_str());
    }
    return bChanged;
}
