// What the raw video and raw audio receivers share in reading a packet:
// the readers of its big-endian fields, the frame information header's
// length as they accept it, and the loss accounting of the 16-bit packet
// sequence.
#ifndef DECODER_RAWPACKET_H
#define DECODER_RAWPACKET_H

#include "baselib/ostypes.h"

#include "common/bigendian.h"
#include "common/frameinfoheader.h"

// For a datagram of at least 36 bytes that starts with 0x90: the length of
// its frame information header (16 + 4 × the extension length), or 0 when
// it is none: no "BF" at bytes 12-13, a header type 3 or 4 whose extension
// length is not 5, or a header longer than the datagram. Inline: every
// datagram of a raw stream asks.
inline UInt32 RawFrameInfoHeaderLen(const UInt8* i_pData, UInt32 i_u32Len)
{
    if (!FrameInfoHasProfile(i_pData))
        return 0;
    const UInt32 u32Words = GetBE16(i_pData + FRAME_INFO_OFF_EXT_WORDS);
    const UInt8 u8Type = i_pData[FRAME_INFO_OFF_CONTENT_KIND];
    if ((u8Type == 3 || u8Type == 4) && u32Words != FRAME_INFO_EXT_WORDS)
        return 0;
    const UInt32 u32HeaderLen = FrameInfoHeaderLen(u32Words);
    return u32HeaderLen <= i_u32Len ? u32HeaderLen : 0;
}

// A sequence that is not last + 1 (modulo 65536) is logged as a loss
// ("<kind> packet lost from <last> to <new>.") and, when neither number is
// 0, (new - last) modulo 65536 is added to the lost-packet count (one more
// than the packets missing in between; a 0 on either side is a sender that
// started over, not a loss). *io_pu16Last becomes the new sequence.
void CheckPacketSequence(const char* i_pszKind, UInt16* io_pu16Last, UInt16 i_u16Seq);

#endif
