// Builders of the encoders' raw video and audio datagrams as the receivers
// read them, in both layouts: the 36-byte frame information header (type 5
// video or 4 audio, extension length 5, raw-stream variant) and the older
// AA BB CC DD layout. Fields are set by name, then the datagram is built:
//
//   Bytes vec = T_RawVideoDgram().Seq(7).Type(5).Last(0).Payload(p).FrameInfo();
//
// Also used for the receive chain's fuzz seeds.
#ifndef TESTS_SUPPORT_RAWDATAGRAMS_H
#define TESTS_SUPPORT_RAWDATAGRAMS_H

#include <cstdint>
#include <vector>

namespace rawdgram {

typedef std::vector<uint8_t> Bytes;

inline void PutBE(Bytes& io_vec, size_t i_nOffset, uint64_t i_u64Value, size_t i_nBytes)
{
    for (size_t i = 0; i < i_nBytes; ++i)
        io_vec[i_nOffset + i] = static_cast<uint8_t>(i_u64Value >> (8 * (i_nBytes - 1 - i)));
}

// Bytes 0-15 of a frame information header (RTP-like fixed part with the
// "BF" extension of 5 words) and the header type.
inline Bytes FrameInfoStart(uint16_t i_u16Seq, uint8_t i_u8HeaderType)
{
    Bytes vec(36, 0);
    vec[0] = 0x90;
    vec[1] = 0x21;
    PutBE(vec, 2, i_u16Seq, 2);
    vec[12] = 'B';
    vec[13] = 'F';
    PutBE(vec, 14, 5, 2);
    vec[16] = i_u8HeaderType;
    return vec;
}

} // namespace rawdgram

struct T_RawVideoDgram {
    uint16_t u16Seq = 1;
    uint8_t u8DataType = 1;
    uint8_t u8Last = 1;
    uint16_t u16Width = 1280;
    uint16_t u16Height = 720;
    uint8_t u8ClearVoMark = 0;
    uint8_t u8ClearVoSeq = 0;
    uint64_t u64PTS = 0;
    uint8_t u8FrameRate = 30;
    uint8_t u8SwitchMark = 0;
    uint8_t u8HeaderType = 5;
    uint8_t u8Byte34 = 0; // bit 7: protected source
    rawdgram::Bytes vecPayload;

    T_RawVideoDgram& Seq(uint16_t v)
    {
        u16Seq = v;
        return *this;
    }
    T_RawVideoDgram& Type(uint8_t v)
    {
        u8DataType = v;
        return *this;
    }
    T_RawVideoDgram& Last(uint8_t v)
    {
        u8Last = v;
        return *this;
    }
    T_RawVideoDgram& Size(uint16_t w, uint16_t h)
    {
        u16Width = w;
        u16Height = h;
        return *this;
    }
    T_RawVideoDgram& ClearVo(uint8_t mark, uint8_t seq)
    {
        u8ClearVoMark = mark;
        u8ClearVoSeq = seq;
        return *this;
    }
    T_RawVideoDgram& PTS(uint64_t v)
    {
        u64PTS = v;
        return *this;
    }
    T_RawVideoDgram& Rate(uint8_t v)
    {
        u8FrameRate = v;
        return *this;
    }
    T_RawVideoDgram& Special(uint8_t v)
    {
        u8SwitchMark = v;
        return *this;
    }
    T_RawVideoDgram& HeaderType(uint8_t v)
    {
        u8HeaderType = v;
        return *this;
    }
    T_RawVideoDgram& Byte34(uint8_t v)
    {
        u8Byte34 = v;
        return *this;
    }
    T_RawVideoDgram& Payload(const rawdgram::Bytes& v)
    {
        vecPayload = v;
        return *this;
    }

