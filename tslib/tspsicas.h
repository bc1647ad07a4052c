// Conditional access section (PID 1, table_id 1): its CA descriptors.
#ifndef TSLIB_TSPSICAS_H
#define TSLIB_TSPSICAS_H

#include <vector>

#include "tsdescriptorca.h"
#include "tspsibase.h"

typedef struct {
    UInt8 u8DescriptorTag;
    UInt8 u8DescriptorLength;
    UInt16 u16CASystemId;
    // Stored unmasked: 0xE123 carries PID 0x0123 in its low 13 bits.
    UInt16 u16CAPIDWord;
} T_TSRawCAEntry;

// tSection points into the parsed payload, while vecCA holds its own values and doesn't need that
// buffer.
typedef struct {
    T_TSRawSection tSection;
    std::vector<T_TSRawCAEntry> vecCA;
} T_TSRawCAT;

class CTSPSICAS : public CTSPSIBase
{
public:
    CTSPSICAS() : CTSPSIBase(1) {}

    UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) override;

private:
    T_TSRawCAT m_tCAT;
    CTSDescriptorCA m_objCA;
};

#endif
