// T_SpeIFrameReq: the switch message a decoder multicasts to the encoders
// (226.2.0.0 port 4321) once it has switched to a source, asking that
// source's encoder for the special switch I-frame. One UDP datagram, every
// word an unsigned 32-bit integer in network byte order:
//
//   offset  field          decoders send         encoders use
//    0      TotalLength    36 + L                must equal the datagram length
//    4      CommandID      0x1000                -
//    8      SequenceID     0                     -
//   12      Version        1                     -
//   16      SrcNo1         0                     -
//   20      SrcNo2         0                     -
//   24      Ready          0                     0: this receiver is ready
//   28      SwitchSeq      the switch sequence   ties answers to "switchopt"
//   32      TxName.Length  L + 4                 -
//   36      TxName.Value   L bytes, no NUL       the transmitter's MAC (12 hex digits)
//
// The first 24 bytes are the common message head of the management and
// serial-over-IP protocols. A message is usable only when it holds the
// 36-byte fixed part, TotalLength equals the received length, TxName.Length
// is at least 4 and the name ends inside the datagram.
#ifndef COMMON_SPEIFRAMEREQ_H
#define COMMON_SPEIFRAMEREQ_H

#include "baselib/ostypes.h"

enum {
    SPE_IFRAME_REQ_FIXED_LEN = 36,      // everything before the name text
    SPE_IFRAME_REQ_NAME_PREFIX_LEN = 4, // TxName.Length counts itself
    SPE_IFRAME_REQ_COMMAND = 0x1000,
    SPE_IFRAME_REQ_VERSION = 1,
};

// Where the decoders send it and the encoders listen.
enum : UInt32 {
    SPE_IFRAME_REQ_GROUP = 0xE2020000, // 226.2.0.0
    SPE_IFRAME_REQ_PORT = 4321,
};

// Why a datagram is not a usable switch message.
enum E_SpeIFrameReqCheck {
    SPE_IFRAME_REQ_OK = 0,
    SPE_IFRAME_REQ_SHORT,        // fewer than 36 bytes
    SPE_IFRAME_REQ_BAD_TOTAL,    // TotalLength differs from the received length
    SPE_IFRAME_REQ_BAD_NAME_LEN, // TxName.Length below 4 or past the datagram
};

struct T_SpeIFrameReq {
    UInt32 TotalLength;
    UInt32 CommandID;
    UInt32 SequenceID;
    UInt32 Version;
    UInt32 SrcNo1;
    UInt32 SrcNo2;
    UInt32 Ready;
    UInt32 SwitchSeq;
    UInt32 TxNameLength;      // as on the wire: text length + 4
    const char* pTxNameValue; // points into the parsed datagram, not terminated
    UInt32 u32TxNameValueLen; // TxNameLength - 4 once the message checked out
};

// Reads the words of a datagram of i_u32Len bytes into o_pstReq and checks
// it. The words are read as far as the datagram holds them (TotalLength
// needs 4 bytes, the rest the fixed 36); pTxNameValue is set only for
// SPE_IFRAME_REQ_OK. Nothing outside the datagram is ever read.
E_SpeIFrameReqCheck ParseSpeIFrameReq(const UInt8* i_pData, UInt32 i_u32Len, T_SpeIFrameReq* o_pstReq);

// Writes the message a decoder sends into o_pBuffer: the head as the
// decoders fill it, Ready 0, the switch sequence and the name. Returns its
// length (36 + name length), or 0 when it does not fit i_u32Size.
UInt32 BuildSpeIFrameReq(UInt32 i_u32SwitchSeq, const char* i_pszTxName, UInt8* o_pBuffer, UInt32 i_u32Size);

#endif
