// The stream datagram header from one end to the other: built with the
// encoders' code (PackFrameInfoHeader and the tail the senders write), read
// back with every reader of it: the TS receivers' and the format
// detection's ParseFrameInfoHeader, the raw video and raw audio receivers
// and the media recorder's TS data handler. Each reader reports the fields
// it takes, and each must find there what the writer put. The same for the
// older AA BB CC DD layout, which nothing in the system writes any more: built
// with the tests' own builder (it keeps its own copy of the bytes), read back
// by the raw receivers and the media recorder's raw path. All of them take
// the multi-byte fields through the one set of big-endian readers.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bigendian.h"
#include "common/frameinfoheader.h"

#include "decoder/frameinfoparser.h"

#include "mediapacket.h"
#include "rawaudiostreamreceiver.h"
#include "rawdatagrams.h"
#include "rawdatahandler.h"
#include "rawvediostreamreceiver.h"
#include "streamdatahdl.h"

namespace {

typedef std::vector<UInt8> Bytes;
typedef std::map<std::string, UInt64> Fields;

enum E_Kind { RAW_VIDEO, TS_CHUNK, RAW_AUDIO };

// Every byte of the PTS but the first has its top bit set: a reader that
// took a byte as signed would spread it over the bytes above.
const UInt64 kPTS = 0x0192A3B4C5D6E7F8ULL;
const UInt16 kSeq = 0xBEEF;
const UInt8 kRate = 50;
const UInt8 kClearVoSeq = 9;

// One datagram as the senders build it: the header's common part from the
// frame information, the tail each sender writes, then the payload.
Bytes Written(E_Kind i_eKind)
{
    T_FrameInfo stInfo;
    std::memset(&stInfo, 0, sizeof(stInfo));
    stInfo.u64PTS = kPTS;
    stInfo.u16Seq = kSeq;
    stInfo.u32TimeStamp = 0x11223344;
    const bool bAudio = i_eKind == RAW_AUDIO;
    stInfo.u16Width = bAudio ? 0 : 1920;
    stInfo.u16Height = bAudio ? 0 : 1080;
    stInfo.u8ClearVoMark = bAudio ? 0 : FRAME_CLEAR_VO_MARK;
    stInfo.u8ClearVoSeq = bAudio ? 0 : kClearVoSeq;
    const Bytes vecPayload = i_eKind == TS_CHUNK ? Bytes(188, 0x47) : Bytes(40, 0x5A);
    Bytes vec(FRAME_INFO_HEADER_LEN + vecPayload.size());
    T_FrameInfoHeader* pHeader = reinterpret_cast<T_FrameInfoHeader*>(vec.data());
    const UInt8 u8TypePos = i_eKind == RAW_VIDEO ? (5 << 4 | 1) : i_eKind == TS_CHUNK ? (1 << 4 | FRAME_POS_LAST) : 0;
    PackFrameInfoHeader(pHeader, FRAME_INFO_KIND_STREAM, FRAME_INFO_EXT_WORDS,
                        bAudio ? FRAME_CONTENT_AUDIO : FRAME_CONTENT_VIDEO, u8TypePos, &stInfo);
    pHeader->u8RateOrLayout = bAudio ? UInt8(FRAME_AUDIO_INTERLEAVED) : kRate;
    pHeader->u8SwitchMarkOrRateCode = bAudio ? FrameInfoRateCode(44100) : UInt8(FRAME_SWITCH_MARK);
    pHeader->u8Protection = bAudio ? 0 : FRAME_PROTECTED;
    pHeader->u8Variant = i_eKind == RAW_VIDEO  ? FRAME_VARIANT_RAW_VIDEO
                         : i_eKind == TS_CHUNK ? FRAME_VARIANT_TS
                                               : FRAME_VARIANT_AUDIO;
    std::memcpy(vec.data() + FRAME_INFO_HEADER_LEN, vecPayload.data(), vecPayload.size());
    return vec;
}

// What a reader of each kind must find: the writer's values, by name.
Fields Expected(E_Kind i_eKind)
{
    if (i_eKind == RAW_AUDIO)
        return {{"pts", kPTS}, {"layout", FRAME_AUDIO_INTERLEAVED}, {"sample rate", 44100}, {"payload", 40}};
    return {{"pts", kPTS},
            {"data type", i_eKind == RAW_VIDEO ? 5 : 1},
            {"position", i_eKind == RAW_VIDEO ? 1 : FRAME_POS_LAST},
            {"width", 1920},
            {"height", 1080},
            {"clear mark", FRAME_CLEAR_VO_MARK},
            {"clear seq", kClearVoSeq},
            {"rate", kRate},
            {"switch mark", FRAME_SWITCH_MARK},
            {"protected", 1},
            {"payload", i_eKind == TS_CHUNK ? 188 : 40}};
}

// The video fields of the TS parser's and the raw video receiver's records
// (the same names in both).
template <typename T> Fields VideoFields(const T& i_st, UInt8 i_u8Switch, UInt8 i_u8Protected, UInt32 i_u32PayloadLen)
{
    return {{"pts", i_st.u64PTS},
            {"data type", i_st.u32DataType},
            {"position", i_st.u32LastPacket},
            {"width", i_st.u16Width},
            {"height", i_st.u16Height},
            {"clear mark", i_st.u8ClearVoMark},
            {"clear seq", i_st.u8ClearVoSeq},
            {"rate", i_st.u8FrameRate},
            {"switch mark", i_u8Switch},
            {"protected", i_u8Protected},
            {"payload", i_u32PayloadLen}};
}

Fields ReadParser(Bytes& io_vec)
{
    UInt8* pPayload = nullptr;
    UInt32 u32PayloadLen = 0;
    T_RecvFrameInfo st;
    UInt8 u8Switch = 0;
    if (!ParseFrameInfoHeader(io_vec.data(), io_vec.size(), &pPayload, &u32PayloadLen, &st, &u8Switch))
        return {{"accepted", 0}};
    return VideoFields(st, u8Switch, FrameInfoHdcpFlag(st.u8HeaderType, st.u8Byte34) ? 1 : 0, u32PayloadLen);
}

Fields ReadRawVideo(Bytes& io_vec)
{
    CRawVedioStreamReceiver objReceiver;
    T_RawVideoPacket st;
    std::memset(&st, 0, sizeof(st));
    if (!IsRawFrameInfoHeader(io_vec.data(), io_vec.size()) ||
        !objReceiver.ParseFrameInfoHeader(io_vec.data(), io_vec.size(), &st))
        return {{"accepted", 0}};
    return VideoFields(st, st.u8SwitchMark, st.u8HdcpFlag, st.u32PayloadLen);
}

Fields ReadRawAudio(Bytes& io_vec)
{
    CRawAudioStreamReceiver objReceiver;
    T_RawAudioPacket st;
    std::memset(&st, 0, sizeof(st));
    if (!objReceiver.ParseFrameInfoHeader(io_vec.data(), io_vec.size(), &st))
        return {{"accepted", 0}};
    return {
        {"pts", st.u64PTS}, {"layout", st.u8Flags}, {"sample rate", st.u32SampleRate}, {"payload", st.u32PayloadLen}};
}

// The media recorder takes the fields it files a packet by.
Fields ReadRecorder(Bytes& io_vec)
{
    if (CAutoDetectStreamHdl::DetectStreamType(io_vec.data(), io_vec.size()) != STREAM_FORMAT_TS)
        return {{"accepted", 0}};
    T_MediaPacket* pPacket = NewMediaPacket();
    std::memcpy(pPacket->pu8Buf, io_vec.data(), io_vec.size());
    pPacket->u32Len = io_vec.size();
    Fields mapGot = {{"accepted", 0}};
    if (CTSDataHandler::ParseFrameInfoHeader(pPacket))
        mapGot = {{"data type", static_cast<UInt64>(pPacket->s32FrameType)},
                  {"position", static_cast<UInt64>(pPacket->s32SubType)},
                  {"width", pPacket->u16Width},
                  {"height", pPacket->u16Height},
                  {"payload", pPacket->u32PayloadLen}};
    FreeMediaPacket(pPacket);
    return mapGot;
}

// Every field a reader reports must be one the writer set, with its value.
void ExpectReadBack(const char* i_pszReader, const Fields& i_mapGot, const Fields& i_mapWant)
{
    ASSERT_EQ(i_mapGot.count("accepted"), 0u) << i_pszReader << " refused the header";
    for (const auto& stGot : i_mapGot) {
        ASSERT_EQ(i_mapWant.count(stGot.first), 1u) << i_pszReader << ": " << stGot.first;
        EXPECT_EQ(stGot.second, i_mapWant.at(stGot.first)) << i_pszReader << ": " << stGot.first;
    }
}

TEST(FrameInfo, EveryReaderFindsWhatTheWriterPut)
{
    struct T_Case {
        const char* pszReader;
        E_Kind eKind;
        std::function<Fields(Bytes&)> fnRead;
    };
    const T_Case aCases[] = {
        {"TS receiver's parser", TS_CHUNK, ReadParser},
        {"raw video receiver", RAW_VIDEO, ReadRawVideo},
        {"raw audio receiver", RAW_AUDIO, ReadRawAudio},
        {"media recorder", TS_CHUNK, ReadRecorder},
    };
    for (const T_Case& c : aCases) {
        Bytes vec = Written(c.eKind);
        ExpectReadBack(c.pszReader, c.fnRead(vec), Expected(c.eKind));
    }
}

// The readers every reader above takes its fields through: each byte in its
// place, a set top bit a value bit and not a sign, at any alignment.
TEST(FrameInfo, TheBigEndianReadersTakeEveryByteInItsPlace)
{
    const UInt8 au8Wire[] = {0x00, 0xFE, 0xDC, 0xBA, 0x98, 0x87, 0x65, 0x43, 0x21, 0x80};
    struct T_Case {
        const char* pszReader;
        UInt32 u32At;
        UInt64 u64Want;
        UInt64 (*fnRead)(const UInt8*);
    };
    const T_Case aCases[] = {
        {"GetBE16", 1, 0xFEDC, [](const UInt8* p) -> UInt64 { return GetBE16(p); }},
        {"GetBE16", 8, 0x2180, [](const UInt8* p) -> UInt64 { return GetBE16(p); }},
        {"GetBE32", 1, 0xFEDCBA98, [](const UInt8* p) -> UInt64 { return GetBE32(p); }},
        {"GetBE32", 4, 0x98876543, [](const UInt8* p) -> UInt64 { return GetBE32(p); }},
        {"GetBE64", 1, 0xFEDCBA9887654321ULL, [](const UInt8* p) -> UInt64 { return GetBE64(p); }},
        {"GetBE64", 2, 0xDCBA988765432180ULL, [](const UInt8* p) -> UInt64 { return GetBE64(p); }},
    };
    for (const T_Case& c : aCases)
        EXPECT_EQ(c.fnRead(au8Wire + c.u32At), c.u64Want) << c.pszReader << " at " << c.u32At;
}

// The older layout: the values its builder is given, and which of them a
// reader must find (the type 1 header carries no PTS, so the reader's
// stays 0).
const UInt16 kWidth = 1920, kHeight = 1080;
const UInt8 kDataType = 5, kClearVoMark = 0xFF;
const UInt32 kSampleRate = 44100;
const rawdgram::Bytes kPayload(40, 0x5A);

Bytes WrittenOld(bool i_bAudio, UInt16 i_u16Type)
{
    if (i_bAudio)
        return T_RawAudioDgram().Seq(kSeq).Rate(kSampleRate).PTS(kPTS).Payload(kPayload).Raw(i_u16Type);
    return T_RawVideoDgram()
        .Seq(kSeq)
        .Type(kDataType)
        .Last(1)
        .Size(kWidth, kHeight)
        .ClearVo(kClearVoMark, kClearVoSeq)
        .PTS(kPTS)
        .Payload(kPayload)
        .Raw(i_u16Type);
}

Fields ExpectedOld(bool i_bAudio, UInt16 i_u16Type)
{
    const UInt64 u64Pts = i_u16Type == 1 ? 0 : kPTS;
    if (i_bAudio)
        return {{"pts", u64Pts}, {"sample rate", kSampleRate}, {"payload", kPayload.size()}, {"seq", kSeq}};
    return {{"pts", u64Pts},
            {"data type", kDataType},
            {"position", 1},
            {"width", kWidth},
            {"height", kHeight},
            {"clear mark", kClearVoMark},
            {"clear seq", kClearVoSeq},
            {"payload", kPayload.size()},
            {"seq", kSeq}};
}

Fields ReadOldRawVideo(Bytes& io_vec)
{
    CRawVedioStreamReceiver objReceiver;
    T_RawVideoPacket st;
    std::memset(&st, 0, sizeof(st));
    const SInt32 s32HeaderLen = objReceiver.ParseRawFrameHeader(io_vec.data(), io_vec.size(), &st);
    if (s32HeaderLen <= 0 || st.pu8Payload != io_vec.data() + s32HeaderLen)
        return {{"accepted", 0}};
    return {{"pts", st.u64PTS},
            {"data type", st.u32DataType},
            {"position", st.u32LastPacket},
            {"width", st.u16Width},
            {"height", st.u16Height},
            {"clear mark", st.u8ClearVoMark},
            {"clear seq", st.u8ClearVoSeq},
            {"payload", st.u32PayloadLen},
            {"seq", objReceiver.m_u16LastVideoSeq}};
}

Fields ReadOldRawAudio(Bytes& io_vec)
{
    CRawAudioStreamReceiver objReceiver;
    T_RawAudioPacket st;
    std::memset(&st, 0, sizeof(st));
    if (!objReceiver.ParseRawFrameHeader(io_vec.data(), io_vec.size(), &st) ||
        st.pu8Payload + st.u32PayloadLen != io_vec.data() + io_vec.size())
        return {{"accepted", 0}};
    return {{"pts", st.u64PTS},
            {"sample rate", st.u32SampleRate},
            {"payload", st.u32PayloadLen},
            {"seq", objReceiver.m_u16LastAudioSeq}};
}

// The media recorder's raw path takes its fields only from a datagram its
// format detection calls raw.
Fields ReadOldRecorderVideo(Bytes& io_vec)
{
    CRawVedioStreamHandler::T_Header st;
    if (CAutoDetectStreamHdl::DetectStreamType(io_vec.data(), io_vec.size()) != STREAM_FORMAT_RAW ||
        !CRawVedioStreamHandler::ParseRawHeader(io_vec.data(), io_vec.size(), &st))
        return {{"accepted", 0}};
    return {{"pts", st.u64Pts},
            {"data type", st.u32DataType},
            {"position", st.bLast ? 1 : 0},
            {"width", st.u16Width},
            {"height", st.u16Height},
            {"payload", io_vec.size() - CRawVedioStreamHandler::HEADER_LEN}};
}

Fields ReadOldRecorderAudio(Bytes& io_vec)
{
    UInt64 u64Pts = 0;
    if (CAutoDetectStreamHdl::DetectStreamType(io_vec.data(), io_vec.size()) != STREAM_FORMAT_RAW ||
        !CRawAudioStreamHandler::ParseRawHeader(io_vec.data(), io_vec.size(), &u64Pts))
        return {{"accepted", 0}};
    return {{"pts", u64Pts}, {"payload", io_vec.size() - CRawAudioStreamHandler::HEADER_LEN}};
}

TEST(FrameInfo, EveryReaderOfTheOlderRawLayoutFindsWhatTheBuilderPut)
{
    struct T_Case {
        const char* pszReader;
        bool bAudio;
        UInt16 u16Type;
        std::function<Fields(Bytes&)> fnRead;
    };
    // The recorder takes every header as the full one, so it reads type 2 only.
    const T_Case aCases[] = {
        {"raw video receiver, type 2", false, 2, ReadOldRawVideo},
        {"raw video receiver, type 1", false, 1, ReadOldRawVideo},
        {"raw audio receiver, type 2", true, 2, ReadOldRawAudio},
        {"raw audio receiver, type 1", true, 1, ReadOldRawAudio},
        {"media recorder, video", false, 2, ReadOldRecorderVideo},
        {"media recorder, audio", true, 2, ReadOldRecorderAudio},
    };
    for (const T_Case& c : aCases) {
        Bytes vec = WrittenOld(c.bAudio, c.u16Type);
        ExpectReadBack(c.pszReader, c.fnRead(vec), ExpectedOld(c.bAudio, c.u16Type));
    }
}

} // namespace
