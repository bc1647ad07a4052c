// Cuts PES packets into 188-byte transport stream packets and builds the PAT
// and PMT of the muxer's single program; owns PIDs and continuity counters.
#ifndef TSLIB_TSPACKER_H
#define TSLIB_TSPACKER_H

#include <map>
#include <vector>

#include "tslib/tstypes.h"

#define TS_PACKET_SIZE 188
#define TS_PAYLOAD_SIZE 184

// A descriptor array together with the raw bytes its raw entries point to.
struct T_TSDescList {
    std::vector<T_TSDescriptor> vecDesc;
    std::vector<std::vector<UInt8>> vecRaw;
};

// One declared elementary stream as the PMT lists it.
struct T_TSMuxStream {
    UInt16 u16PID;
    UInt8 u8StreamType;
    UInt8 u8StreamId;
    T_TSDescList tDesc;
};

// 6-byte PCR: program_clock_reference_base (33 bits), 6 reserved bits set,
// extension 0. The muxer's PCR is the DTS of the video PES it precedes.
inline void TSWritePCR(UInt8* o_p, UInt64 i_u64Base)
{
    const UInt64 u64Base = i_u64Base & 0x1FFFFFFFFull;
    o_p[0] = (UInt8)(u64Base >> 25);
    o_p[1] = (UInt8)(u64Base >> 17);
    o_p[2] = (UInt8)(u64Base >> 9);
    o_p[3] = (UInt8)(u64Base >> 1);
    o_p[4] = (UInt8)(((u64Base & 1) << 7) | 0x7E);
    o_p[5] = 0x00;
}

// What CTSPacker::PlanPes decided for one PES: enough to write its packets
// later, the continuity counters already taken.
struct T_TSPesPlan {
    UInt16 u16PID;
    UInt8 u8FirstCounter; // continuity counter of the first packet
    bool bKey;            // private data in every packet
    bool bPCR;            // PCR in the first packet
    bool bScrambled;      // some packets scrambled: only PackPes writes these
    UInt32 u32Packets;
    UInt32 u32PesLen;
    UInt64 u64PCR;
};

// Stream types carried as video: MPEG-1/2 video, MPEG-4 part 2, H.264, and 240.
bool TSIsVideoStreamType(UInt8 i_u8StreamType);

class CTSPacker
{
public:
    CTSPacker();
    ~CTSPacker() = default;
    CTSPacker(const CTSPacker&) = delete;
    CTSPacker& operator=(const CTSPacker&) = delete;

    UInt32 AddStream(UInt16 i_u16PID, UInt8 i_u8StreamType, UInt8 i_u8StreamId);
    UInt32 SetConfigInfo(const T_TSMuxConfig* i_pConfig);
    // io_pu32Len: capacity in, n * 188 bytes written out.
    UInt32 PackPes(UInt16 i_u16PID, const UInt8* i_pPes, UInt32 i_u32PesLen, UInt8* o_pOut, UInt32* io_pu32Len,
                   UInt32 i_u32FrameType);
    // PackPes in two steps: PlanPes makes every check and takes the
    // continuity counters (the same results, logs and counters as PackPes
    // with an output of i_u32Capacity bytes), WritePackets later writes the
    // plan's u32Packets * 188 bytes from the same PES bytes. A plan with
    // bScrambled set takes no counters and needs PackPes instead.
    UInt32 PlanPes(UInt16 i_u16PID, const UInt8* i_pPes, UInt32 i_u32PesLen, UInt32 i_u32FrameType,
                   UInt32 i_u32Capacity, T_TSPesPlan* o_pPlan);
    static void WritePackets(const T_TSPesPlan& i_tPlan, const UInt8* i_pPes, UInt8* o_pOut);
    // The returned packets stay owned by the packetiser, valid until the next
    // PMT rebuild or destruction.
    UInt32 CreatePAT(const UInt8** o_ppPat, UInt32* o_pu32Len);
    UInt32 CreatePMT(const UInt8** o_ppPmt, UInt32* o_pu32Len, const T_TSDescList& i_tProgramDesc,
                     const std::vector<T_TSMuxStream*>& i_vecStreams);
    UInt32 GetContinuityCounter(UInt16 i_u16PID, UInt8* o_pu8Counter);
    UInt16 AllocPID(UInt16 i_u16PID);
    static UInt32 CalcCRC32(const UInt8* i_pData, UInt32 i_u32Len);

    UInt16 GetPmtPID() const { return m_u16PmtPID; }
    UInt16 GetVideoPID() const { return m_u16VideoPID; }

private:
    struct T_StreamType {
        UInt8 u8StreamType;
        UInt8 u8StreamId;
    };

    UInt32 CreateTSHeader(UInt8* o_pHeader, bool i_bUnitStart, UInt16 i_u16PID, bool i_bAdaptation);
    UInt32 CalcTSPacketNum(UInt32 i_u32PesLen, bool i_bVideo, bool i_bKey, bool i_bPCR, bool i_bValue) const;
    // The adaptation field of packet i_u32Index of an unscrambled plan with
    // i_u32Rest PES bytes left; returns its size (0: none).
    static UInt32 BuildAdaptation(const T_TSPesPlan& i_tPlan, UInt32 i_u32Index, UInt32 i_u32Rest, UInt8* o_pField);
    // One packet of an unscrambled plan; io_pu32Pos is the PES read position.
    static void WritePacket(const T_TSPesPlan& i_tPlan, UInt32 i_u32Index, const UInt8* i_pPes, UInt32* io_pu32Pos,
                            UInt8* o_pPacket);
    static UInt32 PesHeaderLen(const UInt8* i_pPes) { return TSPesHasNoOptionalHeader(i_pPes[3]) ? 6 : 9u + i_pPes[8]; }
    UInt32 GetPesDTS(const UInt8* i_pPes, UInt32 i_u32PesLen, UInt64* o_pu64DTS) const;
    UInt32 CreatePmtPayload(std::vector<UInt8>& o_vecSection, UInt8 i_u8Version, const T_TSDescList& i_tProgramDesc,
                            const std::vector<T_TSMuxStream*>& i_vecStreams);
    UInt32 CalcDescriptorLen(const T_TSDescList& i_tDesc, UInt32* o_pu32Len) const;
    void WriteDescriptors(const T_TSDescList& i_tDesc, std::vector<UInt8>& io_vecOut) const;
    UInt32 EnsurePmtPID();

    UInt16 m_u16PIDCounter;
    UInt16 m_u16PmtPID;
    UInt16 m_u16VideoPID;
    UInt16 m_u16HasVideo;
    std::map<UInt16, UInt8> m_mapContinuity;
    std::map<UInt16, T_StreamType> m_mapStreams;
    std::vector<UInt8> m_vecPmtSection;
    std::vector<UInt8> m_vecNewPmtSection; // the section being built
    std::vector<UInt32> m_vecESInfoLen;
    std::vector<UInt8> m_vecPmtPackets;
    std::vector<UInt8> m_vecPat;
    UInt8 m_u8PmtVersion;
    T_TSMuxConfig m_tConfig;
    UInt64 m_u64DTS;
};

#endif
