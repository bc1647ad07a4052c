// Handle interface of the transport stream parser: packet filters, the result
// of one parsed 188-byte packet, the public records it reports, the error
// codes with their fixed texts and the parser's log callback.
//
// A client creates a parser with ITSParser::CreateTSParser, sets a filter
// ({ETS_FT_ALL, 0xFFFF} for everything) and feeds every packet to
// ParseTSPacket. The records are owned by the parser and overwritten by the
// next packet that reports the same kind; their pointer fields point into the
// caller's packet (or into the parser's joined bytes when a section or PES
// header spans packets), so they are valid only while the caller keeps the
// packet and until the next call.
#ifndef TSLIB_ITSPARSER_H
#define TSLIB_ITSPARSER_H

#include "baselib/ostypes.h"
#include "tslib/tstypes.h"

enum { ETS_PACKET_SIZE = 188, ETS_NULL_PID = 0x1FFF, ETS_ANY_PID = 0xFFFF };

// Packet filter types: which packets are selected and which record is reported.
enum E_TSFilterType {
    ETS_FT_ALL = 0,        // header, adaptation field and payload result
    ETS_FT_HEADER = 1,     // header record only
    ETS_FT_ADAPTATION = 2, // adaptation field record only
    ETS_FT_PSI = 3,        // payload result of a PSI PID
    ETS_FT_PAT = 4,        // payload result of PID 0
    ETS_FT_PMT = 5,        // payload result of a PMT PID
    ETS_FT_CAT = 6,        // payload result of PID 1
    ETS_FT_PES = 7,        // PES header record of an elementary PID
    ETS_FT_RESERVED = 8,   // not implemented
    ETS_FT_PES_PAYLOAD = 9 // elementary-stream bytes of an elementary PID
};

// Bits of T_TSParseResult::u32DataType.
enum E_TSDataType {
    ETS_DT_NULL = 0,
    ETS_DT_HEADER = 0x1,
    ETS_DT_ADAPTATION = 0x2,
    ETS_DT_PAT = 0x4,
    ETS_DT_PMT = 0x8,
    ETS_DT_CAT = 0x10,
    ETS_DT_PES = 0x40,
    ETS_DT_PAYLOAD = 0x100
};

// Result codes; TSParserGetErrorInfo gives their texts.
enum E_TSParseErr {
    ETS_OK = 0,
    ETS_ERR_FAILED = 1,
    ETS_ERR_UNEXPECTED = 2,
    ETS_ERR_NOT_IMPLEMENTED = 3,
    ETS_ERR_ALLOC = 4,
    ETS_ERR_OUT_OF_MEMORY = 5,
    ETS_ERR_INVALID_PARAM = 6,
    ETS_ERR_NO_INTERFACE = 7,
    ETS_ERR_INVALID_POINTER = 8,
    ETS_ERR_INVALID_HANDLE = 9,
    ETS_ERR_NOT_TS = 10,
    ETS_ERR_UNKNOWN_PACKET = 11,
    ETS_ERR_NULL_PACKET = 12,
    ETS_ERR_ECM_PACKET = 13,
    ETS_ERR_NIT_PACKET = 14,
    ETS_ERR_PADDING_PES = 15,
    ETS_ERR_NOT_FILTERED = 16,
    ETS_ERR_NOT_REQUIRED = 17,
    ETS_ERR_INVALID_CONFIG = 18,
    ETS_ERR_NEED_NEXT = 19,
    ETS_ERR_NO_PAT = 20,
    ETS_ERR_NO_PMT = 21,
    ETS_ERR_PMT_COUNT_ZERO = 22,
    ETS_ERR_CRC = 23,
    ETS_ERR_DATA = 24
};

// Stream kinds of an elementary PID, from its stream_type in the PMT.
enum E_TSStreamKind {
    ETS_SK_UNKNOWN = 0, // also LPCM (0x80)
    ETS_SK_MPEG1_VIDEO = 1,
    ETS_SK_MPEG2_VIDEO = 2,
    ETS_SK_MPEG1_AUDIO = 3,
    ETS_SK_MPEG2_AUDIO = 4,
    ETS_SK_AAC_ADTS = 5,
    ETS_SK_MPEG4_VISUAL = 6,
    ETS_SK_AAC_LATM = 7,
    ETS_SK_H264 = 10,
    ETS_SK_TYPE_0x42 = 11
};

