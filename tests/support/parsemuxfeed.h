// Test helper: drives our muxer the way the TS stream sender does (PES packer
// per frame, InputPes, drain GetTSData) and appends its output to a byte
// vector, so tests and fuzz seeds get real muxer streams.
#ifndef TESTS_SUPPORT_PARSEMUXFEED_H
#define TESTS_SUPPORT_PARSEMUXFEED_H

#include <vector>

#include "tslib/tsmuxer.h"

// One frame through a fresh PES packer into the muxer; 0 or the first error.
inline UInt32 MuxFeedFrame(CTSMuxer& io_objMuxer, UInt16 i_u16PID, UInt8 i_u8StreamId, UInt32 i_u32Type,
                           UInt64 i_u64PTS, UInt64 i_u64DTS, const std::vector<UInt8>& i_vecFrame)
{
    CPESPacker* pPacker = io_objMuxer.CreatePesPacker();
    T_PesSetInfo tSet = {i_u8StreamId, 60.0f};
    T_PayloadInfo tIn = {};
    tIn.pBuf = const_cast<UInt8*>(i_vecFrame.data());
    tIn.u32Length = UInt32(i_vecFrame.size());
    tIn.u32FrameType = i_u32Type;
    tIn.u64PTS = i_u64PTS;
    tIn.u64DTS = i_u64DTS;
    T_PesInfo tPes = {};
    UInt32 u32Err = pPacker->SetPesInfo(&tSet, 0);
    if (u32Err == 0)
        u32Err = pPacker->InputPayload(&tIn);
    if (u32Err == 0)
        u32Err = pPacker->GetPesInfo(&tPes);
    if (u32Err == 0) {
        u32Err = io_objMuxer.InputPes(i_u16PID, tPes.pBuf, tPes.u32Length, tPes.u32FrameType, 0, 0, 0);
        pPacker->ReleasePesInfo(&tPes);
    }
    io_objMuxer.DestroyPesPacker(pPacker);
    return u32Err;
}

// Appends every chunk the muxer has ready; returns the code that ended the
// loop (28 when simply drained).
inline UInt32 MuxDrain(CTSMuxer& io_objMuxer, std::vector<UInt8>& io_vecOut, UInt32 i_u32Flush)
{
    std::vector<UInt8> vecBuf(256 * 1024);
    for (;;) {
        UInt32 u32Len = UInt32(vecBuf.size());
        T_TSOutputInfo tInfo = {};
        UInt32 u32Err = io_objMuxer.GetTSData(vecBuf.data(), &u32Len, i_u32Flush, &tInfo);
        if (u32Err != 0)
            return u32Err;
        io_vecOut.insert(io_vecOut.end(), vecBuf.begin(), vecBuf.begin() + u32Len);
    }
}

inline UInt32 MuxPutPSI(CTSMuxer& io_objMuxer, std::vector<UInt8>& io_vecOut)
{
    UInt8 au8Buf[1024];
    UInt32 u32Len = sizeof(au8Buf);
    UInt32 u32Err = io_objMuxer.GetPSIData(au8Buf, &u32Len);
    if (u32Err == 0)
        io_vecOut.insert(io_vecOut.end(), au8Buf, au8Buf + u32Len);
    return u32Err;
}

#endif
