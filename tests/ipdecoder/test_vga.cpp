// CVGA: the preferred timing chosen from a monitor's EDID, and the monitor
// thread polling "/dev/i2c-1" of an IP decoder host while simctl (another
// process) or the board's side plugs, swaps and unplugs monitors.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "baselib/monitorinfofile.h"

#include "boardfile.h"
#include "boardtestutil.h"
#include "ddcedidmodel.h"
#include "edidbuilder.h"
#include "i2cbus.h"
#include "logcapture.h"
#include "statusfiletest.h"
#include "vga.h"
#include "waitfor.h"

namespace {
// Established-timing bits: byte 35 bit 5 640x480@60, bit 0 800x600@60,
// bit 7 720x400@70; byte 36 bit 1 1024x768@75.
std::vector<UInt8> Edid1280x1024()
{
    // 108.00 MHz over (1280 + 408) x (1024 + 42) is 60.02 Hz, so the detailed timing counts as a
    // 60 Hz format.
    return CEdidBuilder().Detailed(0, 10800, 1280, 408, 1024, 42).Bytes();
}
std::vector<UInt8> Edid1280x768()
{
    // 79.50 MHz over 1664 x 798 is 59.87 Hz. The established bit stands for 720x400 at 70 Hz,
    // which can't be chosen in its place.
    return CEdidBuilder().Detailed(0, 7950, 1280, 384, 768, 30).Set(35, 0x80).Bytes();
}

std::string ReadFile(const char* i_pszPath)
{
    std::string str;
    FILE* pFile = fopen(i_pszPath, "rb");
    // A missing file gives a marker of its own, so that it can be told from an empty one.
    if (!pFile)
        return "<none>";
    char acBuf[4096];
    size_t n;
    while ((n = fread(acBuf, 1, sizeof(acBuf), pFile)) > 0)
        str.append(acBuf, n);
    fclose(pFile);
    return str;
}

// The monitor file's text for an EDID block.
std::string InfoText(const std::vector<UInt8>& i_vecEdid, const char* i_pszLead = "  ")
{
    std::string str;
    char szItem[8];
    for (UInt32 u32Line = 0; u32Line < 8; ++u32Line) {
        str += i_pszLead;
        for (UInt32 i = 0; i < 16; ++i) {
            snprintf(szItem, sizeof(szItem), " %02x", i_vecEdid[u32Line * 16 + i]);
            str += szItem;
            if (i % 4 == 3)
                str += " |";
        }
        str += "\n";
    }
    return str + "\n";
}

TEST(VgaTiming, CandidatesInTheirOrder)
{
    // The sources are tried as detailed, standard, then established timings, and a candidate that
    // is interlaced, not at 60 Hz or without a sync is passed over. A standard timing codes its
    // width as (byte + 31) x 8: 97 is 1024, and 0x40 adds 4:3 and 60 Hz. 169 with 0x4F is
    // 1600x1200 at 75 Hz and is skipped, so 129 with 0x00, 1280x800 at 60 Hz, wins.
    const struct {
        const char* pszWhat;
        std::vector<UInt8> vecEdid;
        VO_INTF_SYNC_E eSync;
        const char* pszLog; // the line that names the choice
    } aCases[] = {
        {"detailed first", Edid1280x1024(), VO_OUTPUT_1280x1024_60,
         "got the preferred timing <0xF>(enum) from detailed timings."},
        {"1280x768 only in a detailed timing", Edid1280x768(), VO_OUTPUT_USER,
         "got the preferred timing <0x17>(enum) from detailed timings."},
        {"an interlaced detailed timing is skipped",
         CEdidBuilder().Detailed(0, 7425, 1920, 280, 540, 22, 0x9E).Standard(0, 97, 0x40).Bytes(),
         VO_OUTPUT_1024x768_60, "got the preferred timing <0xE>(enum) from standard timings."},
        {"a detailed format without a sync falls through, then a standard one at 75 Hz",
         CEdidBuilder().Detailed(0, 8550, 1360, 432, 768, 27).Standard(0, 169, 0x4F).Standard(1, 129, 0x00).Bytes(),
         VO_OUTPUT_1280x800_60, "got the preferred timing <0x12>(enum) from standard timings."},
        {"established in table order", CEdidBuilder().Set(35, 0x21).Bytes(), VO_OUTPUT_640x480_60,
         "got the preferred timing <0x16>(enum) from established timings."},
        {"no 60 Hz format of the table", CEdidBuilder().Set(35, 0x80).Set(36, 0x02).Standard(0, 169, 0x4F).Bytes(),
         VO_OUTPUT_BUTT, "decode the edid OK."},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        CVGA objVga("/dev/i2c-1");
        // The cache is filled by hand and the monitor thread is not started, so nothing else
        // writes to it.
        memcpy(objVga.m_aEdidCache, c.vecEdid.data(), 128);
        CLogCapture objLog;
        EXPECT_EQ(objVga.GetPreferredTiming(), c.eSync);
        EXPECT_EQ(objLog.Count(700, c.pszLog), 1u);
        // When no format fits, the line naming a choice must be absent, not just different.
        EXPECT_EQ(objLog.Count("preferred timing"), c.eSync == VO_OUTPUT_BUTT ? 0u : 1u);
    }
}

TEST(VgaTiming, UnparsableEdidIsDumpedAndHasNoTiming)
{
    std::vector<UInt8> vecEdid = Edid1280x1024();
    // Flipping the whole byte changes it by an odd amount, so the block can no longer add up to 0
    // modulo 256.
    vecEdid[127] ^= 0xFF; // bad checksum
    CVGA objVga("/dev/i2c-1");
    memcpy(objVga.m_aEdidCache, vecEdid.data(), 128);
    CLogCapture objLog;
    testing::internal::CaptureStdout();
    EXPECT_EQ(objVga.GetPreferredTiming(), VO_OUTPUT_BUTT);
    std::string strOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(objLog.Count(700, "decode the edid failed."), 1u);
    std::string strExpected;
    std::string strLines = InfoText(vecEdid, "");
    char szHead[40];
    for (UInt32 u32Line = 0; u32Line < 8; ++u32Line) {
        snprintf(szHead, sizeof(szHead), " sink VGA EDID [%08XH]: ", u32Line * 16);
        size_t u32Start = 0;
        // Steps over one newline per earlier line; the substring then runs up to and including the
        // line's own newline.
        for (UInt32 i = 0; i < u32Line; ++i)
            u32Start = strLines.find('\n', u32Start) + 1;
        strExpected += szHead + strLines.substr(u32Start, strLines.find('\n', u32Start) + 1 - u32Start);
    }
    EXPECT_EQ(strOut, strExpected);
    // 1280x768 has no sync of its own and maps to the user sync, while a size outside the table
    // gives VO_OUTPUT_BUTT.
    EXPECT_EQ(CVGA("/dev/i2c-1").GetIntfSync(1280, 768), VO_OUTPUT_USER);
    EXPECT_EQ(CVGA("/dev/i2c-1").GetIntfSync(1280, 960), VO_OUTPUT_BUTT);
}

// Records the thread's events.
struct T_Events {
    std::mutex objLock;
    std::vector<std::pair<int, int>> vec;
    static int Callback(VGA_EVENT_TYPE_E i_eEvent, VO_INTF_SYNC_E i_eSync, void* i_pUser)
    {
        T_Events* p = static_cast<T_Events*>(i_pUser);
        std::lock_guard<std::mutex> objGuard(p->objLock);
        p->vec.emplace_back(int(i_eEvent), int(i_eSync));
        return 0;
    }
    std::vector<std::pair<int, int>> Get()
    {
        std::lock_guard<std::mutex> objGuard(objLock);
        return vec;
    }
};

class VgaMonitor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(getenv("KIV_BOARD"), nullptr) << "run inside an appliance host (kivhost)";
        // Monitors and the info file left by an earlier test would otherwise show up in the first
        // poll.
        CBoardFile::Instance().Clear();
        unlink(MONITOR_INFO_VGA_FILE);
    }
    std::string Simctl(const std::string& i_strArgs)
    {
        std::string strOut;
        EXPECT_EQ(RunSimctl(getenv("KIV_BOARD"), i_strArgs, &strOut), 0) << i_strArgs;
        return strOut;
    }
    // An EDID file the test plugs with simctl.
    std::string EdidFile(const std::string& i_strName, const std::vector<UInt8>& i_vecBytes)
    {
        std::string strPath = "/var/tmpfs/" + i_strName;
        EXPECT_TRUE(WriteBytesFile(strPath, i_vecBytes)) << strPath;
        return strPath;
    }
    // Waits until the thread has read the bus i_u32Polls more times.
    bool WaitPolls(UInt32 i_u32Polls)
    {
        // Counted from the size at the call. An event and its file save follow the read of the
        // same poll, so the next read proves that the previous poll has finished its work; this is
        // why tests wait for polls before looking at the file.
        size_t u32Start = CI2cBus::Instance(1).Journal().Size();
        return WaitFor([&] { return CI2cBus::Instance(1).Journal().Size() >= u32Start + i_u32Polls; }, 20000);
    }
    // Swaps the monitor between two polls: the thread's transfer waits for the board.
    void SwapUnderTheBoardLock(const std::vector<UInt8>& i_vecEdid)
    {
        CBoardFile& objBoard = CBoardFile::Instance();
        // Held across both steps, so that no poll can fall between them and see the connector
        // empty.
        CBoardLockGuard objGuard(objBoard);
        CDdcEdidModel::Unplug(objBoard, CDdcEdidModel::VGA_SINK);
        ASSERT_TRUE(CDdcEdidModel::Plug(objBoard, CDdcEdidModel::VGA_SINK, i_vecEdid, "swap"));
    }

    T_Events m_stEvents;
    using Events = std::vector<std::pair<int, int>>;
};

