// The generic decoder's state of the lower libraries: the shared streaming
// modules without recorder tee, hand-over or mixing, eight status items, and
// the receiving device type its pins gave.
#ifndef GENERIC_DECODER_DECODERPROFILE_H
#define GENERIC_DECODER_DECODERPROFILE_H

#include "encoder/programbuild.h"

// The eight status items of this program, with their values at start.
inline constexpr T_StatStartItem DECODER_STAT_ITEMS[] = {
    {STAT_ITEM_HDMI_OUT_ACTIVE, "hdmi out active", "false"},
    {STAT_ITEM_HDMI_OUT_RESOLUTION, "hdmi out resolution", "0x0"},
    {STAT_ITEM_HDMI_OUT_FRAME_RATE, "hdmi out frame rate", "0"},
    {STAT_ITEM_STREAM_ERROR_COUNT, "stream error count", "0"},
    {STAT_ITEM_HDMI_OUT_AUDIO_ENABLE, "hdmi out audio enable", "false"},
    {STAT_ITEM_LINE_OUT_AUDIO_ENABLE, "line out audio enable", "false"},
    {STAT_ITEM_STREAM_RESOLUTION, "stream resolution", "0x0"},
    {STAT_ITEM_STREAM_FRAME_RATE, "stream frame rate", "0"},
};

inline T_ProgramProfile DecoderProfile(UInt32 i_u32RxDeviceType)
{
    T_ProgramProfile stProfile;
    stProfile.stStreams = T_ProgramBuild();
    stProfile.u32RxDeviceType = i_u32RxDeviceType;
    stProfile.pStatItems = DECODER_STAT_ITEMS;
    stProfile.u32StatItems = sizeof(DECODER_STAT_ITEMS) / sizeof(DECODER_STAT_ITEMS[0]);
    return stProfile;
}

#endif
