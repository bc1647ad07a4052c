/*
 * Encodes a UART block as a 0x2001 datagram, each field starting where the one before it ended.
 */
#include "veshcommon/feedbackmsg.h"

CFeedBackMsg::CFeedBackMsg(const std::string& i_strHostName, UInt32 i_u32HexFlag, const std::string& i_strData)
    : m_strHostName(i_strHostName), m_u32HexFlag(i_u32HexFlag), m_strData(i_strData)
{
}

UInt32 CFeedBackMsg::GetEncodedLength() const
{
    // A 3-byte host name and 5 data bytes give 33 + 3 + 5 = 41.
    return static_cast<UInt32>(kFixedLength + m_strHostName.size() + m_strData.size());
}

UInt32 CFeedBackMsg::Encode(UInt8* o_pBuffer)
{
    UInt32 u32Len = GetEncodedLength();
    StartDatagram(o_pBuffer, VESH_CMD_FEEDBACK, u32Len);
    UInt8* p = WriteField(o_pBuffer + VESH_MSG_HEAD_LEN, m_strHostName);
    *p++ = static_cast<UInt8>(m_u32HexFlag & 0xFF);
    WriteField(p, m_strData);
    return u32Len;
}
