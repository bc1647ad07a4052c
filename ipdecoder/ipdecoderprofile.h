// The IP decoder's state of the lower libraries: the shared streaming
// modules without recorder tee, hand-over or mixing, receiving device type
// 0; every other library as it starts.
#ifndef IPDECODER_IPDECODERPROFILE_H
#define IPDECODER_IPDECODERPROFILE_H

#include "encoder/programbuild.h"

inline T_ProgramProfile IpDecoderProfile()
{
    T_ProgramProfile stProfile;
    stProfile.stStreams = T_ProgramBuild();
    stProfile.u32RxDeviceType = 0;
    return stProfile;
}

#endif
