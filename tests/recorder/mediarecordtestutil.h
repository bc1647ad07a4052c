// Helpers of the media recorder tests: datagrams with the frame-info header
// or the raw header built by hand, and the packets a writer holds.
#ifndef TESTS_RECORDER_MEDIARECORDTESTUTIL_H
#define TESTS_RECORDER_MEDIARECORDTESTUTIL_H

#include <cstring>
#include <string>
#include <vector>

#include "mediarecord.h"

typedef std::vector<UInt8> TBytes;

inline void PutBe(TBytes& io_vec, size_t i_uAt, UInt64 i_u64Value, int i_s32Bytes)
{
    for (int i = 0; i < i_s32Bytes; ++i)
        io_vec[i_uAt + i] = static_cast<UInt8>(i_u64Value >> (8 * (i_s32Bytes - 1 - i)));
}

// A TS datagram as the stream senders make it: the 36-byte frame-info header
// (extension length i_u16Words) with byte 17 = i_u8TypePos, then the payload.
inline TBytes FrameInfoDatagram(UInt8 i_u8TypePos, UInt16 i_u16Width, UInt16 i_u16Height, const TBytes& i_vecPayload,
                                UInt16 i_u16Words = 5)
{
    TBytes vec(16 + 4u * i_u16Words, 0);
    if (vec.size() < 36)
        vec.resize(36, 0);
    vec[0] = 0x90;
    vec[1] = 0x21;
    vec[12] = 'B';
    vec[13] = 'F';
    PutBe(vec, 14, i_u16Words, 2);
    vec[16] = 5;
    vec[17] = i_u8TypePos;
    PutBe(vec, 18, i_u16Width, 2);
    PutBe(vec, 20, i_u16Height, 2);
    vec.resize(16 + 4u * i_u16Words);
    vec.insert(vec.end(), i_vecPayload.begin(), i_vecPayload.end());
    return vec;
}

// i_u32Len bytes that tell which packet they are: the tag, then a pattern.
inline TBytes TaggedPayload(UInt32 i_u32Tag, UInt32 i_u32Len)
{
    TBytes vec(i_u32Len);
    for (UInt32 i = 0; i < i_u32Len; ++i)
        vec[i] = static_cast<UInt8>(i_u32Tag * 31 + i);
    if (i_u32Len >= 4)
        std::memcpy(vec.data(), &i_u32Tag, 4);
    return vec;
}

// A raw video datagram: 24-byte header (type 2) and the payload.
inline TBytes RawVideoDatagram(UInt8 i_u8DataType, bool i_bLast, UInt64 i_u64Pts, const UInt8* i_pData, size_t i_uLen)
{
    TBytes vec(24, 0);
    vec[0] = 0xAA, vec[1] = 0xBB, vec[2] = 0xCC, vec[3] = 0xDD;
    PutBe(vec, 4, 2, 2);
    vec[8] = i_u8DataType;
    vec[9] = i_bLast ? 1 : 0;
    PutBe(vec, 12, 1280, 2);
    PutBe(vec, 14, 720, 2);
    PutBe(vec, 16, i_u64Pts, 8);
    vec.insert(vec.end(), i_pData, i_pData + i_uLen);
    return vec;
}

// A raw audio datagram: 20-byte header (type 2), then the left plane and the
// right plane.
inline TBytes RawAudioDatagram(UInt64 i_u64Pts, const TBytes& i_vecLeft, const TBytes& i_vecRight)
{
    TBytes vec(20, 0);
    vec[0] = 0xAA, vec[1] = 0xBB, vec[2] = 0xCC, vec[3] = 0xDD;
    PutBe(vec, 4, 2, 2);
    PutBe(vec, 8, 48000, 4);
    PutBe(vec, 12, i_u64Pts, 8);
    vec.insert(vec.end(), i_vecLeft.begin(), i_vecLeft.end());
    vec.insert(vec.end(), i_vecRight.begin(), i_vecRight.end());
    return vec;
}

// What a packet held.
struct T_Taken {
    TBytes vecBytes;
    size_t uPayloadAt;
    TBytes vecPayload;
    SInt32 s32Type, s32SubType;
    UInt16 u16Width, u16Height;
};

// Empties the writer's queue (its task not running), oldest first.
inline std::vector<T_Taken> TakeAll(CMediaWriter& io_objWriter)
{
    std::vector<T_Taken> vec;
    while (T_MediaPacket* p = io_objWriter.TakeQueued()) {
        vec.push_back(T_Taken{TBytes(p->pu8Buf, p->pu8Buf + p->u32Len), size_t(p->pu8Payload - p->pu8Buf),
                              TBytes(p->pu8Payload, p->pu8Payload + p->u32PayloadLen), p->s32FrameType, p->s32SubType,
                              p->u16Width, p->u16Height});
        FreeMediaPacket(p);
    }
    return vec;
}

#endif
