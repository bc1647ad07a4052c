// Records that cross the transport stream muxer's interface, its error codes
// with their fixed texts, and its process-wide log callback. The descriptor
// record T_TSDescriptor is shared with the TS parser, which reports PMT
// descriptors in the same layout.
//
// Time stamps inside this library are 90 kHz counts (microseconds * 9 / 100).
#ifndef TSLIB_TSTYPES_H
#define TSLIB_TSTYPES_H

#include <cstdarg>

#include "baselib/ostypes.h"

// Settings of one PES packer.
typedef struct {
    UInt8 u8StreamId;   // PES stream_id of every packet (0xE0 video, 0xBD private stream 1)
    float f32FrameRate; // 0 < rate <= 60; below 1e-5 in magnitude counts as zero
} T_PesSetInfo;

// Frame kinds of T_PayloadInfo::u32FrameType.
enum {
    TS_FRAME_OTHER = 0,
    TS_FRAME_IDR = 1, // key picture: switches on the key-frame private data
    TS_FRAME_B = 2,
    TS_FRAME_P = 3,
    TS_FRAME_PARAM = 4, // parameter sets or SEI
    TS_FRAME_AUDIO = 5,
    TS_FRAME_INVALID = 6
};

// One elementary-stream frame handed to the PES packer (bytes are copied).
typedef struct {
    UInt8* pBuf;
    UInt32 u32Length;
    UInt32 u32FrameType;
    UInt32 u32Reserved;
    UInt64 u64PTS;     // 90 kHz; only the low 33 bits reach the stream
    UInt64 u64DTS;     // 90 kHz; must not exceed u64PTS, equal means PTS only
    UInt64 u64SrcTime; // caller's values, carried to T_TSOutputInfo
    UInt32 u32UserParam1;
    UInt32 u32UserParam2;
} T_PayloadInfo;

// One packed PES packet; pBuf belongs to the caller between
// CPESPacker::GetPesInfo and CPESPacker::ReleasePesInfo.
typedef struct {
    UInt8* pBuf;
    UInt32 u32Length;
    UInt32 u32FrameType;
    UInt32 u32Reserved;
    UInt64 u64PTS;
    UInt64 u64DTS;
    UInt32 u32PackerParam;
    UInt64 u64SrcTime;
    UInt32 u32UserParam1;
    UInt32 u32UserParam2;
} T_PesInfo;

// Descriptor tags the muxer can write from structured fields.
enum { TS_DESC_TAG_CA = 9, TS_DESC_TAG_SL = 30, TS_DESC_TAG_AVC = 40, TS_DESC_TAG_PRIVATE = 154 };

// One descriptor. With pData non-null and u32Size non-zero the entry is raw
// (tag, length and body exactly as given) and the structured fields are not
// written; otherwise u32Tag, u8Length and the fields of that tag describe it.
typedef struct {
    UInt8* pData;
    UInt32 u32Size;
    UInt32 u32Tag;
    UInt32 u32HeadWord; // ignored by the muxer; the parser stores tag, length and two body bytes
    UInt8 u8Length;     // descriptor_length of a structured entry
    // tag 9, CA descriptor
    UInt16 u16CASystemId;
    UInt16 u16CAPid; // 13 bits
    // tag 30, SL descriptor
    UInt16 u16ESId;
    // tag 40, AVC video descriptor
    UInt8 u8ProfileIdc;
    UInt8 u8ConstraintSet0;
    UInt8 u8ConstraintSet1;
    UInt8 u8ConstraintSet2;
    UInt8 u8AVCCompatibleFlags; // 5 bits
    UInt8 u8LevelIdc;
    UInt8 u8AVCStillPresent;
    UInt8 u8AVC24HourPicture;
    // tag 154, private descriptor
    UInt16 u16VbrValue;
    UInt8 u8VbrByte1;
    UInt8 u8VbrByte2;
} T_TSDescriptor;

// Frame rate and payload scrambling of one stream (CTSMuxer::SetConfigInfo).
typedef struct {
    UInt8 u8StreamId;
    UInt16 u16ScrambleFlag;
    UInt16 u16ScramblePercent; // 0..100 of a key frame's packets
    UInt32 u32PrivateValue;    // carried in the private data of scrambled key frames
    UInt8 au8Key[16];          // AES-128 key
    float f32FrameRate;
} T_TSMuxConfig;

// Filled by CTSMuxer::GetTSData; the caller zeroes it before the first call.
typedef struct {
    UInt32 u32Flags;     // bit 0: a chunk was delivered
    UInt32 u32Reserved;  // not written
    UInt64 u64TimeStamp; // DTS of the delivered PES (90 kHz)
    UInt16 u16PID;
    UInt32 u32FrameType;
    UInt64 u64SrcTime;
    UInt32 u32UserParam1;
    UInt32 u32UserParam2;
} T_TSOutputInfo;

