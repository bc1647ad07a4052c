// Helpers of the playback handler tests: a next handler that keeps what
// reached it, transport streams built packet by packet (PAT, PMT with an
// H.264 and an LPCM stream, PES packets with stuffed last packets), HDMV
// LPCM payloads, and the chain fed the way the playback controller feeds
// it (reads of 940 bytes, data type 3 before every call).
#ifndef TESTS_SUPPORT_HANDLERTESTUTIL_H
#define TESTS_SUPPORT_HANDLERTESTUTIL_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/handler.h"
#include "common/send_handler.h"

#include "hi_audio_types.h"
#include "mpi_vdec.h"
#include "parsetsbuild.h"

// One call that reached a capturing handler, with a copy of the frame.
struct T_Delivery {
    int s32Handler; // the capturing handler's own number
    UInt32 u32DataType;
    UInt32 u32SampleRate;
    const UInt8* pu8Data; // the chunk the chain was called with
    UInt32 u32Len;
    Bytes vecVideo;                         // type 0: the access unit
    UInt64 u64Pts;                          // type 0: PTS, type 5: time stamp (microseconds)
    std::vector<int16_t> vecLeft, vecRight; // type 5
    UInt32 u32Seq;
};

class CCaptureHandler : public CHandler
{
public:
    CCaptureHandler(std::vector<T_Delivery>* io_pSink, int i_s32Number) : m_pSink(io_pSink), m_s32Number(i_s32Number) {}
    SInt32 process(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* io_pInfo) override
    {
        T_Delivery stOne{
            m_s32Number, io_pInfo->u32DataType, io_pInfo->u32SampleRate, i_pu8Data, i_u32Len, {}, 0, {}, {}, 0};
        if (io_pInfo->u32DataType == DATA_DESC_VIDEO_H264 && io_pInfo->pFrame != nullptr) {
            const VDEC_STREAM_S* pstAu = static_cast<const VDEC_STREAM_S*>(io_pInfo->pFrame);
            stOne.vecVideo.assign(pstAu->pu8Addr, pstAu->pu8Addr + pstAu->u32Len);
            stOne.u64Pts = pstAu->u64PTS;
        } else if (io_pInfo->u32DataType == DATA_DESC_AUDIO_PCM && io_pInfo->pFrame != nullptr) {
            const AUDIO_FRAME_S* pstFrm = static_cast<const AUDIO_FRAME_S*>(io_pInfo->pFrame);
            const int16_t* ps16L = static_cast<const int16_t*>(pstFrm->pVirAddr[0]);
            const int16_t* ps16R = static_cast<const int16_t*>(pstFrm->pVirAddr[1]);
            stOne.vecLeft.assign(ps16L, ps16L + pstFrm->u32Len / 2);
            stOne.vecRight.assign(ps16R, ps16R + pstFrm->u32Len / 2);
            stOne.u64Pts = pstFrm->u64TimeStamp;
            stOne.u32Seq = pstFrm->u32Seq;
        }
        m_pSink->push_back(stOne);
        return 1;
    }

private:
    std::vector<T_Delivery>* m_pSink;
    int m_s32Number;
};

// A one-program stream: PMT on PMT_PID, H.264 (type 0x1B) on VIDEO_PID and
// HDMV LPCM (type 0x80) on AUDIO_PID.
class CTsBuilder
{
public:
    static const uint16_t PMT_PID = 0x1000;
    static const uint16_t VIDEO_PID = 0x100;
    static const uint16_t AUDIO_PID = 0x101;

