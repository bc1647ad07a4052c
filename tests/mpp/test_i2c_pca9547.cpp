// Register access through the board's PCA9547 multiplexers and GPIO
// branches under the bus semaphore. Runs in its own appliance host (a
// private IPC namespace for the semaphore, the board's "/dev/i2c-0").
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mpp/pca9547.h"

#include "boardfile.h"
#include "i2cbus.h"
#include "i2cregisterfile.h"
#include "i2ctestutil.h"
#include "pca9547model.h"
#include "registerspace.h"
#include "sandboxbustest.h"

namespace {
const UInt8 CHIP = 0x30;        // 8-bit 0x60, the same address behind several channels
const UInt8 BRANCH_CHIP = 0x32; // 8-bit 0x64
// EIO is 5 on Linux, the number that follows FAIL in the expected journal lines.
const int EIO_CODE = EIO;

// Places chips behind channels 0 and 1 of the multiplexer at 0x70, channel 3 of the one at 0x74,
// and GPIO branches 9 and 10. The three behind multiplexers share one address, so the chip that
// ends up holding a value shows which route the transfer took.
class Pca9547 : public CSandboxBusTest
{
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, because the descriptor and the bus used
        // by these tests come from it.
        CSandboxBusTest::SetUp();
        CRegisterSpace::Instance().Journal().Clear();
        m_objMux0.AttachBehind(0, CHIP, &m_objCh0);
        m_objMux0.AttachBehind(1, CHIP, &m_objCh1);
        m_objMux1.AttachBehind(3, CHIP, &m_objMux1Ch3);
        CPca9547Model::AttachOnBranch(9, BRANCH_CHIP, &m_objBranch9);
        CPca9547Model::AttachOnBranch(10, BRANCH_CHIP, &m_objBranch10);
    }
    void TearDown() override
    {
        // All five chips are members of the fixture, so the bus must let go of them before they
        // are destroyed.
        for (CI2cDevice* pChip : {&m_objCh0, &m_objCh1, &m_objMux1Ch3, &m_objBranch9, &m_objBranch10})
            m_objBus.Detach(pChip);
        CSandboxBusTest::TearDown();
    }
    std::vector<std::string> Journal() { return m_objBus.Journal().Entries(); }
    // Journal entries of one 7-bit address.
    std::vector<std::string> JournalOf(const char* i_pszAddr)
    {
        return m_objBus.Journal().EntriesStartingWith(i_pszAddr);
    }
    // Arms an EIO for the given transfers to one address, counted from 1. For example {1, 2, 3, 4,
    // 5, 7} lets the sixth transfer through and fails the seventh.
    void FailNth(const char* i_pszAddr, std::vector<UInt32> i_vecNth)
    {
        for (UInt32 u32Nth : i_vecNth)
            m_objBus.Faults().FailNth("RDWR", EIO_CODE, u32Nth, i_pszAddr);
    }

    // Models are looked up by 7-bit address, while the calls under test take the 8-bit form: 0xE0
    // >> 1 is 0x70 and 0xE8 >> 1 is 0x74.
    CPca9547Model& m_objMux0 = CPca9547Model::Instance(0x70);
    CPca9547Model& m_objMux1 = CPca9547Model::Instance(0x74);
    CI2cRegisterFile m_objCh0{CBoardFile::Instance(), "mux0-ch0"};
    CI2cRegisterFile m_objCh1{CBoardFile::Instance(), "mux0-ch1"};
    CI2cRegisterFile m_objMux1Ch3{CBoardFile::Instance(), "mux1-ch3"};
    CI2cRegisterFile m_objBranch9{CBoardFile::Instance(), "branch9"};
    CI2cRegisterFile m_objBranch10{CBoardFile::Instance(), "branch10"};
};

