// The stream buffer of an encoder channel: a ring of bytes into which the
// coded units of each frame are written one after the other. A unit that
// runs past the end continues at the start, so it is described by two
// segments. Frames leave the ring in the order they entered it.
#ifndef PLATFORM_MEDIA_VENCRING_H
#define PLATFORM_MEDIA_VENCRING_H

#include <vector>

#include "vencconfig.h"

struct T_RingPack {
    HI_U32 au32Off[2];
    HI_U32 au32Len[2]; // the second is 0 unless the unit wrapped
    HI_U32 u32Type;
};

struct T_RingFrame {
    std::vector<T_RingPack> vecPacks;
    HI_U64 u64Pts = 0;
    HI_U32 u32Bytes = 0;
    HI_U32 u32Seq = 0;
};

class CVencRing
{
public:
    explicit CVencRing(HI_U32 i_u32Size) : m_vecData(i_u32Size) {}

    // Writes a frame's units; false (nothing written) when the free room
    // is too small.
    bool Put(const std::vector<T_CodedUnit>& i_vecUnits, T_RingFrame* o_pstFrame);
    // Gives back the oldest frame's room.
    void Free(const T_RingFrame& i_stFrame) { m_u32Used -= i_stFrame.u32Bytes; }

    HI_U8* Base() { return m_vecData.data(); }
    HI_U32 Size() const { return static_cast<HI_U32>(m_vecData.size()); }
    HI_U32 Used() const { return m_u32Used; }

private:
    std::vector<HI_U8> m_vecData;
    HI_U32 m_u32Write = 0;
    HI_U32 m_u32Used = 0;
};

#endif
