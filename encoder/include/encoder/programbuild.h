// How the shared streaming modules behave in the program that runs them:
// the stream senders, the read-and-send objects and the audio mix sender are
// one source for every program, and the few places where programs differ
// read one named setting of this struct. The program's start-up selects its
// settings once, before any of these objects exists, and keeps them for the
// life of the process. Until then the full set applies: recorder tee, audio
// hand-over, mixing, line-out gain.
#ifndef ENCODER_PROGRAMBUILD_H
#define ENCODER_PROGRAMBUILD_H

#include "baselib/ostypes.h"

struct T_ProgramBuild {
    // The TS sender tees the HD program to the record sink (in record work
    // mode, from a key output on, never for a protected source). Without it
    // work mode, key start and protection are never looked at.
    Bool bRecorderTee;
    // The read-and-send factory builds the raw object whatever the transport
    // setting says (logged as type 0).
    Bool bRawStreamsOnly;
    // The TS object opens its main sender with sending off, until the
    // controller enables it; otherwise it sends from its first chunk.
    Bool bMainSendsWhenEnabled;
    // A device-type-6 audio task mixes the microphone into the stream audio,
    // which reaches the TS main sender through a hand-over sender. Without
    // it the task gets no microphone, and on TS the main sender itself.
    Bool bAudioHandOver;
    // The mix sender queues HDMI frames and mixes them with the microphone's
    // on its thread. Without it HDMI frames pushed to it are dropped and its
    // thread sends each microphone-side frame as it is.
    Bool bMixHdmiWithMic;
    // The mix sender passes audio on directly: its thread runs from Init to
    // Uninit, HDMI frames are sent at once on the reader's thread, each
    // microphone-side frame goes whole at its input's rate, and the main
    // stream gets audio only while its main-stream switch is set.
    Bool bMixPassThrough;
    // The second local output plays with the line-out gain; otherwise both
    // play unscaled.
    Bool bLineOutGain;
};

// Selects the settings (kept by the caller for the life of the process);
// nullptr selects the full set again.
void SelectProgramBuild(const T_ProgramBuild* i_pBuild);
const T_ProgramBuild& ProgramBuild();

#endif