TEST_F(VgaMonitor, PlugSwapAndUnplugWhileThePollRuns)
{
    CVGA objVga("/dev/i2c-1");
    ASSERT_TRUE(objVga.SetCallback(&T_Events::Callback, &m_stEvents));
    objVga.Start();
    ASSERT_TRUE(WaitPolls(1));
    EXPECT_EQ(ReadFile(MONITOR_INFO_VGA_FILE), "<none>") << "no monitor, nothing to report";

    std::vector<UInt8> vecFirst = Edid1280x1024();
    Simctl("vga plug " + EdidFile("first.bin", vecFirst));
    ASSERT_TRUE(WaitFor([&] { return !m_stEvents.Get().empty(); }));
    ASSERT_TRUE(WaitPolls(2));
    // 15 is VO_OUTPUT_1280x1024_60, the 0xF of the log line above.
    EXPECT_EQ(m_stEvents.Get(), (Events{{0, 15}}));
    EXPECT_EQ(ReadFile(MONITOR_INFO_VGA_FILE), InfoText(vecFirst));

    // The same monitor out and in again between two polls: nothing happened.
    SwapUnderTheBoardLock(vecFirst);
    // Two polls: by the second read, the first one has been compared with the cached EDID and
    // would have reported a change.
    ASSERT_TRUE(WaitPolls(2));
    EXPECT_EQ(m_stEvents.Get().size(), 1u);

    // Another monitor swapped in: its own timing.
    std::vector<UInt8> vecSecond = Edid1280x768();
    SwapUnderTheBoardLock(vecSecond);
    ASSERT_TRUE(WaitFor([&] { return m_stEvents.Get().size() == 2; }));
    // A changed EDID comes as one plug event with the new sync, 23 for the user timing; there is
    // no unplug before it.
    EXPECT_EQ(m_stEvents.Get().back(), std::make_pair(0, 23));
    ASSERT_TRUE(WaitPolls(1));
    EXPECT_EQ(ReadFile(MONITOR_INFO_VGA_FILE), InfoText(vecSecond));

    Simctl("vga unplug");
    ASSERT_TRUE(WaitFor([&] { return m_stEvents.Get().size() == 3; }));
    // An unplug has no timing and carries 24, VO_OUTPUT_BUTT.
    EXPECT_EQ(m_stEvents.Get().back(), std::make_pair(1, 24));
    ASSERT_TRUE(WaitPolls(1));
    EXPECT_EQ(ReadFile(MONITOR_INFO_VGA_FILE), " not attached\n");
    // Polls without a monitor write nothing more.
    unlink(MONITOR_INFO_VGA_FILE);
    ASSERT_TRUE(WaitPolls(2));
    EXPECT_EQ(ReadFile(MONITOR_INFO_VGA_FILE), "<none>");

    // A monitor without a usable 60 Hz format is still reported.
    std::vector<UInt8> vecOdd = CEdidBuilder().Set(35, 0x80).Bytes();
    Simctl("vga plug " + EdidFile("odd.bin", vecOdd));
    ASSERT_TRUE(WaitFor([&] { return m_stEvents.Get().size() == 4; }));
    // The same 24 beside a plug means that the monitor is there but offers no format to use.
    EXPECT_EQ(m_stEvents.Get().back(), std::make_pair(0, 24));
    objVga.StopAndJoin();
    // Stopping with the monitor still connected reports no unplug.
    EXPECT_EQ(m_stEvents.Get().size(), 4u);
}