    Bytes Psi()
    {
        Bytes out = PsiPackets(0, Pat({{1, PMT_PID}}))[0];
        return Concat(
            out, PsiPackets(PMT_PID, Pmt(1, VIDEO_PID, Bytes(), {{0x1B, VIDEO_PID, {}}, {0x80, AUDIO_PID, {}}}))[0]);
    }
    // One packet; a payload below 184 bytes is padded by adaptation
    // stuffing, so the payload is exactly what was given.
    Bytes Packet(uint16_t i_u16Pid, bool i_bStart, const Bytes& i_vecPayload)
    {
        uint8_t u8Cc = m_mapCc[i_u16Pid]++ & 0xF;
        if (i_vecPayload.size() >= 184)
            return TsPacket(i_u16Pid, i_bStart, Bytes(i_vecPayload.begin(), i_vecPayload.begin() + 184), false, Bytes(),
                            u8Cc);
        size_t u32Stuff = 184 - i_vecPayload.size(); // adaptation field with its length byte
        Bytes vecAdapt;
        if (u32Stuff >= 2) {
            vecAdapt.push_back(0x00);
            vecAdapt.insert(vecAdapt.end(), u32Stuff - 2, 0xFF);
        }
        return TsPacket(i_u16Pid, i_bStart, i_vecPayload, true, vecAdapt, u8Cc);
    }
    // A whole PES packet (header with PTS, then the elementary bytes).
    Bytes Pes(uint16_t i_u16Pid, uint64_t i_u64Pts, const Bytes& i_vecEs)
    {
        Bytes vecPes = Concat(PesHeader(i_u16Pid == VIDEO_PID ? 0xE0 : 0xBD, i_u64Pts, i_u64Pts), i_vecEs);
        Bytes out;
        for (size_t u32Pos = 0; u32Pos < vecPes.size(); u32Pos += 184) {
            size_t u32Take = std::min<size_t>(184, vecPes.size() - u32Pos);
            Bytes vecPacket =
                Packet(i_u16Pid, u32Pos == 0, Bytes(vecPes.begin() + u32Pos, vecPes.begin() + u32Pos + u32Take));
            out.insert(out.end(), vecPacket.begin(), vecPacket.end());
        }
        return out;
    }
    // A PES start whose header (PTS and stuffing) fills the packet: its
    // payload offset equals its length.
    Bytes HeaderOnlyPes(uint16_t i_u16Pid, uint64_t i_u64Pts)
    {
        Bytes vecHeader = PesHeader(i_u16Pid == VIDEO_PID ? 0xE0 : 0xBD, i_u64Pts, i_u64Pts, 0, Bytes(), 0, 184 - 14);
        return Packet(i_u16Pid, true, vecHeader);
    }
    static Bytes NullPacket() { return TsPacket(0x1FFF, false, Bytes()); }

private:
    std::map<uint16_t, uint8_t> m_mapCc;
};

// Elementary bytes of a recognisable access unit of the given size.
inline Bytes AccessUnit(size_t i_u32Size, uint8_t i_u8Seed)
{
    Bytes vecAu(i_u32Size);
    for (size_t i = 0; i < i_u32Size; ++i)
        vecAu[i] = uint8_t(i * 7 + i_u8Seed);
    if (i_u32Size >= 5) {
        vecAu[0] = vecAu[1] = vecAu[2] = 0;
        vecAu[3] = 1;
        vecAu[4] = 0x65;
    }
    return vecAu;
}

// HDMV LPCM payload: 4-byte header (sample bytes big-endian, channel
// assignment 3 = stereo with the rate code, 16 bits) and big-endian pairs.
// i_s32Announced replaces the header's byte count when not negative.
inline Bytes Lpcm(uint8_t i_u8RateCode, const std::vector<int16_t>& i_vecLeft, const std::vector<int16_t>& i_vecRight,
                  int i_s32Announced = -1)
{
    uint32_t u32Count = i_s32Announced >= 0 ? uint32_t(i_s32Announced) : uint32_t(i_vecLeft.size() * 4);
    Bytes out = {uint8_t(u32Count >> 8), uint8_t(u32Count), uint8_t(0x30 | i_u8RateCode), 0x40};
    for (size_t i = 0; i < i_vecLeft.size(); ++i) {
        for (int16_t s16 : {i_vecLeft[i], i_vecRight[i]}) {
            out.push_back(uint8_t(uint16_t(s16) >> 8));
            out.push_back(uint8_t(s16));
        }
    }
    return out;
}

// Feeds the chain in reads of 940 bytes, the data type set to 3 before
// every call, and returns each call's result. i_fnBefore runs before every
// read (the playback controller's pacing).
inline std::vector<SInt32> FeedChain(CHandler& io_objHead, const Bytes& i_vecStream, stDataDescInfo* io_pInfo,
                                     const std::function<void()>& i_fnBefore = nullptr)
{
    std::vector<SInt32> vecResults;
    std::vector<UInt8> vecRead;
    for (size_t u32Pos = 0; u32Pos < i_vecStream.size(); u32Pos += 940) {
        if (i_fnBefore)
            i_fnBefore();
        size_t u32Take = std::min<size_t>(940, i_vecStream.size() - u32Pos);
        vecRead.assign(i_vecStream.begin() + u32Pos, i_vecStream.begin() + u32Pos + u32Take);
        io_pInfo->u32DataType = DATA_DESC_TS;
        vecResults.push_back(io_objHead.process(vecRead.data(), UInt32(vecRead.size()), io_pInfo));
    }
    return vecResults;
}

#endif
