/*
 * Keeps a named byte queue in one heap block: data is appended at the end and consumed from the
 * front. Capacity grows in steps and is not reduced by removal.
 */
#include "common/dynamicbuf.h"

#include <cstdio>
#include <cstring>

#include "baselib/fatalcheck.h"

T_DynamicBuf::T_DynamicBuf(const char* i_pszName) : pu8Data(new UInt8[GROW_STEP]), u32Capacity(GROW_STEP), u32Length(0)
{
    std::snprintf(szName, sizeof(szName), "%s", i_pszName != nullptr ? i_pszName : "");
}

T_DynamicBuf::~T_DynamicBuf()
{
    delete[] pu8Data;
}

// Refuses data that would pass MAX_LEN and leaves the content unchanged. The source must not point
// into this buffer, because growing frees the old block before the new bytes are copied.
Bool T_DynamicBuf::Append(const UInt8* i_pu8Data, UInt32 i_u32Len)
{
    const UInt64 u64Need = static_cast<UInt64>(u32Length) + i_u32Len;
    if (u64Need > MAX_LEN)
        return FALSE;
    if (u64Need > u32Capacity) {
        // Grown in whole steps, strictly above what is needed.
        const UInt32 u32NewCap = static_cast<UInt32>((u64Need / GROW_STEP + 1) * GROW_STEP);
        std::printf("Dynamic Buffer[%s] adjust buffer len from[%u] to [%u]", szName, u32Capacity, u32NewCap);
        UInt8* pu8New = new UInt8[u32NewCap];
        std::memcpy(pu8New, pu8Data, u32Length);
        delete[] pu8Data;
        pu8Data = pu8New;
        u32Capacity = u32NewCap;
    }
    if (i_u32Len > 0)
        std::memcpy(pu8Data + u32Length, i_pu8Data, i_u32Len);
    u32Length = static_cast<UInt32>(u64Need);
    return TRUE;
}

void T_DynamicBuf::RemoveData(UInt32 i_u32Len)
{
    // A larger length would wrap the unsigned count passed to memmove.
    KIV_ASSERT(i_u32Len <= u32Length);
    std::memmove(pu8Data, pu8Data + i_u32Len, u32Length - i_u32Len);
    u32Length -= i_u32Len;
}
