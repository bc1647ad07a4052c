// The blinking work LED of model 7 as a running thread, in a sandboxed host
// of kind "encoderlite" whose board simctl reads from outside: the rhythm
// is judged afterwards from the time-stamped register writes.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "boardtestutil.h"
#include "ledctr.h"
#include "registerhook.h"
#include "registerspace.h"
#include "waitfor.h"

namespace {
const char* Board()
{
    const char* pszBoard = getenv("KIV_BOARD");
    return pszBoard ? pszBoard : "";
}

std::string Simctl(const std::string& i_strArgs)
{
    std::string strOut;
    RunSimctl(Board(), i_strArgs, &strOut);
    return strOut;
}

int Threads()
{
    std::ifstream objStatus("/proc/self/status");
    std::string strLine;
    while (std::getline(objStatus, strLine)) {
        if (strLine.compare(0, 8, "Threads:") == 0)
            return std::stoi(strLine.substr(8));
    }
    return -1;
}

// Counts the LED line's writes and, at the first lit one made by the
// thread (the second lit write: Apply made the first), reads the LED
// from outside while the thread holds it lit.
class CLitProbe : public IRegisterHook
{
public:
    CLitProbe() { CRegisterSpace::Instance().AddHook(LEDCTR_REG_DATA, LEDCTR_REG_DATA, this); }
    ~CLitProbe() override { CRegisterSpace::Instance().RemoveHook(this); }
    void OnRegWrite(UInt32, UInt32 i_u32Value) override
    {
        ++m_uWrites;
        if (i_u32Value == LEDCTR_DATA_LIT && ++m_uLit == 2) {
            std::lock_guard<std::mutex> objLock(m_objMutex);
            m_strWhileLit = Simctl("led get work");
        }
    }
    size_t Writes() const { return m_uWrites; }
    std::string WhileLit()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_strWhileLit;
    }

private:
    std::atomic<size_t> m_uWrites{0};
    std::atomic<size_t> m_uLit{0};
    std::mutex m_objMutex;
    std::string m_strWhileLit;
};
} // namespace

TEST(LedBlink, ModelSevenBlinksUntilOffAndStop)
{
    ASSERT_STRNE(Board(), "");
    EXPECT_EQ(Simctl("board kind"), "encoderlite\n");
    CRegisterSpace::Instance().ClearWrites();
    // A sanitizer's runtime starts a helper thread of its own with the
    // process's first thread: one started and joined here keeps it out of
    // the count.
    std::thread([] {}).join();
    const int s32ThreadsBefore = Threads();

    CLitProbe objProbe;
    CLedCtr objLed;
    objLed.m_s32DevType = LEDCTR_DEV_BLINK;
    objLed.m_s32LedType = LEDCTR_LED_GPIO6_3;
    objLed.Init();
    objLed.Apply();
    objLed.m_s32Mode = LEDCTR_MODE_BLINK;
    objLed.Start();
    // Apply's write, then lit, dark, lit, dark from the thread.
    ASSERT_TRUE(WaitFor([&] { return objProbe.Writes() >= 5; }, 20000));
    objLed.Off();
    objLed.StopAndJoin();
    EXPECT_EQ(Threads(), s32ThreadsBefore) << "the LED thread has ended";
    EXPECT_EQ(objProbe.WhileLit(), "low lit\n");
    EXPECT_EQ(Simctl("led get work"), "high dark\n");

    std::vector<CRegisterSpace::T_Write> vecLed;
    for (const CRegisterSpace::T_Write& w : CRegisterSpace::Instance().Writes()) {
        if (w.u32Addr == LEDCTR_REG_DATA)
            vecLed.push_back(w);
    }
    ASSERT_GE(vecLed.size(), 6u);
    EXPECT_EQ(vecLed.back().u32Value, LEDCTR_DATA_DARK) << "the LED ends dark";
    // The thread's writes (after Apply's) alternate lit and dark, each held
    // 1.2 s; the bound above is generous for a loaded machine. Off's write
    // may fall anywhere after the fourth.
    for (size_t i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vecLed[i].u32Value, i % 2 ? LEDCTR_DATA_LIT : LEDCTR_DATA_DARK);
        EXPECT_EQ(vecLed[i].s32Result, 0);
        if (i > 1) {
            UInt64 u64Held = vecLed[i].u64TimeUs - vecLed[i - 1].u64TimeUs;
            EXPECT_GE(u64Held, 1199000u); // the stamps are whole microseconds
            EXPECT_LT(u64Held, 6000000u);
        }
    }
}