typedef struct {
    UInt32 u32FilterType; // E_TSFilterType
    UInt16 u16Value;      // PID 0..8191, or 0xFFFF for any PID
} T_TSFilter;

// What one packet reported. ppData holds, in this order, the header record
// (ETS_DT_HEADER), the adaptation record (ETS_DT_ADAPTATION) and the one
// payload record; u32PtrArrayLen counts 4 per record.
typedef struct {
    UInt16 u16PID;
    UInt32 u32DataType;
    UInt32 u32PtrArrayLen;
    void** ppData;
} T_TSParseResult;

typedef struct {
    const UInt8* pPacket;
    UInt32 u32Length; // 4
    UInt8 u8TransportErrorIndicator;
    UInt8 u8PayloadUnitStartIndicator;
    UInt8 u8TransportPriority;
    UInt16 u16PID;
    UInt8 u8TransportScramblingControl;
    UInt8 u8AdaptationFieldControl;
    UInt8 u8ContinuityCounter;
} T_TSHeaderInfo;

enum { ETS_PRIVATE_DATA_MAX = 181 };

typedef struct {
    const UInt8* pField; // the adaptation_field_length byte
    UInt32 u32Size;      // adaptation_field_length + 1
    UInt8 u8AdaptationFieldLength;
    UInt8 u8DiscontinuityIndicator;
    UInt8 u8RandomAccessIndicator;
    UInt8 u8ESPriorityIndicator;
    UInt8 u8PCRFlag;
    UInt8 u8OPCRFlag;
    UInt8 u8SplicingPointFlag;
    UInt8 u8TransportPrivateDataFlag;
    UInt8 u8AdaptationFieldExtensionFlag;
    UInt64 u64PCRBase;      // 33 bits
    UInt16 u16PCRExtension; // 9 bits
    UInt64 u64PCR;          // 27 MHz: base * 300 + extension
    UInt64 u64OPCR;         // 27 MHz
    UInt8 u8SpliceCountdown;
    UInt8 u8TransportPrivateDataLength;
    UInt8 au8TransportPrivateData[ETS_PRIVATE_DATA_MAX];
    // The muxer's private data (length 3 or 7): 0x00, flags, position code
    // (1 first, 2 middle, 3 last, 4 only packet of a PES), optional value.
    UInt32 u32MuxPrivate; // 1 when the private data has that format
    UInt8 u8MuxFirstByte;
    UInt8 u8MuxScrambled;    // bit 7 of its flags byte
    UInt8 u8MuxValuePresent; // bit 6
    UInt8 u8MuxPosition;
    UInt32 u32MuxValue;      // only for length 7
    const UInt8* pExtension; // the adaptation_field_extension_length byte
    UInt32 u32ExtensionSize; // length + 1
    UInt8 u8ExtensionLength;
    UInt8 u8LtwFlag;
    UInt8 u8PiecewiseRateFlag;
    UInt8 u8SeamlessSpliceFlag;
    UInt8 u8LtwValidFlag;
    UInt16 u16LtwOffset;     // 15 bits
    UInt32 u32PiecewiseRate; // 22 bits
    UInt8 u8SpliceType;
    UInt8 u8DTSNextAU32to30;
    UInt16 u16DTSNextAU29to15;
    UInt16 u16DTSNextAU14to0;
    UInt64 u64DTSNextAU; // 33 bits
} T_TSAdaptationInfo;

typedef struct {
    UInt16 u16ProgramNumber;
    UInt16 u16PID; // 13 bits; the network PID for program 0
} T_TSProgramEntry;

