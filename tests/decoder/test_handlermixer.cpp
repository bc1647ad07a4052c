// Runs inside a sandboxed host: on transmitter device type 4 a stream data
// handler runs one network audio mixer into its writer, seen by the mixer's
// two local ports of the board's mix (8000, 8001) being bound while the
// handler lives.
#include <gtest/gtest.h>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"

#include "decoder/avstreamwriter.h"

#include "baseruntime.h"
#include "frametimewriter.h"
#include "receivertestutil.h"
#include "testselect.h"

namespace {

class CMixerEnv : public ::testing::Environment
{
public:
    void SetUp() override { StartBaseRuntime(2, 1); }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CMixerEnv);

class CNullHandler : public CStreamDataHandler
{
public:
    void InputData(UInt8*, UInt32) override {}
};

bool MixPortsBound()
{
    return UdpRxQueue(8000) >= 0 && UdpRxQueue(8001) >= 0;
}
bool MixPortsFree()
{
    return UdpRxQueue(8000) < 0 && UdpRxQueue(8001) < 0;
}

class HandlerMixerTest : public ::testing::Test
{
protected:
    void TearDown() override { g_eTXDeviceType = TX_DEVICE_NONE; }
    CAVStreamWriter m_objWriter;
};

TEST_F(HandlerMixerTest, DeviceTypeFourRunsOneMixerWhileTheHandlerLives)
{
    g_eTXDeviceType = TX_DEVICE_MIXER;
    CNullHandler* pHandler = new CNullHandler;
    EXPECT_EQ(pHandler->SetStreamWriter(&m_objWriter, nullptr), 0);
    ASSERT_NE(pHandler->m_pAudioMixer, nullptr);
    EXPECT_TRUE(MixPortsBound());
    // Another writer keeps the first mixer (its ports could not be bound twice).
    CAudioMixer* pMixer = pHandler->m_pAudioMixer;
    CAVStreamWriter objSecond;
    pHandler->SetStreamWriter(&objSecond, nullptr);
    EXPECT_EQ(pHandler->m_pAudioMixer, pMixer);
    EXPECT_EQ(pHandler->m_pStreamWriter, &m_objWriter);

    delete pHandler;
    EXPECT_TRUE(WaitFor(MixPortsFree));
}

TEST_F(HandlerMixerTest, TimedWriterGetsTheMixToo)
{
    g_eTXDeviceType = TX_DEVICE_MIXER;
    CFrameTimeWriter* pTimed = new CFrameTimeWriter(&m_objWriter, 0);
    {
        CNullHandler objHandler;
        EXPECT_EQ(objHandler.SetFrameTimeWriter(pTimed, nullptr), 0);
        ASSERT_NE(objHandler.m_pAudioMixer, nullptr);
        EXPECT_EQ(objHandler.m_pStreamWriter, nullptr);
        EXPECT_TRUE(MixPortsBound());
    }
    EXPECT_TRUE(WaitFor(MixPortsFree));
    pTimed->Stop();
}

TEST_F(HandlerMixerTest, OtherDeviceTypesRunNoMixer)
{
    for (UInt32 u32Type : {7u, 13u, 0u}) {
        g_eTXDeviceType = u32Type;
        CNullHandler objHandler;
        objHandler.SetStreamWriter(&m_objWriter, nullptr);
        EXPECT_EQ(objHandler.m_pAudioMixer, nullptr) << u32Type;
        EXPECT_TRUE(MixPortsFree()) << u32Type;
    }
}

// Every named transmitter type against the mixer branch, each with a fresh
// handler: the mix-board model alone takes it.
TEST_F(HandlerMixerTest, NamedDeviceTypesAndTheMixerBranch)
{
    const struct {
        UInt32 u32Type;
        bool bMixer;
    } astCases[] = {
        {TX_DEVICE_BOARD_0, false}, {TX_DEVICE_BOARD_1, false}, {TX_DEVICE_BOARD_2, false},  {TX_DEVICE_BOARD_3, false},
        {TX_DEVICE_MIXER, true},    {TX_DEVICE_BOARD_5, false}, {TX_DEVICE_HDMI_MIC, false}, {TX_DEVICE_CORVAN, false},
        {TX_DEVICE_CORVEL, false},  {TX_DEVICE_BOARD_9, false}, {TX_DEVICE_MERION, false},   {TX_DEVICE_MERISK, false},
        {TX_DEVICE_NONE, false},
    };
    for (const auto& c : astCases) {
        g_eTXDeviceType = c.u32Type;
        {
            CNullHandler objHandler;
            objHandler.SetStreamWriter(&m_objWriter, nullptr);
            EXPECT_EQ(objHandler.m_pAudioMixer != nullptr, c.bMixer) << c.u32Type;
            EXPECT_EQ(MixPortsBound(), c.bMixer) << c.u32Type;
        }
        EXPECT_TRUE(WaitFor(MixPortsFree)) << c.u32Type;
    }
}

} // namespace
