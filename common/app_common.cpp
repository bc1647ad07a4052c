/*
 * Mixes and scales 16-bit PCM with clipping instead of wrap-around, and runs a buffer that gathers
 * left and right audio bytes into frames. One length covers both channels, so appending and
 * removing change both sides by the same amount. New bytes go to the end, and removal moves the
 * rest down, so the oldest data sits at offset 0.
 */
#include "common/app_common.h"

#include <cstdlib>
#include <cstring>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"

// round(65536 × 10^(-d/20)), except 93 dB, which keeps 2 so that the last
// audible step still leaves negative samples at -1.
const SInt32 ADJUST_GAIN_TABLE[101] = {
    65536, 58409, 52057, 46396, 41350, 36854, 32846, 29274, 26090, 23253, 20724, 18471, 16462, 14672, 13076,
    11654, 10387, 9257,  8250,  7353,  6554,  5841,  5206,  4640,  4135,  3685,  3285,  2927,  2609,  2325,
    2072,  1847,  1646,  1467,  1308,  1165,  1039,  926,   825,   735,   655,   584,   521,   464,   414,
    369,   328,   293,   261,   233,   207,   185,   165,   147,   131,   117,   104,   93,    83,    74,
    66,    58,    52,    46,    41,    37,    33,    29,    26,    23,    21,    18,    16,    15,    13,
    12,    10,    9,     8,     7,     7,     6,     5,     5,     4,     4,     3,     3,     3,     2,
    2,     2,     2,     2,     1,     1,     1,     1,     1,     1,     1,
};

// round(65536 × 10^((k+1)/20)).
const SInt32 ADJUST_GAIN_TABLE_P[12] = {73533,  82505,  92572,  103868, 116541, 130762,
                                        146717, 164619, 184706, 207243, 232531, 260904};

namespace {
SInt16 Clip16(SInt32 i_s32Value)
{
    if (i_s32Value > 32767)
        return 32767;
    if (i_s32Value < -32768)
        return -32768;
    return static_cast<SInt16>(i_s32Value);
}
} // namespace

// Sums are formed in 32 bits before clipping, so 30000 + 10000 gives 32767, not a negative value.
// The output may be the same array as either input.
void PcmSaturatingAdd(const SInt16* i_ps16A, const SInt16* i_ps16B, UInt32 i_u32Count, SInt16* o_ps16Out)
{
    for (UInt32 i = 0; i < i_u32Count; ++i)
        o_ps16Out[i] = Clip16(static_cast<SInt32>(i_ps16A[i]) + i_ps16B[i]);
}

void AdjustGain(SInt16* io_ps16Samples, UInt32 i_u32Count, SInt32 i_s32GainDb)
{
    if (i_s32GainDb == 0)
        return;
    // Gains outside -100..12 dB use the nearest end entry. The boost table starts at +1 dB, so +6
    // picks entry 5 (130762), while -6 picks entry 6 (32846) of the other table.
    SInt32 s32Factor;
    if (i_s32GainDb > 12)
        s32Factor = ADJUST_GAIN_TABLE_P[11];
    else if (i_s32GainDb >= 1)
        s32Factor = ADJUST_GAIN_TABLE_P[i_s32GainDb - 1];
    else if (i_s32GainDb >= -100)
        s32Factor = ADJUST_GAIN_TABLE[-i_s32GainDb];
    else
        s32Factor = ADJUST_GAIN_TABLE[100];
    // Q15 factor in two halves, so each product fits in 32 bits:
    // h × s / 32768 = 2 × hi × s + (lo × s) / 32768, floored.
    SInt32 s32Q15 = s32Factor >> 1;
    SInt32 s32Hi = s32Q15 >> 16;
    SInt32 s32Lo = s32Q15 & 0xFFFF;
    for (UInt32 i = 0; i < i_u32Count; ++i) {
        SInt32 s32Sample = io_ps16Samples[i];
        // At -6 dB the halves are 0 and 16423, so a sample of 1000 gives 16423000 >> 15 = 501.
        SInt64 s64Value = 2 * static_cast<SInt64>(s32Hi) * s32Sample + ((s32Lo * s32Sample) >> 15);
        io_ps16Samples[i] = Clip16(static_cast<SInt32>(s64Value));
    }
}

// Both buffers must come from malloc or its relatives, since they are released with free.
T_AudioFrmBuf::~T_AudioFrmBuf()
{
    if (pu8LeftBuf != nullptr)
        free(pu8LeftBuf);
    if (pu8RightBuf != nullptr)
        free(pu8RightBuf);
    pu8LeftBuf = nullptr;
    pu8RightBuf = nullptr;
}

Bool T_AudioFrmBuf::AddAudioFrm(UInt8* i_pu8Left, UInt8* i_pu8Right, UInt32 i_u32DataLen, UInt64 i_u64PTS,
                                UInt32 i_u32SampleRate)
{
    // Once a full frame is held, even an empty chunk is refused until RemoveData brings the length
    // below u32FrmLen.
    if (!(u32DataLen < u32FrmLen)) {
        LOG_ERROR("audio frame buffer refuses <%u> bytes: u32DataLen < u32FrmLen broken <%u><%u>", i_u32DataLen,
                  u32DataLen, u32FrmLen);
        return FALSE;
    }
    // Each channel buffer must hold twice u32FrmLen. With u32FrmLen 1000 and 900 bytes held, 1100
    // more fit and 1101 are refused; the 64-bit sum cannot wrap.
    if (!(static_cast<UInt64>(u32DataLen) + i_u32DataLen <= static_cast<UInt64>(u32FrmLen) * 2)) {
        LOG_ERROR("audio frame buffer refuses <%u> bytes: u32DataLen + i_u32DataLen <= u32FrmLen * 2 broken <%u><%u>",
                  i_u32DataLen, u32DataLen, u32FrmLen);
        return FALSE;
    }
    if (i_u32DataLen > 0 &&
        (i_pu8Left == nullptr || i_pu8Right == nullptr || pu8LeftBuf == nullptr || pu8RightBuf == nullptr)) {
        LOG_ERROR("audio frame buffer refuses <%u> bytes: no buffer", i_u32DataLen);
        return FALSE;
    }
    if (i_u32DataLen > 0) {
        memcpy(pu8LeftBuf + u32DataLen, i_pu8Left, i_u32DataLen);
        memcpy(pu8RightBuf + u32DataLen, i_pu8Right, i_u32DataLen);
    }
    u64PTS = i_u64PTS;
    u32SampleRate = i_u32SampleRate;
    u32DataLen += i_u32DataLen;
    return TRUE;
}

void T_AudioFrmBuf::RemoveData(UInt32 i_u32RemoveDataLen)
{
    // A larger length would wrap the unsigned remainder below and send memmove far past the
    // buffers.
    KIV_ASSERT(i_u32RemoveDataLen <= u32DataLen);
    if (i_u32RemoveDataLen == u32DataLen) {
        u32DataLen = 0;
        return;
    }
    UInt32 u32Rest = u32DataLen - i_u32RemoveDataLen;
    memmove(pu8LeftBuf, pu8LeftBuf + i_u32RemoveDataLen, u32Rest);
    memmove(pu8RightBuf, pu8RightBuf + i_u32RemoveDataLen, u32Rest);
    u32DataLen = u32Rest;
}