TEST_F(VgaMonitor, MissingNodeKeepsTheState)
{
    std::vector<UInt8> vecEdid = Edid1280x1024();
    ASSERT_TRUE(CDdcEdidModel::Plug(CBoardFile::Instance(), CDdcEdidModel::VGA_SINK, vecEdid, "t"));
    CVGA objVga("/dev/i2c-1");
    objVga.SetCallback(&T_Events::Callback, &m_stEvents);
    objVga.Start();
    ASSERT_TRUE(WaitFor([&] { return !m_stEvents.Get().empty(); }));
    // Lets the poll that reported the plug finish saving its file before the node is taken away.
    ASSERT_TRUE(WaitPolls(1));

    // Standard error into a file while the node is away.
    fflush(stderr);
    char szErr[] = "/var/tmpfs/vgaerr.XXXXXX";
    int s32ErrFd = mkstemp(szErr);
    ASSERT_GE(s32ErrFd, 0);
    int s32Saved = dup(2);
    dup2(s32ErrFd, 2);
    ASSERT_EQ(rename("/dev/i2c-1", "/dev/i2c-1.away"), 0);
    // The monitor goes while the thread can't open the node, so it can learn of this later but not
    // now.
    ASSERT_TRUE(CDdcEdidModel::Unplug(CBoardFile::Instance(), CDdcEdidModel::VGA_SINK));
    const std::string strLine = "open /dev/i2c-1 failed!\n";
    // Two lines stand for two polls that failed to open the node. The result is kept and judged
    // further down, after the node and standard error have been put back.
    bool bTwice = WaitFor([&] { return ReadFile(szErr) == strLine + strLine; }, 20000);
    ASSERT_EQ(rename("/dev/i2c-1.away", "/dev/i2c-1"), 0);
    dup2(s32Saved, 2);
    close(s32Saved);
    close(s32ErrFd);
    EXPECT_TRUE(bTwice) << ReadFile(szErr);
    EXPECT_EQ(m_stEvents.Get(), (Events{{0, 15}})) << "an unreadable node is neither plug nor unplug";
    EXPECT_EQ(ReadFile(MONITOR_INFO_VGA_FILE), InfoText(vecEdid));
    // Back on the bus, the monitor that went away meanwhile is reported gone.
    ASSERT_TRUE(WaitFor([&] { return m_stEvents.Get().size() == 2; }));
    EXPECT_EQ(m_stEvents.Get().back(), std::make_pair(1, 24));
    objVga.StopAndJoin();
    unlink(szErr);
}