    // Frame information header (type 5 unless set), raw-stream variant.
    rawdgram::Bytes FrameInfo() const
    {
        rawdgram::Bytes vec = rawdgram::FrameInfoStart(u16Seq, u8HeaderType);
        vec[17] = static_cast<uint8_t>(u8DataType << 4 | (u8Last & 0x0F));
        rawdgram::PutBE(vec, 18, u16Width, 2);
        rawdgram::PutBE(vec, 20, u16Height, 2);
        vec[22] = u8ClearVoMark;
        vec[23] = u8ClearVoSeq;
        rawdgram::PutBE(vec, 24, u64PTS, 8);
        vec[32] = u8FrameRate;
        vec[33] = u8SwitchMark;
        vec[34] = u8Byte34;
        vec[35] = 0x02;
        vec.insert(vec.end(), vecPayload.begin(), vecPayload.end());
        return vec;
    }
    // AA BB CC DD layout; type 1 carries no PTS.
    rawdgram::Bytes Raw(uint16_t i_u16Type = 2) const
    {
        rawdgram::Bytes vec(i_u16Type == 1 ? 16 : 24, 0);
        rawdgram::PutBE(vec, 0, 0xAABBCCDD, 4);
        rawdgram::PutBE(vec, 4, i_u16Type, 2);
        rawdgram::PutBE(vec, 6, u16Seq, 2);
        vec[8] = u8DataType;
        vec[9] = u8Last;
        vec[10] = u8ClearVoMark;
        vec[11] = u8ClearVoSeq;
        rawdgram::PutBE(vec, 12, u16Width, 2);
        rawdgram::PutBE(vec, 14, u16Height, 2);
        if (i_u16Type != 1)
            rawdgram::PutBE(vec, 16, u64PTS, 8);
        vec.insert(vec.end(), vecPayload.begin(), vecPayload.end());
        return vec;
    }
};

struct T_RawAudioDgram {
    uint16_t u16Seq = 1;
    uint8_t u8Flags = 0;      // bit 5 interleaved, bit 6 big-endian
    uint8_t u8RateCode = 2;   // frame information layout: 0 32000, 1 44100, 2 48000
    uint32_t u32Rate = 48000; // the other layouts
    uint64_t u64PTS = 0;
    rawdgram::Bytes vecPayload;

    T_RawAudioDgram& Seq(uint16_t v)
    {
        u16Seq = v;
        return *this;
    }
    T_RawAudioDgram& Flags(uint8_t v)
    {
        u8Flags = v;
        return *this;
    }
    T_RawAudioDgram& RateCode(uint8_t v)
    {
        u8RateCode = v;
        return *this;
    }
    T_RawAudioDgram& Rate(uint32_t v)
    {
        u32Rate = v;
        return *this;
    }
    T_RawAudioDgram& PTS(uint64_t v)
    {
        u64PTS = v;
        return *this;
    }
    T_RawAudioDgram& Payload(const rawdgram::Bytes& v)
    {
        vecPayload = v;
        return *this;
    }

    // Frame information header, type 4.
    rawdgram::Bytes FrameInfo() const
    {
        rawdgram::Bytes vec = rawdgram::FrameInfoStart(u16Seq, 4);
        rawdgram::PutBE(vec, 24, u64PTS, 8);
        vec[32] = u8Flags;
        vec[33] = u8RateCode;
        vec.insert(vec.end(), vecPayload.begin(), vecPayload.end());
        return vec;
    }
    // AA BB CC DD layout; type 1 carries no PTS.
    rawdgram::Bytes Raw(uint16_t i_u16Type = 2) const
    {
        rawdgram::Bytes vec(i_u16Type == 1 ? 12 : 20, 0);
        rawdgram::PutBE(vec, 0, 0xAABBCCDD, 4);
        rawdgram::PutBE(vec, 4, i_u16Type, 2);
        rawdgram::PutBE(vec, 6, u16Seq, 2);
        rawdgram::PutBE(vec, 8, u32Rate, 4);
        if (i_u16Type != 1)
            rawdgram::PutBE(vec, 12, u64PTS, 8);
        vec.insert(vec.end(), vecPayload.begin(), vecPayload.end());
        return vec;
    }
    // No header: the sample rate, then planar samples.
    rawdgram::Bytes Bare() const
    {
        rawdgram::Bytes vec(4, 0);
        rawdgram::PutBE(vec, 0, u32Rate, 4);
        vec.insert(vec.end(), vecPayload.begin(), vecPayload.end());
        return vec;
    }
};

#endif
