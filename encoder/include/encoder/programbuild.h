// Which program's build of the shared streaming modules runs: the stream
// senders, the read-and-send objects and the audio mix sender are one
// source for every program, and the few places where a program's build
// differs ask this setting. The program selects its value once at
// start-up, before any of these objects exists; the encoder-recorder's is
// the default.
//
// What the IP decoder's value changes:
//   - the TS sender has no recorder tee (work mode, key start and the
//     source's protection are never looked at, nothing goes to a record
//     sink);
//   - the TS read-and-send object opens its main sender with sending on,
//     builds no audio hand-over, and gives a device-type-6 audio task the
//     main sender itself; the raw object gives that task no microphone;
//   - the mix sender drops HDMI frames, plays unscaled on both outputs and
//     sends each microphone-side frame as it is, without mixing.
//
// What the lite encoder's value changes: the read-and-send factory always
// builds the raw object (every stream leaves in the raw packet format, the
// transport setting selects nothing), and the mix sender takes no HDMI
// frames; everywhere else it behaves as the IP decoder's value, on paths
// the lite encoder never reaches.
//
// What the encoder-recorder's HDCP build changes: the TS sender has no
// recorder tee and the read-and-send objects build no audio hand-over (a
// device-type-6 audio task gets the main TS sender itself, and no
// microphone), as in the IP decoder's build, while the main TS sender
// still opens with sending off until the controller enables it; the mix
// sender runs its thread from Init to Uninit, sends on the main stream only
// while its main-stream switch is set, sends HDMI frames at once on the
// reader's thread, sends each microphone-side frame whole at the rate of
// its input, and plays with the line-out gain like the record build.
//
// What the generic decoder's value changes: the mix sender takes no HDMI
// frames; everywhere else it behaves as the IP decoder's value.
#ifndef ENCODER_PROGRAMBUILD_H
#define ENCODER_PROGRAMBUILD_H

#include "baselib/ostypes.h"

typedef enum {
    E_PROGRAM_BUILD_ENCREC = 0,
    E_PROGRAM_BUILD_IPDECODER = 1,
    E_PROGRAM_BUILD_ENCODERLITE = 2,
    E_PROGRAM_BUILD_ENCREC_HDCP = 3,
    E_PROGRAM_BUILD_DECODER = 4,
} E_PROGRAM_BUILD;

void SelectProgramBuild(E_PROGRAM_BUILD i_eBuild);
E_PROGRAM_BUILD SelectedProgramBuild();

#endif
