// Where the network audio mixer puts its mixed frames: the decoders' writers
// implement it, so the mixer (encoder side) needs nothing of the decoder
// code that holds it.
#ifndef COMMON_MIXEDAUDIOSINK_H
#define COMMON_MIXEDAUDIOSINK_H

#include "common/avframe.h"

class CMixedAudioSink
{
public:
    virtual ~CMixedAudioSink() = default;
    // One stereo frame; the caller keeps its record and buffers. 0 when
    // taken, else the implementation's error code.
    virtual SInt32 PutMixedAudio(T_AudioFrm* i_pFrm) = 0;
};

#endif
