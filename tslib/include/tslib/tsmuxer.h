// The transport stream muxer as applications hold it: one program with one
// video stream and up to sixteen audio streams.
//
// Use: AddStream for every stream (video first) and a PES packer each;
// SetConfigInfo; per frame CPESPacker::InputPayload / GetPesInfo, InputPes,
// ReleasePesInfo, then GetTSData until it returns TSMUX_ERR_NO_TS_DATA;
// GetPSIData whenever PAT and PMT are to be repeated. One caller thread at a
// time; no reference to caller buffers is kept after a call.
#ifndef TSLIB_TSMUXER_H
#define TSLIB_TSMUXER_H

#include "tslib/pespacker.h"
#include "tslib/tstypes.h"

class CTSMuxImpl;

// The largest chunk GetTSData can deliver: all packets of the longest PES
// accepted (below 4 MiB), at the worst case of 168 payload bytes per packet.
#define TSMUX_MAX_CHUNK_LEN ((0x3FFFFF + 167) / 168 * 188)

class CTSMuxer
{
public:
    CTSMuxer();
    ~CTSMuxer();
    CTSMuxer(const CTSMuxer&) = delete;
    CTSMuxer& operator=(const CTSMuxer&) = delete;

    static const char* GetErrorInfo(UInt32 i_u32Code);

    UInt32 SetSystemDescriptor(const T_TSDescriptor* i_pDesc, UInt32 i_u32DescNum);
    UInt32 AddStream(UInt16 i_u16PID, UInt8 i_u8StreamType, UInt8 i_u8StreamId, const T_TSDescriptor* i_pDesc,
                     UInt16 i_u16DescNum);
    CPESPacker* CreatePesPacker();
    void DestroyPesPacker(CPESPacker* i_pPacker);
    UInt32 SetConfigInfo(const T_TSMuxConfig* i_pConfigInfo);
    UInt32 InputPes(UInt16 i_u16PID, UInt8* i_pData, UInt32 i_u32Len, UInt32 i_u32FrameType, UInt64 i_u64SrcTime,
                    UInt32 i_u32UserParam1, UInt32 i_u32UserParam2);
    // io_pu32Len: capacity in, bytes written out. A chunk larger than the
    // capacity stays queued: TSMUX_ERR_BUFFER_TOO_SMALL with the size needed.
    UInt32 GetTSData(UInt8* o_pBuf, UInt32* io_pu32Len, UInt32 i_u32Flush, T_TSOutputInfo* o_pInfo);
    // PAT then PMT packets; the capacity must exceed 375 bytes.
    UInt32 GetPSIData(UInt8* o_pBuf, UInt32* io_pu32Len);

private:
    CTSMuxImpl* m_pTSMuxImpl;
};

#endif
