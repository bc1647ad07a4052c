/*
 * Checks the simulated register space and the board file beneath it, first inside one process and
 * then between processes. The RegisterSpace tests each build a private board with a register space
 * on top, so no register state carries over from one to the next. The RegisterCalls test goes
 * through the media platform's register calls instead, which end in the process-wide space and
 * need a board that is not shared. The SharedBoard tests put the board in a temporary directory
 * and look at it from a second board object, a forked child or simctl, so a value written on one
 * side has to turn up on the other.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "boardfile.h"
#include "boardpins.h"
#include "boardtestutil.h"
#include "mpi_reg.h"
#include "registerhook.h"
#include "registerspace.h"
#include "testselect.h"

namespace {
// The process-wide board of these tests is a private one, whatever the caller's environment says.
// At start-up of a run of this source's tests only (testselect.h).
const int s_s32NoBoard = kivtest::SourceSelected(__FILE__) ? unsetenv("KIV_BOARD") : 0;

class RegisterSpace : public ::testing::Test
{
protected:
    // Without a path the board is private to this object. It must be declared before m_objSpace,
    // which is initialised from it.
    CBoardFile m_objBoard{nullptr};
    CRegisterSpace m_objSpace{m_objBoard};
};

TEST_F(RegisterSpace, JournalsWritesInOrderWithResults)
{
    // Only the first write to 0x20040000 fails; the write to 0x200F0138 before it does not use up
    // the fault, and the second write to 0x20040000 succeeds.
    m_objSpace.Faults().FailNth("SetReg", 0x1234, 1, "0x20040000");
    EXPECT_EQ(m_objSpace.Write(0x200F0138, 0), 0);
    EXPECT_EQ(m_objSpace.Write(0x20040000, 7), 0x1234);
    EXPECT_EQ(m_objSpace.Write(0x20040001, 7), SInt32(MPI_REG_ERR_ALIGN));
    EXPECT_EQ(m_objSpace.Write(0x20040000, 9), 0);
    UInt32 u32Value = 0;
    EXPECT_EQ(m_objSpace.Read(0x20040000, &u32Value), 0);
    EXPECT_EQ(u32Value, 9u);

    auto vecWrites = m_objSpace.Writes();
    // Refused writes are recorded too, with their error as the result. The read is not, so four
    // entries remain from five calls.
    ASSERT_EQ(vecWrites.size(), 4u);
    const UInt32 au32Addr[] = {0x200F0138, 0x20040000, 0x20040001, 0x20040000};
    const SInt32 as32Result[] = {0, 0x1234, SInt32(MPI_REG_ERR_ALIGN), 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(vecWrites[i].u64Seq, i + 1);
        EXPECT_EQ(vecWrites[i].u32Addr, au32Addr[i]);
        EXPECT_EQ(vecWrites[i].s32Result, as32Result[i]);
        EXPECT_EQ(vecWrites[i].s32Pid, getpid());
    }
    // The journal also holds the read and prints results in signed decimal: 0x1234 appears as
    // 4660, and the alignment error as a negative number.
    EXPECT_EQ(m_objSpace.Journal().Entries(),
              (std::vector<std::string>{"SetReg 0x200F0138 0x00000000 -> 0", "SetReg 0x20040000 0x00000007 -> 4660",
                                        "SetReg 0x20040001 0x00000007 -> -1610448893",
                                        "SetReg 0x20040000 0x00000009 -> 0", "GetReg 0x20040000 -> 0x00000009 0"}));
    m_objSpace.ClearWrites();
    EXPECT_TRUE(m_objSpace.Writes().empty());
    m_objSpace.Write(0x20040000, 1);
    ASSERT_EQ(m_objSpace.Writes().size(), 1u);
    // Clearing drops the entries but not the numbering: four writes came before, so the next one
    // is number 5.
    EXPECT_EQ(m_objSpace.Writes()[0].u64Seq, 5u);
}

TEST_F(RegisterSpace, ReadFailures)
{
    // A recognisable value, so that a failed read which still stored something would be noticed.
    UInt32 u32Value = 0xDEAD;
    m_objSpace.Faults().FailAlways("GetReg", 0x77, "0x201A03FC");
    EXPECT_EQ(m_objSpace.Read(0x201A03FC, &u32Value), 0x77);
    EXPECT_EQ(u32Value, 0xDEADu) << "a failed read leaves the caller's value alone";
    // The fault is tied to the exact address 0x201A03FC, so another address of the same GPIO block
    // still reads.
    EXPECT_EQ(m_objSpace.Read(0x201A0008, &u32Value), 0);
    EXPECT_EQ(m_objSpace.Read(0x20040000, nullptr), SInt32(MPI_REG_ERR_NULL_PTR));
    EXPECT_EQ(m_objSpace.Read(0x20040002, &u32Value), SInt32(MPI_REG_ERR_ALIGN));
}

// Writes, presets and reads of plain and masked GPIO data addresses.
TEST_F(RegisterSpace, PresetsAndGpioMasking)
{
    // In a GPIO data address, the offset shifted right by two is the mask of the lines it reaches.
    // Offset 0x3FC gives 0xFF, all eight lines; 0x010 gives 0x04, so reading back a written 0xFF
    // returns 0x04. Offset 0x400 lies past this window and is not masked.
    struct {
        const char* pszWhat;
        UInt32 u32WriteAddr, u32Write;
        // Only bits set in the mask are taken over by the preset. For a written 0x55, preset 0xA0
        // and mask 0xF0, the low half stays 5 and the high half becomes A, giving 0xA5.
        UInt32 u32PresetAddr, u32Preset, u32PresetMask;
        UInt32 u32ReadAddr, u32Expect;
    } aCases[] = {
        {"plain register, no preset", 0x20040000, 0x55, 0, 0, 0, 0x20040000, 0x55},
        {"plain register, whole preset wins", 0x20040000, 0x55, 0x20040000, 0xA0, 0xFFFFFFFF, 0x20040000, 0xA0},
        {"plain register, partial preset", 0x20040000, 0x55, 0x20040000, 0xA0, 0xF0, 0x20040000, 0xA5},
        {"GPIO read returns only the selected bit", 0x201A03FC, 0xFF, 0, 0, 0, 0x201A0010, 0x04},
        {"GPIO masked write changes only its bit", 0x201A0008, 0xFF, 0, 0, 0, 0x201A03FC, 0x02},
        {"GPIO preset through a masked address", 0x201A03FC, 0x00, 0x201E0100, 0xFF, 0xFFFFFFFF, 0x201E0100, 0x40},
        {"GPIO input bit wins over program write", 0x201C0200, 0x00, 0x201C0200, 0x80, 0xFFFFFFFF, 0x201C03FC, 0x80},
        {"GPIO preset limited by mask", 0x201B03FC, 0xFF, 0x201B03FC, 0x00, 0x0F, 0x201B03FC, 0xF0},
        {"GPIO direction register is plain", 0x201F0400, 0x10, 0, 0, 0, 0x201F0400, 0x10},
        {"never written reads 0", 0, 0, 0, 0, 0, 0x20030008, 0},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        // Every case starts from an empty board; otherwise presets of an earlier case would still
        // cover its bits.
        m_objBoard.Clear();
        // An address of 0 means that the case skips this step.
        if (c.u32WriteAddr) {
            ASSERT_EQ(m_objSpace.Write(c.u32WriteAddr, c.u32Write), 0);
        }
        if (c.u32PresetAddr) {
            ASSERT_EQ(m_objSpace.Preset(c.u32PresetAddr, c.u32Preset, c.u32PresetMask), 0);
        }
        // Program writes after the preset do not change the preset bits either.
        if (c.u32WriteAddr && c.u32PresetAddr) {
            ASSERT_EQ(m_objSpace.Write(c.u32WriteAddr, c.u32Write), 0);
        }
        // Starts as all ones so that an expected 0 has to come from the read.
        UInt32 u32Value = 0xFFFFFFFF;
        ASSERT_EQ(m_objSpace.Read(c.u32ReadAddr, &u32Value), 0);
        EXPECT_EQ(u32Value, c.u32Expect);
    }
    // Unpreset hands the bits back to what the program wrote, one line at a time.
    m_objSpace.Write(0x201B03FC, 0xFF);
    m_objSpace.Preset(0x201B03FC, 0x00);
    m_objSpace.Unpreset(0x201B0004);
    EXPECT_EQ(m_objSpace.Peek(0x201B03FC), 0x01u);
    m_objSpace.Unpreset(0x201B03FC);
    EXPECT_EQ(m_objSpace.Peek(0x201B03FC), 0xFFu);
}

TEST_F(RegisterSpace, PinsDriveTheirLines)
{
    const CBoardPins::T_Pin* pDevType = CBoardPins::Find("devtype");
    ASSERT_NE(pDevType, nullptr);
    ASSERT_EQ(CBoardPins::Set(m_objSpace, *pDevType, 0xA), 0);
    // How the programs read the device type: four masked GPIO reads, first one the top bit.
    const UInt32 au32Lines[] = {0x201E0100, 0x201E0200, 0x201F0004, 0x201F0008};
    UInt32 u32Type = 0;
    for (UInt32 u32Addr : au32Lines) {
        UInt32 u32Value = 0;
        ASSERT_EQ(m_objSpace.Read(u32Addr, &u32Value), 0);
        // A masked read returns the bit in its own position, 0x40 for the first address, so it is
        // reduced to 0 or 1 before being shifted in. For 0xA the four reads give 1, 0, 1, 0.
        u32Type = (u32Type << 1) | (u32Value != 0);
    }
    EXPECT_EQ(u32Type, 0xAu);
    EXPECT_EQ(CBoardPins::Get(m_objSpace, *pDevType), 0xAu);

    const CBoardPins::T_Pin* pDip = CBoardPins::Find("dip");
    ASSERT_NE(pDip, nullptr);
    ASSERT_EQ(CBoardPins::Set(m_objSpace, *pDip, 0x9), 0);
    UInt32 u32Word = 0;
    ASSERT_EQ(m_objSpace.Read(0x201A03FC, &u32Word), 0);
    EXPECT_EQ((u32Word >> 1) & 0xF, 0x9u);
    EXPECT_EQ(CBoardPins::Find("nosuchpin"), nullptr);
}

// Keeps the writes it is told about, in order, and changes the result of reads at one address, so
// a test can check both directions of the hook interface.
class CRecordingHook : public IRegisterHook
{
public:
    void OnRegWrite(UInt32 i_u32Addr, UInt32 i_u32Value) override { m_vecSeen.emplace_back(i_u32Addr, i_u32Value); }
    void OnRegRead(UInt32 i_u32Addr, UInt32& io_u32Value) override
    {
        if (i_u32Addr == 0x201F0080)
            io_u32Value = 0x20; // a model driving the line
    }
    std::vector<std::pair<UInt32, UInt32>> m_vecSeen;
};

TEST_F(RegisterSpace, HooksSeeProgramCallsInTheirRange)
{
    CRecordingHook objHook;
    // The hook is a local object while the space belongs to the fixture, so it is removed again
    // before the test body ends.
    m_objSpace.AddHook(0x201F0000, 0x201F0400, &objHook);
    m_objSpace.Faults().FailNth("SetReg", 5, 1, "0x201F0040");
    m_objSpace.Write(0x201F0040, 0); // fails: not seen
    m_objSpace.Write(0x201F0040, 0x10);
    m_objSpace.Write(0x201E0040, 0x10); // outside
    m_objSpace.Poke(0x201F0400, 0x10);  // the board's side: not seen
    EXPECT_EQ(objHook.m_vecSeen, (std::vector<std::pair<UInt32, UInt32>>{{0x201F0040, 0x10}}));
    UInt32 u32Value = 0;
    ASSERT_EQ(m_objSpace.Read(0x201F0080, &u32Value), 0);
    EXPECT_EQ(u32Value, 0x20u);
    m_objSpace.RemoveHook(&objHook);
    m_objSpace.Write(0x201F0040, 0);
    EXPECT_EQ(objHook.m_vecSeen.size(), 1u);
}

TEST(RegisterCalls, MediaPlatformCallsReachTheProcessBoard)
{
    // The variable is set during static initialisation, before a test can create the process-wide
    // board. The next check confirms that this board is private.
    ASSERT_EQ(s_s32NoBoard, 0);
    ASSERT_FALSE(CBoardFile::Instance().IsShared());
    // The fault is armed on the process-wide register space. Getting 0x99 back from the platform
    // call therefore shows that the call ends up there.
    CRegisterSpace::Instance().Faults().FailNth("SetReg", 0x99, 1, "0x20200080");
    EXPECT_EQ(HI_MPI_SYS_SetReg(0x20200080, 0x20), 0x99);
    EXPECT_EQ(HI_MPI_SYS_SetReg(0x20200080, 0x20), 0);
    UInt32 u32Value = 0;
    EXPECT_EQ(HI_MPI_SYS_GetReg(0x20200080, &u32Value), 0);
    EXPECT_EQ(u32Value, 0x20u);
    EXPECT_EQ(HI_MPI_SYS_GetReg(0x20200080, nullptr), SInt32(MPI_REG_ERR_NULL_PTR));
}

TEST(SharedBoard, ProcessesAndSimctlSeeOneRegisterSpace)
{
    CTempBoardDir objDir;
    CBoardFile objBoard(objDir.Board().c_str());
    ASSERT_TRUE(objBoard.IsShared()) << objBoard.Error();
    CRegisterSpace objSpace(objBoard);
    ASSERT_EQ(objSpace.Write(0x20040008, 0x1ACCE551), 0);

    // A second process maps the same file afresh and writes too.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CBoardFile objChildBoard(objDir.Board().c_str());
        CRegisterSpace objChildSpace(objChildBoard);
        UInt32 u32Seen = 0;
        objChildSpace.Read(0x20040008, &u32Seen);
        // Tells the parent through a register whether its value was visible here: 1 if it was, 2
        // if not.
        objChildSpace.Write(0x20040000, u32Seen == 0x1ACCE551 ? 1 : 2);
        // Leaves without running destructors or exit handlers, since the child holds copies of the
        // parent's objects and of the test runner's state. Status 3 reports that the board could
        // not be shared.
        _exit(objChildBoard.IsShared() ? 0 : 3);
    }
    int s32Status = 0;
    // The child's register write may only be checked once it has ended.
    ASSERT_EQ(waitpid(pid, &s32Status, 0), pid);
    ASSERT_TRUE(WIFEXITED(s32Status));
    ASSERT_EQ(WEXITSTATUS(s32Status), 0);
    EXPECT_EQ(objSpace.Peek(0x20040000), 1u);
    auto vecWrites = objSpace.Writes();
    // The log belongs to the board, not to one process, so it holds the parent's write followed by
    // the child's. The child's read adds nothing.
    ASSERT_EQ(vecWrites.size(), 2u);
    EXPECT_EQ(vecWrites[1].s32Pid, pid);

    // simctl reads what the processes wrote, and its presets reach them.
    std::string strOut;
    EXPECT_EQ(RunSimctl(objDir.Board(), "reg read 0x20040008", &strOut), 0);
    EXPECT_EQ(strOut, "0x1ACCE551\n");
    EXPECT_EQ(RunSimctl(objDir.Board(), "reg write 0x20040010 77"), 0);
    EXPECT_EQ(objSpace.Peek(0x20040010), 77u);
    EXPECT_EQ(RunSimctl(objDir.Board(), "reg preset 0x201C0200 0x80"), 0);
    // The program's 0 does not show while the preset holds the line at 0x80; it appears once the
    // preset is removed.
    objSpace.Write(0x201C0200, 0);
    EXPECT_EQ(objSpace.Peek(0x201C0200), 0x80u);
    EXPECT_EQ(RunSimctl(objDir.Board(), "reg unpreset 0x201C0200"), 0);
    EXPECT_EQ(objSpace.Peek(0x201C0200), 0u);
    EXPECT_EQ(RunSimctl(objDir.Board(), "pins set devtype 3"), 0);
    // Type 3 is binary 0011, first line highest: the two 0x201E lines read 0, and the two 0x201F
    // lines read their own bits, 0x01 and 0x02.
    EXPECT_EQ(objSpace.Peek(0x201F0008), 0x02u);
    EXPECT_EQ(objSpace.Peek(0x201F0004), 0x01u);
    EXPECT_EQ(objSpace.Peek(0x201E0100), 0u);
    EXPECT_EQ(RunSimctl(objDir.Board(), "pins get devtype", &strOut), 0);
    EXPECT_EQ(strOut, "3\n");
    EXPECT_EQ(RunSimctl(objDir.Board(), "input set hdmi1.timing 1080p60"), 0);
    std::string strValue;
    EXPECT_TRUE(objBoard.GetInput("hdmi1.timing", strValue));
    EXPECT_EQ(strValue, "1080p60");
    EXPECT_EQ(RunSimctl(objDir.Board(), "show", &strOut), 0);
    EXPECT_NE(strOut.find("0x20040008 = 0x1ACCE551"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("hdmi1.timing = 1080p60"), std::string::npos) << strOut;
    EXPECT_EQ(RunSimctl(objDir.Board(), "reg log", &strOut), 0);
    EXPECT_NE(strOut.find("0x20040000 0x00000001"), std::string::npos) << strOut;
}

// The LEDs read from outside: the work LED's level with its meaning (lit
// while low), the link LED's level alone.
TEST(SharedBoard, SimctlReadsTheLeds)
{
    CTempBoardDir objDir;
    CBoardFile objBoard(objDir.Board().c_str());
    CRegisterSpace objSpace(objBoard);
    // The steps build on one another, as the board is not cleared in between: the link LED stays
    // low until the last step writes its line.
    const struct {
        UInt32 u32Addr;
        UInt32 u32Value;
        const char* pszShow; // simctl led show, after the write
    } aSteps[] = {
        {0x201B0020, 8,
         "work   high dark  (lite encoder work LED, GPIO6 bit 3)\n"
         "link   low        (link LED, GPIO11 bit 5)\n"},
        {0x201B0020, 0,
         "work   low lit    (lite encoder work LED, GPIO6 bit 3)\n"
         "link   low        (link LED, GPIO11 bit 5)\n"},
        // Other bits of GPIO6 (the input switch's lines) leave the LED alone.
        {0x201B03FC, 0xF7,
         "work   low lit    (lite encoder work LED, GPIO6 bit 3)\n"
         "link   low        (link LED, GPIO11 bit 5)\n"},
        {0x20200080, 0x20,
         "work   low lit    (lite encoder work LED, GPIO6 bit 3)\n"
         "link   high       (link LED, GPIO11 bit 5)\n"},
    };
    std::string strOut;
    for (const auto& s : aSteps) {
        ASSERT_EQ(objSpace.Write(s.u32Addr, s.u32Value), 0);
        EXPECT_EQ(RunSimctl(objDir.Board(), "led show", &strOut), 0);
        EXPECT_EQ(strOut, s.pszShow) << std::hex << s.u32Addr << " " << s.u32Value;
    }
    EXPECT_EQ(RunSimctl(objDir.Board(), "led get work", &strOut), 0);
    EXPECT_EQ(strOut, "low lit\n");
    EXPECT_EQ(RunSimctl(objDir.Board(), "led get link", &strOut), 0);
    EXPECT_EQ(strOut, "high\n");
    EXPECT_EQ(RunSimctl(objDir.Board(), "pins get link_led", &strOut), 0);
    EXPECT_EQ(strOut, "1\n");
    // An unknown LED name gives status 1; a command with missing or extra words gives 2.
    EXPECT_EQ(RunSimctl(objDir.Board(), "led get power"), 1);
    EXPECT_EQ(RunSimctl(objDir.Board(), "led"), 2);
    EXPECT_EQ(RunSimctl(objDir.Board(), "led get"), 2);
    EXPECT_EQ(RunSimctl(objDir.Board(), "led show work"), 2);
}

TEST(SharedBoard, SimctlRefusesBadCommands)
{
    CTempBoardDir objDir;
    // Status 2 is for commands whose form or numbers are not accepted, such as 16 for the
    // four-line devtype, bus 2, or 256 for a byte. Status 1 is for well-formed commands that
    // cannot be carried out, such as an unknown pin, an unaligned register, or two bytes starting
    // at offset 0xFF.
    const struct {
        const char* pszArgs;
        int s32Status;
    } aCases[] = {
        {"reg write 0x20040000", 2},
        {"reg read 0x1xyz", 2},
        {"reg write 0x20040002 1", 1},
        {"pins set nosuch 1", 1},
        {"pins set devtype 16", 2},
        {"i2c set 2 0x50 0 1", 2},
        {"i2c set 0 0x80 0 1", 2},
        {"i2c set 0 0x50 0 256", 2},
        {"i2c set 0 0x50 0xFF 1 2", 1},
        {"i2c dump 0 0x51", 1},
        {"bogus", 2},
        {"input get nosuch", 1},
        {"reg preset 0x20040000 -1", 2},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(RunSimctl(objDir.Board(), c.pszArgs), c.s32Status) << c.pszArgs;
    // KIV_BOARD is removed for this one command, so simctl is started without being told which
    // board to use.
    std::string strCmd = "env -u KIV_BOARD " SIMCTL_PATH " show >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(system(strCmd.c_str())), 2);
}

TEST(SharedBoard, LockSurvivesAProcessDyingWithIt)
{
    CTempBoardDir objDir;
    CBoardFile objBoard(objDir.Board().c_str());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CBoardFile objChildBoard(objDir.Board().c_str());
        // The child ends while still holding the lock, and _exit skips the destructors that could
        // have released it.
        objChildBoard.Lock();
        _exit(0);
    }
    int s32Status = 0;
    ASSERT_EQ(waitpid(pid, &s32Status, 0), pid);
    CRegisterSpace objSpace(objBoard);
    // Both calls must still complete after the owner of the lock has gone.
    EXPECT_EQ(objSpace.Poke(0x20040000, 5), 0);
    EXPECT_EQ(objSpace.Peek(0x20040000), 5u);
}

TEST(SharedBoard, RegionsAndInputs)
{
    CTempBoardDir objDir;
    CBoardFile objBoard(objDir.Board().c_str());
    UInt8* pEeprom = objBoard.Region("eeprom", 512);
    ASSERT_NE(pEeprom, nullptr);
    // The last byte is used so that the second board object has to see the region in its full
    // length.
    pEeprom[511] = 0x5A;
    EXPECT_EQ(objBoard.Region("eeprom", 256), nullptr) << "an existing region keeps its size";
    CBoardFile objOther(objDir.Board().c_str());
    uint32_t u32Size = 0;
    UInt8* pSeen = objOther.FindRegion("eeprom", &u32Size);
    ASSERT_NE(pSeen, nullptr);
    EXPECT_EQ(u32Size, 512u);
    EXPECT_EQ(pSeen[511], 0x5A);
    EXPECT_EQ(objBoard.Region("huge", 0xFFFFFFFF), nullptr);
    // A name of 64 characters and a value of 192 are refused as a whole, not shortened.
    EXPECT_FALSE(objBoard.SetInput(std::string(64, 'n'), "v"));
    EXPECT_FALSE(objBoard.SetInput("n", std::string(192, 'v')));
    EXPECT_TRUE(objBoard.SetInput("n", "1"));
    // Setting a name again replaces its value, so the other board object lists one entry with 2
    // and not two entries.
    EXPECT_TRUE(objBoard.SetInput("n", "2"));
    EXPECT_EQ(objOther.Inputs(), (std::vector<std::pair<std::string, std::string>>{{"n", "2"}}));
    EXPECT_TRUE(objOther.RemoveInput("n"));
    EXPECT_TRUE(objBoard.Inputs().empty());
    // Clearing drops regions as well as inputs, and the other board object sees that too. Pointers
    // obtained earlier are not used past this point.
    objBoard.Clear();
    EXPECT_EQ(objOther.FindRegion("eeprom"), nullptr);
}
} // namespace
