// The muxer's output read back by the library's own TS parser: PSI with CRC,
// PCR, key-frame private data and PES time stamps.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tslib/itsparser.h"

#include "muxhdprogram.h"

namespace {

// Muxes a small HD program into one byte vector, then reads that vector back through ITSParser,
// 188 bytes at a time, and compares what was decoded with what went in. MuxSample puts the PSI
// first, because the parser must know the PIDs before it can decode elementary packets, and drains
// the muxer after all frames are queued. The test collects PCR, private data and time stamps
// during the packet loop with the help of Record. It asks the parser for the PAT and PMT it has
// gathered only after the last packet.
const UInt16 VIDEO_PID = HD_VIDEO_PID;
const UInt16 AUDIO_PID = HD_AUDIO_PID;

// Muxes PSI, one key frame (3 packets), one P frame and one LPCM unit.
std::vector<UInt8> MuxSample()
{
    std::vector<UInt8> vecOut;
    CTSMuxer objMuxer;
    EXPECT_EQ(DeclareHdProgram(objMuxer), 0u);
    UInt8 au8Psi[500];
    // In and out value: the buffer's capacity on the way in, the bytes written on the way out, so
    // just that part of the buffer is appended.
    UInt32 u32Len = sizeof(au8Psi);
    EXPECT_EQ(objMuxer.GetPSIData(au8Psi, &u32Len), 0u);
    vecOut.insert(vecOut.end(), au8Psi, au8Psi + u32Len);

    // A packet has at most 184 bytes of payload, so the 500-byte key frame needs three.
    struct {
        UInt8 u8StreamId;
        UInt16 u16PID;
        UInt32 u32Type;
        UInt32 u32Size;
        UInt64 u64PTS;
    } aFrames[] = {
        {0xE0, VIDEO_PID, 1, 500, 900000}, {0xBD, AUDIO_PID, 5, 1924, 900000}, {0xE0, VIDEO_PID, 3, 200, 906000}};
    for (const auto& f : aFrames) {
        CPESPacker* pPacker = objMuxer.CreatePesPacker();
        T_PesSetInfo tSet = {f.u8StreamId, 60.0f};
        EXPECT_EQ(pPacker->SetPesInfo(&tSet, 0), 0u);
        std::vector<UInt8> vecFrame(f.u32Size, 0x11);
        T_PayloadInfo tIn = {};
        tIn.pBuf = vecFrame.data();
        tIn.u32Length = f.u32Size;
        tIn.u32FrameType = f.u32Type;
        tIn.u64PTS = f.u64PTS;
        // Video is decoded 3000 ticks before it is shown: 900000 gives DTS 897000, the very value
        // expected as first PCR below. Audio (type 5) has equal stamps.
        tIn.u64DTS = f.u32Type == 5 ? f.u64PTS : f.u64PTS - 3000;
        EXPECT_EQ(pPacker->InputPayload(&tIn), 0u);
        T_PesInfo tPes = {};
        EXPECT_EQ(pPacker->GetPesInfo(&tPes), 0u);
        EXPECT_EQ(objMuxer.InputPes(f.u16PID, tPes.pBuf, tPes.u32Length, tPes.u32FrameType, 0, 0, 0), 0u);
        pPacker->ReleasePesInfo(&tPes);
        objMuxer.DestroyPesPacker(pPacker);
    }
    std::vector<UInt8> vecBuf(8192);
    for (;;) {
        // The previous call overwrote the length, so the capacity is set again each time.
        u32Len = (UInt32)vecBuf.size();
        T_TSOutputInfo tInfo = {};
        UInt32 u32Err = objMuxer.GetTSData(vecBuf.data(), &u32Len, 1, &tInfo);
        // Any error ends the loop, so an unexpected code fails the test instead of spinning. Code
        // 28 is the normal end: nothing left to output.
        if (u32Err != 0) {
            EXPECT_EQ(u32Err, 28u);
            break;
        }
        vecOut.insert(vecOut.end(), vecBuf.begin(), vecBuf.begin() + u32Len);
    }
    return vecOut;
}

// Finds a record by counting the records in front of it. With header, adaptation and PES bits set,
// asking for PES gives index 2. T must match the bit, since the cast is unchecked.
template <typename T> const T* Record(const T_TSParseResult& i_tResult, UInt32 i_u32Bit)
{
    // Records come in the order header, adaptation field, payload.
    UInt32 u32Index = 0;
    for (UInt32 u32Bit : {(UInt32)ETS_DT_HEADER, (UInt32)ETS_DT_ADAPTATION}) {
        if (u32Bit == i_u32Bit)
            break;
        if (i_tResult.u32DataType & u32Bit)
            ++u32Index;
    }
    // The array length counts 4 per record, so index 2 needs a length of at least 12.
    if (!(i_tResult.u32DataType & i_u32Bit) || u32Index * 4 >= i_tResult.u32PtrArrayLen)
        return nullptr;
    return static_cast<const T*>(i_tResult.ppData[u32Index]);
}

} // namespace

