// Test helper: declares the HD program the TS stream sender muxes: H.264 on
// 0x1010 and HDMV LPCM on 0x1011 with their registration descriptors, each
// stream configured at 60 frames per second.
#ifndef TESTS_TSLIB_MUXHDPROGRAM_H
#define TESTS_TSLIB_MUXHDPROGRAM_H

#include "tslib/tsmuxer.h"

const UInt16 HD_VIDEO_PID = 0x1010;
const UInt16 HD_AUDIO_PID = 0x1011;

// 0 or the first failing muxer code.
inline UInt32 DeclareHdProgram(CTSMuxer& io_objMuxer)
{
    UInt8 au8ProgReg[] = {0x05, 0x04, 'H', 'D', 'M', 'V'};
    UInt8 au8AudioReg[] = {0x05, 0x08, 'H', 'D', 'M', 'V', 0xFF, 0x80, 0x61, 0xFF};
    T_TSDescriptor tProg = {}, tAudio = {};
    tProg.pData = au8ProgReg;
    tProg.u32Size = sizeof(au8ProgReg);
    tAudio.pData = au8AudioReg;
    tAudio.u32Size = sizeof(au8AudioReg);
    UInt32 u32Err = io_objMuxer.SetSystemDescriptor(&tProg, 1);
    if (u32Err == 0)
        u32Err = io_objMuxer.AddStream(HD_VIDEO_PID, 0x1B, 0xE0, nullptr, 0);
    if (u32Err == 0)
        u32Err = io_objMuxer.AddStream(HD_AUDIO_PID, 0x80, 0xBD, &tAudio, 1);
    for (UInt8 u8Id : {0xE0, 0xBD}) {
        T_TSMuxConfig tConfig = {};
        tConfig.u8StreamId = u8Id;
        tConfig.f32FrameRate = 60.0f;
        if (u32Err == 0)
            u32Err = io_objMuxer.SetConfigInfo(&tConfig);
    }
    return u32Err;
}

#endif
