// The muxer core behind CTSMuxer: stream table, per-stream queues of
// packetised PES packets, and the decoding-time order in which they leave.
#ifndef TSLIB_TSMUXERIMPL_H
#define TSLIB_TSMUXERIMPL_H

#include <map>
#include <memory>
#include <vector>

#include "tslib/tstypes.h"

#include "osqueue.h"
#include "tspacker.h"

class CTSBufferPool;

#define TSMUX_MAX_AUDIO_STREAMS 16
#define TSMUX_AUDIO_QUEUE_LIMIT 1500

class CTSMuxImpl
{
public:
    CTSMuxImpl();
    ~CTSMuxImpl();
    CTSMuxImpl(const CTSMuxImpl&) = delete;
    CTSMuxImpl& operator=(const CTSMuxImpl&) = delete;

    UInt32 AddStream(UInt16 i_u16PID, UInt8 i_u8StreamType, UInt8 i_u8StreamId, const T_TSDescriptor* i_pDesc,
                     UInt16 i_u16DescNum);
    UInt32 SetSystemDescriptor(const T_TSDescriptor* i_pDesc, UInt32 i_u32DescNum);
    UInt32 SetConfigInfo(const T_TSMuxConfig* i_pConfig);
    UInt32 InputPes(UInt16 i_u16PID, const UInt8* i_pData, UInt32 i_u32Len, UInt32 i_u32FrameType, UInt64 i_u64SrcTime,
                    UInt32 i_u32UserParam1, UInt32 i_u32UserParam2);
    UInt32 GetTSData(UInt8* o_pBuf, UInt32* io_pu32Len, UInt32 i_u32Flush, T_TSOutputInfo* o_pInfo);
    UInt32 GetPSIData(UInt8* o_pBuf, UInt32* io_pu32Len);

    // The buffer pool of a PES packer this muxer made: a PES from it is held
    // by reference instead of copied. Each call holds the pool until
    // ForgetPesPool (or the muxer's end).
    void KnowPesPool(CTSBufferPool* i_pPool);
    void ForgetPesPool(CTSBufferPool* i_pPool);

    // Time stamps of a 188-byte packet that starts a PES packet.
    static UInt32 GetPesTimeStamp(const UInt8* i_pPacket, UInt32 i_u32Len, UInt64* o_pu64PTS, UInt64* o_pu64DTS);
    static UInt32 SetPesTimeStamp(UInt8* i_pPacket, UInt32 i_u32Len, UInt64 i_u64PTS, UInt64 i_u64DTS);

private:
    struct T_Chunk;
    // Time-stamp repair state of one stream.
    struct T_StampState {
        bool bHaveLast = false;
        UInt64 u64LastSrcDTS = 0; // as the source gave it
        UInt64 u64LastOutDTS = 0; // as written
        UInt64 u64LastStep = 0;   // last regular source DTS step
        UInt64 u64Offset = 0;     // added (mod 2^33) to PTS, DTS and PCR since the last jump
        UInt16 u16WrapFlag = 0;
        UInt64 u64WrapCount = 0;
    };

    UInt32 CheckDescriptor(const T_TSDescriptor* i_pDesc, UInt32 i_u32DescNum) const;
    static void CopyDescriptorInfo(const T_TSDescriptor* i_pDesc, UInt32 i_u32DescNum, T_TSDescList& o_tList);
    // Repairs the chunk's time stamps once, when it first reaches the head of its queue.
    UInt32 PrepareChunk(T_Chunk* io_pChunk, T_StampState& io_tState, UInt64 i_u64DefaultStep);
    UInt32 DeliverChunk(OSQueue& io_objQueue, UInt8* o_pBuf, UInt32* io_pu32Len, T_TSOutputInfo* o_pInfo);
    void FreeQueue(OSQueue& io_objQueue);
    T_Chunk* TakeChunk();
    // Lets go of the chunk's bytes and keeps the chunk for the next PES.
    void RecycleChunk(T_Chunk* i_pChunk);
    bool SharePes(const UInt8* i_pData, UInt32 i_u32Len) const;

    std::unique_ptr<CTSPacker> m_pTSPacker;
    T_TSDescList m_tProgramDesc;
    std::vector<T_TSMuxStream*> m_vecStreams;
    std::map<UInt16, UInt16> m_mapAudioIndex;
    UInt16 m_u16AudioNum;
    OSQueue m_objVideoQueue;
    OSQueue m_aobjAudioQueue[TSMUX_MAX_AUDIO_STREAMS];
    float m_f32FrameRate;
    UInt32 m_u32VideoLimit;
    T_StampState m_tVideoStamp;
    T_StampState m_atAudioStamp[TSMUX_MAX_AUDIO_STREAMS];
    std::vector<CTSBufferPool*> m_vecPesPools;
    CTSBufferPool* m_pCopyPool; // PES bytes from elsewhere, and scrambled packets
    T_Chunk* m_pIdleChunks;     // chunks kept for reuse
    UInt32 m_u32IdleChunks;
};

#endif