// The optional read function takes the bus's place.
struct T_Reader {
    std::mutex objLock;
    std::vector<UInt8> vecEdid; // empty: no monitor
    int s32Calls = 0;
    static int Read(UInt8* o_pu8Buffer, void* i_pArg)
    {
        T_Reader* p = static_cast<T_Reader*>(i_pArg);
        std::lock_guard<std::mutex> objGuard(p->objLock);
        // Counted before the empty case is looked at, so polls without a monitor are included.
        ++p->s32Calls;
        if (p->vecEdid.empty())
            return -1;
        memcpy(o_pu8Buffer, p->vecEdid.data(), 128);
        // 128 is the number of bytes delivered, one EDID block; -1 above means there is none to
        // read.
        return 128;
    }
    int Calls()
    {
        std::lock_guard<std::mutex> objGuard(objLock);
        return s32Calls;
    }
    void Set(const std::vector<UInt8>& i_vec)
    {
        std::lock_guard<std::mutex> objGuard(objLock);
        vecEdid = i_vec;
    }
};

TEST_F(VgaMonitor, EdidReaderReplacesTheBus)
{
    T_Reader stReader;
    stReader.Set(Edid1280x768());
    CVGA objVga("/dev/i2c-1");
    objVga.SetCallback(&T_Events::Callback, &m_stEvents);
    objVga.SetEdidReader(&T_Reader::Read, &stReader);
    // Taken before Start, so that a single transfer by the thread would make the size differ at
    // the end.
    size_t u32Transfers = CI2cBus::Instance(1).Journal().Size();
    objVga.Start();
    ASSERT_TRUE(WaitFor([&] { return !m_stEvents.Get().empty(); }));
    EXPECT_EQ(m_stEvents.Get(), (Events{{0, 23}}));
    stReader.Set({});
    ASSERT_TRUE(WaitFor([&] { return m_stEvents.Get().size() == 2; }));
    EXPECT_EQ(m_stEvents.Get().back(), std::make_pair(1, 24));
    // One more call after the unplug, and the join that lets it finish, give a repeated event the
    // chance to show up before the count is checked.
    int s32Calls = stReader.Calls();
    ASSERT_TRUE(WaitFor([&] { return stReader.Calls() >= s32Calls + 1; }));
    objVga.StopAndJoin();
    EXPECT_EQ(m_stEvents.Get().size(), 2u);
    EXPECT_EQ(CI2cBus::Instance(1).Journal().Size(), u32Transfers) << "the bus was not read";
}

