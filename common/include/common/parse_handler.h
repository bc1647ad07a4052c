// Head of the playback chain: takes transport-stream bytes as read from a
// recording, runs each 188-byte packet through the TS parser, rebuilds
// whole H.264 access units (for the decoder) and HDMV LPCM frames
// (converted to 16-bit planar stereo, for the audio output), and hands each
// one to the next handlers when the next PES packet of its stream starts.
// The frames go by reference to the handler's own buffers.
#ifndef COMMON_PARSE_HANDLER_H
#define COMMON_PARSE_HANDLER_H

#include "baselib/ostypes.h"

#include "common/handler.h"

#include "hi_audio_types.h"
#include "mpi_vdec.h"

class ITSParser;

class CParseHandler : public CHandler
{
public:
    // Mark 0 creates the parser at once; any other mark leaves it to
    // ParseTsInit.
    explicit CParseHandler(SInt32 i_s32Mark);
    CParseHandler();
    ~CParseHandler() override;

    // Creates and initialises the parser for every packet of every PID:
    // 1 on success, 0 (no parser kept) on failure.
    SInt32 ParseTsInit();
    // Takes data type 3 (a chunk of whole packets) only; returns
    // ParseTsData's result, -1 on bad arguments or without a parser.
    SInt32 process(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* io_pInfo) override;
    // Bytes consumed (whole packets), or -1 when a frame outgrew its buffer;
    // the packets after that one are left unparsed. io_pInfo describes the
    // frames handed on.
    SInt32 ParseTsData(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* io_pInfo);

    enum {
        VIDEO_BUF_INITIAL = 0x80000, // 512 KiB
        VIDEO_FRAME_MAX = 0x400000,  // a buffer never reaches 4 MiB
        LPCM_BUF_SIZE = 4096,
        CHANNEL_BUF_SIZE = 2048
    };

private:
    // One packet; false when the call must end with -1.
    bool ParsePacket(UInt8* i_pu8Data, UInt32 i_u32Len, const UInt8* i_pu8Packet, stDataDescInfo* io_pInfo);
    bool AddVideo(UInt8* i_pu8Data, UInt32 i_u32Len, bool i_bStart, UInt64 i_u64Pts, const UInt8* i_pu8Payload,
                  UInt32 i_u32PayloadLen, stDataDescInfo* io_pInfo);
    bool AddAudio(UInt8* i_pu8Data, UInt32 i_u32Len, bool i_bStart, UInt64 i_u64Pts, const UInt8* i_pu8Payload,
                  UInt32 i_u32PayloadLen, stDataDescInfo* io_pInfo);
    // LPCM payload held -> the channel buffers of the audio frame.
    void ConvertLpcm(stDataDescInfo* io_pInfo);

    SInt32 m_s32ParserMark;
    ITSParser* m_pTsParser;
    UInt32 m_u32VideoBufLen;
    VDEC_STREAM_S m_stVideoFrm;
    UInt32 m_u32LpcmBufLen;
    UInt32 m_u32LpcmDataLen;
    UInt8* m_pu8LpcmBuf;
    AUDIO_FRAME_S m_stAudioFrm;

public:
    // Frames handed on; the playback controller zeroes both when it opens a
    // file and paces its reading by the video count.
    UInt32 m_u32VideoFrmCnt;
    UInt32 m_u32AudioFrmCnt;
};

#endif
