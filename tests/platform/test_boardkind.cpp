// The board kind (which hardware the board models) and the board's
// "/dev/vercheck", in an appliance host started with --board-kind encrec.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "boardfile.h"
#include "boardpins.h"
#include "boardtestutil.h"
#include "registerspace.h"
#include "tempdevicefd.h"

namespace {
const UInt32 HDMI6_HDCP_LINE = 0x201C0200; // GPIO7 bit 7

std::string HostBoard()
{
    const char* pszBoard = getenv("KIV_BOARD");
    return pszBoard ? pszBoard : "";
}

// GPIO7 bit 7 written by a program and read back, on boards of each kind.
TEST(BoardKind, Gpio7Bit7FollowsTheKind)
{
    const struct {
        const char* pszKind;
        UInt32 au32ReadAfter[3]; // after writing 0x80, 0, 0x80
        SInt32 s32PinSet;
    } aCases[] = {
        // The lite encoder's reset button pulls the line high while released.
        {"", {0x80, 0x80, 0x80}, 0},
        // The encoder-recorder's HDMI6 HDCP line reads what was written.
        {"encrec", {0x80, 0, 0x80}, SInt32(CBoardPins::PIN_ERR_ABSENT)},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszKind);
        CBoardFile objBoard(nullptr);
        CRegisterSpace objSpace(objBoard);
        ASSERT_TRUE(objBoard.SetKind(c.pszKind));
        EXPECT_EQ(objBoard.Kind(), c.pszKind);
        for (int s32Round = 0; s32Round < 2; ++s32Round) {
            const UInt32 au32Writes[] = {0x80, 0, 0x80};
            for (int i = 0; i < 3; ++i) {
                UInt32 u32Read = 0xFFFFFFFF;
                ASSERT_EQ(objSpace.Write(HDMI6_HDCP_LINE, au32Writes[i]), 0);
                ASSERT_EQ(objSpace.Read(HDMI6_HDCP_LINE, &u32Read), 0);
                EXPECT_EQ(u32Read, c.au32ReadAfter[i]) << "write " << i << ", round " << s32Round;
            }
            const CBoardPins::T_Pin* pButton = CBoardPins::Find("reset_button");
            ASSERT_NE(pButton, nullptr);
            EXPECT_EQ(CBoardPins::Set(objSpace, *pButton, 1), c.s32PinSet);
            // A cleared board is a fresh board of the same kind.
            objBoard.Clear();
            EXPECT_EQ(objBoard.Kind(), c.pszKind);
        }
    }
}

TEST(BoardKind, ChangesPutThePinsAtTheNewBoardsLevels)
{
    CBoardFile objBoard(nullptr);
    CRegisterSpace objSpace(objBoard);
    EXPECT_EQ(objSpace.Peek(HDMI6_HDCP_LINE), 0x80u) << "a fresh board's button reads released";
    ASSERT_TRUE(objBoard.SetKind("encrec"));
    EXPECT_EQ(objSpace.Peek(HDMI6_HDCP_LINE), 0u);
    EXPECT_FALSE(objBoard.SetKind("toaster"));
    EXPECT_FALSE(objBoard.SetKind(std::string(40, 'e')));
    EXPECT_EQ(objBoard.Kind(), "encrec") << "a refused kind changes nothing";
    ASSERT_TRUE(objBoard.SetKind(""));
    EXPECT_EQ(objSpace.Peek(HDMI6_HDCP_LINE), 0x80u);
}

