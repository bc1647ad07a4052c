// The SI9334 transmitter thread as the decoder controller runs it, with the
// driver's real sleeps, on an IP decoder host: the chip's reset on its GPIO
// line, the driver's start, a sink plugged and unplugged with simctl, the
// controller's output request, and Stop at any time.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logcapture.h"
#include "registerspace.h"
#include "sandboxbustest.h"
#include "si9334.h"
#include "si9334_driver.h"
#include "si9334_video.h"
#include "si9334model.h"
#include "si9334testutil.h"
#include "waitfor.h"

namespace {
// Counts the events of the transmitter thread. The counters are atomic because the test polls them
// while that thread calls Callback through the user pointer, so the object has to outlive the
// CSI9334 that was given it.
struct T_Events {
    std::atomic<int> s32Plugged{0};
    std::atomic<int> s32Unplugged{0};
    static int Callback(int i_s32Event, void* i_pUser)
    {
        T_Events* p = static_cast<T_Events*>(i_pUser);
        // Event 1 counts as a plug and another number as an unplug.
        ++(i_s32Event == 1 ? p->s32Plugged : p->s32Unplugged);
        return 0;
    }
};

class Si9334Thread : public CSandboxBusTest
{
protected:
    // The recorded register writes are emptied because a test expects exactly three on the GPIO
    // line. The null sleep and tick source select the driver's real ones, on which the reset time
    // measured below depends.
    void SetUp() override
    {
        CSandboxBusTest::SetUp();
        m_objSpace.Faults().Clear();
        m_objSpace.ClearWrites();
        SI9334_SetSleep(nullptr);
        SI9334_SetTickSource(nullptr);
    }
    void TearDown() override
    {
        // Faults go before the base class tears down, so that one left over can't strike there or
        // in the next test.
        m_objSpace.Faults().Clear();
        CSandboxBusTest::TearDown();
    }
    // Index of the first log line holding i_strText from i_u32From on.
    size_t LogIndex(const CLogCapture& i_objLog, const std::string& i_strText, size_t i_u32From = 0)
    {
        std::vector<CLogCapture::Line> vecLines = i_objLog.Lines();
        for (size_t i = i_u32From; i < vecLines.size(); ++i)
            if (vecLines[i].strText.find(i_strText) != std::string::npos)
                return i;
        return std::string::npos;
    }

