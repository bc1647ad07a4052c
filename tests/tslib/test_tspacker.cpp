// TS packetiser: packet layouts, PCR, private data, stuffing, counters,
// scrambling, PAT and PMT.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "drm_crypt_aes.h"
#include "muxtsreader.h"
#include "tscrc32.h"
#include "tsdescriptors.h"
#include "tspacker.h"

namespace {

// Checks the packetiser below the muxer: one complete PES goes in and a row of 188-byte packets
// comes out, compared with fixed bytes or joined back into the PES. PES data is synthetic, with a
// different value at neighbouring positions, so lost or shifted bytes show. The fixture registers
// a video and an audio PID before it sets the configuration, since packing needs a stream, a video
// stream and a frame rate. The packer keeps continuity counters per PID and the PMT version across
// calls, so within a test the order of calls decides the expected header bytes.
const UInt16 VIDEO_PID = 0x1010;
const UInt16 AUDIO_PID = 0x1011;

// A PES of exactly i_u32Total bytes with a PTS-only (or PTS+DTS) header.
std::vector<UInt8> MakePes(UInt8 i_u8StreamId, UInt32 i_u32Total, UInt64 i_u64DTS, UInt64 i_u64PTS = 0)
{
    // A PTS of 0, or one equal to the DTS, gives the short header with one time stamp. In that
    // case i_u64DTS is written as the PTS.
    bool bBoth = i_u64PTS != 0 && i_u64PTS != i_u64DTS;
    std::vector<UInt8> v(i_u32Total);
    // The step of 13 is odd, so the byte pattern repeats only after 256 positions.
    for (UInt32 i = 0; i < i_u32Total; ++i)
        v[i] = (UInt8)(i * 13 + 5);
    // The header takes 14 bytes with a PTS and 19 with both stamps, and i_u32Total must be at
    // least that. Byte 8 counts the header data: 5 per time stamp. The PES length field stays 0.
    const UInt8 au8Head[] = {
        0x00, 0x00, 0x01, i_u8StreamId, 0, 0, 0x80, (UInt8)(bBoth ? 0xC0 : 0x80), (UInt8)(bBoth ? 10 : 5)};
    memcpy(v.data(), au8Head, sizeof(au8Head));
    if (bBoth) {
        // The first argument after the pointer is the four-bit prefix of the field: 3 for a PTS
        // that a DTS follows, 1 for that DTS, 2 for a PTS alone.
        TSWritePesTimeStamp(&v[9], 3, i_u64PTS);
        TSWritePesTimeStamp(&v[14], 1, i_u64DTS);
    } else {
        TSWritePesTimeStamp(&v[9], 2, i_u64DTS);
    }
    return v;
}

class TSPackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_objPacker.AddStream(VIDEO_PID, 0x1B, 0xE0), 0u);
        ASSERT_EQ(m_objPacker.AddStream(AUDIO_PID, 0x80, 0xBD), 0u);
        Configure(0, 0);
    }
    // Can be called again in the middle of a test to change scrambling; streams and counters stay.
    // Key and private value are fixed, so the scrambled output can be checked.
    void Configure(UInt16 i_u16Flag, UInt16 i_u16Percent)
    {
        T_TSMuxConfig tConfig = {};
        tConfig.u8StreamId = 0xE0;
        tConfig.f32FrameRate = 60.0f;
        tConfig.u16ScrambleFlag = i_u16Flag;
        tConfig.u16ScramblePercent = i_u16Percent;
        tConfig.u32PrivateValue = 0xA1B2C3D4;
        for (int i = 0; i < 16; ++i)
            tConfig.au8Key[i] = (UInt8)(0x30 + i);
        ASSERT_EQ(m_objPacker.SetConfigInfo(&tConfig), 0u);
    }
    std::vector<UInt8> Pack(UInt16 i_u16PID, const std::vector<UInt8>& i_vecPes, UInt32 i_u32Type,
                            UInt32 i_u32Expect = 0)
    {
        // One packet is allowed for every 168 PES bytes, not 184, which leaves room for adaptation
        // fields. For 900 bytes this is (900 + 167) / 168 = 6 packets. PackPes replaces the
        // capacity with the bytes written.
        UInt32 u32Cap = (UInt32)((i_vecPes.size() + 167) / 168 * 188);
        std::vector<UInt8> vecOut(u32Cap);
        EXPECT_EQ(
            m_objPacker.PackPes(i_u16PID, i_vecPes.data(), (UInt32)i_vecPes.size(), vecOut.data(), &u32Cap, i_u32Type),
            i_u32Expect);
        // A refused call has no output to trim, so the caller gets an empty vector.
        if (i_u32Expect != 0)
            return {};
        EXPECT_EQ(u32Cap % 188, 0u);
        vecOut.resize(u32Cap);
        return vecOut;
    }
    // Joins the payloads back into the PES, undoing scrambled packets.
    static std::vector<UInt8> Rebuild(const std::vector<TsPacketView>& i_vecPackets, const UInt8* i_pKey,
                                      UInt32 i_u32HeaderLen)
    {
        std::vector<UInt8> v;
        for (size_t j = 0; j < i_vecPackets.size(); ++j) {
            std::vector<UInt8> vecPay = i_vecPackets[j].vecPayload;
            std::vector<UInt8> vecPriv = i_vecPackets[j].PrivateData();
            // The top bit of private byte 2 marks a scrambled packet. If no packet has it set,
            // i_pKey is not used and may be null.
            if (!vecPriv.empty() && (vecPriv[2] & 0x80)) {
                // Only the first packet has the PES header, which is left in clear and must be
                // skipped here too.
                size_t skip = j == 0 ? i_u32HeaderLen : 0;
                // In counter mode encrypting twice gives back the plain data, so the encoder also
                // decodes. Each packet is handled by a separate call, so none depends on the one
                // before.
                DrmAesCtr128Encode(vecPay.data() + skip, (UInt32)(vecPay.size() - skip), i_pKey, vecPay.data() + skip);
            }
            v.insert(v.end(), vecPay.begin(), vecPay.end());
        }
        return v;
    }
    CTSPacker m_objPacker;
};

} // namespace

