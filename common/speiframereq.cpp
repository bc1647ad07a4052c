/*
 * Reads and writes the I-frame request message: nine 32-bit big-endian words followed by the
 * sender name's bytes. ParseSpeIFrameReq checks every length against the received size before it
 * hands out a pointer to the name, and BuildSpeIFrameReq writes the same layout.
 */
#include "common/speiframereq.h"

#include <cstring>

#include "common/bigendian.h"

namespace {

void PutBE32(UInt8* o_p, UInt32 i_u32Value)
{
    o_p[0] = static_cast<UInt8>(i_u32Value >> 24);
    o_p[1] = static_cast<UInt8>(i_u32Value >> 16);
    o_p[2] = static_cast<UInt8>(i_u32Value >> 8);
    o_p[3] = static_cast<UInt8>(i_u32Value);
}

} // namespace

E_SpeIFrameReqCheck ParseSpeIFrameReq(const UInt8* i_pData, UInt32 i_u32Len, T_SpeIFrameReq* o_pstReq)
{
    // Clearing first means a refused message leaves the name pointer null. TotalLength is still
    // filled in from four bytes on, so a caller can show what a short message claimed.
    std::memset(o_pstReq, 0, sizeof(*o_pstReq));
    if (i_u32Len >= 4)
        o_pstReq->TotalLength = GetBE32(i_pData);
    if (i_u32Len < SPE_IFRAME_REQ_FIXED_LEN)
        return SPE_IFRAME_REQ_SHORT;
    // The order of these pointers is the order of the words in the message; it must match
    // au32Words in BuildSpeIFrameReq.
    UInt32* apu32Words[] = {&o_pstReq->TotalLength, &o_pstReq->CommandID, &o_pstReq->SequenceID,
                            &o_pstReq->Version,     &o_pstReq->SrcNo1,    &o_pstReq->SrcNo2,
                            &o_pstReq->Ready,       &o_pstReq->SwitchSeq, &o_pstReq->TxNameLength};
    for (UInt32 i = 0; i < sizeof(apu32Words) / sizeof(apu32Words[0]); ++i)
        *apu32Words[i] = GetBE32(i_pData + 4 * i);
    if (o_pstReq->TotalLength != i_u32Len)
        return SPE_IFRAME_REQ_BAD_TOTAL;
    // In 64 bits: a length field near 2^32 must not wrap into range.
    const UInt64 u64NameEnd =
        static_cast<UInt64>(SPE_IFRAME_REQ_FIXED_LEN) + o_pstReq->TxNameLength - SPE_IFRAME_REQ_NAME_PREFIX_LEN;
    // TxNameLength counts a prefix as well as the name, so a smaller value is refused before the
    // prefix is subtracted. Bytes left over behind the name are accepted.
    if (o_pstReq->TxNameLength < SPE_IFRAME_REQ_NAME_PREFIX_LEN || u64NameEnd > i_u32Len)
        return SPE_IFRAME_REQ_BAD_NAME_LEN;
    // Points into the caller's buffer and has no closing NUL: use it with u32TxNameValueLen, and
    // only while that buffer lives.
    o_pstReq->pTxNameValue = reinterpret_cast<const char*>(i_pData + SPE_IFRAME_REQ_FIXED_LEN);
    o_pstReq->u32TxNameValueLen = o_pstReq->TxNameLength - SPE_IFRAME_REQ_NAME_PREFIX_LEN;
    return SPE_IFRAME_REQ_OK;
}

UInt32 BuildSpeIFrameReq(UInt32 i_u32SwitchSeq, const char* i_pszTxName, UInt8* o_pBuffer, UInt32 i_u32Size)
{
    const size_t uNameLen = i_pszTxName != nullptr ? std::strlen(i_pszTxName) : 0;
    // Testing the name alone first keeps the subtraction from wrapping. A buffer too small gives 0
    // and is left unwritten.
    if (uNameLen > i_u32Size || i_u32Size - uNameLen < SPE_IFRAME_REQ_FIXED_LEN)
        return 0;
    const UInt32 u32Total = static_cast<UInt32>(SPE_IFRAME_REQ_FIXED_LEN + uNameLen);
    // For a 4-character name the total is the fixed length plus 4, and the last word is 4 plus the
    // prefix length.
    const UInt32 au32Words[] = {u32Total,
                                SPE_IFRAME_REQ_COMMAND,
                                0,
                                SPE_IFRAME_REQ_VERSION,
                                0,
                                0,
                                0,
                                i_u32SwitchSeq,
                                static_cast<UInt32>(uNameLen + SPE_IFRAME_REQ_NAME_PREFIX_LEN)};
    for (UInt32 i = 0; i < sizeof(au32Words) / sizeof(au32Words[0]); ++i)
        PutBE32(o_pBuffer + 4 * i, au32Words[i]);
    if (uNameLen > 0)
        std::memcpy(o_pBuffer + SPE_IFRAME_REQ_FIXED_LEN, i_pszTxName, uNameLen);
    return u32Total;
}
