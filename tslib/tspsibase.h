// Common part of the PSI section parsers: pointer_field, the 8-byte section
// header and the CRC_32 check. Each table parser handles one section that
// starts in the payload it is given (joined payloads up to
// ETS_JOIN_BUFFER_SIZE bytes); multi-section tables are not combined.
#ifndef TSLIB_TSPSIBASE_H
#define TSLIB_TSPSIBASE_H

#include "tsbase.h"
#include "tsbytereader.h"

enum {
    ETS_JOIN_BUFFER_SIZE = 1280,  // bytes of one PID that may be joined across packets
    ETS_SECTION_MIN_PAYLOAD = 13, // pointer_field, 8 header bytes and the CRC
    ETS_SECTION_LENGTH_MIN = 9,   // a table with an empty loop
    ETS_SECTION_LENGTH_MAX = 1021
};

// The section header as read: word12 holds section_syntax_indicator (bit 15)
// and section_length (11-0); u32Extension holds the table id extension
// (31-16), the version_number/current_next_indicator byte (15-8) and
// section_number (7-0).
typedef struct {
    UInt8 u8TableId;
    UInt16 u16Word12;
    UInt32 u32Extension;
    UInt8 u8LastSectionNumber;
} T_TSSectionHeader;

// What every table's raw record starts with.
typedef struct {
    const UInt8* pSection; // table_id
    UInt32 u32SectionSize; // 3 + section_length
    T_TSSectionHeader tHeader;
    UInt32 u32CRC32;
} T_TSRawSection;

class CTSPSIBase : public CTSBase
{
public:
    UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) override;

    // Reads pointer_field, checks the CRC of the section behind it and its
    // table_id, and fills the header record.
    virtual UInt32 ParseSectionHeader(const UInt8* i_pPayload, UInt32 i_u32Length, T_TSSectionHeader* o_pHeader);
    // The section's CRC_32 over 3 + section_length - 4 bytes.
    virtual UInt32 VerifyCRC(const UInt8* i_pSection, UInt32 i_u32Available);

protected:
    explicit CTSPSIBase(UInt8 i_u8TableId = 255) : m_u8TableId(i_u8TableId) {}

    // The argument checks and the section header every table parser starts
    // with; fills the common part of the table's raw record.
    UInt32 BeginTable(const UInt8* i_pData, UInt32 i_u32Length, const T_TSBaseResult* i_pResult,
                      T_TSRawSection* o_pSection);
    // Bytes from section byte 8 up to the CRC; valid after ParseSectionHeader.
    CTSByteReader BodyReader() const;

    UInt8 m_u8PointerField = 0;
    UInt8 m_u8TableId;
    const UInt8* m_pSection = nullptr;
    UInt32 m_u32SectionSize = 0;
    UInt32 m_u32CRC32 = 0;
};

#endif