// Muxer result codes; the index into g_aTSMuxErrorInfo.
enum E_TSMuxErr {
    TSMUX_OK = 0,
    TSMUX_ERR_INVALID_PARAM = 1,
    TSMUX_ERR_NOT_IMPLEMENT = 2,
    TSMUX_ERR_INVALID_STREAM_TYPE = 3,
    TSMUX_ERR_INVALID_PES_HEADER = 4,
    TSMUX_ERR_INVALID_TS_HEADER = 5,
    TSMUX_ERR_INVALID_FRAME_RATE = 6,
    TSMUX_ERR_INVALID_FRAME_TYPE = 7,
    TSMUX_ERR_INVALID_STREAM_ID = 8,
    TSMUX_ERR_INVALID_PES_STREAM = 9,
    TSMUX_ERR_REPEATED_PID = 10,
    TSMUX_ERR_REPEATED_STREAM_ID = 11,
    TSMUX_ERR_STREAM_ID = 12,
    TSMUX_ERR_AUDIO_PACKETS_EXCEED = 13,
    TSMUX_ERR_VIDEO_PACKETS_EXCEED = 14,
    TSMUX_ERR_AUDIO_STREAMS_EXCEED = 15,
    TSMUX_ERR_INVALID_PID = 16,
    TSMUX_ERR_UNSUPPORTED_DESCRIPTOR = 17,
    TSMUX_ERR_DESCRIPTOR_TOO_LONG = 18,
    TSMUX_ERR_PMT_TOO_LONG = 19,
    TSMUX_ERR_NO_PTS = 20,
    TSMUX_ERR_PES_HEADER_SPAN = 21,
    TSMUX_ERR_PID_NOT_FOUND = 22,
    TSMUX_ERR_NO_STREAM = 23,
    TSMUX_ERR_BUFFER_TOO_SMALL = 24,
    TSMUX_ERR_ENCODE = 25,
    TSMUX_ERR_NO_MEMORY = 26,
    TSMUX_ERR_ALLOC = 27,
    TSMUX_ERR_NO_TS_DATA = 28, // normal end of a drain loop
    TSMUX_ERR_PES_QUEUE_EMPTY = 29,
    TSMUX_ERR_UNKNOWN = 30,
    TSMUX_ERR_COUNT = 31
};

typedef struct {
    UInt32 u32Code;
    const char* pszText;
} T_TSMuxErrorInfo;

extern const T_TSMuxErrorInfo g_aTSMuxErrorInfo[TSMUX_ERR_COUNT];

// Text of a code, or null (logged) for an unknown code.
const char* TSMuxErrorText(UInt32 i_u32Code);

// Log levels of the muxer's messages.
enum { TSMUX_LOG_ERROR = 40000, TSMUX_LOG_NOTICE = 20000, TSMUX_LOG_INFO = 10000 };

// The callback gets (module, level, source file, line, format, arguments);
// its result is ignored. Null (the initial state) switches logging off.
typedef int (*TSMuxLogFunc)(const char* i_pszModule, int i_s32Level, const char* i_pszFile, int i_s32Line,
                            const char* i_pszFormat, va_list i_args);

void TSMuxSetLogOut(TSMuxLogFunc i_pfnLog);
void TSMuxLogOut(const char* i_pszModule, int i_s32Level, const char* i_pszFile, int i_s32Line, const char* i_pszFormat,
                 ...) __attribute__((format(printf, 5, 6)));
const char* TSMuxGetVersion();

// PES stream ids whose header stops after PES_packet_length (ISO/IEC
// 13818-1 2.4.3.7): program stream map, padding, private stream 2, ECM, EMM,
// directory, DSM-CC and H.222.1 type E.
inline bool TSPesHasNoOptionalHeader(UInt8 i_u8StreamId)
{
    return i_u8StreamId == 0xBC || i_u8StreamId == 0xBE || i_u8StreamId == 0xBF || i_u8StreamId == 0xF0 ||
           i_u8StreamId == 0xF1 || i_u8StreamId == 0xFF || i_u8StreamId == 0xF2 || i_u8StreamId == 0xF8;
}

// 5-byte PES time-stamp field: 4-bit prefix ('0010' PTS only, '0011' PTS
// with DTS, '0001' DTS), then the 33-bit value as bits 32-30, 29-15 and 14-0,
// each group followed by a marker bit 1.
inline void TSWritePesTimeStamp(UInt8* o_p, UInt8 i_u8Prefix, UInt64 i_u64Value)
{
    const UInt64 v = i_u64Value & 0x1FFFFFFFFull;
    o_p[0] = (UInt8)(i_u8Prefix << 4 | ((v >> 29) & 0x0E) | 0x01);
    o_p[1] = (UInt8)(v >> 22);
    o_p[2] = (UInt8)(((v >> 14) & 0xFE) | 0x01);
    o_p[3] = (UInt8)(v >> 7);
    o_p[4] = (UInt8)(((v << 1) & 0xFE) | 0x01);
}

inline UInt64 TSReadPesTimeStamp(const UInt8* i_p)
{
    return (UInt64)((i_p[0] >> 1) & 0x07) << 30 | (UInt64)i_p[1] << 22 | (UInt64)(i_p[2] >> 1) << 15 |
           (UInt64)i_p[3] << 7 | (UInt64)(i_p[4] >> 1);
}

#define TSMUX_LOG(level, ...) TSMuxLogOut("tsmuxer", (level), __FILE__, __LINE__, __VA_ARGS__)

#endif