// The monitor file is replaced whole at each change: a reader that opened
// the old file keeps its whole text. A save that fails (the file read-only)
// leaves the old text and is logged, at a plug and an unplug alike.
TEST_F(VgaMonitor, InfoFileIsReplacedWhole)
{
    T_Reader stReader;
    CVGA objVga("/dev/i2c-1");
    objVga.SetCallback(&T_Events::Callback, &m_stEvents);
    objVga.SetEdidReader(&T_Reader::Read, &stReader);
    const std::vector<UInt8> vecFirst = Edid1280x1024();
    const std::vector<UInt8> vecSecond = Edid1280x768();
    // Plug and unplug alternate, so each step is a change and brings exactly one event. The
    // read-only steps expect the old text although the monitor did change.
    const struct {
        const char* pszWhat;
        std::vector<UInt8> vecEdid; // empty: unplugged
        std::string strFile;
        bool bReadOnly;
    } aSteps[] = {
        {"plug", vecFirst, InfoText(vecFirst), false},
        {"unplug", {}, MONITOR_NOT_ATTACHED, false},
        {"plug, the file read-only", vecSecond, "old\n", true},
        {"unplug, the file read-only", {}, "old\n", true},
    };
    const std::string strFailed = std::string("save the edid cache file <") + MONITOR_INFO_VGA_FILE + "> failed";
    // Started with an empty reader: no monitor has been seen yet, so the first step's file is not
    // touched before its plug.
    objVga.Start();
    size_t nEvents = 0;
    for (const auto& stStep : aSteps) {
        SCOPED_TRACE(stStep.pszWhat);
        // The file is set up and the log capture opened before the reader changes, because the
        // thread may poll and save at any moment after that.
        CStatusFileCase objFile(MONITOR_INFO_VGA_FILE, "old\n", stStep.bReadOnly);
        ASSERT_TRUE(objFile.Ok());
        CLogCapture objLog;
        stReader.Set(stStep.vecEdid);
        // The event comes in the read-only steps as well; a failed save doesn't hold it back.
        ASSERT_TRUE(WaitFor([&] { return m_stEvents.Get().size() == nEvents + 1; }));
        ++nEvents;
        // The save follows the event in the same poll.
        if (stStep.bReadOnly)
            EXPECT_TRUE(WaitFor([&] { return objLog.Count(300, strFailed) == 1; }));
        else
            EXPECT_TRUE(WaitFor([&] { return ReadFile(MONITOR_INFO_VGA_FILE) == stStep.strFile; }));
        EXPECT_EQ(ReadFile(MONITOR_INFO_VGA_FILE), stStep.strFile);
        // The handle opened before the step still reads the old text, which would not be so if the
        // file were rewritten in place.
        EXPECT_EQ(objFile.HeldText(), "old\n") << "a reader of the old file reads it whole";
    }
    objVga.StopAndJoin();
}
} // namespace
