// Datagrams of a TS stream as the decoders receive them: a small
// one-program transport stream (PAT, PMT with an H.264 and an LPCM stream,
// PES packets cut into 188-byte packets with stuffing in the adaptation
// field), cut into chunks of up to seven packets, bare or behind a frame
// information header. Used by the receiver tests and the fuzz seeds.
#ifndef TESTS_SUPPORT_TSDATAGRAMS_H
#define TESTS_SUPPORT_TSDATAGRAMS_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "tscrc32.h"

namespace tsdg {

typedef std::vector<uint8_t> Bytes;

const uint16_t kPmtPid = 0x100;
const uint16_t kVideoPid = 0x1011;
const uint16_t kAudioPid = 0x1100;
const uint8_t kVideoStreamId = 0xE0;
const uint8_t kAudioStreamId = 0xBD;

// Fields of the 36-byte frame information header of a TS chunk.
struct T_Header {
    uint16_t u16Seq = 0;
    uint8_t u8DataType = 1; // high nibble of byte 17
    uint8_t u8LowNibble = 7;
    uint16_t u16Width = 1280;
    uint16_t u16Height = 720;
    uint8_t u8ClearVoMark = 0;
    uint8_t u8ClearVoSeq = 0;
    uint64_t u64PTS = 0; // microseconds
    uint8_t u8FrameRate = 30;
    uint8_t u8SwitchMark = 0;
    uint8_t u8Byte35 = 1; // TS behind the header
    uint8_t u8HeaderType = 5;
    uint8_t u8Byte34 = 0; // bit 7: protected source
};

inline Bytes HeaderBytes(const T_Header& i_st)
{
    Bytes vec(36, 0);
    vec[0] = 0x90;
    vec[1] = 0x21;
    vec[2] = static_cast<uint8_t>(i_st.u16Seq >> 8);
    vec[3] = static_cast<uint8_t>(i_st.u16Seq);
    vec[12] = 'B';
    vec[13] = 'F';
    vec[15] = 5;
    vec[16] = i_st.u8HeaderType;
    vec[17] = static_cast<uint8_t>(i_st.u8DataType << 4 | (i_st.u8LowNibble & 0x0F));
    vec[18] = static_cast<uint8_t>(i_st.u16Width >> 8);
    vec[19] = static_cast<uint8_t>(i_st.u16Width);
    vec[20] = static_cast<uint8_t>(i_st.u16Height >> 8);
    vec[21] = static_cast<uint8_t>(i_st.u16Height);
    vec[22] = i_st.u8ClearVoMark;
    vec[23] = i_st.u8ClearVoSeq;
    for (int i = 0; i < 8; ++i)
        vec[24 + i] = static_cast<uint8_t>(i_st.u64PTS >> (56 - 8 * i));
    vec[32] = i_st.u8FrameRate;
    vec[33] = i_st.u8SwitchMark;
    vec[34] = i_st.u8Byte34;
    vec[35] = i_st.u8Byte35;
    return vec;
}

inline Bytes WithHeader(const T_Header& i_st, const Bytes& i_vecTs)
{
    Bytes vec = HeaderBytes(i_st);
    vec.insert(vec.end(), i_vecTs.begin(), i_vecTs.end());
    return vec;
}

// Whole 188-byte packets of a stream with continuity counters per PID.
class CTSBuilder
{
public:
    // PAT and PMT (H.264 on kVideoPid, LPCM 0x80 on kAudioPid). With
    // i_bHdmv the program carries the "HDMV" registration descriptor, by
    // which other readers (ffmpeg) know 0x80 as LPCM.
    Bytes Psi(bool i_bHdmv = false)
    {
        Bytes vecPat = {0x00,
                        0xB0,
                        0x0D,
                        0x00,
                        0x01,
                        0xC1,
                        0x00,
                        0x00,
                        0x00,
                        0x01,
                        static_cast<uint8_t>(0xE0 | kPmtPid >> 8),
                        static_cast<uint8_t>(kPmtPid)};
        Bytes vecPmt = {0x02,
                        0xB0,
                        0x17,
                        0x00,
                        0x01,
                        0xC1,
                        0x00,
                        0x00,
                        static_cast<uint8_t>(0xE0 | kVideoPid >> 8),
                        static_cast<uint8_t>(kVideoPid),
                        0xF0,
                        0x00,
                        0x1B,
                        static_cast<uint8_t>(0xE0 | kVideoPid >> 8),
                        static_cast<uint8_t>(kVideoPid),
                        0xF0,
                        0x00,
                        0x80,
                        static_cast<uint8_t>(0xE0 | kAudioPid >> 8),
                        static_cast<uint8_t>(kAudioPid),
                        0xF0,
                        0x00};
        if (i_bHdmv) {
            const Bytes vecReg = {0x05, 0x04, 'H', 'D', 'M', 'V'};
            vecPmt.insert(vecPmt.begin() + 12, vecReg.begin(), vecReg.end());
            vecPmt[11] = static_cast<uint8_t>(vecReg.size()); // program info length
            vecPmt[2] = static_cast<uint8_t>(vecPmt[2] + vecReg.size());
        }
        Bytes vecOut = Section(0, vecPat);
        Bytes vecPmtTs = Section(kPmtPid, vecPmt);
        vecOut.insert(vecOut.end(), vecPmtTs.begin(), vecPmtTs.end());
        return vecOut;
    }
    // One PES (PTS in 90 kHz, or none) cut into packets.
    Bytes Pes(uint16_t i_u16Pid, uint8_t i_u8StreamId, const Bytes& i_vecPayload, int64_t i_s64Pts90k = -1)
    {
        Bytes vecPes = {0x00, 0x00, 0x01, i_u8StreamId, 0, 0, 0x80, 0x00, 0x00};
        if (i_s64Pts90k >= 0) {
            const uint64_t u = static_cast<uint64_t>(i_s64Pts90k);
            vecPes[7] = 0x80;
            vecPes[8] = 5;
            vecPes.push_back(static_cast<uint8_t>(0x21 | ((u >> 29) & 0x0E)));
            vecPes.push_back(static_cast<uint8_t>(u >> 22));
            vecPes.push_back(static_cast<uint8_t>(0x01 | ((u >> 14) & 0xFE)));
            vecPes.push_back(static_cast<uint8_t>(u >> 7));
            vecPes.push_back(static_cast<uint8_t>(0x01 | ((u << 1) & 0xFE)));
        }
        const size_t nLen = vecPes.size() - 6 + i_vecPayload.size();
        if (nLen <= 0xFFFF) {
            vecPes[4] = static_cast<uint8_t>(nLen >> 8);
            vecPes[5] = static_cast<uint8_t>(nLen);
        }
        vecPes.insert(vecPes.end(), i_vecPayload.begin(), i_vecPayload.end());
        return Packets(i_u16Pid, vecPes);
    }

private:
    Bytes Section(uint16_t i_u16Pid, Bytes i_vecSection)
    {
        const uint32_t u32Crc = TSCalcCRC32(i_vecSection.data(), static_cast<UInt32>(i_vecSection.size()));
        for (int i = 0; i < 4; ++i)
            i_vecSection.push_back(static_cast<uint8_t>(u32Crc >> (24 - 8 * i)));
        i_vecSection.insert(i_vecSection.begin(), 0x00); // pointer field
        return Packets(i_u16Pid, i_vecSection);
    }
    // The data from a unit start on, the last packet filled up by stuffing
    // in its adaptation field.
    Bytes Packets(uint16_t i_u16Pid, const Bytes& i_vecData)
    {
        Bytes vecOut;
        size_t nOff = 0;
        bool bFirst = true;
        while (nOff < i_vecData.size() || bFirst) {
            const size_t nTake = std::min<size_t>(184, i_vecData.size() - nOff);
            Bytes vecPkt = {0x47, static_cast<uint8_t>((bFirst ? 0x40 : 0) | (i_u16Pid >> 8 & 0x1F)),
                            static_cast<uint8_t>(i_u16Pid), 0};
            uint8_t& u8Cc = m_mapCc[i_u16Pid];
            if (nTake < 184) {
                vecPkt[3] = static_cast<uint8_t>(0x30 | (u8Cc & 0x0F));
                const size_t nAf = 183 - nTake; // adaptation_field_length
                vecPkt.push_back(static_cast<uint8_t>(nAf));
                if (nAf > 0) {
                    vecPkt.push_back(0x00);
                    vecPkt.insert(vecPkt.end(), nAf - 1, 0xFF);
                }
            } else {
                vecPkt[3] = static_cast<uint8_t>(0x10 | (u8Cc & 0x0F));
            }
            ++u8Cc;
            vecPkt.insert(vecPkt.end(), i_vecData.begin() + nOff, i_vecData.begin() + nOff + nTake);
            vecOut.insert(vecOut.end(), vecPkt.begin(), vecPkt.end());
            nOff += nTake;
            bFirst = false;
        }
        return vecOut;
    }
    std::map<uint16_t, uint8_t> m_mapCc;
};

// A transport stream cut into datagrams of up to i_nPackets packets.
inline std::vector<Bytes> Chunks(const Bytes& i_vecTs, size_t i_nPackets = 7)
{
    std::vector<Bytes> vecOut;
    for (size_t nOff = 0; nOff < i_vecTs.size(); nOff += 188 * i_nPackets) {
        const size_t nEnd = std::min(i_vecTs.size(), nOff + 188 * i_nPackets);
        vecOut.emplace_back(i_vecTs.begin() + nOff, i_vecTs.begin() + nEnd);
    }
    return vecOut;
}

// An HDMV LPCM unit: the 4-byte header (sample byte count, rate code) and
// the big-endian left/right pairs.
inline Bytes Lpcm(const std::vector<int16_t>& i_vecLeft, const std::vector<int16_t>& i_vecRight,
                  uint8_t i_u8RateCode = 1, int i_nCountOverride = -1)
{
    const size_t nCount = i_nCountOverride >= 0 ? static_cast<size_t>(i_nCountOverride) : 4 * i_vecLeft.size();
    Bytes vec = {static_cast<uint8_t>(nCount >> 8), static_cast<uint8_t>(nCount),
                 static_cast<uint8_t>(0x30 | i_u8RateCode), 0x40};
    for (size_t i = 0; i < i_vecLeft.size(); ++i) {
        const uint16_t l = static_cast<uint16_t>(i_vecLeft[i]);
        const uint16_t r = static_cast<uint16_t>(i < i_vecRight.size() ? i_vecRight[i] : 0);
        vec.push_back(static_cast<uint8_t>(l >> 8));
        vec.push_back(static_cast<uint8_t>(l));
        vec.push_back(static_cast<uint8_t>(r >> 8));
        vec.push_back(static_cast<uint8_t>(r));
    }
    return vec;
}

} // namespace tsdg

#endif
