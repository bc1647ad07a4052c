// The work LED on a private board: which device types each operation
// accepts, every register write (from the board's write ring) and every
// message, injected register failures, and one pass of the LED thread.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "boardpins.h"
#include "ledctr.h"
#include "logcapture.h"
#include "registerhook.h"
#include "registerspace.h"
#include "testselect.h"
#include "waitfor.h"

namespace {
// The process's board is a private one, whatever the caller's environment says.
// At start-up of a run of this source's tests only (testselect.h).
const int s_s32NoBoard = kivtest::SourceSelected(__FILE__) ? unsetenv("KIV_BOARD") : 0;

// Address and value only. Dropping the time stamp and the result lets whole sequences be compared
// with ==.
typedef std::pair<UInt32, UInt32> T_Write;
// The value 8 is bit 3, the LED's line on the port; in the direction register it makes that line
// an output.
const T_Write MUX = {LEDCTR_REG_MUX, 0}, DIR = {LEDCTR_REG_DIR, 8};
// The LED is lit by a low line, so LIT writes 0 and DARK writes the bit.
const T_Write LIT = {LEDCTR_REG_DATA, 0}, DARK = {LEDCTR_REG_DATA, 8};
// The code does not fit a positive SInt32, hence the cast; messages print it in hex, as the text
// below.
const SInt32 FAULT = static_cast<SInt32>(0xA0028055);
const char* const FAULT_TEXT = "a0028055";
// Stands for any device type that is neither one of the accepted 5, 6 and 7 nor the default 10002.
const SInt32 OTHER_TYPE = 3;

// The order is also the index into apszOp in the table test, so the two must change together.
enum E_Op { INIT, APPLY, OFF, PASS };

CRegisterSpace& Space()
{
    return CRegisterSpace::Instance();
}

// Failed writes are in the list as well: a row whose first register write fails still expects that
// write.
std::vector<T_Write> Writes()
{
    std::vector<T_Write> vec;
    for (const CRegisterSpace::T_Write& w : Space().Writes())
        vec.emplace_back(w.u32Addr, w.u32Value);
    return vec;
}

// Asks the LED thread to stop at its n-th good write of the LED line, so
// the thread ends after exactly one pass.
class CStopAtWrite : public IRegisterHook
{
public:
    // The hook is added in the body, when the members are already set, because a write may call it
    // from then on.
    CStopAtWrite(CThread& io_objThread, size_t i_uWrites) : m_objThread(io_objThread), m_uStopAt(i_uWrites)
    {
        Space().AddHook(LEDCTR_REG_DATA, LEDCTR_REG_DATA, this);
    }
    ~CStopAtWrite() override { Space().RemoveHook(this); }
    // Called on the thread that does the write, here the LED's, which is why the counter is
    // atomic. With a stop count of 0 the comparison never holds, as the first write already counts
    // 1, and the test has to end the thread itself.
    void OnRegWrite(UInt32, UInt32) override
    {
        if (++m_uWrites == m_uStopAt)
            m_objThread.RequestStop();
    }
    size_t Writes() const { return m_uWrites; }

private:
    CThread& m_objThread;
    size_t m_uStopAt;
    std::atomic<size_t> m_uWrites{0};
};

// Tells when the thread has entered its loop.
class CWatchedLed : public CLedCtr
{
public:
    // The thread runs this class's Entry and sets its flag, so it must have ended before this part
    // of the object is destroyed; the base destructor would be too late.
    ~CWatchedLed() override { StopAndJoin(); }
    void Entry() override
    {
        // Set before the loop begins, so it tells that the thread has arrived, not that a pass is
        // done.
        m_bEntered = true;
        CLedCtr::Entry();
    }
    std::atomic<bool> m_bEntered{false};
};

// The tests share the process's one board, so each starts with an empty write log and no faults
// left over.
class LedCtr : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Space().ClearWrites();
        Space().Faults().Clear();
    }
    void TearDown() override { Space().Faults().Clear(); }
};
} // namespace

