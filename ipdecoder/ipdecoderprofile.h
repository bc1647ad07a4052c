// The IP decoder's state of the lower libraries: the shared streaming
// modules without recorder tee, hand-over or mixing, the plain decoder's
// receiving device type; every other library as it starts.
#ifndef IPDECODER_IPDECODERPROFILE_H
#define IPDECODER_IPDECODERPROFILE_H

#include "baselib/devicetypes.h"

#include "encoder/programbuild.h"

inline T_ProgramProfile IpDecoderProfile()
{
    T_ProgramProfile stProfile;
    stProfile.stStreams = T_ProgramBuild();
    stProfile.u32RxDeviceType = RX_DEVICE_DECODER;
    return stProfile;
}

#endif