    CRegisterSpace& m_objSpace = CRegisterSpace::Instance();
    CSi9334Model& m_objChip = CSi9334Model::Instance();
};

TEST_F(Si9334Thread, ResetStartPlugRequestUnplugAndStop)
{
    CLogCapture objLog;
    T_Events stEvents;
    std::string strEdid = EdidFile("tv", TvEdid());
    ASSERT_FALSE(strEdid.empty());
    CSI9334 objChip(T_Events::Callback, &stEvents);
    objChip.Start();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("ready for in the SI9334 entry."); }));

    // Direction, low, then high at least 100 ms later.
    std::vector<CRegisterSpace::T_Write> vecWrites;
    for (const CRegisterSpace::T_Write& w : m_objSpace.Writes())
        if (w.u32Addr == 0x201F0400 || w.u32Addr == 0x201F0040)
            vecWrites.push_back(w);
    // Fatal, since the entries are indexed next. 0x201F0400 takes the direction and 0x201F0040 the
    // level; 0x10 is bit 4, the line the log calls 10-4.
    ASSERT_EQ(vecWrites.size(), 3u);
    EXPECT_EQ(vecWrites[0].u32Addr, 0x201F0400u);
    EXPECT_EQ(vecWrites[0].u32Value, 0x10u);
    EXPECT_EQ(vecWrites[1].u32Addr, 0x201F0040u);
    EXPECT_EQ(vecWrites[1].u32Value, 0x00u);
    EXPECT_EQ(vecWrites[2].u32Addr, 0x201F0040u);
    EXPECT_EQ(vecWrites[2].u32Value, 0x10u);
    // Times are in microseconds, so 100000 is the 100 ms.
    EXPECT_GE(vecWrites[2].u64TimeUs - vecWrites[1].u64TimeUs, 100000u);
    EXPECT_FALSE(m_objChip.InReset());
    size_t u32Dir = LogIndex(objLog, "now set the gpio dir to write.");
    size_t u32Low = LogIndex(objLog, "now plug the gpio 10-4 to low level.", u32Dir);
    size_t u32High = LogIndex(objLog, "now plug the gpio 10-4 to high level.", u32Low);
    // This one check covers the order of all four lines, because a failed search above carries its
    // npos through to here.
    EXPECT_NE(LogIndex(objLog, "ready for in the SI9334 entry.", u32High), std::string::npos);
    EXPECT_EQ(objLog.Count(600, "now set the gpio dir to write."), 1u);
    EXPECT_EQ(objLog.Count("failed"), 0u);

    // The first poll programs the start's 1080p 60 for nobody.
    ASSERT_TRUE(WaitFor([&] { return (m_objChip.Tpi(0x1A) & 0x10) == 0; }));
    ASSERT_EQ(Simctl("hdmi plug 1 " + strEdid), 0);
    ASSERT_TRUE(WaitFor([&] { return stEvents.s32Plugged.load() == 1; }));
    std::vector<UInt8> vecEdid = TvEdid();
    // Both 128-byte blocks of the sink's EDID must have been read.
    EXPECT_EQ(memcmp(SI9334_GetEdidBuffer(), vecEdid.data(), 256), 0);
    EXPECT_EQ(objChip.GetPreferredTiming(), VO_OUTPUT_1080P60);

    // The request just leaves its values and the enable flag for the thread, which does the
    // programming in a later poll; hence the waits that follow.
    SI9334_SetOutputMode(&objChip, 1, 10, 0);
    ASSERT_TRUE(WaitFor([&] { return m_objChip.Tpi(0x3C) == 0xF3; }));
    // The mask takes bits 6, 4 and 0. Bit 4 clear means TMDS on and bit 0 set means HDMI.
    EXPECT_EQ(m_objChip.Tpi(0x1A) & 0x51, 0x41) << "TMDS on to an HDMI sink";
    EXPECT_EQ(m_objChip.Tpi(0x00), 0xF3);
    ASSERT_TRUE(WaitFor([&] { return m_objChip.Tpi(0x2A) == 0x01; })) << "HDCP started";
    ASSERT_TRUE(WaitFor([&] { return (m_objChip.Tpi(0x29) & 0xC0) == 0x40 && (m_objChip.Tpi(0x3D) & 0x80) == 0; }));

    ASSERT_EQ(Simctl("hdmi unplug 1"), 0);
    ASSERT_TRUE(WaitFor([&] { return stEvents.s32Unplugged.load() == 1; }));
    // The mask leaves out bits 6 and 1. Of the rest bits 4 and 3 must be set, and bit 0 clear is
    // DVI.
    ASSERT_TRUE(WaitFor([&] { return (m_objChip.Tpi(0x1A) & 0xBD) == 0x18; })) << "TMDS off, DVI";
    EXPECT_EQ(m_objChip.Tpi(0x2A), 0x00);
    EXPECT_EQ(stEvents.s32Plugged.load(), 1);

    objChip.Stop();
    EXPECT_EQ(objLog.Count(700, "stop the si9334 now."), 1u);
    // The exit line is already in the log when Stop returns, so Stop has waited for the thread to
    // leave its entry.
    EXPECT_NE(LogIndex(objLog, "allready out the SI9334 entry."), std::string::npos);
}

TEST_F(Si9334Thread, AFailingGpioWriteIsLoggedAndTheStartGoesOn)
{
    CLogCapture objLog;
    // The first SetReg on the direction register fails with 0x55, the code that must appear in the
    // log line.
    m_objSpace.Faults().FailNth("SetReg", 0x55, 1, "0x201F0400");
    CSI9334 objChip(nullptr, nullptr);
    objChip.Start();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("ready for in the SI9334 entry."); }));
    EXPECT_EQ(objLog.Count(300, "set the gpio dir to write failed <0x55>."), 1u);
    // A single failure line: the level writes after the failed one go through.
    EXPECT_EQ(objLog.Count(300, "failed"), 1u);
    // Never an output, so the chip was never held: it answers.
    EXPECT_EQ(m_objChip.Tpi(0x7C), 0x14);
    objChip.Stop();
}

TEST_F(Si9334Thread, StopDuringAPlugWhoseDdcIsNeverGranted)
{
    T_Events stEvents;
    // The grant is withheld and the sink plugged before Start, so the thread runs into the wait
    // with its first plug.
    ASSERT_EQ(Simctl("si9334 ddc never"), 0);
    std::string strEdid = EdidFile("tv", TvEdid());
    ASSERT_EQ(Simctl("hdmi plug 1 " + strEdid), 0);
    CSI9334 objChip(T_Events::Callback, &stEvents);
    objChip.Start();
    ASSERT_TRUE(WaitFor([&] { return (m_objChip.Tpi(0x1A) & 0x04) != 0; })) << "the DDC request";
    // Returns at all: the test's time limit is the bound.
    objChip.Stop();
    // Stop may come before or after the plug is reported, so none or one is right, but not two.
    EXPECT_LE(stEvents.s32Plugged.load(), 1);
}

TEST_F(Si9334Thread, StopBeforeTheThreadRan)
{
    CLogCapture objLog;
    CSI9334 objChip(nullptr, nullptr);
    objChip.Start();
    // Stop follows at once, perhaps before the thread has reached its entry; it must still return
    // and log its line once.
    objChip.Stop();
    EXPECT_EQ(objLog.Count(700, "stop the si9334 now."), 1u);
}
} // namespace