// kivhost's --board-kind set the host's board before the test started;
// simctl shows and changes it.
TEST(BoardKind, KivhostOptionAndSimctl)
{
    const std::string strBoard = HostBoard();
    ASSERT_FALSE(strBoard.empty());
    std::string strOut;
    ASSERT_EQ(RunSimctl(strBoard, "board kind", &strOut), 0);
    EXPECT_EQ(strOut, "encrec\n");
    const struct {
        const char* pszArgs;
        int s32Status;
        const char* pszOut;
    } aSteps[] = {
        {"board kind toaster", 1, ""},
        {"board kind", 0, "encrec\n"},
        {"pins set reset_button 1", 1, ""},
        {"button release", 1, ""},
        {"board kind none", 0, ""},
        {"board kind", 0, "none\n"},
        {"button get", 0, "released\n"},
        {"board kind encoderlite", 0, ""},
        {"board kind", 0, "encoderlite\n"},
        {"board kind encrec", 0, ""},
        {"reg read 0x201C0200", 0, "0x00000000\n"},
        {"board", 2, ""},
        {"board kind a b", 2, ""},
    };
    for (const auto& s : aSteps) {
        EXPECT_EQ(RunSimctl(strBoard, s.pszArgs, &strOut), s.s32Status) << s.pszArgs;
        EXPECT_EQ(strOut, s.pszOut) << s.pszArgs;
    }
    ASSERT_EQ(RunSimctl(strBoard, "show", &strOut), 0);
    EXPECT_NE(strOut.find("kind encrec\n"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("reset_button   -"), std::string::npos) << strOut;
}

UInt32 ReadWord(int i_s32Fd)
{
    UInt32 au32Buf[2] = {0xDEADBEEF, 0xDEADBEEF};
    EXPECT_EQ(read(i_s32Fd, au32Buf, sizeof(au32Buf)), ssize_t(4));
    EXPECT_EQ(au32Buf[1], 0xDEADBEEFu) << "only the word is written";
    return au32Buf[0];
}

// Reads of the board's node follow "signal.vga" or the word simctl fixed.
TEST(Vercheck, ReadsReturnTheBoardsWord)
{
    const std::string strBoard = HostBoard();
    int s32Fd = open("/dev/vercheck", O_RDONLY);
    ASSERT_GE(s32Fd, 0) << strerror(errno);
    const struct {
        const char* pszArgs;
        UInt32 u32Word;
        const char* pszShown;
    } aSteps[] = {
        {"signal vga none", 0, "0x00000000 (auto)\n"},
        {"signal vga 1024x768p60", 1, "0x00000001 (auto)\n"},
        {"signal vga 1024x768p60 unlocked", 1, "0x00000001 (auto)\n"},
        {"vercheck 0x12345678", 0x12345678, "0x12345678 (0x12345678)\n"},
        {"signal vga none", 0x12345678, "0x12345678 (0x12345678)\n"},
        {"vercheck 0", 0, "0x00000000 (0)\n"},
        {"signal vga 800x600p60", 0, "0x00000000 (0)\n"},
        {"vercheck auto", 1, "0x00000001 (auto)\n"},
        {"signal vga none", 0, "0x00000000 (auto)\n"},
    };
    for (const auto& s : aSteps) {
        SCOPED_TRACE(s.pszArgs);
        ASSERT_EQ(RunSimctl(strBoard, s.pszArgs), 0);
        // At any offset and as often as asked.
        EXPECT_EQ(ReadWord(s32Fd), s.u32Word);
        EXPECT_EQ(ReadWord(s32Fd), s.u32Word);
        lseek(s32Fd, 4096, SEEK_SET);
        EXPECT_EQ(ReadWord(s32Fd), s.u32Word);
        std::string strOut;
        EXPECT_EQ(RunSimctl(strBoard, "vercheck", &strOut), 0);
        EXPECT_EQ(strOut, s.pszShown);
    }
    char acShort[2];
    errno = 0;
    EXPECT_EQ(read(s32Fd, acShort, sizeof(acShort)), -1);
    EXPECT_EQ(errno, EINVAL);
    for (const char* pszBad : {"vercheck -1", "vercheck 0x100000000", "vercheck on", "vercheck 1 2"})
        EXPECT_EQ(RunSimctl(strBoard, pszBad), 2) << pszBad;
    EXPECT_EQ(close(s32Fd), 0);
}

// Only descriptors opened on the node read the word: a number handed out
// again after a close reads its own file, and so does every other file.
TEST(Vercheck, OtherDescriptorsReadTheirOwnData)
{
    ASSERT_EQ(RunSimctl(HostBoard(), "vercheck 0x55AA55AA"), 0);
    char szPath[] = "/tmp/kivvercheck.XXXXXX";
    int s32File = mkstemp(szPath);
    ASSERT_GE(s32File, 0);
    ASSERT_EQ(write(s32File, "plainfile", 9), 9);
    close(s32File);

    for (int s32Round = 0; s32Round < 3; ++s32Round) {
        int s32Dev = open("/dev/vercheck", O_RDONLY);
        ASSERT_GE(s32Dev, 0);
        EXPECT_EQ(ReadWord(s32Dev), 0x55AA55AAu);
        ASSERT_EQ(close(s32Dev), 0);
        int s32Fd = open(szPath, O_RDONLY);
        ASSERT_EQ(s32Fd, s32Dev) << "the test needs the number handed out again";
        char acBuf[16] = {};
        EXPECT_EQ(read(s32Fd, acBuf, sizeof(acBuf)), 9);
        EXPECT_STREQ(acBuf, "plainfile");
        close(s32Fd);
    }
    // A descriptor registered as the node (as unit tests do) reads the word
    // until it is unregistered; a pipe that takes its number reads its data.
    CTempDeviceFd objDev;
    int s32Reg = objDev.Open("/dev/vercheck");
    ASSERT_GE(s32Reg, 0);
    EXPECT_EQ(ReadWord(s32Reg), 0x55AA55AAu);
    objDev.Close();
    int aPipe[2];
    ASSERT_EQ(pipe(aPipe), 0);
    ASSERT_EQ(aPipe[0], s32Reg) << "the test needs the number handed out again";
    ASSERT_EQ(write(aPipe[1], "pipe", 4), 4);
    char acBuf[8] = {};
    EXPECT_EQ(read(aPipe[0], acBuf, sizeof(acBuf)), 4);
    EXPECT_STREQ(acBuf, "pipe");
    close(aPipe[0]);
    close(aPipe[1]);
    unlink(szPath);
    ASSERT_EQ(RunSimctl(HostBoard(), "vercheck auto"), 0);
}
} // namespace
