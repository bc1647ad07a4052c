/*
 * Holds the big-endian access and the header handling that the message classes share. An encoder
 * calls StartDatagram first and then appends its fields, with WriteField returning where the next
 * one begins. None of these functions checks a length, so the caller must make sure beforehand
 * that the buffer is large enough.
 */
#include "veshcommon/msg.h"

#include <cstring>

#include "baselib/logger.h"

CMsg::CMsg()
{
    std::memset(&Head, 0, sizeof(Head));
}

UInt32 CMsg::ReadU32(const UInt8* i_pData)
{
    // Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by
    // 24 as a plain int would reach the sign bit. The bytes 00 00 30 02 give 0x3002.
    return (static_cast<UInt32>(i_pData[0]) << 24) | (static_cast<UInt32>(i_pData[1]) << 16) |
           (static_cast<UInt32>(i_pData[2]) << 8) | static_cast<UInt32>(i_pData[3]);
}

UInt16 CMsg::ReadU16(const UInt8* i_pData)
{
    return static_cast<UInt16>((i_pData[0] << 8) | i_pData[1]);
}

void CMsg::WriteU32(UInt8* o_pData, UInt32 i_u32Value)
{
    o_pData[0] = static_cast<UInt8>(i_u32Value >> 24);
    o_pData[1] = static_cast<UInt8>(i_u32Value >> 16);
    o_pData[2] = static_cast<UInt8>(i_u32Value >> 8);
    o_pData[3] = static_cast<UInt8>(i_u32Value);
}

void CMsg::WriteU16(UInt8* o_pData, UInt16 i_u16Value)
{
    o_pData[0] = static_cast<UInt8>(i_u16Value >> 8);
    o_pData[1] = static_cast<UInt8>(i_u16Value);
}

void CMsg::ReadHead(const UInt8* i_pData)
{
    Head.TotalLength = ReadU32(i_pData);
    Head.CommandID = ReadU32(i_pData + 4);
    Head.SequenceID = ReadU32(i_pData + 8);
    Head.Version = ReadU32(i_pData + 12);
    Head.SrcNo1 = ReadU32(i_pData + 16);
    Head.SrcNo2 = ReadU32(i_pData + 20);
}

void CMsg::WriteHead(UInt8* o_pData) const
{
    WriteU32(o_pData, Head.TotalLength);
    WriteU32(o_pData + 4, Head.CommandID);
    WriteU32(o_pData + 8, Head.SequenceID);
    WriteU32(o_pData + 12, Head.Version);
    WriteU32(o_pData + 16, Head.SrcNo1);
    WriteU32(o_pData + 20, Head.SrcNo2);
}

UInt8* CMsg::WriteField(UInt8* o_pData, const std::string& i_strValue)
{
    // For a 3-byte value the length word is 7, and the returned position is also 7 bytes further
    // on.
    WriteU32(o_pData, static_cast<UInt32>(i_strValue.size() + 4));
    std::memcpy(o_pData + 4, i_strValue.data(), i_strValue.size());
    return o_pData + 4 + i_strValue.size();
}

void CMsg::SetSendHead(UInt32 i_u32CommandID, UInt32 i_u32TotalLength)
{
    Head.TotalLength = i_u32TotalLength;
    Head.CommandID = i_u32CommandID;
    Head.SequenceID = 0;
    Head.Version = VESH_MSG_VERSION;
    Head.SrcNo1 = 0;
    Head.SrcNo2 = 0;
}

void CMsg::StartDatagram(UInt8* o_pBuffer, UInt32 i_u32CommandID, UInt32 i_u32TotalLength)
{
    // Zeroing comes before WriteHead, as it would otherwise wipe the header.
    std::memset(o_pBuffer, 0, i_u32TotalLength);
    SetSendHead(i_u32CommandID, i_u32TotalLength);
    WriteHead(o_pBuffer);
}

void CMsg::LogHead() const
{
    LOG_INFO("Head.TotalLength = %u", Head.TotalLength);
    LOG_INFO("Head.CommandID   = %u", Head.CommandID);
    LOG_INFO("Head.SequenceID  = %u", Head.SequenceID);
    LOG_INFO("Head.Version     = %u", Head.Version);
    LOG_INFO("Head.SrcNo1      = %u", Head.SrcNo1);
    LOG_INFO("Head.SrcNo2      = %u", Head.SrcNo2);
}
