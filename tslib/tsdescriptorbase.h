// Base of the descriptor decoders: descriptor_tag and descriptor_length.
// Each decoder is given the descriptor's own bytes (length + 2), so its body
// fields can never be read from the descriptor that follows.
#ifndef TSLIB_TSDESCRIPTORBASE_H
#define TSLIB_TSDESCRIPTORBASE_H

#include "tsbase.h"

class CTSByteReader;

// The decoded form kept for tags 9, 40 and 154: tag, length and the four
// body bytes as the descriptor carries them.
typedef struct {
    UInt8 u8Tag;
    UInt8 u8Length;
    UInt8 au8Body[4];
} T_TSDescRecord;

class CTSDescriptorBase : public CTSBase
{
public:
    UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) override;
    virtual UInt32 ParseTagLength(CTSByteReader& io_objReader, UInt8* o_pau8Pair);

    const T_TSDescRecord& Record() const { return m_tRecord; }

protected:
    // Tag, length and four body bytes, for decoders whose tag must match
    // (any tag when i_u32Tag is above 255).
    UInt32 ParseFixed(const UInt8* i_pData, UInt32 i_u32Length, UInt32 i_u32MinLength, UInt32 i_u32Tag,
                      T_TSBaseResult* o_pResult);

    T_TSDescRecord m_tRecord = {};
};

#endif