TEST(TSMuxParse, ParserAcceptsEveryPacketTheMuxerWrites)
{
    std::vector<UInt8> vecTs = MuxSample();
    // Whole packets are a precondition of the loop, which hands out 188 bytes at every offset.
    ASSERT_EQ(vecTs.size() % 188, 0u);
    ITSParser* pParser = ITSParser::CreateTSParser();
    ASSERT_NE(pParser, nullptr);
    T_TSFilter tFilter = {ETS_FT_ALL, 0xFFFF};
    ASSERT_EQ(pParser->Init(&tFilter), 0u);

    std::vector<UInt8> vecPositions;
    std::vector<UInt64> vecPts;
    UInt64 u64PCR = 0;
    for (size_t off = 0; off < vecTs.size(); off += 188) {
        T_TSParseResult tResult = {};
        ASSERT_EQ(pParser->ParseTSPacket(&vecTs[off], 188, &tResult), 0u) << "packet " << off / 188;
        const T_TSAdaptationInfo* pAdapt = Record<T_TSAdaptationInfo>(tResult, ETS_DT_ADAPTATION);
        if (tResult.u16PID == VIDEO_PID && pAdapt != nullptr) {
            // Zero means "none seen yet", so the first PCR is kept.
            if (pAdapt->u8PCRFlag && u64PCR == 0)
                u64PCR = pAdapt->u64PCRBase;
            if (pAdapt->u32MuxPrivate == 1)
                vecPositions.push_back(pAdapt->u8MuxPosition);
        }
        if (tResult.u32DataType & ETS_DT_PES) {
            const T_TSPESInfo* pPes = Record<T_TSPESInfo>(tResult, ETS_DT_PES);
            // Continuation packets carry no PES header, hence no time stamp to collect.
            if (pPes != nullptr && pPes->u8PesStart)
                vecPts.push_back(pPes->u64PTS);
        }
    }
    EXPECT_EQ(vecPositions, (std::vector<UInt8>{1, 2, 3}));
    EXPECT_EQ(u64PCR, 897000u);
    EXPECT_EQ(vecPts, (std::vector<UInt64>{900000, 900000, 906000}));

    T_TSPATInfo tPat = {};
    ASSERT_EQ(pParser->GetPAT(&tPat), 0u);
    EXPECT_EQ(tPat.u16TransportStreamId, 1);
    ASSERT_EQ(tPat.u16ProgramCount, 1);
    EXPECT_EQ(tPat.pPrograms[0].u16ProgramNumber, 1);
    EXPECT_EQ(tPat.pPrograms[0].u16PID, 33);

    UInt16 u16Count = 0;
    T_TSPMTInfo** ppPmt = nullptr;
    ASSERT_EQ(pParser->GetPMT(&u16Count, &ppPmt), 0u);
    ASSERT_EQ(u16Count, 1);
    const T_TSPMTInfo* pPmt = ppPmt[0];
    EXPECT_EQ(pPmt->u16PCRPID, VIDEO_PID);
    ASSERT_EQ(pPmt->u16ProgramDescriptorCount, 1);
    EXPECT_EQ(pPmt->pProgramDescriptors[0].u32Tag, 5u);
    // pData starts at the descriptor's tag, so the identifier follows after tag and length.
    EXPECT_EQ(0, memcmp(pPmt->pProgramDescriptors[0].pData + 2, "HDMV", 4));
    ASSERT_EQ(pPmt->u16StreamCount, 2);
    EXPECT_EQ(pPmt->pStreams[0].u8StreamType, 0x1B);
    EXPECT_EQ(pPmt->pStreams[0].u16ElementaryPID, VIDEO_PID);
    EXPECT_EQ(pPmt->pStreams[0].u32StreamKind, (UInt32)ETS_SK_H264);
    EXPECT_EQ(pPmt->pStreams[1].u8StreamType, 0x80);
    EXPECT_EQ(pPmt->pStreams[1].u16ElementaryPID, AUDIO_PID);
    ASSERT_EQ(pPmt->pStreams[1].u16DescriptorCount, 1);
    EXPECT_EQ(pPmt->pStreams[1].pDescriptors[0].u32Size, 10u);
    // The PMT records were read through pointers the parser handed out, so it is destroyed last.
    ITSParser::DestroyTSParser(&pParser);
}
