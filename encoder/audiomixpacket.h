// The datagram exchanged with the audio-mix board, both directions: an
// RTP-shaped fixed header with one contributing source and a one-word header
// extension, then 192 16-bit samples of one channel.
//
//   offset size  field
//        0    1  0x91 (version 2, extension bit, one contributing source)
//        1    1  0x60 (payload type)
//        2    2  sequence, big-endian; 0 for a stream's first datagram, wraps
//        4    4  time stamp, 0
//        8    4  source word, 0
//       12    4  contributing-source word, big-endian (value 1 of the send)
//       16    2  0x4E 0x8F (extension profile 0x8F4E, little-endian)
//       18    2  0x00 0x01 (extension length: one word)
//       20    2  low 16 bits of value 2 of the send, big-endian
//       22    1  0x10
//       23    1  0x00
//       24  384  samples, native (little-endian) order
#ifndef ENCODER_AUDIOMIXPACKET_H
#define ENCODER_AUDIOMIXPACKET_H

#include "baselib/ostypes.h"

enum {
    AUDIO_MIX_HEADER_LEN = 24,
    AUDIO_MIX_PAYLOAD_LEN = 192 * 2,
    AUDIO_MIX_PACKET_LEN = AUDIO_MIX_HEADER_LEN + AUDIO_MIX_PAYLOAD_LEN, // 408
};

struct T_AudioMixPacket {
    UInt8 au8Header[AUDIO_MIX_HEADER_LEN];
    UInt8 au8Payload[AUDIO_MIX_PAYLOAD_LEN];

    // Fills the header; the payload is left to the caller.
    void SetHeader(UInt16 i_u16Seq, UInt32 i_u32Value1, UInt32 i_u32Value2);
    // The sequence of a received datagram's header.
    static UInt16 Sequence(const UInt8* i_pu8Datagram)
    {
        return static_cast<UInt16>((i_pu8Datagram[2] << 8) | i_pu8Datagram[3]);
    }
};

static_assert(sizeof(T_AudioMixPacket) == AUDIO_MIX_PACKET_LEN, "the board's datagram is 408 bytes");

#endif
