// The encoder-recorder's state of the lower libraries: its build's
// streaming settings and sending device type 6; every other library as it
// starts.
#ifndef PELVAR_ENCRECPROFILE_H
#define PELVAR_ENCRECPROFILE_H

#include "encoder/programbuild.h"

#include "encrecbuild.h"

inline T_ProgramProfile EncRecProfile(const T_EncRecBuild& i_stBuild)
{
    T_ProgramProfile stProfile;
    stProfile.stStreams = i_stBuild.stStreams;
    stProfile.u32TxDeviceType = 6;
    return stProfile;
}

#endif