typedef struct {
    const UInt8* pSection; // table_id
    UInt32 u32SectionSize; // 3 + section_length
    UInt8 u8TableId;
    UInt8 u8SectionSyntaxIndicator;
    UInt16 u16SectionLength;
    UInt16 u16TransportStreamId;
    UInt8 u8VersionNumber;
    UInt8 u8CurrentNextIndicator;
    UInt8 u8SectionNumber;
    UInt8 u8LastSectionNumber;
    UInt16 u16ProgramCount;
    T_TSProgramEntry* pPrograms;
    UInt32 u32CRC32;
} T_TSPATInfo;

typedef struct {
    UInt8 u8StreamType;
    UInt32 u32StreamKind; // E_TSStreamKind
    UInt16 u16ElementaryPID;
    UInt16 u16ESInfoLength;
    UInt16 u16DescriptorCount;
    T_TSDescriptor* pDescriptors;
} T_TSESEntry;

typedef struct {
    const UInt8* pSection;
    UInt32 u32SectionSize;
    UInt8 u8TableId;
    UInt8 u8SectionSyntaxIndicator;
    UInt16 u16SectionLength;
    UInt16 u16ProgramNumber;
    UInt8 u8VersionNumber;
    UInt8 u8CurrentNextIndicator;
    UInt8 u8SectionNumber;
    UInt8 u8LastSectionNumber;
    UInt16 u16PCRPID;
    UInt16 u16ProgramInfoLength;
    UInt16 u16ProgramDescriptorCount;
    T_TSDescriptor* pProgramDescriptors;
    UInt16 u16StreamCount;
    T_TSESEntry* pStreams;
    UInt32 u32CRC32;
} T_TSPMTInfo;

typedef struct {
    UInt32 u32DescriptorTag; // 9
    UInt8 u8DescriptorLength;
    UInt16 u16CASystemId;
    UInt16 u16CAPID; // 13 bits
} T_TSCAEntry;

typedef struct {
    const UInt8* pSection;
    UInt32 u32SectionSize;
    UInt8 u8TableId;
    UInt8 u8SectionSyntaxIndicator;
    UInt16 u16SectionLength;
    UInt8 u8VersionNumber;
    UInt8 u8CurrentNextIndicator;
    UInt8 u8SectionNumber;
    UInt8 u8LastSectionNumber;
    UInt16 u16CACount;
    T_TSCAEntry* pCAEntries;
    UInt32 u32CRC32;
} T_TSCATInfo;

enum { ETS_PES_PRIVATE_DATA_SIZE = 16, ETS_PACK_HEADER_MAX = 255 };

// One elementary-stream packet. Without a PES start (u8PesStart 0) every
// PES header field is 0 and only the kind and the payload are set.
typedef struct {
    UInt32 u32StreamKind;
    UInt8 u8PesStart;
    const UInt8* pPes;
    UInt32 u32PesHeaderLen; // bytes up to the first elementary-stream byte
    UInt8 u8StreamId;
    UInt16 u16PesPacketLength;
    UInt8 u8PesScramblingControl;
    UInt8 u8PesPriority;
    UInt8 u8DataAlignmentIndicator;
    UInt8 u8Copyright;
    UInt8 u8OriginalOrCopy;
    UInt8 u8PtsDtsFlags;
    UInt8 u8ESCRFlag;
    UInt8 u8ESRateFlag;
    UInt8 u8DSMTrickModeFlag;
    UInt8 u8AdditionalCopyInfoFlag;
    UInt8 u8PesCRCFlag;
    UInt8 u8PesExtensionFlag;
    UInt8 u8PesHeaderDataLength;
    UInt64 u64PTS;      // 33 bits
    UInt64 u64DTS;      // 33 bits
    UInt64 u64ESCRBase; // 33 bits
    UInt64 u64ESCR;     // 27 MHz: base * 300 + extension
    UInt32 u32ESRate;   // 22 bits
    UInt8 u8TrickModeControl;
    UInt8 u8FieldId; // rep_cntrl for slow motion (1) and slow reverse (4)
    UInt8 u8IntraSliceRefresh;
    UInt8 u8FrequencyTruncation;
    UInt8 u8AdditionalCopyInfo; // 7 bits
    UInt16 u16PreviousPesPacketCRC;
    UInt8 u8PesPrivateDataFlag;
    UInt8 u8PackHeaderFieldFlag;
    UInt8 u8ProgramPacketSequenceCounterFlag;
    UInt8 u8PSTDBufferFlag;
    UInt8 u8PesExtensionFlag2;
    UInt8 au8PesPrivateData[ETS_PES_PRIVATE_DATA_SIZE];
    UInt8 u8PackFieldLength;
    UInt8 au8PackHeader[ETS_PACK_HEADER_MAX];
    UInt8 u8SequenceCounterMarker;
    UInt8 u8ProgramPacketSequenceCounter; // 7 bits
    UInt8 u8MPEG1MPEG2Marker;
    UInt8 u8MPEG1MPEG2Identifier;
    UInt8 u8OriginalStuffLength; // 6 bits
    UInt8 u8PSTD01Bits;
    UInt8 u8PSTDBufferScale;
    UInt16 u16PSTDBufferSize; // 13 bits
    UInt8 u8ExtensionField2Marker;
    UInt8 u8PesExtensionFieldLength; // 7 bits
    UInt32 u32PayloadLen;            // the whole payload of the packet (or joined bytes)
    const UInt8* pPayload;
} T_TSPESInfo;