TEST_F(TSPackerTest, PatGoldenAndCounter)
{
    const UInt8* pPat = nullptr;
    UInt32 u32Len = 0;
    ASSERT_EQ(m_objPacker.CreatePAT(&pPat, &u32Len), 0u);
    ASSERT_EQ(u32Len, 188u);
    // Sync byte, unit start on PID 0, payload only with counter 0, then the pointer_field.
    const UInt8 au8Head[] = {0x47, 0x40, 0x00, 0x10, 0x00};
    // Program 1 points to 0xE021, which is PID 33 with the three reserved bits set. The last four
    // bytes are the CRC.
    const UInt8 au8Section[] = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                                0x00, 0x01, 0xE0, 0x21, 0xA6, 0x02, 0x34, 0xF6};
    EXPECT_EQ(0, memcmp(pPat, au8Head, 5));
    EXPECT_EQ(0, memcmp(pPat + 5, au8Section, sizeof(au8Section)));
    // The section ends at 5 + 16 = 21 and the rest of the packet is 0xFF.
    for (UInt32 i = 21; i < 188; ++i)
        ASSERT_EQ(pPat[i], 0xFF) << i;
    EXPECT_EQ(m_objPacker.GetPmtPID(), 33u);
    // A copy is taken because the next call sets pPat anew. Apart from the counter in byte 3 both
    // packets must be equal.
    std::vector<UInt8> vecFirst(pPat, pPat + 188);
    ASSERT_EQ(m_objPacker.CreatePAT(&pPat, &u32Len), 0u);
    EXPECT_EQ(pPat[3], 0x11);
    vecFirst[3] = 0x11;
    EXPECT_EQ(std::vector<UInt8>(pPat, pPat + 188), vecFirst);
    EXPECT_EQ(m_objPacker.CreatePAT(nullptr, &u32Len), 1u);
}

TEST(TSPacker, PmtPidSkipsAStreamThatHoldsIt)
{
    CTSPacker objPacker;
    // The PID that the PMT takes by default now belongs to a stream, so the next one, 34, is used
    // and has to show up in the PAT as well.
    ASSERT_EQ(objPacker.AddStream(33, 0x1B, 0xE0), 0u);
    const UInt8* pPat = nullptr;
    UInt32 u32Len = 0;
    ASSERT_EQ(objPacker.CreatePAT(&pPat, &u32Len), 0u);
    EXPECT_EQ(objPacker.GetPmtPID(), 34u);
    // The low byte of the PMT PID, 11 bytes into the section that starts at byte 5.
    EXPECT_EQ(pPat[16], 34);
    EXPECT_EQ(TSCalcCRC32(pPat + 5, 16), 0u);
}

