/*
 * Turns a payload that begins with pointer_field into a checked section the table parsers can
 * read. BeginTable is their entry: it calls ParseSectionHeader, which finds the section, has
 * VerifyCRC check it and then sets m_pSection and m_u32SectionSize. BodyReader depends on those
 * two members, so it comes after a successful header parse. Nothing is copied: the section
 * pointers lead into the caller's buffer, which must outlive their use.
 */
#include "tspsibase.h"

#include "tslib/itsparser.h"

#include "tscrc32.h"

namespace {
enum { SECTION_HEADER_SIZE = 8, SECTION_CRC_SIZE = 4 };
}

UInt32 CTSPSIBase::Parse(const UInt8*, UInt32, T_TSBaseResult*)
{
    return ETS_ERR_NOT_IMPLEMENTED;
}

UInt32 CTSPSIBase::BeginTable(const UInt8* i_pData, UInt32 i_u32Length, const T_TSBaseResult* i_pResult,
                              T_TSRawSection* o_pSection)
{
    *o_pSection = T_TSRawSection();
    if (i_pData == nullptr || i_pResult == nullptr || i_u32Length > ETS_JOIN_BUFFER_SIZE ||
        i_u32Length < ETS_SECTION_MIN_PAYLOAD)
        return ETS_ERR_INVALID_PARAM;
    UInt32 u32Result = ParseSectionHeader(i_pData, i_u32Length, &o_pSection->tHeader);
    if (u32Result != ETS_OK)
        return u32Result;
    o_pSection->pSection = m_pSection;
    o_pSection->u32SectionSize = m_u32SectionSize;
    o_pSection->u32CRC32 = m_u32CRC32;
    return ETS_OK;
}

UInt32 CTSPSIBase::VerifyCRC(const UInt8* i_pSection, UInt32 i_u32Available)
{
    if (i_pSection == nullptr)
        return ETS_ERR_INVALID_PARAM;
    if (i_u32Available < 3)
        return ETS_ERR_NEED_NEXT;
    UInt32 u32SectionLength = ((i_pSection[1] << 8) | i_pSection[2]) & 0x0FFF;
    // A length no table can have is an error at once; waiting for more
    // packets could only end in the join buffer overflowing.
    if (u32SectionLength < ETS_SECTION_LENGTH_MIN || u32SectionLength > ETS_SECTION_LENGTH_MAX)
        return ETS_ERR_DATA;
    // Bytes 02 B0 12 give section_length 18 and size 21: the CRC runs over bytes 0 to 16 and is
    // stored in 17 to 20. Bytes behind the section are ignored.
    UInt32 u32Size = 3 + u32SectionLength;
    if (u32Size > i_u32Available)
        return ETS_ERR_NEED_NEXT;
    const UInt8* pCRC = i_pSection + u32Size - SECTION_CRC_SIZE;
    UInt32 u32Stored = (UInt32(pCRC[0]) << 24) | (UInt32(pCRC[1]) << 16) | (UInt32(pCRC[2]) << 8) | pCRC[3];
    if (TSCalcCRC32(i_pSection, u32Size - SECTION_CRC_SIZE) != u32Stored) {
        TSPARSER_LOG(TSPARSER_LOG_ERROR, "CRC Verify Failed !");
        return ETS_ERR_CRC;
    }
    m_u32CRC32 = u32Stored;
    return ETS_OK;
}

UInt32 CTSPSIBase::ParseSectionHeader(const UInt8* i_pPayload, UInt32 i_u32Length, T_TSSectionHeader* o_pHeader)
{
    if (o_pHeader == nullptr)
        return ETS_ERR_INVALID_POINTER;
    *o_pHeader = T_TSSectionHeader();
    // Reset before the checks, so a failed parse can't leave BodyReader on the previous section.
    m_pSection = nullptr;
    m_u32SectionSize = 0;
    if (i_pPayload == nullptr || i_u32Length == 0)
        return ETS_ERR_INVALID_PARAM;
    m_u8PointerField = i_pPayload[0];
    if (1U + m_u8PointerField > i_u32Length)
        return ETS_ERR_NEED_NEXT;
    const UInt8* pSection = i_pPayload + 1 + m_u8PointerField;
    UInt32 u32Available = i_u32Length - 1 - m_u8PointerField;
    UInt32 u32Result = VerifyCRC(pSection, u32Available);
    if (u32Result != ETS_OK)
        return u32Result;
    // Compared after the CRC, so this error means an intact section of another table.
    if (pSection[0] != m_u8TableId)
        return ETS_ERR_FAILED;
    CTSByteReader objReader(pSection, SECTION_HEADER_SIZE);
    o_pHeader->u8TableId = objReader.Read8();
    o_pHeader->u16Word12 = objReader.Read16();
    o_pHeader->u32Extension = objReader.Read32();
    o_pHeader->u8LastSectionNumber = objReader.Read8();
    m_pSection = pSection;
    m_u32SectionSize = 3 + (o_pHeader->u16Word12 & 0x0FFFU);
    return ETS_OK;
}

CTSByteReader CTSPSIBase::BodyReader() const
{
    if (m_pSection == nullptr)
        return CTSByteReader();
    // The least section_length, 9, makes the size 12 and the body 0 bytes, so the subtraction
    // can't wrap.
    return CTSByteReader(m_pSection + SECTION_HEADER_SIZE, m_u32SectionSize - SECTION_HEADER_SIZE - SECTION_CRC_SIZE);
}
