/*
 * Stores one frame's coded units in a ring buffer and records where each lies, as a whole or not
 * at all.
 */
#include "vencring.h"

#include <algorithm>
#include <cstring>

bool CVencRing::Put(const std::vector<T_CodedUnit>& i_vecUnits, T_RingFrame* o_pstFrame)
{
    size_t u64Total = 0;
    for (const T_CodedUnit& stUnit : i_vecUnits)
        u64Total += stUnit.vecData.size();
    // Checked for the whole frame before anything is written, so a refusal changes neither ring
    // nor *o_pstFrame.
    if (u64Total > Size() - m_u32Used)
        return false;
    o_pstFrame->vecPacks.clear();
    for (const T_CodedUnit& stUnit : i_vecUnits) {
        HI_U32 u32Len = static_cast<HI_U32>(stUnit.vecData.size());
        HI_U32 u32First = std::min(u32Len, Size() - m_u32Write);
        // With 1000 bytes and writing at 900, a 300-byte unit is split into 100 at 900 and 200 at
        // 0.
        T_RingPack stPack = {{m_u32Write, 0}, {u32First, u32Len - u32First}, stUnit.u32Type};
        memcpy(Base() + m_u32Write, stUnit.vecData.data(), u32First);
        memcpy(Base(), stUnit.vecData.data() + u32First, u32Len - u32First);
        m_u32Write = (m_u32Write + u32Len) % Size();
        o_pstFrame->vecPacks.push_back(stPack);
    }
    o_pstFrame->u32Bytes = static_cast<HI_U32>(u64Total);
    m_u32Used += o_pstFrame->u32Bytes;
    return true;
}