TEST_F(Pca9547, RegisterAccessReachesTheSelectedChannelOnly)
{
    UInt8 au8Rec[3] = {0x60, 0x10, 0xA1};
    // The control value is the enable bit 8 plus the channel number: 8 selects channel 0, 9
    // channel 1 and 0x0B channel 3.
    EXPECT_EQ(WriteByte2(m_s32Fd, 0xE0, 8, au8Rec, 0), 1);
    UInt8 au8Rec1[3] = {0x60, 0x10, 0xB2};
    EXPECT_EQ(WriteByte2(m_s32Fd, 0xE0, 9, au8Rec1, 0), 1);
    EXPECT_EQ(m_objCh0.Get(0x10), 0xA1);
    EXPECT_EQ(m_objCh1.Get(0x10), 0xB2);
    // The multiplexer keeps the last selection after the call, so the read below has to switch it
    // back to channel 0.
    EXPECT_EQ(m_objMux0.Control(), 9);

    UInt8 au8Read[3] = {0x60, 0x10, 0};
    EXPECT_EQ(ReadByte2(m_s32Fd, 0xE0, 8, au8Read, 0), 2);
    EXPECT_EQ(au8Read[2], 0xA1);

    // The second multiplexer, switching the first one off on the way.
    UInt8 au8Rec3[3] = {0x60, 0x10, 0xC3};
    EXPECT_EQ(WriteByte2(m_s32Fd, 0xE8, 0x0B, au8Rec3, 1), 1);
    EXPECT_EQ(m_objMux1Ch3.Get(0x10), 0xC3);
    // Both multiplexers lead to a chip at 0x30. If the first stayed on, channel 1 would answer the
    // same address as the intended chip.
    EXPECT_EQ(m_objMux0.Control(), 0);
    EXPECT_EQ(m_objCh0.Get(0x10), 0xA1);
    EXPECT_EQ(m_objCh1.Get(0x10), 0xB2);
    // 1 means the lock is free, so every call above gave back what it took.
    EXPECT_EQ(I2cSemValue(), 1);
}

TEST_F(Pca9547, ChipBehindAnotherChannelIsUnreachable)
{
    CStreamCapture objErr(stderr);
    UInt8 au8Read[3] = {0x60, 0x10, 0x77};
    EXPECT_EQ(ReadByte2(m_s32Fd, 0xE0, 0x0A, au8Read, 0), -1); // channel 2: nobody at 0x30
    // A failed read leaves the caller's value byte as it was.
    EXPECT_EQ(au8Read[2], 0x77);
    char szLine[128];
    snprintf(szLine, sizeof(szLine), "ioctl i2c read long error: No such device or address, 60, 10, nRet:-1, fd:%d\n",
             m_s32Fd);
    // Each of the six attempts prints its own line, and the lock is still released after the last
    // one.
    EXPECT_EQ(objErr.Take(), Times(6, szLine));
    EXPECT_EQ(JournalOf("0x30"), std::vector<std::string>(6, "0x30 W 10 NAK"));
    EXPECT_EQ(I2cSemValue(), 1);
}

// One row of the selection test: the control values both multiplexers start with, the transfers
// that fail, and the result, bus traffic, messages and second control value expected afterwards.
struct T_SelectCase {
    const char* pszName;
    UInt8 u8Mux;
    Bool bOthersOff;
    UInt8 u8Preset70, u8Preset74;
    std::vector<UInt32> vecFail70, vecFail74; // which transfers to each multiplexer fail
    SInt32 s32Result;
    std::vector<std::string> vecJournal;
    std::string strStderr;
    UInt8 u8After74;
};

const std::string READ_ERR = "ioctl i2c read error: Input/output error\n";
const std::string WRITE_ERR = "ioctl i2c write failed:Input/output error\n";
const std::string R70_FAIL = "0x70 R 1 FAIL 5";
const std::string R74_FAIL = "0x74 R 1 FAIL 5";

// Takes the first list by value so that it can be extended and returned without changing the
// caller's.
std::vector<std::string> Join(std::vector<std::string> i_vecA, const std::vector<std::string>& i_vecB)
{
    i_vecA.insert(i_vecA.end(), i_vecB.begin(), i_vecB.end());
    return i_vecA;
}