TEST_F(LedCtr, SteadyLedOfModelsEightTenAndEleven)
{
    CLedCtr objLed;
    // The defaults name no usable LED: Init ignores them and Apply refuses them with a warning.
    // Both types must be set before Init.
    EXPECT_EQ(objLed.m_s32DevType, 10002);
    EXPECT_EQ(objLed.m_s32LedType, 1);
    EXPECT_FALSE(objLed.m_bInitOk);
    EXPECT_EQ(objLed.m_s32Mode, 0);
    const CBoardPins::T_Led* pWork = CBoardPins::FindLed("work");
    ASSERT_NE(pWork, nullptr);

    CLogCapture objLog;
    objLed.m_s32DevType = 6;
    objLed.m_s32LedType = 0;
    objLed.Init();
    objLed.Apply();
    // The pin is switched to its function and made an output before the level is written. Init
    // does the first two writes and Apply the third, lit because the mode is still 0.
    EXPECT_EQ(Writes(), (std::vector<T_Write>{MUX, DIR, LIT}));
    EXPECT_TRUE(objLed.m_bInitOk);
    EXPECT_EQ(objLog.Count(600, "dev:6 led type:0 init ok --[ledctr.cpp:"), 1u);
    // Read from the board's pin table and registers, so it checks the level independently of
    // CLedCtr.
    EXPECT_EQ(CBoardPins::LedText(Space(), *pWork), "low lit");
    objLed.Off();
    EXPECT_EQ(Writes(), (std::vector<T_Write>{MUX, DIR, LIT, DARK}));
    EXPECT_EQ(CBoardPins::LedText(Space(), *pWork), "high dark");
    // A thread that never ran is stopped at once.
    objLed.StopAndJoin();
    EXPECT_EQ(objLog.Count(400, ""), 0u);
    EXPECT_EQ(objLog.Count(300, ""), 0u);
}

