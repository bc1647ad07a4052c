/*
 * Splits the first four bytes of a packet into a raw header record and returns a pointer to that
 * member.
 */
#include "tspacketheader.h"

#include "tslib/itsparser.h"

#include "tsbytereader.h"

UInt32 CTSPacketHeader::Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult)
{
    // Cleared first, so after a refused packet PID() does not still give the previous packet's
    // value.
    m_tHeader = T_TSRawHeader();
    if (i_pData == nullptr || o_pResult == nullptr || i_u32Length < 4)
        return ETS_ERR_INVALID_PARAM;
    CTSByteReader objReader(i_pData, 4);
    m_tHeader.pPacket = i_pData;
    m_tHeader.u32Length = 4;
    m_tHeader.u8SyncByte = objReader.Read8();
    if (m_tHeader.u8SyncByte != 0x47)
        return ETS_ERR_NOT_TS;
    m_tHeader.u16Word12 = objReader.Read16();
    m_tHeader.u8Byte3 = objReader.Read8();
    o_pResult->u16PID = PID();
    o_pResult->u32DataType = ETS_DT_HEADER;
    o_pResult->u32Size = sizeof(m_tHeader);
    o_pResult->pData = &m_tHeader;
    return ETS_OK;
}