// Elementary-stream bytes of one packet (filter ETS_FT_PES_PAYLOAD).
typedef struct {
    UInt32 u32StreamKind;
    UInt32 u32Length;
    const UInt8* pData;
} T_TSPayloadData;

class ITSParser
{
public:
    virtual ~ITSParser() {}

    virtual UInt32 Init(const T_TSFilter* i_pFilter) = 0;
    virtual UInt32 SetFilter(const T_TSFilter* i_pFilters, UInt32 i_u32Count) = 0;
    virtual UInt32 ParseTSPacket(const UInt8* i_pPacket, UInt32 i_u32Length, T_TSParseResult* o_pResult) = 0;
    virtual UInt32 GetPAT(T_TSPATInfo* o_pPAT) = 0;
    virtual UInt32 GetPMT(UInt16* o_pu16Count, T_TSPMTInfo*** o_pppPMT) = 0;
    // For a reader that gathers PES payloads: the stream kind + 1 of PID
    // i_u16PID when ParseTSPacket would answer a packet of it that continues
    // a PES (no unit start, payload only) with nothing but ETS_OK, the
    // header record and a PES record of that kind without PES start whose
    // payload is the 184 bytes behind the packet header, and would change
    // nothing else that it reports later; such a packet may then be taken
    // without ParseTSPacket. 0 when every packet of the PID must be parsed.
    // The answer holds until the parser next parses a packet or sets a
    // filter.
    virtual UInt32 PlainPesKind(UInt16 i_u16PID)
    {
        (void)i_u16PID;
        return 0;
    }

    static ITSParser* CreateTSParser();
    static UInt32 DestroyTSParser(ITSParser** io_ppParser);
};

typedef struct {
    UInt32 u32Code;
    const char* pszText;
} T_TSParseErrorInfo;

extern const T_TSParseErrorInfo g_aErrorInfo[];
extern const SInt32 g_s32ErrorInfoCount;

// Log callback with the muxer's signature; null (the initial state) is silent.
void TSParserSetLogOut(TSMuxLogFunc i_pfnLog);
// Text of a code; "" for a code not in the table.
const char* TSParserGetErrorInfo(UInt32 i_u32Code);
const char* TSParserGetVersion();

// Front end of all parser diagnostics (module "ITSParser").
void TSParserLogOut(int i_s32Level, const char* i_pszFile, int i_s32Line, const char* i_pszFormat, ...)
    __attribute__((format(printf, 4, 5)));

enum { TSPARSER_LOG_ERROR = 40000, TSPARSER_LOG_NOTICE = 20000 };

#define TSPARSER_LOG(level, ...) TSParserLogOut((level), __FILE__, __LINE__, __VA_ARGS__)

#endif
