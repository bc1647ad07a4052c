// CRawAudioStreamReceiver: turns each raw audio packet into one stereo PCM
// frame of two planes (left, right) for the window's stream writer; on
// transmitter device type 4 the planes go to the audio-mix board instead.
// It is the data handler of the window's audio stream receiver.
//
// Two packet layouts are read, tried in this order:
//   - the frame information header (common/frameinfoheader.h) with an audio
//     tail: byte 32 flags (bit 5 interleaved L/R pairs, bit 6 big-endian
//     samples), byte 33 sample-rate code (0 32000, 1 44100, 2 48000 Hz);
//   - the older layout that starts with AA BB CC DD
//     (common/rawpacketheader.h), its planes in host byte order;
//   - anything else: bytes 0-3 the sample rate, the rest planar payload.
// Sample rates go to the writer as they come; the writer keeps a rate its
// outputs cannot play away from them.
//
// Threads: every call comes from the task thread of the receiver that owns
// the handler.
#ifndef DECODER_RAWAUDIOSTREAMRECEIVER_H
#define DECODER_RAWAUDIOSTREAMRECEIVER_H

#include <vector>

#include "decoder/streamdatahandler.h"

// Fields of one packet as the two layout readers give them.
struct T_RawAudioPacket {
    UInt32 u32SampleRate; // Hz, 48000 unless the packet gives one
    UInt8 u8Flags;        // RAW_AUDIO_INTERLEAVED | RAW_AUDIO_BIG_ENDIAN
    UInt64 u64PTS;        // read, never passed on
    UInt8* pu8Payload;    // null: none
    UInt32 u32PayloadLen;
};

class CRawAudioStreamReceiver : public CStreamDataHandler
{
public:
    enum : UInt32 {
        RAW_AUDIO_INTERLEAVED = 0x20,
        RAW_AUDIO_BIG_ENDIAN = 0x40,
        DEFAULT_SAMPLE_RATE = 48000,
    };

    CRawAudioStreamReceiver();

    void InputData(UInt8* i_pData, UInt32 i_u32Len) override;

    // The layout readers; both fill io_pstPacket. ParseFrameInfoHeader:
    // true for an accepted header. ParseRawFrameHeader: false when the
    // datagram is shorter than its header (it carries no audio).
    Bool ParseFrameInfoHeader(UInt8* i_pData, UInt32 i_u32Len, T_RawAudioPacket* io_pstPacket);
    Bool ParseRawFrameHeader(UInt8* i_pData, UInt32 i_u32Len, T_RawAudioPacket* io_pstPacket);

    // Rearranges i_u32Len bytes of 16-bit samples in place into a left
    // plane (first half) and a right plane (second half) as the flags say.
    // io_vecTemp is scratch space for the interleaved layout.
    static void ToPlanes(UInt8* io_pu8Data, UInt32 i_u32Len, UInt8 i_u8Flags, std::vector<UInt8>& io_vecTemp);

    UInt16 m_u16LastAudioSeq;

private:
    std::vector<UInt8> m_vecTemp; // kept between packets: no allocation per packet
};

#endif
