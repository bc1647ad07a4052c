// Sends the encoder's H.264 (and, for the HD program, 48 kHz stereo PCM as
// HDMV LPCM) as one MPEG transport stream program over UDP: frames go
// through the TS muxer, the muxed packets are drained after every video
// frame, PAT and PMT are repeated in front of key pictures and at a fixed
// cadence, and each chunk of at most seven packets leaves behind a frame
// information header. While the device records, the HD sender also hands
// every chunk to the installed record sink, from a key picture on.
//
// Kept as the decoders expect them: PCR equal to DTS and no random-access
// indicator; SPS, PPS and SEI held until the next IDR slice or wrapped pack;
// the LPCM header always announces 48 kHz.
#ifndef ENCODER_TSSTREAMSENDER_H
#define ENCODER_TSSTREAMSENDER_H

#include <vector>

#include "baselib/mutex.h"
#include "tslib/tsmuxer.h"

#include "common/app_common.h"
#include "common/dynamicbuf.h"
#include "common/frameinfoheader.h"

#include "encoder/streamsender.h"

enum { TS_ENCODE_VIDEO = 0, TS_ENCODE_AUDIO = 1 };

// One stream of the program, as the owner lists it (video first).
struct T_TSStreamListEntry {
    UInt32 u32StreamNo;
    UInt32 u32EncodeType; // TS_ENCODE_*
};

class CTSStreamSender : public CStreamSender
{
public:
    // The HD program is {0, video}, {1, audio}; the PRE program {0, video}.
    CTSStreamSender(const T_TSStreamListEntry* i_pStreams, SInt32 i_s32Count, SInt32 i_s32FrameRate);
    ~CTSStreamSender() override;

    // Base set-up, then the muxer and one stream per list entry (PIDs from
    // 0x1010 up). 0, 10005 or the first failing AddStream result.
    SInt32 InitSender(UInt32 i_u32DestAddr, UInt16 i_u16DestPort, SInt32 i_s32PicSize, SInt32 i_s32Norm, Bool i_bEnable,
                      Bool i_bSpare) override;
    // Muxes one encoder frame on stream i_s32StreamIdx, drains and sends.
    // 10000 for a bad index, 10001 for a null frame, else 0.
    SInt32 SendVideoFrame(SInt32 i_s32StreamIdx, T_VideoFrameDesc* i_pFrame) override;
    // Collects PCM; muxes one LPCM unit per 960 bytes per channel. Audio
    // waits in the muxer until the next video frame drains it. 10000 for a
    // bad index, 10001 for a null frame, 10005 when the packer refuses a
    // unit, else 0.
    SInt32 SendAudioFrame(SInt32 i_s32StreamIdx, T_AudioFrm* i_pFrame) override;

    // Declares one stream; its PES packer into o_ppPacker. 0, 10000, 10005.
    SInt32 AddStream(UInt16 i_u16PID, UInt32 i_u32EncodeType, CPESPacker** o_ppPacker);

private:
    struct T_StreamEntry {
        UInt32 u32StreamNo;
        UInt32 u32EncodeType;
        UInt16 u16PID;
        CPESPacker* pPacker;
    };

    // The declared stream of an index, or null (logged).
    const T_StreamEntry* ReadyStream(SInt32 i_s32StreamIdx);
    void PackMuxTask();
    void SendTSData(const UInt8* i_pData, UInt32 i_u32Len, const T_TSOutputInfo* i_pInfo);
    UInt32 PackFrameInfo(UInt8* o_pBuf, const UInt8* i_pChunk, UInt32 i_u32Len, const T_FrameInfo* i_pInfo);
    void InputVideoPayload(const T_StreamEntry& i_stStream, const UInt8* i_pData, UInt32 i_u32Len,
                           UInt32 i_u32FrameType, UInt64 i_u64PTS, const T_VideoFrameDesc* i_pFrame);
    void MuxVideoPes(const T_StreamEntry& i_stStream);
    SInt32 MuxAudioUnit(const T_StreamEntry& i_stStream);
    static Bool GetStreamIdAndType(UInt32 i_u32EncodeType, UInt8* o_pu8StreamId, UInt8* o_pu8StreamType);
    static Bool GetStreamDescriptor(UInt32 i_u32EncodeType, T_TSDescriptor* o_pDesc);

    std::vector<T_TSStreamListEntry> m_vecStreamList;
    SInt32 m_s32StreamCount;
    std::vector<T_StreamEntry> m_vecStreams;
    SInt32 m_s32FrameRate;
    CTSMuxer* m_pMuxer;
    UInt32 m_u32PSICount;
    UInt16 m_u16ChunkSeq;
    UInt16 m_u16NextPID;
    CMutex m_objLock;
    // Room for PAT and PMT in front of the largest chunk the muxer delivers,
    // so PSI and chunk leave from one block without a copy of the chunk.
    UInt8* m_pu8OutBuf;
    UInt64 m_u64LastVideoPesPTS;
    T_DynamicBuf m_objVideoFrm;
    T_AudioFrmBuf m_objAudioFrm;
    std::vector<UInt8> m_vecAudPes; // first PES of an access unit with its delimiter
    UInt8 m_u8FrameRate;
    UInt8 m_u8SrcProtected;
    Bool m_bRecordStarted;
    UInt32 m_u32LastFrameType;
};

#endif