// Selection reads the control register and writes it only if it differs. Reads and writes on both
// multiplexers draw on one budget: five failures are absorbed and the sixth ends the call.
TEST_F(Pca9547, ChannelSelectionAndItsFailureBudget)
{
    // In the last row three failures at 0x70 still let its channel be selected. Three more at 0x74
    // make six, so the call returns -1 and 0x74 keeps 0x0B although 0x70 has already switched.
    const std::vector<T_SelectCase> vecCases = {
        {"already selected: one read, no write", 0xE0, 0, 0x08, 0x0B, {}, {}, 1, {"0x70 R 1 = 08"}, "", 0x0B},
        {"address 0xE4 refused without a transfer",
         0xE4,
         1,
         0,
         0x0B,
         {},
         {},
         -1,
         {},
         "In Pca9547ChannelSelect, PCA9547 address error, i_u8Address = 0x[e4]\n",
         0x0B},
        {"others off switches the other multiplexer off",
         0xE0,
         1,
         0,
         0x0B,
         {},
         {},
         1,
         {"0x70 R 1 = 00", "0x70 W 08", "0x74 R 1 = 0b", "0x74 W 00"},
         "",
         0},
        {"other multiplexer already off: read only",
         0xE0,
         1,
         0,
         0,
         {},
         {},
         1,
         {"0x70 R 1 = 00", "0x70 W 08", "0x74 R 1 = 00"},
         "",
         0},
        {"five failures are tolerated",
         0xE0,
         0,
         0,
         0,
         {1, 2, 3, 4, 5},
         {},
         1,
         Join(std::vector<std::string>(5, R70_FAIL), {"0x70 R 1 = 00", "0x70 W 08"}),
         Times(5, READ_ERR),
         0},
        {"six failed reads end the selection",
         0xE0,
         0,
         0,
         0,
         {1, 2, 3, 4, 5, 6},
         {},
         -1,
         std::vector<std::string>(6, R70_FAIL),
         Times(6, READ_ERR) + "In Pca9547ChannelSelect, call ReadByteShort failure!\n",
         0},
        {"five failed reads, a good read and a failed write",
         0xE0,
         0,
         0,
         0,
         {1, 2, 3, 4, 5, 7},
         {},
         -1,
         Join(std::vector<std::string>(5, R70_FAIL), {"0x70 R 1 = 00", "0x70 W 08 FAIL 5"}),
         Times(5, READ_ERR) + WRITE_ERR + "In Pca9547ChannelSelect, call WriteByteShort failure!\n",
         0},
        {"one budget for both multiplexers",
         0xE0,
         1,
         0,
         0x0B,
         {1, 2, 3},
         {1, 2, 3},
         -1,
         Join(Join(std::vector<std::string>(3, R70_FAIL), {"0x70 R 1 = 00", "0x70 W 08"}),
              std::vector<std::string>(3, R74_FAIL)),
         Times(6, READ_ERR) + "In Pca9547ChannelSelect, call ReadByteShort failure!\n",
         0x0B},
    };
    for (const T_SelectCase& c : vecCases) {
        SCOPED_TRACE(c.pszName);
        m_objMux0.SetControl(c.u8Preset70);
        m_objMux1.SetControl(c.u8Preset74);
        m_objBus.Journal().Clear();
        // Old faults are dropped before this row arms its own, so one that an earlier row left
        // unused cannot strike here.
        m_objBus.Faults().Clear();
        FailNth("0x70", c.vecFail70);
        FailNth("0x74", c.vecFail74);
        CStreamCapture objErr(stderr);
        // Every row asks for control value 8. That is why a preset of 0x08 needs no write and the
        // others show "0x70 W 08".
        EXPECT_EQ(Pca9547ChannelSelect(m_s32Fd, c.u8Mux, 8, c.bOthersOff), c.s32Result);
        EXPECT_EQ(objErr.Take(), c.strStderr);
        EXPECT_EQ(Journal(), c.vecJournal);
        // Tells whether the other multiplexer was really switched off, or left alone when that was
        // not asked for or the call ended early.
        EXPECT_EQ(m_objMux1.Control(), c.u8After74);
    }
}

