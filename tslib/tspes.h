// PES packets in the payload of an elementary-stream PID: the PES header with
// every optional field, or the elementary-stream bytes behind it.
#ifndef TSLIB_TSPES_H
#define TSLIB_TSPES_H

#include "tslib/itsparser.h"

#include "tsbase.h"

class CTSByteReader;

enum { ETS_PACK_AREA_SIZE = 256 };

// Raw PES record: fields as read plus the decoded time stamps. One of these
// is the PES header result, a second one the payload result.
typedef struct {
    UInt32 u32StreamKind;
    UInt8 u8Reserved; // stays 0
    UInt8 u8PesStart;
    const UInt8* pPes;
    UInt32 u32HeaderLen;
    UInt32 u32StartCode; // 00 00 01 stream_id
    UInt16 u16PesPacketLength;
    UInt8 u8Flags1;
    UInt8 u8Flags2;
    UInt8 u8HeaderDataLength;
    UInt64 u64PTSBytes;
    UInt64 u64PTS;
    UInt64 u64DTSBytes;
    UInt64 u64DTS;
    UInt64 u64ESCRBytes;
    UInt64 u64ESCRBase;
    UInt64 u64ESCR; // 27 MHz
    UInt32 u32ESRateBytes;
    UInt8 u8TrickMode;
    UInt8 u8AdditionalCopy;
    UInt16 u16PreviousCRC;
    UInt8 u8ExtFlags;
    UInt8 au8PrivateData[ETS_PES_PRIVATE_DATA_SIZE];
    UInt8 u8PackFieldLength;
    UInt8 au8PackHeader[ETS_PACK_AREA_SIZE];
    UInt16 u16SequenceCounterWord;
    UInt16 u16PSTDWord;
    UInt8 u8ExtensionFieldLength;
    UInt32 u32PayloadLen;
    const UInt8* pPayload;
} T_TSRawPES;

class CTSPES : public CTSBase
{
public:
    // Set by the dispatcher before each Parse.
    void SetContext(bool i_bPesStart, UInt32 i_u32FilterType)
    {
        m_bPesStart = i_bPesStart;
        m_u32FilterType = i_u32FilterType;
    }

    UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) override;

private:
    UInt32 ParseHeader(const UInt8* i_pData, UInt32 i_u32Length, T_TSRawPES& o_tPes);
    static void ParseExtension(CTSByteReader& io_objReader, T_TSRawPES& o_tPes);

    bool m_bPesStart = false;
    UInt32 m_u32FilterType = ETS_FT_ALL;
    T_TSRawPES m_tPes = {};
    T_TSRawPES m_tPayload = {};
    // True while a record holds nothing but kind, payload pointer and length
    // (it last reported a packet without PES start), so the next such packet
    // need not clear the whole record.
    bool m_bPesBare = true;
    bool m_bPayloadBare = true;
};

// 33-bit time stamp from the 5 bytes of a PTS or DTS field.
UInt64 TSDecodeTimeStamp(UInt64 i_u64Bytes);

#endif
