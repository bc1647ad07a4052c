// CKIVMSG: one request of the management protocol and the reply built for
// it. The daemon makes a fresh object per datagram (CreateMsgObject), calls
// HandleMsg once, sends GetRspMsg()/GetRspMsgLen() and deletes it.
//
// The management agent sends its requests to 127.0.0.1 port 10001 (the
// daemon's -i and -p name others) and takes the replies on 127.0.0.1 port
// 65001.
//
// Wire format (every integer big-endian): a 24-byte header
//    0 TotalLength  reply: length of the whole reply, header included
//    4 CommandID    reply: the request's CommandID + 0x1000
//    8 SequenceID  12 Version  16 SrcNo1  20 SrcNo2   echoed unchanged
// then the body. A request's body is never read. A reply body is a run of
// fields: a u32 prefix holding the text length + 4, then the text bytes
// (no NUL, no padding); one reply also carries a bare count byte.
#ifndef TOOLS_KIVMSGD_KIVMSG_H
#define TOOLS_KIVMSGD_KIVMSG_H

#include <string>

#include "baselib/ostypes.h"

struct T_MsgHead {
    UInt32 u32TotalLength;
    UInt32 u32CommandID;
    UInt32 u32SequenceID;
    UInt32 u32Version;
    UInt32 u32SrcNo1;
    UInt32 u32SrcNo2;
};

constexpr const char KIVMSG_REQUEST_ADDR[] = "127.0.0.1";
constexpr UInt16 KIVMSG_REQUEST_PORT = 10001;
constexpr const char KIVMSG_REPLY_ADDR[] = "127.0.0.1";
constexpr UInt16 KIVMSG_REPLY_PORT = 65001;

enum {
    KIVMSG_HEAD_LEN = 24,
    KIVMSG_FIELD_PREFIX_LEN = 4,
    KIVMSG_RSP_OFFSET = 0x1000, // reply CommandID = request CommandID + this
};

class CKIVMSG
{
public:
    CKIVMSG();
    virtual ~CKIVMSG();
    CKIVMSG(const CKIVMSG&) = delete;
    CKIVMSG& operator=(const CKIVMSG&) = delete;

    // Builds the reply; the request's bytes are not used by any reply.
    virtual bool HandleMsg(char* i_pMsg, unsigned int i_u32Len);
    virtual char* GetRspMsg() { return m_pRspMsgBody; }
    virtual UInt32 GetRspMsgLen() { return m_u32RspMsgLen; }

    // Reads the six header words; false (header unchanged) when the
    // datagram is shorter than the header.
    bool ParseMsgHead(const char* i_pMsg, UInt32 i_u32Len);
    const T_MsgHead& MsgHead() const { return m_stMsgHead; }

protected:
    // Allocates the reply of exactly i_u32TotalLen bytes and returns the
    // write cursor at its start; a reply may be built once.
    char* AllocRsp(UInt32 i_u32TotalLen);
    // A programming error unless the cursor stands at the reply's end.
    void CheckRspEnd(const char* i_pCursor, const char* i_pszFile, UInt32 i_u32Line);

    bool WriteRspHead(char** io_ppCursor, UInt32 i_u32TotalLen);
    static void WriteField(char** io_ppCursor, const std::string& i_strText);
    static void WriteByte(char** io_ppCursor, UInt32 i_u32Value);
    // Size of a text as a field on the wire.
    static UInt32 FieldLen(const std::string& i_strText) { return KIVMSG_FIELD_PREFIX_LEN + UInt32(i_strText.size()); }
    // The whole reply as one field (header + field), checked.
    void BuildOneFieldRsp(const std::string& i_strText);

    T_MsgHead m_stMsgHead;
    char* m_pRspMsgBody;
    UInt32 m_u32RspMsgLen;
};

// The message object for a datagram (owned by the caller), or null for a
// short datagram, an unknown CommandID, or a generic device-information
// request on a device whose host name names no known model.
CKIVMSG* CreateMsgObject(char* i_pMsg, unsigned int i_u32Len);

#endif
