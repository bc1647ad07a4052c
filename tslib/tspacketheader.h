// The 4-byte transport packet header.
#ifndef TSLIB_TSPACKETHEADER_H
#define TSLIB_TSPACKETHEADER_H

#include "tsbase.h"

// Raw header: bytes 1-2 hold transport_error_indicator (bit 15),
// payload_unit_start_indicator (14), transport_priority (13) and the PID
// (12-0); byte 3 holds transport_scrambling_control (7-6),
// adaptation_field_control (5-4) and continuity_counter (3-0).
typedef struct {
    const UInt8* pPacket;
    UInt32 u32Length; // 4
    UInt8 u8SyncByte;
    UInt16 u16Word12;
    UInt8 u8Byte3;
} T_TSRawHeader;

class CTSPacketHeader : public CTSBase
{
public:
    UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) override;

    const T_TSRawHeader& Record() const { return m_tHeader; }
    UInt16 PID() const { return m_tHeader.u16Word12 & 0x1FFF; }
    bool PayloadUnitStart() const { return (m_tHeader.u16Word12 & 0x4000) != 0; }
    UInt8 AdaptationFieldControl() const { return (m_tHeader.u8Byte3 >> 4) & 0x3; }

private:
    T_TSRawHeader m_tHeader = {};
};

#endif
