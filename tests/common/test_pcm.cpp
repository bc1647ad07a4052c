// Clipping mix, whole-decibel gain and the planar audio frame buffer.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "common/app_common.h"

#include "logcapture.h"

// Checks the sample arithmetic and the two-channel byte buffer against values worked out
// independently. The gain tests share one reference factor computed from the decibel formula:
// first the two tables are compared with it, then AdjustGain is run over the whole 16-bit range
// and over hand-picked rows. The buffer tests allocate both channels through one helper, then add
// and remove bytes and check the length, time stamp and order of what stays.
TEST(Pcm, SaturatingAddClips)
{
    const SInt16 as16A[] = {30000, -30000, 100, 32767, -32768, 0};
    const SInt16 as16B[] = {10000, -10000, -50, 1, -1, 0};
    SInt16 as16Out[7];
    as16Out[6] = 1234;
    PcmSaturatingAdd(as16A, as16B, 6, as16Out);
    const SInt16 as16Expected[] = {32767, -32768, 50, 32767, -32768, 0, 1234};
    EXPECT_EQ(0, memcmp(as16Out, as16Expected, sizeof(as16Expected)));
    PcmSaturatingAdd(as16A, as16B, 0, as16Out + 6); // count 0 writes nothing
    EXPECT_EQ(as16Out[6], 1234);
}

// 10^(dB/20) in 16.16 fixed point, rounded, at least 1; the table's row for
// -93 dB holds 2 (its rounded value would be 1).
static long long ReferenceFactor(int i_s32Db)
{
    // The exception must match the table, because the factor is halved before use: 2 becomes 1 and
    // still yields -1 for small negative samples, while 1 would become 0.
    if (i_s32Db == -93)
        return 2;
    return std::max(llround(65536.0 * pow(10.0, i_s32Db / 20.0)), 1LL);
}

TEST(Pcm, GainTablesAreTheRoundedFactors)
{
    // The index is the attenuation in whole decibels, so entry 0 is 65536 (unity) and entry 100
    // belongs to -100 dB.
    for (int d = 0; d <= 100; ++d)
        EXPECT_EQ(ADJUST_GAIN_TABLE[d], ReferenceFactor(-d)) << d;
    // Amplification starts at 1 dB, so the index is one less than the gain: entry 11 belongs to
    // +12 dB.
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(ADJUST_GAIN_TABLE_P[k], ReferenceFactor(k + 1)) << k;
}

TEST(Pcm, GainEqualsA64BitReferenceOverAllSamples)
{
    std::vector<SInt16> vecAll;
    // The counter is an int because a 16-bit one could never pass 32767 and end the loop.
    for (int s = -32768; s <= 32767; ++s)
        vecAll.push_back(static_cast<SInt16>(s));
    for (int s32Gain : {-120, -101, -100, -94, -93, -60, -20, -6, -1, 1, 6, 11, 12, 13, 40}) {
        // Gains outside -100 to 12 use the nearest end, so 13 and 40 expect the +12 dB result.
        int s32Clamped = s32Gain > 12 ? 12 : (s32Gain < -100 ? -100 : s32Gain);
        // From 10^(dB/20), not from the code's own table.
        long long s64Q15 = ReferenceFactor(s32Clamped) >> 1;
        std::vector<SInt16> vecSamples = vecAll;
        AdjustGain(vecSamples.data(), static_cast<UInt32>(vecSamples.size()), s32Gain);
        for (size_t i = 0; i < vecAll.size(); ++i) {
            // The product needs 64 bits: at +12 dB the factor is 130452, and times -32768 it is
            // beyond a signed 32-bit value.
            long long s64Product = s64Q15 * vecAll[i];
            // Division in C++ rounds towards zero, so negative products are rounded down by hand.
            // Sample -1 at -1 dB gives -29204, and -((29204 + 32767) / 32768) is -1, not 0.
            long long s64Floor = s64Product >= 0 ? s64Product / 32768 : -((-s64Product + 32767) / 32768);
            long long s64Expected = std::min(32767LL, std::max(-32768LL, s64Floor));
            ASSERT_EQ(vecSamples[i], s64Expected) << "gain " << s32Gain << " sample " << vecAll[i];
        }
    }
}

