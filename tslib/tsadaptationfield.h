// The adaptation field of a transport packet, with all optional fields.
#ifndef TSLIB_TSADAPTATIONFIELD_H
#define TSLIB_TSADAPTATIONFIELD_H

#include "tslib/itsparser.h"

#include "tsbase.h"

class CTSByteReader;

// Raw adaptation field: fields as read, plus the decoded clock values.
typedef struct {
    const UInt8* pField; // the adaptation_field_length byte
    UInt32 u32Size;      // adaptation_field_length + 1
    UInt8 u8Length;
    UInt8 u8Flags;
    UInt64 u64PCRBytes; // the 6 bytes as read
    UInt64 u64PCR;      // 27 MHz
    UInt64 u64OPCRBytes;
    UInt64 u64OPCR;
    UInt8 u8SpliceCountdown;
    UInt8 u8PrivateDataLength;
    UInt8 au8PrivateData[ETS_PRIVATE_DATA_MAX];
    UInt32 u32MuxPrivate; // 1: the private data has the muxer's format
    UInt8 u8MuxFirstByte;
    UInt8 u8MuxFlags;
    UInt8 u8MuxPosition;
    UInt32 u32MuxValue;
    const UInt8* pExtension;
    UInt32 u32ExtensionSize;
    UInt8 u8ExtensionLength;
    UInt8 u8ExtensionFlags;
    UInt16 u16LtwWord;
    UInt32 u32PiecewiseBytes; // 24 bits as read
    UInt64 u64SpliceBytes;    // splice_type and DTS_next_AU, 5 bytes as read
    UInt64 u64DTSNextAU;      // 33 bits
} T_TSRawAdaptation;

class CTSAdaptationField : public CTSBase
{
public:
    // i_pData points at adaptation_field_length; i_u32Length is what is left
    // of the packet (184).
    UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) override;

    const T_TSRawAdaptation& Record() const { return m_tField; }

private:
    UInt32 ParseExtension(CTSByteReader& io_objReader);

    T_TSRawAdaptation m_tField = {};
    // Leading bytes of m_tField.au8PrivateData that may be non-zero: only
    // those are cleared for the next packet.
    UInt32 m_u32PrivateHeld = 0;
};

#endif