TEST_F(Pca9547, RegisterTransferGetsSixAttempts)
{
    m_objCh0.Set(0x10, 0x3C);
    // Only transfers to the chip fail; the multiplexer at 0x70 answers normally, so this exercises
    // the retries of the register transfer and not those of the selection.
    FailNth("0x30", {1, 2, 3, 4, 5});
    UInt8 au8Read[3] = {0x60, 0x10, 0};
    {
        CStreamCapture objErr(stderr);
        EXPECT_EQ(ReadByte2(m_s32Fd, 0xE0, 8, au8Read, 0), 2);
        char szLine[128];
        snprintf(szLine, sizeof(szLine), "ioctl i2c read long error: Input/output error, 60, 10, nRet:-1, fd:%d\n",
                 m_s32Fd);
        // Five failures print five lines, and the sixth attempt delivers the value with the normal
        // result of 2.
        EXPECT_EQ(objErr.Take(), Times(5, szLine));
    }
    EXPECT_EQ(au8Read[2], 0x3C);
    EXPECT_EQ(I2cSemValue(), 1);

    // All six fail: the last result, and the lock is still given back.
    m_objBus.Faults().FailAlways("RDWR", EIO_CODE, "0x30");
    // Emptied so that the six journal lines below come from the write alone and not from the read
    // attempts above.
    m_objBus.Journal().Clear();
    UInt8 au8Rec[3] = {0x60, 0x11, 0x99};
    {
        CStreamCapture objErr(stderr);
        EXPECT_EQ(WriteByte2(m_s32Fd, 0xE0, 8, au8Rec, 0), -1);
        EXPECT_EQ(objErr.Take(), Times(6, "ioctl i2c write failed:[Input/output error], addr 0x60\n"));
    }
    EXPECT_EQ(JournalOf("0x30"), std::vector<std::string>(6, "0x30 W 11 99 FAIL 5"));
    // An injected failure never reaches the chip, so the register keeps its initial 0.
    EXPECT_EQ(m_objCh0.Get(0x11), 0);
    EXPECT_EQ(I2cSemValue(), 1);
}

TEST_F(Pca9547, FailedSelectionSkipsTheTransfer)
{
    m_objBus.Faults().FailAlways("RDWR", EIO_CODE, "0x70");
    UInt8 au8Read[3] = {0x60, 0x10, 0};
    CStreamCapture objErr(stderr);
    EXPECT_EQ(ReadByte2(m_s32Fd, 0xE0, 8, au8Read, 0), -1);
    EXPECT_EQ(objErr.Take(), Times(6, READ_ERR) + "In Pca9547ChannelSelect, call ReadByteShort failure!\n"
                                                  "In WriteByte, call Pca9547ChannelSelect failure!\n");
    // After a failed selection the multiplexer may still point at another channel, where a
    // different chip could have the same address. The transfer must therefore not be attempted at
    // all.
    EXPECT_TRUE(JournalOf("0x30").empty());
    // The lock is taken before the selection, so this early way out has to release it too.
    EXPECT_EQ(I2cSemValue(), 1);
}

TEST_F(Pca9547, GpioBranches)
{
    struct T_Case {
        UInt8 u8Branch;
        UInt32 u32Line9, u32Line10; // what the select registers read afterwards
        CI2cRegisterFile* pReached;
    };
    // Branch 9 sets bit 0 of the first select register and branch 10 sets bit 1 of the second.
    // Numbers 8 and 11 on either side clear both, so no chip can be reached.
    const std::vector<T_Case> vecCases = {
        {9, 1, 0, &m_objBranch9}, {10, 0, 2, &m_objBranch10}, {8, 0, 0, nullptr}, {11, 0, 0, nullptr}};
    CRegisterSpace& objRegs = CRegisterSpace::Instance();
    for (const T_Case& c : vecCases) {
        SCOPED_TRACE(int(c.u8Branch));
        // Zeroed for each row, so a value left by an earlier branch cannot pass for this one's.
        m_objBranch9.Set(0x20, 0);
        m_objBranch10.Set(0x20, 0);
        objRegs.Journal().Clear();
        // The value carries the branch number, 0x49 for branch 9 and 0x4A for branch 10, so a
        // write that took the wrong branch would show.
        UInt8 au8Rec[3] = {0x64, 0x20, UInt8(0x40 + c.u8Branch)};
        CStreamCapture objOut(stdout);
        SInt32 s32Ret = WriteByte3(m_s32Fd, c.u8Branch, au8Rec);
        UInt8 au8Read[3] = {0x64, 0x20, 0};
        SInt32 s32ReadRet = ReadByte3(m_s32Fd, c.u8Branch, au8Read);
        std::string strOut = objOut.Take();
        char szSet[2][64];
        snprintf(szSet[0], sizeof(szSet[0]), "SetReg 0x20150004 0x%08X -> 0", c.u32Line9);
        snprintf(szSet[1], sizeof(szSet[1]), "SetReg 0x20150008 0x%08X -> 0", c.u32Line10);
        // Both select registers are set on every call, in this order, even when one only receives
        // 0. Otherwise the previously chosen branch would stay connected. The pair appears twice,
        // once for the write and once for the read.
        EXPECT_EQ(objRegs.Journal().EntriesStartingWith("SetReg"),
                  (std::vector<std::string>{szSet[0], szSet[1], szSet[0], szSet[1]}));
        EXPECT_EQ(objRegs.Peek(0x20150004), c.u32Line9);
        EXPECT_EQ(objRegs.Peek(0x20150008), c.u32Line10);
        if (c.pReached) {
            EXPECT_EQ(s32Ret, 1);
            EXPECT_EQ(s32ReadRet, 2);
            EXPECT_EQ(c.pReached->Get(0x20), 0x40 + c.u8Branch);
            EXPECT_EQ(au8Read[2], 0x40 + c.u8Branch);
            EXPECT_EQ(strOut, "");
        } else {
            EXPECT_LT(s32Ret, 0);
            EXPECT_LT(s32ReadRet, 0);
            char szLine[64];
            snprintf(szLine, sizeof(szLine), " ======%d 64:20\n", m_s32Fd);
            // The capture spans both calls, so six lines is the total for the failed write and the
            // failed read together.
            EXPECT_EQ(strOut, Times(6, szLine));
        }
        CI2cRegisterFile* pOther = c.pReached == &m_objBranch9 ? &m_objBranch10 : &m_objBranch9;
        EXPECT_EQ(pOther->Get(0x20), 0);
    }
    EXPECT_EQ(I2cSemValue(), 1);
}

