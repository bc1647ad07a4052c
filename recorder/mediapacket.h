// One received datagram on its way from the media recorder's stream data
// handlers to its file writer: the bytes (owned), where the payload lies in
// them, the frame type and the picture size the header gave.
#ifndef RECORDER_MEDIAPACKET_H
#define RECORDER_MEDIAPACKET_H

#include "baselib/ostypes.h"

// Frame types the writer tells apart (those of the stream senders' headers).
enum {
    MEDIA_FRAME_KEY = 1, // key picture (IDR slice)
    MEDIA_FRAME_AUDIO = 5,
    MEDIA_FRAME_NONE = 6,
};

struct T_MediaPacket {
    enum : UInt32 { BUF_SIZE = 1500 };

    UInt8* pu8Buf;     // BUF_SIZE bytes, owned
    UInt32 u32Len;     // bytes held in the buffer
    UInt8* pu8Payload; // inside the buffer
    UInt32 u32PayloadLen;
    UInt64 u64Time;      // wall clock, microseconds, when the packet was made
    SInt32 s32FrameType; // MEDIA_FRAME_*, or another video type
    SInt32 s32SubType;   // codec value (TS datagrams) or position in a frame (raw path)
    UInt16 u16Width;
    UInt16 u16Height;
};

// A packet of type MEDIA_FRAME_NONE, size 0 x 0, with an empty buffer; null
// when memory runs out.
T_MediaPacket* NewMediaPacket();
// Frees the packet and its buffer; null does nothing.
void FreeMediaPacket(T_MediaPacket* i_pPacket);

#endif
