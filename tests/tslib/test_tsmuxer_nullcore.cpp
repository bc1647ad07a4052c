// A muxer whose core could not be allocated answers every call with an error.
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "tslib/tsmuxer.h"

namespace {
bool g_bFailNothrowNew = false;
}

// The muxer allocates its core with the nothrow form; this lets a test make
// that one allocation fail.
void* operator new(std::size_t i_size, const std::nothrow_t&) noexcept
{
    if (g_bFailNothrowNew)
        return nullptr;
    return std::malloc(i_size == 0 ? 1 : i_size);
}

void operator delete(void* i_p, const std::nothrow_t&) noexcept
{
    std::free(i_p);
}

TEST(TSMuxerNullCore, EveryOperationFails)
{
    g_bFailNothrowNew = true;
    CTSMuxer* pMuxer = new CTSMuxer();
    g_bFailNothrowNew = false;

    UInt8 au8Pes[32] = {0x00, 0x00, 0x01, 0xE0};
    UInt8 au8Buf[512];
    UInt32 u32Len = sizeof(au8Buf);
    T_TSOutputInfo tInfo = {};
    T_TSMuxConfig tConfig = {};
    tConfig.u8StreamId = 0xE0;
    tConfig.f32FrameRate = 30.0f;
    UInt8 au8Reg[] = {0x05, 0x04, 'H', 'D', 'M', 'V'};
    T_TSDescriptor tDesc = {};
    tDesc.pData = au8Reg;
    tDesc.u32Size = sizeof(au8Reg);

    EXPECT_EQ(pMuxer->SetSystemDescriptor(&tDesc, 1), 27u);
    EXPECT_EQ(pMuxer->AddStream(0x1010, 0x1B, 0xE0, nullptr, 0), 27u);
    EXPECT_EQ(pMuxer->InputPes(0x1010, au8Pes, sizeof(au8Pes), 3, 0, 0, 0), 27u);
    EXPECT_EQ(pMuxer->GetTSData(au8Buf, &u32Len, 1, &tInfo), 27u);
    EXPECT_EQ(pMuxer->GetPSIData(au8Buf, &u32Len), 27u);
    EXPECT_EQ(pMuxer->SetConfigInfo(&tConfig), 1u);
    delete pMuxer;
}