TEST_F(Pca9547, SemaphoreCreatedFreeAndJoinedAsFound)
{
    // Opening first makes sure there is a set to delete, so the test starts from none whatever ran
    // before it.
    ASSERT_EQ(OpenSemaphore(), 0);
    ASSERT_EQ(DelSemValue(), 0);
    // -1 stands for a set that does not exist, as distinct from 0 for a held lock and 1 for a free
    // one.
    EXPECT_EQ(I2cSemValue(), -1);

    // The first opener creates the set, free, for everybody.
    ASSERT_EQ(OpenSemaphore(), 0);
    EXPECT_EQ(I2cSemValue(), 1);
    struct semid_ds stDs = {};
    ASSERT_EQ(semctl(semget(I2C_SEM_KEY, 1, 0), 0, IPC_STAT, &stDs), 0);
    // Read and write for everybody, so that processes of other users can take the same lock.
    EXPECT_EQ(stDs.sem_perm.mode & 0777, 0666u);

    // A set that exists already is joined as it is (held here by "another process").
    ASSERT_EQ(DelSemValue(), 0);
    int s32Id = semget(I2C_SEM_KEY, 1, IPC_CREAT | 0666);
    ASSERT_GE(s32Id, 0);
    // A value of 0 makes the lock look held from the moment the set exists.
    ASSERT_EQ(semctl(s32Id, 0, SETVAL, 0), 0);
    EXPECT_EQ(OpenSemaphore(), 0);
    // Opening must not reset the value: setting it to 1 would free a lock that another process is
    // still holding.
    EXPECT_EQ(I2cSemValue(), 0);
    // Frees the lock on behalf of the pretended holder; otherwise the write below would find it
    // taken.
    ASSERT_EQ(semctl(s32Id, 0, SETVAL, 1), 0);
    UInt8 au8Rec[3] = {0x60, 0x01, 0x02};
    EXPECT_EQ(WriteByte2(m_s32Fd, 0xE0, 8, au8Rec, 0), 1);
    EXPECT_EQ(I2cSemValue(), 1);
}

TEST_F(Pca9547, LockOfADeadHolderIsGivenBack)
{
    // The child takes the lock and leaves through _exit without releasing it, which also keeps it
    // from running the rest of the test program.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        _exit(OpenSemaphore() == 0 && SemaphoreP() == 0 ? 0 : 1); // dies holding the lock
    int s32Status = 0;
    ASSERT_EQ(waitpid(pid, &s32Status, 0), pid);
    ASSERT_TRUE(WIFEXITED(s32Status) && WEXITSTATUS(s32Status) == 0);
    // Nobody called the release, so the 1 comes from the kernel undoing the dead process's
    // semaphore operation (SEM_UNDO). The waitpid above makes sure that the child has ended before
    // the value is read.
    EXPECT_EQ(I2cSemValue(), 1);
    UInt8 au8Rec[3] = {0x60, 0x01, 0x02};
    EXPECT_EQ(WriteByte2(m_s32Fd, 0xE0, 9, au8Rec, 0), 1);
    EXPECT_EQ(m_objCh1.Get(0x01), 0x02);
}