TEST(Pcm, GainRowsOfTheTable)
{
    struct {
        SInt16 s16In;
        SInt32 s32Gain;
        SInt16 s16Out;
    } astCases[] = {
        {10000, -6, 5011}, {10000, 6, 19952}, {20000, 12, 32767}, {-20000, 12, -32768},
        {1000, 13, 3981},  {-1, -1, -1},      {1, -1, 0},         {5, -94, 0},
        {-5, -94, 0},      {5, -93, 0},       {-5, -93, -1},      {1000, 0, 1000},
    };
    // For 10000 at -6 dB the factor 32846 halves to 16423, and 164230000 / 32768 rounds down to
    // 5011. At -94 dB the factor 1 halves to 0, which silences both signs.
    for (const auto& stCase : astCases) {
        SInt16 s16Sample = stCase.s16In;
        AdjustGain(&s16Sample, 1, stCase.s32Gain);
        EXPECT_EQ(s16Sample, stCase.s16Out) << stCase.s16In << " at " << stCase.s32Gain;
    }
    // -101 dB and below behave as -100 dB.
    SInt16 as16Low[2] = {-30000, -30000};
    AdjustGain(&as16Low[0], 1, -100);
    AdjustGain(&as16Low[1], 1, -150);
    EXPECT_EQ(as16Low[0], as16Low[1]);
    AdjustGain(nullptr, 0, 0); // 0 dB touches nothing, even an empty block
}

namespace {
void AllocBuffers(T_AudioFrmBuf& io_stBuf, UInt32 i_u32FrmLen)
{
    io_stBuf.u32FrmLen = i_u32FrmLen;
    // Each channel has room for two frame lengths, the limit the refusal test below counts on.
    io_stBuf.pu8LeftBuf = static_cast<UInt8*>(malloc(2 * i_u32FrmLen));
    io_stBuf.pu8RightBuf = static_cast<UInt8*>(malloc(2 * i_u32FrmLen));
}
} // namespace

TEST(AudioFrmBuf, GathersFramesAndRemovesFromTheFront)
{
    T_AudioFrmBuf stBuf;
    AllocBuffers(stBuf, 960);
    std::vector<UInt8> vecLeft(320), vecRight(320);
    for (int i = 0; i < 3; ++i) {
        memset(vecLeft.data(), 'a' + i, vecLeft.size());
        memset(vecRight.data(), 'A' + i, vecRight.size());
        ASSERT_TRUE(stBuf.AddAudioFrm(vecLeft.data(), vecRight.data(), 320, 1000 + i, 48000));
        EXPECT_EQ(stBuf.u32DataLen, 320u * (i + 1));
    }
    EXPECT_EQ(stBuf.u64PTS, 1002u);
    EXPECT_EQ(stBuf.u32SampleRate, 48000u);
    // Of the 320 'a' bytes 220 stay, at 0 to 219, so 'b' starts at 220 and the last byte held is
    // at 859.
    stBuf.RemoveData(100); // the rest moves to the front, in order
    EXPECT_EQ(stBuf.u32DataLen, 860u);
    EXPECT_EQ(stBuf.pu8LeftBuf[0], 'a');
    EXPECT_EQ(stBuf.pu8LeftBuf[219], 'a');
    EXPECT_EQ(stBuf.pu8LeftBuf[220], 'b');
    EXPECT_EQ(stBuf.pu8RightBuf[859], 'C');
    stBuf.RemoveData(860);
    EXPECT_EQ(stBuf.u32DataLen, 0u);
}

TEST(AudioFrmBuf, RefusesWhatWouldNotFitAndKeepsItsContent)
{
    T_AudioFrmBuf stBuf;
    AllocBuffers(stBuf, 960);
    std::vector<UInt8> vecBig(1500, 1), vecSmall(10, 2);
    CLogCapture objLog;
    ASSERT_TRUE(stBuf.AddAudioFrm(vecBig.data(), vecBig.data(), 960, 1, 48000));
    // A whole frame is held: refused even though 10 more bytes would fit.
    EXPECT_FALSE(stBuf.AddAudioFrm(vecSmall.data(), vecSmall.data(), 10, 2, 44100));
    // With 460 bytes left, less than a frame is held, so the next refusal can come only from the
    // room check.
    stBuf.RemoveData(500);
    EXPECT_FALSE(stBuf.AddAudioFrm(vecBig.data(), vecBig.data(), 1500, 3, 44100)); // 460 + 1500 > 1920
    EXPECT_EQ(objLog.Count(300, "audio frame buffer refuses"), 2u);
    // A refused frame must leave the length, time stamp and sample rate of the last accepted one.
    EXPECT_EQ(stBuf.u32DataLen, 460u);
    EXPECT_EQ(stBuf.u64PTS, 1u);
    EXPECT_EQ(stBuf.u32SampleRate, 48000u);
    ASSERT_TRUE(stBuf.AddAudioFrm(vecBig.data(), vecBig.data(), 1460, 4, 48000)); // exactly the room
    EXPECT_EQ(stBuf.u32DataLen, 1920u);
}

TEST(AudioFrmBufDeathTest, RemovingMoreThanHeldIsFatal)
{
    T_AudioFrmBuf stBuf;
    AllocBuffers(stBuf, 16);
    // The buffer is empty, so removing one byte already breaks the condition. The statement runs
    // in a child process, and the text must match the assertion's message.
    EXPECT_DEATH(stBuf.RemoveData(1), "i_u32RemoveDataLen <= u32DataLen");
}
