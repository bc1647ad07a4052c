// The network audio mixer that a stream data handler runs on transmitter
// device type 4: the audio-mix board's mix goes into the handler's writer.
// Kept apart from the handler base so that the base and the format detector
// build without the encoder library.
#ifndef DECODER_HANDLERAUDIOMIXER_H
#define DECODER_HANDLERAUDIOMIXER_H

#include "baselib/ostypes.h"

class CAudioMixer;
class CMixedAudioSink;

// Starts a mixer into the writer (the timed writer's form when i_bTimed);
// null, logged, when it cannot start.
CAudioMixer* StartHandlerAudioMixer(CMixedAudioSink* i_pWriter, Bool i_bTimed);
// A receiver's two planes of i_u32Len bytes each to the mixer's two
// streams; nothing without a mixer.
void SendHandlerMixerAudio(CAudioMixer* i_pMixer, const UInt8* i_pu8Left, const UInt8* i_pu8Right, UInt32 i_u32Len);
// Ends a mixer; it deletes itself.
void StopHandlerAudioMixer(CAudioMixer* i_pMixer);

#endif