TEST_F(LedCtr, AcceptanceByDeviceTypeWithWritesAndMessages)
{
    // Mode 0 is lit, 1 dark and 2 blinking, which Apply leaves to the thread. When the
    // multiplexing write fails, Init stops and the direction is not written. A blinking pass goes
    // on after a failed write: LIT fails, DARK still follows.
    const struct {
        E_Op eOp;
        SInt32 s32Dev;
        SInt32 s32LedType;
        SInt32 s32Mode;
        const char* pszFault; // register whose first write fails
        std::vector<T_Write> vecWrites;
        int s32Prio; // of the one message expected, 0 for none
        std::string strMessage;
        bool bInitOk; // m_bInitOk afterwards (Init starts from true for a failure)
    } astRows[] = {
        {INIT, 5, 0, 0, nullptr, {MUX, DIR}, 600, "dev:5 led type:0 init ok", true},
        {INIT, 6, 0, 0, nullptr, {MUX, DIR}, 600, "dev:6 led type:0 init ok", true},
        {INIT, 7, 0, 0, nullptr, {MUX, DIR}, 600, "dev:7 led type:0 init ok", true},
        {INIT, OTHER_TYPE, 0, 0, nullptr, {}, 0, "", false},
        {INIT, 10002, 0, 0, nullptr, {}, 0, "", false},
        {INIT, 5, 1, 0, nullptr, {}, 0, "", false},
        {INIT, 6, 0, 0, "0x200F0074", {MUX}, 300, std::string("SetReg:0x200f0074 err:") + FAULT_TEXT, false},
        {INIT, 6, 0, 0, "0x201B0400", {MUX, DIR}, 300, std::string("SetReg:0x201b0400 err:") + FAULT_TEXT, false},
        {APPLY, 5, 0, 0, nullptr, {LIT}, 0, "", false},
        {APPLY, 6, 0, 1, nullptr, {DARK}, 0, "", false},
        {APPLY, 7, 0, 0, nullptr, {LIT}, 0, "", false},
        {APPLY, 5, 0, 2, nullptr, {}, 0, "", false},
        {APPLY, 6, 0, 5, nullptr, {}, 0, "", false},
        {APPLY, OTHER_TYPE, 0, 0, nullptr, {}, 400, "unknow dev type ledctr", false},
        {APPLY, 10002, 0, 0, nullptr, {}, 400, "unknow dev type ledctr", false},
        {APPLY, 5, 1, 0, nullptr, {}, 400, "dev:5 unknow led type", false},
        {APPLY, 6, 0, 0, "0x201B0020", {LIT}, 300, std::string("SetReg:0x201b0020 on err:") + FAULT_TEXT, false},
        {APPLY, 6, 0, 1, "0x201B0020", {DARK}, 300, std::string("SetReg:0x201b0020 off err:") + FAULT_TEXT, false},
        {OFF, 5, 0, 2, nullptr, {DARK}, 0, "", false},
        {OFF, 6, 0, 0, nullptr, {DARK}, 0, "", false},
        {OFF, 7, 0, 0, nullptr, {}, 0, "", false},
        {OFF, OTHER_TYPE, 0, 0, nullptr, {}, 0, "", false},
        {OFF, 6, 1, 0, nullptr, {}, 0, "", false},
        {OFF, 5, 0, 0, "0x201B0020", {DARK}, 300, std::string("SetReg:0x201b0020 off err:") + FAULT_TEXT, false},
        {PASS, 5, 0, 0, nullptr, {LIT}, 0, "", false},
        {PASS, 5, 0, 1, nullptr, {DARK}, 0, "", false},
        {PASS, 5, 0, 2, nullptr, {LIT, DARK}, 0, "", false},
        {PASS, 5, 0, 2, "0x201B0020", {LIT, DARK}, 300, std::string("SetReg:0x201b0020 on err:") + FAULT_TEXT, false},
        {PASS, 5, 0, 3, nullptr, {}, 400, "dev:5 led type:0 unknown status", false},
        {PASS, 5, 1, 2, nullptr, {}, 400, "dev:5 unknow led type", false},
        {PASS, 6, 0, 2, nullptr, {}, 0, "", false},
        {PASS, 7, 0, 0, nullptr, {}, 400, "unknow dev type ledctr", false},
        {PASS, OTHER_TYPE, 0, 2, nullptr, {}, 400, "unknow dev type ledctr", false},
    };
    const char* const apszOp[] = {"Init", "Apply", "Off", "Entry pass"};
    for (const auto& stRow : astRows) {
        SCOPED_TRACE(std::string(apszOp[stRow.eOp]) + " dev " + std::to_string(stRow.s32Dev) + " led " +
                     std::to_string(stRow.s32LedType) + " mode " + std::to_string(stRow.s32Mode) +
                     (stRow.pszFault ? std::string(" failing ") + stRow.pszFault : std::string()));
        Space().ClearWrites();
        Space().Faults().Clear();
        // Fails the first write of that register alone, so in a blinking pass the lit write is hit
        // and the dark one succeeds.
        if (stRow.pszFault)
            Space().Faults().FailNth("SetReg", FAULT, 1, stRow.pszFault);
        CLogCapture objLog;
        // Declared after the log capture, so it is destroyed first and its thread cannot outlive
        // the capture.
        CWatchedLed objLed;
        objLed.m_s32DevType = stRow.s32Dev;
        objLed.m_s32LedType = stRow.s32LedType;
        objLed.m_s32Mode = stRow.s32Mode;
        // A failing Init starts from TRUE, so FALSE afterwards shows that Init cleared the flag
        // and did not merely leave it.
        objLed.m_bInitOk = stRow.eOp == INIT && stRow.pszFault ? TRUE : FALSE;
        if (stRow.eOp == INIT) {
            objLed.Init();
        } else if (stRow.eOp == APPLY) {
            objLed.Apply();
        } else if (stRow.eOp == OFF) {
            objLed.Off();
        } else {
            // Hooks see the writes that succeeded; a pass writes only the LED line.
            size_t uGoodWrites = stRow.vecWrites.size() - (stRow.pszFault ? 1 : 0);
            // With two writes expected and one failing, the hook sees one, so the stop count is 1.
            // The hook goes out of scope after the join below, when no thread can call it.
            CStopAtWrite objStop(objLed, uGoodWrites);
            objLed.Start();
            // Waits for the best sign the row offers: its writes, else its message, else the
            // thread's arrival. Device 6 in mode 2 neither writes nor logs, so arrival is all
            // there is to wait for.
            if (uGoodWrites > 0)
                EXPECT_TRUE(WaitFor([&] { return objStop.Writes() >= uGoodWrites; }));
            else if (stRow.s32Prio != 0)
                EXPECT_TRUE(WaitFor([&] { return objLog.Count(stRow.s32Prio, stRow.strMessage) > 0; }));
            else
                EXPECT_TRUE(WaitFor([&] { return objLed.m_bEntered.load(); }));
            objLed.StopAndJoin();
        }
        // Compared after the join, so no write of the thread can still be missing.
        EXPECT_EQ(Writes(), stRow.vecWrites);
        EXPECT_EQ(static_cast<bool>(objLed.m_bInitOk), stRow.bInitOk);
        // The thread logs its warning once per pass, and only one pass ran.
        size_t uMessages = objLog.Count(300, "") + objLog.Count(400, "") + objLog.Count(600, "");
        if (stRow.s32Prio == 0) {
            EXPECT_EQ(uMessages, 0u);
        } else {
            // The appended source mark pins the end of the message, so longer text after the
            // expected words would not match. The total then rules out a second message at these
            // three levels.
            EXPECT_EQ(objLog.Count(stRow.s32Prio, stRow.strMessage + " --[ledctr.cpp:"), 1u);
            EXPECT_EQ(uMessages, 1u);
        }
    }
}
