// The lite encoder's state of the lower libraries: raw packets only (no
// recorder tee, hand-over or mixing), the HI3520D chip, nine status items
// and a fixed 1 s time-out scan with a 1 s margin; its model as given on the
// command line.
#ifndef ENCODER_L_ENCODERLITEPROFILE_H
#define ENCODER_L_ENCODERLITEPROFILE_H

#include "encoder/programbuild.h"

// The nine status items of this program, with their values at start.
inline constexpr T_StatStartItem ENCODERLITE_STAT_ITEMS[] = {
    {STAT_ITEM_HDMI_IN_ACTIVE, "hdmi in active", "false"},
    {STAT_ITEM_RESOLUTION, "resolution", "0x0"},
    {STAT_ITEM_HDMI_IN_FRAME_RATE, "hdmi in frame rate", "0"},
    {STAT_ITEM_ENCODING_ENABLE, "encoding enable", "false"},
    {STAT_ITEM_VIDEO_STREAM_IP, "video stream ip address", "0.0.0.0"},
    {STAT_ITEM_AUDIO_STREAM_IP, "audio stream ip address", "0.0.0.0"},
    {STAT_ITEM_LINE_OUT_AUDIO_ENABLE, "line out audio enable", "false"},
    {STAT_ITEM_STREAM_RESOLUTION, "stream resolution", "0x0"},
    {STAT_ITEM_STREAM_FRAME_RATE, "stream frame rate", "0"},
};

inline T_ProgramProfile EncoderLiteProfile(UInt32 i_u32Model)
{
    T_ProgramProfile stProfile;
    stProfile.stStreams = T_ProgramBuild().RawStreamsOnly();
    stProfile.u32TxDeviceType = i_u32Model;
    stProfile.eChip = MPP_CHIP_HI3520D;
    stProfile.pStatItems = ENCODERLITE_STAT_ITEMS;
    stProfile.u32StatItems = sizeof(ENCODERLITE_STAT_ITEMS) / sizeof(ENCODERLITE_STAT_ITEMS[0]);
    stProfile.s64ScanPeriodMs = 1000;
    stProfile.s64ScanMarginMs = 1000;
    return stProfile;
}

#endif
