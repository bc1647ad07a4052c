// The media recorder's raw path: datagrams of the older raw packet layout
// (AA BB CC DD, common/rawpacketheader.h) are rebuilt into video frames and LPCM audio units by
// one elementary stream handler per stream, multiplexed into a transport
// stream and handed to the media writer in 1316-byte packets. Complete, but
// nothing in the system feeds it (the format detector forwards no raw
// datagram).
//
// Threads: InputData only queues (queue lock); the handler's own task
// muxes under the task lock.
#ifndef RECORDER_RAWDATAHANDLER_H
#define RECORDER_RAWDATAHANDLER_H

#include <list>
#include <vector>

#include "baselib/mutex.h"
#include "baselib/task.h"

#include "common/dynamicbuf.h"
#include "common/rawpacketheader.h"

#include "streamdatahdl.h"

class CPESPacker;
class CRawDataHandler;
class CTSMuxer;

// Encode types of a configured stream.
enum { RAW_ENCODE_VIDEO = 0, RAW_ENCODE_AUDIO = 1 };

struct T_RawStreamConfig {
    UInt32 u32Value;      // the datagrams' tag that selects the stream
    UInt32 u32EncodeType; // RAW_ENCODE_*
};

// Result codes of the raw path's set-up.
enum { RAW_ERR_FAILED = 10000, RAW_ERR_TSMUX = 10005 };

class CAVStreamHandler
{
public:
    CAVStreamHandler(CRawDataHandler* i_pOwner, SInt32 i_s32StreamIndex);
    virtual ~CAVStreamHandler() {}
    CAVStreamHandler(const CAVStreamHandler&) = delete;
    CAVStreamHandler& operator=(const CAVStreamHandler&) = delete;

    // One datagram of the stream, received at i_u64RecvUs (monotonic).
    virtual void ProcessPacket(const UInt8* i_pData, UInt32 i_u32Len, UInt64 i_u64RecvUs) = 0;

protected:
    // Presentation time of a datagram: the header's, or without one the
    // time since the stream's first datagram.
    UInt64 PtsOf(UInt64 i_u64HeaderPts, UInt64 i_u64RecvUs);

    CRawDataHandler* m_pOwner;
    SInt32 m_s32StreamIndex;
    UInt64 m_u64Pts; // of the frame under assembly, microseconds
    SInt32 m_s32FrameType;
    T_DynamicBuf m_objFrame;
    UInt64 m_u64BaseTime;
    Bool m_bBaseSet;
};

class CRawVedioStreamHandler : public CAVStreamHandler
{
public:
    // The header is always taken as 24 bytes with its PTS, whatever the type.
    enum : UInt32 { HEADER_LEN = RAW_VIDEO_HEADER_LEN };
    using CAVStreamHandler::CAVStreamHandler;
    void ProcessPacket(const UInt8* i_pData, UInt32 i_u32Len, UInt64 i_u64RecvUs) override;

    struct T_Header {
        UInt32 u32DataType; // H.264 NAL unit type of the payload
        Bool bLast;         // last packet of the frame
        UInt16 u16Width, u16Height;
        UInt64 u64Pts;
    };
    static Bool ParseRawHeader(const UInt8* i_pData, UInt32 i_u32Len, T_Header* o_pHeader);
};

class CRawAudioStreamHandler : public CAVStreamHandler
{
public:
    enum : UInt32 {
        HEADER_LEN = RAW_AUDIO_HEADER_LEN, // with its PTS, whatever the type
        MAX_SAMPLE_BYTES = 4096,
        LPCM_HEADER_LEN = 4,
        UNIT_LEN = 1924, // LPCM header and 480 stereo 16-bit samples
    };
    using CAVStreamHandler::CAVStreamHandler;
    void ProcessPacket(const UInt8* i_pData, UInt32 i_u32Len, UInt64 i_u64RecvUs) override;
    static Bool ParseRawHeader(const UInt8* i_pData, UInt32 i_u32Len, UInt64* o_pu64Pts);
};

class CRawDataHandler : public CStreamDataHdl, public CTask
{
public:
    enum : UInt32 {
        FIRST_PID = 0x1010,
        OUT_BUF_SIZE = 5242880,
        PSI_BUF_SIZE = 500,
        MEDIA_CHUNK = 1316, // 7 TS packets
        PSI_EVERY = 6,      // counted frames between PAT/PMT repeats
    };

    CRawDataHandler(CMediaWriter* i_pWriter, const T_RawStreamConfig* i_pConfig, UInt32 i_u32Count);
    ~CRawDataHandler() override;

    SInt32 Start() override;
    // Queues a copy; the task muxes it.
    void InputData(UInt8* i_pData, UInt32 i_u32Len, SInt32 i_s32Value) override;
    // Signals the kill event: the scheduler deletes the handler.
    void Stop() override;
    SInt64 Run() override;

    // Works through the queued datagrams now (under the task lock).
    void ProcessInput();
    // A whole frame or LPCM unit of stream i_s32Index into the muxer.
    void InputPayload(SInt32 i_s32Index, const UInt8* i_pData, UInt32 i_u32Len, UInt64 i_u64Pts, SInt32 i_s32FrameType);
    // PID of stream i (0 when not set up).
    UInt16 GetPID(UInt32 i_u32Index) const;
    // TS data of one frame to the writer in 1316-byte packets, positions
    // 1 first, 2 middle, 4 last, 7 the only one.
    void SendTsData(const UInt8* i_pData, UInt32 i_u32Len, UInt32 i_u32FrameType);

private:
    struct T_Stream {
        UInt32 u32Value;
        UInt32 u32EncodeType;
        UInt16 u16PID;
        CPESPacker* pPacker;
        CAVStreamHandler* pHandler;
        UInt64 u64LastPts;
    };
    struct T_Datagram {
        std::vector<UInt8> vecBytes;
        UInt64 u64RecvUs;
        SInt32 s32Value;
    };

    SInt32 AddStream(T_Stream* io_pStream);
    void PackMuxTask();
    Bool NeedPsi(UInt32 i_u32FrameType);

    std::vector<T_RawStreamConfig> m_vecConfig;
    CTSMuxer* m_pMuxer;
    std::vector<T_Stream> m_vecStreams;
    UInt16 m_u16NextPID;
    CMutex m_objTaskLock;
    UInt8* m_pu8OutBuf;
    UInt16 m_b16Started;
    std::list<T_Datagram> m_lstInput;
    CMutex m_objQueueLock;
    UInt32 m_u32PsiCount;
};

#endif
