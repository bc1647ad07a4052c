// The encoder-recorder's state of the lower libraries: its build's
// streaming settings and the HDMI-with-microphone sending device type;
// every other library as it starts.
#ifndef PELVAR_ENCRECPROFILE_H
#define PELVAR_ENCRECPROFILE_H

#include "baselib/devicetypes.h"

#include "encoder/programbuild.h"

#include "encrecbuild.h"

inline T_ProgramProfile EncRecProfile(const T_EncRecBuild& i_stBuild)
{
    T_ProgramProfile stProfile;
    stProfile.stStreams = i_stBuild.stStreams;
    stProfile.u32TxDeviceType = TX_DEVICE_HDMI_MIC;
    return stProfile;
}

#endif
