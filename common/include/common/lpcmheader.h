// The 4-byte HDMV LPCM header in front of the samples of an LPCM PES:
// bytes 0-1 the number of sample bytes that follow (big-endian), byte 2 the
// channel assignment (high nibble) and the sample-rate code (low nibble),
// byte 3 bits per sample and flags. The samples are big-endian 16-bit
// left/right pairs.
#ifndef COMMON_LPCMHEADER_H
#define COMMON_LPCMHEADER_H

#include "baselib/ostypes.h"

enum { LPCM_HEADER_LEN = 4 };

// The rate of the code in byte 2's low nibble: 1 48000, 4 96000, 5 192000
// Hz; 0 for any other code.
inline UInt32 LpcmHeaderSampleRate(UInt8 i_u8Byte2)
{
    switch (i_u8Byte2 & 0x0F) {
    case 1: return 48000;
    case 4: return 96000;
    case 5: return 192000;
    default: return 0;
    }
}

#endif
