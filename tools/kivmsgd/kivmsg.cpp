/*
 * Parses request headers and writes replies in network byte order. A reply is built by computing
 * its full length, calling AllocRsp, writing head and fields through one advancing cursor, and
 * ending with CheckRspEnd. The object owns the buffer until it is destroyed.
 */
#include "kivmsg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>

#include "baselib/fatalcheck.h"

namespace {
// Copies the bytes because the datagram pointer need not be aligned for a 32-bit read.
UInt32 ReadU32(const char* i_p)
{
    UInt32 u32;
    memcpy(&u32, i_p, sizeof(u32));
    return ntohl(u32);
}

void WriteU32(char** io_ppCursor, UInt32 i_u32Value)
{
    UInt32 u32 = htonl(i_u32Value);
    memcpy(*io_ppCursor, &u32, sizeof(u32));
    *io_ppCursor += sizeof(u32);
}
} // namespace

CKIVMSG::CKIVMSG() : m_stMsgHead(), m_pRspMsgBody(nullptr), m_u32RspMsgLen(0) {}

CKIVMSG::~CKIVMSG()
{
    delete[] m_pRspMsgBody;
    m_pRspMsgBody = nullptr;
    m_u32RspMsgLen = 0;
    memset(&m_stMsgHead, 0, sizeof(m_stMsgHead));
}

// This default builds nothing, so the reply stays null with length 0 although the result is true.
bool CKIVMSG::HandleMsg(char* i_pMsg, unsigned int i_u32Len)
{
    (void)i_pMsg;
    (void)i_u32Len;
    return true;
}

bool CKIVMSG::ParseMsgHead(const char* i_pMsg, UInt32 i_u32Len)
{
    if (i_u32Len < KIVMSG_HEAD_LEN)
        return false;
    m_stMsgHead.u32TotalLength = ReadU32(i_pMsg);
    m_stMsgHead.u32CommandID = ReadU32(i_pMsg + 4);
    m_stMsgHead.u32SequenceID = ReadU32(i_pMsg + 8);
    m_stMsgHead.u32Version = ReadU32(i_pMsg + 12);
    m_stMsgHead.u32SrcNo1 = ReadU32(i_pMsg + 16);
    m_stMsgHead.u32SrcNo2 = ReadU32(i_pMsg + 20);
    return true;
}

char* CKIVMSG::AllocRsp(UInt32 i_u32TotalLen)
{
    // A second allocation would lose the first buffer, so it counts as a programming error.
    KIV_ASSERT(nullptr == m_pRspMsgBody);
    m_pRspMsgBody = new char[i_u32TotalLen];
    m_u32RspMsgLen = i_u32TotalLen;
    return m_pRspMsgBody;
}

void CKIVMSG::CheckRspEnd(const char* i_pCursor, const char* i_pszFile, UInt32 i_u32Line)
{
    if (i_pCursor != m_pRspMsgBody + m_u32RspMsgLen)
        FatalCheckFailed("reply length differs from the bytes written", i_pszFile, i_u32Line, __func__);
}

// Relies on ParseMsgHead having run, since the echoed words come from the stored header. Command
// 0x1101 is answered as 0x2101.
bool CKIVMSG::WriteRspHead(char** io_ppCursor, UInt32 i_u32TotalLen)
{
    WriteU32(io_ppCursor, i_u32TotalLen);
    WriteU32(io_ppCursor, m_stMsgHead.u32CommandID + KIVMSG_RSP_OFFSET);
    WriteU32(io_ppCursor, m_stMsgHead.u32SequenceID);
    WriteU32(io_ppCursor, m_stMsgHead.u32Version);
    WriteU32(io_ppCursor, m_stMsgHead.u32SrcNo1);
    WriteU32(io_ppCursor, m_stMsgHead.u32SrcNo2);
    return true;
}

// The prefix counts itself: "abc" writes 7, then three bytes, and moves the cursor by 7.
void CKIVMSG::WriteField(char** io_ppCursor, const std::string& i_strText)
{
    WriteU32(io_ppCursor, FieldLen(i_strText));
    memcpy(*io_ppCursor, i_strText.data(), i_strText.size());
    *io_ppCursor += i_strText.size();
}

// Only the low eight bits are kept, so callers must stay within 255.
void CKIVMSG::WriteByte(char** io_ppCursor, UInt32 i_u32Value)
{
    **io_ppCursor = char(i_u32Value & 0xFF);
    *io_ppCursor += 1;
}

void CKIVMSG::BuildOneFieldRsp(const std::string& i_strText)
{
    UInt32 u32Total = KIVMSG_HEAD_LEN + FieldLen(i_strText);
    char* pCursor = AllocRsp(u32Total);
    WriteRspHead(&pCursor, u32Total);
    WriteField(&pCursor, i_strText);
    CheckRspEnd(pCursor, __FILE__, __LINE__);
}
