/*
 * Packs the description of a frame into a header of big-endian byte fields, and converts sample
 * rates to one-byte codes and back and a piece's index to its position mark.
 */
#include "common/frameinfoheader.h"

#include <cstring>

namespace {
// Stores the low i_s32Bytes bytes, filling from the last byte back as each shift brings the next
// higher one down: 0x1234 in 2 bytes becomes 0x12, 0x34. Higher bits are dropped.
void PutBE(UInt8* o_p, UInt64 i_u64Value, int i_s32Bytes)
{
    for (int i = i_s32Bytes - 1; i >= 0; --i) {
        o_p[i] = static_cast<UInt8>(i_u64Value);
        i_u64Value >>= 8;
    }
}
} // namespace

void PackFrameInfoHeader(T_FrameInfoHeader* o_pHeader, UInt8 i_u8PayloadKind, UInt8 i_u8ExtWords, UInt8 i_u8ContentKind,
                         UInt8 i_u8TypePos, const T_FrameInfo* i_pInfo)
{
    o_pHeader->u8Version = FRAME_INFO_VERSION;
    o_pHeader->u8PayloadKind = i_u8PayloadKind;
    PutBE(o_pHeader->au8Seq, i_pInfo->u16Seq, 2);
    PutBE(o_pHeader->au8TimeStamp, i_pInfo->u32TimeStamp, 4);
    PutBE(o_pHeader->au8SrcWord, i_pInfo->u32SrcWord, 4);
    o_pHeader->au8Profile[0] = 'B';
    o_pHeader->au8Profile[1] = 'F';
    PutBE(o_pHeader->au8ExtWords, i_u8ExtWords, 2);
    o_pHeader->u8ContentKind = i_u8ContentKind;
    o_pHeader->u8TypePos = i_u8TypePos;
    PutBE(o_pHeader->au8Width, i_pInfo->u16Width, 2);
    PutBE(o_pHeader->au8Height, i_pInfo->u16Height, 2);
    o_pHeader->u8ClearVoMark = i_pInfo->u8ClearVoMark;
    o_pHeader->u8ClearVoSeq = i_pInfo->u8ClearVoSeq;
    PutBE(o_pHeader->au8PTS, i_pInfo->u64PTS, 8);
}

UInt8 FrameInfoRateCode(UInt32 i_u32SampleRate)
{
    switch (i_u32SampleRate) {
    case 32000: return 0;
    case 44100: return 1;
    case 48000: return 2;
    // 0xFF stands for a rate without a code; FrameInfoSampleRate turns it into 0, as it does other
    // unknown codes.
    default: return 0xFF;
    }
}

UInt32 FrameInfoSampleRate(UInt8 i_u8RateCode)
{
    switch (i_u8RateCode) {
    case 0: return 32000;
    case 1: return 44100;
    case 2: return 48000;
    default: return 0;
    }
}

UInt32 FrameInfoPosition(UInt32 i_u32Index, UInt32 i_u32Count)
{
    // Tested first because a lone piece is both first and last. With a count of 3, indexes 0, 1
    // and 2 give first, middle and last.
    if (i_u32Count == 1)
        return FRAME_POS_ONLY;
    if (i_u32Index == 0)
        return FRAME_POS_FIRST;
    return i_u32Index + 1 == i_u32Count ? FRAME_POS_LAST : FRAME_POS_MIDDLE;
}
