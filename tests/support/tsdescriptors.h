// Test helper: the structured descriptors our muxer writes into the PMT,
// filled the way a program sets them up (every other field zero).
#ifndef TESTS_SUPPORT_TSDESCRIPTORS_H
#define TESTS_SUPPORT_TSDESCRIPTORS_H

#include "tslib/tstypes.h"

// AVC video descriptor (tag 40).
inline T_TSDescriptor AvcDescriptor(UInt8 i_u8Profile, UInt8 i_u8Level, UInt8 i_u8ConstraintSet1 = 0,
                                    UInt8 i_u8CompatibleFlags = 0, UInt8 i_u824HourPicture = 0)
{
    T_TSDescriptor tAvc = {};
    tAvc.u32Tag = 40;
    tAvc.u8Length = 4;
    tAvc.u8ProfileIdc = i_u8Profile;
    tAvc.u8ConstraintSet1 = i_u8ConstraintSet1;
    tAvc.u8AVCCompatibleFlags = i_u8CompatibleFlags;
    tAvc.u8LevelIdc = i_u8Level;
    tAvc.u8AVC24HourPicture = i_u824HourPicture;
    return tAvc;
}

// Conditional access descriptor (tag 9).
inline T_TSDescriptor CaDescriptor(UInt16 i_u16SystemId, UInt16 i_u16Pid)
{
    T_TSDescriptor tCa = {};
    tCa.u32Tag = 9;
    tCa.u8Length = 4;
    tCa.u16CASystemId = i_u16SystemId;
    tCa.u16CAPid = i_u16Pid;
    return tCa;
}

// The private bit-rate descriptor (tag 154).
inline T_TSDescriptor VbrDescriptor(UInt16 i_u16Value, UInt8 i_u8Byte1, UInt8 i_u8Byte2)
{
    T_TSDescriptor tVbr = {};
    tVbr.u32Tag = 154;
    tVbr.u8Length = 4;
    tVbr.u16VbrValue = i_u16Value;
    tVbr.u8VbrByte1 = i_u8Byte1;
    tVbr.u8VbrByte2 = i_u8Byte2;
    return tVbr;
}

#endif