TEST_F(TSPackerTest, PmtGoldenForTheHdProgramAndVersionOnChange)
{
    UInt8 au8ProgReg[] = {0x05, 0x04, 'H', 'D', 'M', 'V'};
    UInt8 au8AudioReg[] = {0x05, 0x08, 'H', 'D', 'M', 'V', 0xFF, 0x80, 0x61, 0xFF};
    T_TSDescList tProg;
    // A raw descriptor: pointer and size are set and the structured fields stay 0. The list holds
    // only the pointer, so the array must outlive it.
    tProg.vecDesc.push_back(T_TSDescriptor{au8ProgReg, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    T_TSMuxStream tVideo{VIDEO_PID, 0x1B, 0xE0, {}};
    T_TSMuxStream tAudio{AUDIO_PID, 0x80, 0xBD, {}};
    tAudio.tDesc.vecDesc.push_back(T_TSDescriptor{au8AudioReg, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::vector<T_TSMuxStream*> vecStreams = {&tVideo, &tAudio};

    const UInt8* pPat = nullptr;
    UInt32 u32Len = 0;
    ASSERT_EQ(m_objPacker.CreatePAT(&pPat, &u32Len), 0u);
    const UInt8* pPmt = nullptr;
    ASSERT_EQ(m_objPacker.CreatePMT(&pPmt, &u32Len, tProg, vecStreams), 0u);
    ASSERT_EQ(u32Len, 188u);
    // The section length 0x27 is 39 bytes after the length field: 9 fixed bytes, 6 for the program
    // descriptor, 5 for video, 5 + 10 for audio and 4 for the CRC. The whole section is 42 bytes.
    const UInt8 au8Expected[] = {0x47, 0x40, 0x21, 0x10, 0x00, // header on PID 33, pointer_field
                                 0x02, 0xB0, 0x27, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xF0, 0x10, 0xF0, 0x06, 0x05, 0x04,
                                 0x48, 0x44, 0x4D, 0x56,       // program: "HDMV"
                                 0x1B, 0xF0, 0x10, 0xF0, 0x00, // H.264 on 0x1010
                                 0x80, 0xF0, 0x11, 0xF0, 0x0A, // LPCM on 0x1011
                                 0x05, 0x08, 0x48, 0x44, 0x4D, 0x56, 0xFF, 0x80, 0x61, 0xFF, 0x81, 0xE5, 0x29, 0x56};
    EXPECT_EQ(std::vector<UInt8>(pPmt, pPmt + sizeof(au8Expected)),
              std::vector<UInt8>(au8Expected, au8Expected + sizeof(au8Expected)));
    for (UInt32 i = sizeof(au8Expected); i < 188; ++i)
        ASSERT_EQ(pPmt[i], 0xFF);

    // Same content: only the counter moves.
    ASSERT_EQ(m_objPacker.CreatePMT(&pPmt, &u32Len, tProg, vecStreams), 0u);
    EXPECT_EQ(pPmt[3], 0x11);
    // This byte is 0xC0 plus the version shifted left by one plus the current flag. Version 0
    // gives 0xC1, version 1 gives 0xC3 and version 2 gives 0xC5.
    EXPECT_EQ(pPmt[10], 0xC1);

    // A new stream changes the content: version 1, counter continues.
    ASSERT_EQ(m_objPacker.AddStream(0x1012, 0x80, 0xBD), 0u);
    T_TSMuxStream tAudio2{0x1012, 0x80, 0xBD, {}};
    vecStreams.push_back(&tAudio2);
    ASSERT_EQ(m_objPacker.CreatePMT(&pPmt, &u32Len, tProg, vecStreams), 0u);
    EXPECT_EQ(pPmt[3], 0x12);
    EXPECT_EQ(pPmt[10], 0xC3);
    EXPECT_EQ(TSCalcCRC32(pPmt + 5, 3 + ((pPmt[6] & 0x0F) << 8 | pPmt[7])), 0u);

    // So does a changed program descriptor with the same number of streams.
    tProg.vecDesc.clear();
    // The stream count is the same as before, so a comparison by count alone would miss this
    // change. The version must rise and the program descriptor length in bytes 15 and 16 must fall
    // to 0.
    ASSERT_EQ(m_objPacker.CreatePMT(&pPmt, &u32Len, tProg, vecStreams), 0u);
    EXPECT_EQ(pPmt[10], 0xC5);
    EXPECT_EQ(pPmt[15], 0xF0);
    EXPECT_EQ(pPmt[16], 0x00);
}

TEST_F(TSPackerTest, PmtStructuredDescriptorsLimitsAndErrors)
{
    // These descriptors have no raw bytes; the packer writes them out from their fields.
    T_TSDescriptor tAvc = AvcDescriptor(100, 40, 1, 0x03, 1);
    T_TSDescriptor tCa = CaDescriptor(0x4A02, 0x1FF0);
    T_TSDescriptor tSl = {};
    tSl.u32Tag = 30;
    tSl.u8Length = 2;
    tSl.u16ESId = 0x1234;
    T_TSDescriptor tPriv = VbrDescriptor(0xBEEF, 1, 2);
    T_TSMuxStream tVideo{VIDEO_PID, 0x1B, 0xE0, {}};
    tVideo.tDesc.vecDesc = {tAvc, tCa, tSl, tPriv};
    std::vector<T_TSMuxStream*> vecStreams = {&tVideo};
    const UInt8* pPmt = nullptr;
    UInt32 u32Len = 0;
    ASSERT_EQ(m_objPacker.CreatePMT(&pPmt, &u32Len, T_TSDescList(), vecStreams), 0u);
    // The four descriptors take 6 + 6 + 4 + 6 = 22 bytes, the length given in the stream entry.
    // The CA PID 0x1FF0 appears as 0xFFF0 because its three reserved bits are set. The entry
    // starts at byte 17 as there are no program descriptors.
    const UInt8 au8Loop[] = {0x1B, 0xF0, 0x10, 0xF0, 22, 40,   4,    100, 0x43, 40,   0x7F, 9, 4, 0x4A,
                             0x02, 0xFF, 0xF0, 30,   2,  0x12, 0x34, 154, 4,    0xBE, 0xEF, 1, 2};
    EXPECT_EQ(std::vector<UInt8>(pPmt + 17, pPmt + 17 + sizeof(au8Loop)),
              std::vector<UInt8>(au8Loop, au8Loop + sizeof(au8Loop)));

    T_TSDescriptor tBad = {};
    tBad.u32Tag = 5;
    tBad.u8Length = 4;
    // Tag 5 has length 4 but no raw bytes to write, so the table is refused with 17.
    tVideo.tDesc.vecDesc = {tBad};
    EXPECT_EQ(m_objPacker.CreatePMT(&pPmt, &u32Len, T_TSDescList(), vecStreams), 17u);

    // 12 + 4 (CRC) + 5 per stream + descriptors: 1024 bytes pass, 1025 fail.
    static UInt8 au8Big[1100];
    memset(au8Big, 0, sizeof(au8Big));
    // With one stream the fixed part is 12 + 4 + 5 = 21 bytes, so 1003 makes exactly 1024 and 1004
    // makes 1025, which gives 19.
    for (UInt32 u32Body : {1003u, 1004u}) {
        T_TSDescList tProg;
        tProg.vecDesc.push_back(T_TSDescriptor{au8Big, u32Body, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        // The descriptor that gives 17 is still in tVideo from the check above and would hide the
        // size limit.
        tVideo.tDesc.vecDesc.clear();
        UInt32 eErr = m_objPacker.CreatePMT(&pPmt, &u32Len, tProg, vecStreams);
        if (u32Body == 1003) {
            ASSERT_EQ(eErr, 0u);
            EXPECT_EQ(u32Len, 6u * 188); // 1024 + pointer_field over 184-byte payloads
            // The first packet gives 183 section bytes after header and pointer_field, the others
            // 184 each. The CRC is taken over the first 1024 of the joined bytes; what follows is
            // stuffing.
            std::vector<UInt8> vecSec(pPmt + 5, pPmt + 188);
            for (UInt32 j = 1; j < 6; ++j) {
                EXPECT_EQ(pPmt[j * 188 + 1], 0x00); // no unit start after the first
                vecSec.insert(vecSec.end(), pPmt + j * 188 + 4, pPmt + j * 188 + 188);
            }
            EXPECT_EQ(TSCalcCRC32(vecSec.data(), 1024), 0u);
        } else {
            EXPECT_EQ(eErr, 19u);
        }
    }

    // A program without a video stream is refused with 2, even though its audio stream is valid.
    CTSPacker objNoVideo;
    ASSERT_EQ(objNoVideo.AddStream(AUDIO_PID, 0x80, 0xBD), 0u);
    T_TSMuxStream tAudio{AUDIO_PID, 0x80, 0xBD, {}};
    std::vector<T_TSMuxStream*> vecAudio = {&tAudio};
    EXPECT_EQ(objNoVideo.CreatePMT(&pPmt, &u32Len, T_TSDescList(), vecAudio), 2u);
}

TEST_F(TSPackerTest, AudioPesStuffingForms)
{
    // The adaptation field fills what the PES leaves of 184 bytes. 100 leaves 84: length 83, a
    // flag byte and 82 stuffing bytes. 182 leaves two bytes, length 1 and flags. 183 leaves one, a
    // length of 0. 184 leaves none, so the field is absent and the control value drops from 3 to
    // 1.
    struct {
        UInt32 u32Len;
        UInt8 u8AdaptCtrl;
        std::vector<UInt8> vecAdapt; // bytes 4 .. start of PES
    } aCases[] = {
        {100, 3, {}},
        {182, 3, {0x01, 0x00}},
        {183, 3, {0x00}},
        {184, 1, {}},
    };
    for (auto& c : aCases) {
        std::vector<UInt8> vecPes = MakePes(0xBD, c.u32Len, 90000);
        std::vector<UInt8> v = Pack(AUDIO_PID, vecPes, 5);
        ASSERT_EQ(v.size(), 188u) << c.u32Len;
        // 0x50 is the unit start bit 0x40 plus the high bits 0x10 of the PID.
        EXPECT_EQ(v[1], 0x50);
        EXPECT_EQ(v[2], 0x11);
        EXPECT_EQ(v[3] >> 4, c.u8AdaptCtrl) << c.u32Len;
        if (c.u32Len == 100) {
            EXPECT_EQ(v[4], 83);
            EXPECT_EQ(v[5], 0x00);
            for (int i = 6; i < 88; ++i)
                ASSERT_EQ(v[i], 0xFF);
        } else {
            EXPECT_EQ(std::vector<UInt8>(v.begin() + 4, v.begin() + 4 + c.vecAdapt.size()), c.vecAdapt);
        }
        EXPECT_EQ(std::vector<UInt8>(v.begin() + 188 - c.u32Len, v.end()), vecPes) << c.u32Len;
    }
    // The counter of the audio PID moved once per packet.
    std::vector<UInt8> v = Pack(AUDIO_PID, MakePes(0xBD, 400, 90000), 5);
    ASSERT_EQ(v.size(), 3u * 188);
    // The four cases above used up counters 0 to 3. This PES takes 184 + 184 + 32 bytes, so three
    // packets with 4, 5 and 6 follow.
    EXPECT_EQ(v[3] & 0x0F, 4);
    EXPECT_EQ(v[188 + 3] & 0x0F, 5);
    EXPECT_EQ(v[376 + 3] & 0x0F, 6);
}

TEST_F(TSPackerTest, VideoPesFirstPacketCarriesPcr)
{
    // PTS and DTS differ on purpose: the PCR has to come from the DTS, 900000.
    std::vector<UInt8> vecPes = MakePes(0xE0, 1000, 900000, 903003);
    std::vector<UInt8> v = Pack(VIDEO_PID, vecPes, 3);
    ASSERT_EQ(v.size(), 6u * 188);
    // The adaptation field is 7 bytes long with only the PCR flag 0x10 set. The PCR bytes hold
    // 900000 as a 33-bit base: 900000 >> 9 ends in 0xDD and 900000 >> 1 in 0xD0. The next byte has
    // the lowest bit, 0, above six reserved ones, which gives 0x7E.
    const UInt8 au8First[] = {0x47, 0x50, 0x10, 0x30, 0x07, 0x10, 0x00, 0x06,
                              0xDD, 0xD0, 0x7E, 0x00, 0x00, 0x00, 0x01, 0xE0};
    EXPECT_EQ(std::vector<UInt8>(v.begin(), v.begin() + 16), std::vector<UInt8>(au8First, au8First + 16));
    std::vector<TsPacketView> vecPackets = ReadTsPackets(v.data(), v.size());
    ASSERT_EQ(vecPackets.size(), 6u);
    for (size_t j = 1; j < 5; ++j) {
        EXPECT_EQ(vecPackets[j].u8AdaptCtrl, 1);
        EXPECT_FALSE(vecPackets[j].bUnitStart);
        EXPECT_EQ(vecPackets[j].u8Counter, j);
    }
    // 1000 - 176 - 4 * 184 = 88 bytes left: 96 bytes of stuffing field.
    EXPECT_EQ(vecPackets[5].u8AdaptCtrl, 3);
    // The view leaves out the length byte, so 96 bytes in the packet appear as 95.
    EXPECT_EQ(vecPackets[5].vecAdapt.size(), 95u);
    EXPECT_EQ(vecPackets[5].vecAdapt[0], 0x00);
    // A frame of type 3 carries no private data, so nothing is descrambled and the key may be
    // null.
    EXPECT_EQ(Rebuild(vecPackets, nullptr, 0), vecPes);
}

TEST_F(TSPackerTest, SinglePacketVideoWithPcrTakesOneOrTwoStuffingBytes)
{
    // 176 payload bytes fit beside the PCR field; 175 and 174 leave 1 and 2.
    for (UInt32 u32Len : {176u, 175u, 174u, 100u}) {
        std::vector<UInt8> vecPes = MakePes(0xE0, u32Len, 3000);
        std::vector<UInt8> v = Pack(VIDEO_PID, vecPes, 3);
        ASSERT_EQ(v.size(), 188u);
        TsPacketView t;
        ASSERT_TRUE(ReadTsPacket(v.data(), t));
        ASSERT_TRUE(t.HasPCR()) << u32Len;
        EXPECT_EQ(t.PCRBase(), 3000u);
        // Flags and PCR take 7 bytes. Stuffing extends this same field, so a PES of 100 bytes
        // gives 7 + 76 = 83.
        EXPECT_EQ(t.vecAdapt.size(), 7u + (176 - u32Len));
        for (size_t i = 7; i < t.vecAdapt.size(); ++i)
            EXPECT_EQ(t.vecAdapt[i], 0xFF);
        EXPECT_EQ(t.vecPayload, vecPes) << u32Len;
    }
}

TEST_F(TSPackerTest, KeyFramePrivateDataPositions)
{
    // The last private byte tells the place of a packet in its PES: 1 first, 2 middle, 3 last, 4
    // when the PES fits in one packet. Beside PCR and private data the first packet holds 171 PES
    // bytes, the later ones 177. So 900 bytes split into 171 + 4 * 177 + 21, which is six packets.
    struct {
        UInt32 u32Len;
        std::vector<UInt8> vecPositions;
    } aCases[] = {{150, {4}}, {300, {1, 3}}, {900, {1, 2, 2, 2, 2, 3}}};
    for (auto& c : aCases) {
        std::vector<UInt8> vecPes = MakePes(0xE0, c.u32Len, 450000);
        std::vector<UInt8> v = Pack(VIDEO_PID, vecPes, 1);
        std::vector<TsPacketView> vecPackets = ReadTsPackets(v.data(), v.size());
        ASSERT_EQ(vecPackets.size(), c.vecPositions.size()) << c.u32Len;
        for (size_t j = 0; j < vecPackets.size(); ++j) {
            std::vector<UInt8> vecPriv = vecPackets[j].PrivateData();
            // The leading 3 counts the bytes behind it. Each packet of a key frame carries this
            // block, but the PCR is only in the first.
            std::vector<UInt8> vecExpected = {0x03, 0x00, 0x3F, c.vecPositions[j]};
            EXPECT_EQ(vecPriv, vecExpected) << c.u32Len << " packet " << j;
            EXPECT_EQ(vecPackets[j].HasPCR(), j == 0);
        }
        EXPECT_EQ(vecPackets[0].PCRBase(), 450000u);
        EXPECT_EQ(Rebuild(vecPackets, nullptr, 0), vecPes);
    }
}

TEST_F(TSPackerTest, ScramblingMarksValueAndPacketsConsistently)
{
    // 170 bytes would fit the 171 of an unscrambled first packet. The private value takes 4 more
    // bytes and leaves 167, so the PES needs a second packet. The cases with 10, 30 and 99 percent
    // round down to no scrambled packet.
    struct {
        UInt16 u16Percent;
        UInt32 u32Len;
    } aCases[] = {{100, 100}, {100, 150}, {100, 170}, {50, 900}, {10, 900}, {30, 160}, {99, 160}};
    for (auto& c : aCases) {
        Configure(1, c.u16Percent);
        std::vector<UInt8> vecPes = MakePes(0xE0, c.u32Len, 450000, 453003);
        std::vector<UInt8> v = Pack(VIDEO_PID, vecPes, 1);
        std::vector<TsPacketView> vecPackets = ReadTsPackets(v.data(), v.size());
        const UInt32 n = (UInt32)vecPackets.size();
        // Integer division rounds down: 50 percent of 6 packets are 3, 10 percent of 6 are 0, and
        // 99 percent of a single packet are 0. The scrambled packets are the leading ones.
        const UInt32 u32Scrambled = c.u16Percent * n / 100;
        for (UInt32 j = 0; j < n; ++j) {
            std::vector<UInt8> vecPriv = vecPackets[j].PrivateData();
            ASSERT_GE(vecPriv.size(), 4u);
            const bool bScrambled = j < u32Scrambled;
            // The private value goes only into the first packet, and only if that packet is
            // scrambled. The block then grows from 3 to 7 counted bytes, and bit 0x40 of byte 2
            // says the value is there.
            const bool bValue = j == 0 && bScrambled;
            EXPECT_EQ(vecPriv[0], bValue ? 7 : 3) << c.u16Percent << "/" << c.u32Len << " packet " << j;
            EXPECT_EQ(vecPriv[2], (bScrambled ? 0x80 : 0) | (bValue ? 0x40 : 0) | 0x3F);
            if (bValue) {
                EXPECT_EQ(std::vector<UInt8>(vecPriv.begin() + 4, vecPriv.end()),
                          (std::vector<UInt8>{0xA1, 0xB2, 0xC3, 0xD4}));
            }
        }
        if (u32Scrambled > 0) { // header in clear, payload not
            // This PES has a PTS and a DTS, so its header is 9 + 10 = 19 bytes long.
            EXPECT_EQ(std::vector<UInt8>(vecPackets[0].vecPayload.begin(), vecPackets[0].vecPayload.begin() + 19),
                      std::vector<UInt8>(vecPes.begin(), vecPes.begin() + 19));
            EXPECT_NE(vecPackets[0].vecPayload[19], vecPes[19]);
        }
        // Has to be the same key that Configure sets, otherwise Rebuild cannot restore the PES.
        UInt8 au8Key[16];
        for (int i = 0; i < 16; ++i)
            au8Key[i] = (UInt8)(0x30 + i);
        EXPECT_EQ(Rebuild(vecPackets, au8Key, 19), vecPes) << c.u16Percent << "/" << c.u32Len;
    }
    // Percent 0 switches scrambling off whatever the flag says.
    Configure(1, 0);
    // The flag is set but the packet looks like one from a plain key frame: no scramble bit, no
    // value.
    std::vector<UInt8> v = Pack(VIDEO_PID, MakePes(0xE0, 150, 1), 1);
    TsPacketView t;
    ASSERT_TRUE(ReadTsPacket(v.data(), t));
    EXPECT_EQ(t.PrivateData(), (std::vector<UInt8>{0x03, 0x00, 0x3F, 0x04}));
}

TEST_F(TSPackerTest, PackRejections)
{
    std::vector<UInt8> vecPes = MakePes(0xBD, 100, 1);
    UInt8 au8Out[188];
    UInt32 u32Cap = sizeof(au8Out);
    EXPECT_EQ(m_objPacker.PackPes(AUDIO_PID, nullptr, 100, au8Out, &u32Cap, 5), 1u);
    EXPECT_EQ(m_objPacker.PackPes(AUDIO_PID, vecPes.data(), 0, au8Out, &u32Cap, 5), 1u);
    // The length limit has to be checked before the data is read, because vecPes holds only 100
    // bytes.
    EXPECT_EQ(m_objPacker.PackPes(AUDIO_PID, vecPes.data(), 0x400000, au8Out, &u32Cap, 5), 1u);
    u32Cap = 0;
    EXPECT_EQ(m_objPacker.PackPes(AUDIO_PID, vecPes.data(), 100, au8Out, &u32Cap, 5), 1u);
    // Unknown PID, no PTS, header spanning, short PES.
    Pack(0x1234, vecPes, 5, 16);
    std::vector<UInt8> vecNoPts = vecPes;
    // Clears the PTS flag. The stamp bytes are still there, but the flag decides, and the PES is
    // refused with 20.
    vecNoPts[7] = 0x00;
    Pack(AUDIO_PID, vecNoPts, 5, 20);
    std::vector<UInt8> vecPadding = vecPes;
    // 0xBE is the padding stream id, which is refused with 12.
    vecPadding[3] = 0xBE;
    Pack(AUDIO_PID, vecPadding, 5, 12);
    std::vector<UInt8> vecLongHeader = MakePes(0xBD, 400, 1);
    // 9 + 200 header bytes are more than the 184 that one packet can hold, so the header would run
    // into the second packet.
    vecLongHeader[8] = 200; // header data longer than a packet
    Pack(AUDIO_PID, vecLongHeader, 5, 21);
    // 14 bytes are just the header with its PTS. A PES without payload is refused with 9.
    std::vector<UInt8> vecHeaderOnly = MakePes(0xBD, 14, 1);
    Pack(AUDIO_PID, vecHeaderOnly, 5, 9);

    CTSPacker objEmpty;
    // The capacity was set to 0 above and must be restored, or the argument check would answer
    // first.
    u32Cap = sizeof(au8Out);
    // The calls up to the end of the test meet one condition after another: without streams 23,
    // without a video stream 2, and without a configured frame rate 6.
    EXPECT_EQ(objEmpty.PackPes(AUDIO_PID, vecPes.data(), 100, au8Out, &u32Cap, 5), 23u);
    ASSERT_EQ(objEmpty.AddStream(AUDIO_PID, 0x80, 0xBD), 0u);
    EXPECT_EQ(objEmpty.PackPes(AUDIO_PID, vecPes.data(), 100, au8Out, &u32Cap, 5), 2u);
    ASSERT_EQ(objEmpty.AddStream(VIDEO_PID, 0x1B, 0xE0), 0u);
    EXPECT_EQ(objEmpty.PackPes(AUDIO_PID, vecPes.data(), 100, au8Out, &u32Cap, 5), 6u); // no frame rate yet
}

TEST(TSPacker, StreamAndConfigRules)
{
    CTSPacker objPacker;
    EXPECT_EQ(objPacker.AddStream(0, 0x1B, 0xE0), 10u); // PID 0 is the PAT's
    ASSERT_EQ(objPacker.AddStream(0x1010, 0x1B, 0xE0), 0u);
    // The PID alone decides: a different stream type does not make it acceptable.
    EXPECT_EQ(objPacker.AddStream(0x1010, 0x80, 0xBD), 10u);
    // Only one video stream is allowed. The refused one must not replace the PID of the first.
    EXPECT_EQ(objPacker.AddStream(0x1020, 0x02, 0xE1), 2u);
    EXPECT_EQ(objPacker.GetVideoPID(), 0x1010);

    T_TSMuxConfig tConfig = {};
    tConfig.u8StreamId = 0xE0;
    // Each refused configuration has one bad value, so every code belongs to a single check. A
    // rate of 0 or 61 gives 6, and 101 percent gives 1.
    tConfig.f32FrameRate = 0.0f;
    EXPECT_EQ(objPacker.SetConfigInfo(&tConfig), 6u);
    tConfig.f32FrameRate = 61.0f;
    EXPECT_EQ(objPacker.SetConfigInfo(&tConfig), 6u);
    tConfig.f32FrameRate = 25.0f;
    tConfig.u16ScramblePercent = 101;
    EXPECT_EQ(objPacker.SetConfigInfo(&tConfig), 1u);
    tConfig.u16ScramblePercent = 100;
    // 0xC0 is an audio stream id. The configuration has to name a video one, so this gives 8.
    tConfig.u8StreamId = 0xC0;
    EXPECT_EQ(objPacker.SetConfigInfo(&tConfig), 8u);
    tConfig.u8StreamId = 0xE0;
    EXPECT_EQ(objPacker.SetConfigInfo(&tConfig), 0u);

    UInt8 u8Counter = 0;
    EXPECT_EQ(objPacker.GetContinuityCounter(0x1FFF, &u8Counter), 16u);
    // The counter is returned first and then advanced, so the first value is 0. It has four bits,
    // and the 17th call is back at 0.
    for (int i = 0; i < 17; ++i) {
        ASSERT_EQ(objPacker.GetContinuityCounter(0x1010, &u8Counter), 0u);
        EXPECT_EQ(u8Counter, i % 16);
    }
    // With length 0 nothing is read, so null is allowed and the start value of the CRC comes back.
    EXPECT_EQ(CTSPacker::CalcCRC32(nullptr, 0), 0xFFFFFFFFu);
}