// A chip that counts, for every process of the board, the writes it got
// that were meant for another one (a value with the other top bit).
class CStrayCounter : public CI2cRegisterFile
{
public:
    // The top bit is 0x80 or 0 and marks the values meant for this chip. The counter has a board
    // region of its own, named after the chip, which makes it visible to both processes.
    CStrayCounter(const std::string& i_strName, UInt8 i_u8TopBit)
        : CI2cRegisterFile(CBoardFile::Instance(), i_strName), m_strCount(i_strName + "-strays"), m_u8TopBit(i_u8TopBit)
    {
    }
    UInt32 Strays()
    {
        CBoardLockGuard objGuard(Board());
        UInt32* pCount = reinterpret_cast<UInt32*>(Board().Region(m_strCount, sizeof(UInt32)));
        // If the region cannot be had, the result is the largest value, so a comparison with 0
        // fails instead of passing unnoticed.
        return pCount ? *pCount : ~0u;
    }

protected:
    void OnRegWrite(UInt32, UInt8 i_u8Value) override
    {
        UInt32* pCount = reinterpret_cast<UInt32*>(Board().Region(m_strCount, sizeof(UInt32)));
        // With a top bit of 0, a value such as 0x85 is a stray, because 0x85 & 0x80 is 0x80. On
        // the chip with 0x80 the same value is expected.
        if (pCount && (i_u8Value & 0x80) != m_u8TopBit)
            ++*pCount;
    }

private:
    std::string m_strCount;
    UInt8 m_u8TopBit;
};

// Two processes switch the multiplexer between their channels for every
// write; without the lock some writes would land behind the other channel.
TEST_F(Pca9547, ProcessesDoNotSwitchTheBusUnderEachOther)
{
    const int WRITES = 2000;
    CStrayCounter objCh4("mux0-ch4", 0x80), objCh5("mux0-ch5", 0);
    m_objMux0.AttachBehind(4, CHIP, &objCh4);
    m_objMux0.AttachBehind(5, CHIP, &objCh5);
    // Register numbers wrap at 256 and values repeat every 128, so register 0x7F gets 0x7F plus
    // the top bit on every pass. Returns how many writes failed.
    auto fnWriteAll = [&](UInt8 i_u8Control, UInt8 i_u8TopBit) {
        int s32Failed = 0;
        for (int i = 0; i < WRITES; ++i) {
            UInt8 au8Rec[3] = {0x60, UInt8(i), UInt8(i_u8TopBit | (i & 0x7F))};
            s32Failed += WriteByte2(m_s32Fd, 0xE0, i_u8Control, au8Rec, 0) < 0;
        }
        return s32Failed;
    };
    // The pipe is a starting gate: the child blocks in read until the parent sends one byte.
    int as32Go[2];
    ASSERT_EQ(pipe(as32Go), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char c;
        // Exit status 0 means that the byte arrived and none of the child's writes failed, which
        // is all the parent can learn from it directly.
        _exit(read(as32Go[0], &c, 1) == 1 && fnWriteAll(0x0D, 0) == 0 ? 0 : 1);
    }
    // Both start together, so their selections really compete.
    ASSERT_EQ(write(as32Go[1], "g", 1), 1);
    EXPECT_EQ(fnWriteAll(0x0C, 0x80), 0);
    close(as32Go[0]);
    close(as32Go[1]);
    int s32Status = 0;
    // The child must have finished before the counters are read, or its last writes could be
    // missed.
    ASSERT_EQ(waitpid(pid, &s32Status, 0), pid);
    EXPECT_TRUE(WIFEXITED(s32Status) && WEXITSTATUS(s32Status) == 0);
    // These chips are locals that TearDown does not know, so they are detached here. Their counts
    // live in the board's regions and can still be read afterwards.
    m_objBus.Detach(&objCh4);
    m_objBus.Detach(&objCh5);
    EXPECT_EQ(objCh4.Strays(), 0u);
    EXPECT_EQ(objCh5.Strays(), 0u);
    // Zero strays would also result from no writes at all. 0xFF is 0x80 | 0x7F from the parent,
    // and 0x7F is the child's value, seen here through the shared board file.
    EXPECT_EQ(objCh4.Get(0x7F), 0xFF); // both did write
    EXPECT_EQ(objCh5.Get(0x7F), 0x7F);
    EXPECT_EQ(I2cSemValue(), 1);
}
} // namespace
