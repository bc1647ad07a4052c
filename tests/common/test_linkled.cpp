// Runs inside a sandboxed host (a board file shared with simctl): the link
// LED thread as the register journal records it. A register hook changes
// the flags right after chosen writes, on the LED thread itself, so the
// pattern that follows is exact without any timing.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/linkled.h"

#include "boardtestutil.h"
#include "registerhook.h"
#include "registerspace.h"
#include "waitfor.h"

namespace {

const UInt32 S = LINK_LED_ON, D = LINK_LED_OFF;

// Runs the action given for the n-th LED write (from 1) right after it.
class CLedScript : public IRegisterHook
{
public:
    explicit CLedScript(std::map<size_t, std::function<void()>> i_mapActions) : m_mapActions(std::move(i_mapActions))
    {
        CRegisterSpace::Instance().AddHook(LINK_LED_REG, LINK_LED_REG, this);
    }
    ~CLedScript() override { CRegisterSpace::Instance().RemoveHook(this); }

    void OnRegWrite(UInt32, UInt32) override
    {
        std::function<void()> fnAction;
        {
            std::lock_guard<std::mutex> objLock(m_objMutex);
            auto it = m_mapActions.find(++m_nWrites);
            if (it != m_mapActions.end())
                fnAction = it->second;
        }
        if (fnAction)
            fnAction();
    }
    size_t Writes() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_nWrites;
    }

private:
    std::map<size_t, std::function<void()>> m_mapActions;
    mutable std::mutex m_objMutex;
    size_t m_nWrites = 0;
};

// The LED values the journal holds since the given write count.
std::vector<UInt32> LedWrites(size_t i_nFrom = 0)
{
    std::vector<UInt32> vec;
    for (const CRegisterSpace::T_Write& w : CRegisterSpace::Instance().Writes()) {
        if (w.u32Addr == LINK_LED_REG)
            vec.push_back(w.u32Value);
    }
    return std::vector<UInt32>(vec.begin() + static_cast<long>(std::min(i_nFrom, vec.size())), vec.end());
}

std::string PinLevel()
{
    std::string strOut;
    RunSimctl(getenv("KIV_BOARD"), "pins get link_led", &strOut);
    return strOut;
}

class LinkLED : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(getenv("KIV_BOARD"), nullptr);
        CLinkLED::m_u32LinkFlag = 0;
        m_nStart = LedWrites().size();
    }
    size_t m_nStart = 0;
};

} // namespace

TEST_F(LinkLED, BlinksUntilAChannelIsAliveAndResumesWhereItStopped)
{
    std::string strLit;
    {
        CLedScript objScript({{3, [] { CLinkLED::SetLinkFlag(0); }},
                              {5, [&] { strLit = PinLevel(); }},
                              {6, [] { CLinkLED::ClearLinkFlag(0); }}});
        CLinkLED objLed;
        objLed.Start();
        ASSERT_TRUE(WaitFor([&] { return objScript.Writes() >= 9; }));
    }
    std::vector<UInt32> vecGot = LedWrites(m_nStart);
    ASSERT_GE(vecGot.size(), 10u);
    EXPECT_EQ(std::vector<UInt32>(vecGot.begin(), vecGot.begin() + 9),
              (std::vector<UInt32>{D, S, D, /* alive */ S, S, S, /* blinking again */ S, D, S}));
    // Blinking goes on until the end; the object's end darkens the LED.
    for (size_t i = 9; i + 1 < vecGot.size(); ++i)
        EXPECT_EQ(vecGot[i], i % 2 == 1 ? D : S) << i;
    EXPECT_EQ(vecGot.back(), D);
    EXPECT_EQ(strLit, "1\n");
    EXPECT_EQ(PinLevel(), "0\n");
    // simctl lists the line and leaves driving it to the program.
    std::string strShow;
    EXPECT_EQ(RunSimctl(getenv("KIV_BOARD"), "show", &strShow), 0);
    EXPECT_NE(strShow.find("link_led"), std::string::npos) << strShow;
    EXPECT_EQ(RunSimctl(getenv("KIV_BOARD"), "pins set link_led 1"), 1);
    EXPECT_EQ(PinLevel(), "0\n");
}

TEST_F(LinkLED, StaysSteadyWhileAnyBitIsSet)
{
    UInt32 u32After32 = 0;
    {
        CLedScript objScript({{2,
                               [] {
                                   CLinkLED::SetLinkFlag(0);
                                   CLinkLED::SetLinkFlag(1);
                               }},
                              {4, [] { CLinkLED::ClearLinkFlag(0); }},
                              {5, [&] {
                                   CLinkLED::SetLinkFlag(32);
                                   CLinkLED::ClearLinkFlag(33);
                                   u32After32 = CLinkLED::m_u32LinkFlag;
                               }}});
        CLinkLED objLed;
        objLed.Start();
        ASSERT_TRUE(WaitFor([&] { return objScript.Writes() >= 8; }));
    }
    std::vector<UInt32> vecGot = LedWrites(m_nStart);
    ASSERT_GE(vecGot.size(), 8u);
    EXPECT_EQ(std::vector<UInt32>(vecGot.begin(), vecGot.begin() + 8), (std::vector<UInt32>{D, S, S, S, S, S, S, S}));
    EXPECT_EQ(u32After32, 2u) << "bit numbers of 32 and more change nothing";
}

TEST_F(LinkLED, TheProgramsThreadStartsDarkAndStops)
{
    CLedScript objScript({});
    CLinkLED::StartLinkLED();
    ASSERT_TRUE(WaitFor([&] { return objScript.Writes() >= 2; }));
    CLinkLED::StopLinkLED();
    std::vector<UInt32> vecGot = LedWrites(m_nStart);
    EXPECT_EQ(vecGot.size(), objScript.Writes()) << "joined: every write it made is in";
    for (size_t i = 0; i < vecGot.size(); ++i)
        EXPECT_EQ(vecGot[i], i % 2 == 0 ? D : S) << i;
}
