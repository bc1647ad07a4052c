/*
 * Sends ioctl requests to I2C descriptors and checks the result, errno, the chips' registers and
 * the bus journal. The fixture opens a temporary file as /dev/i2c-0, attaches a register chip at
 * 0x48 to bus 0 and sends messages with Transfer(). A transfer first meets the fault rules, then
 * goes message by message to the chips, and leaves one journal line. The bus and board are shared
 * instances, so SetUp clears them and chips owned by a test must be detached before they go out of
 * scope. The last test uses a bus of its own, found by path and filled by simctl.
 */
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "boardfile.h"
#include "boardtestutil.h"
#include "deviceregistry.h"
#include "i2cbus.h"
#include "i2cregisterfile.h"
#include "tempdevicefd.h"
#include "testselect.h"

namespace {
// At start-up of a run of this source's tests only (testselect.h).
const int s_s32NoBoard = kivtest::SourceSelected(__FILE__) ? unsetenv("KIV_BOARD") : 0;

// A chip whose status register 0x00 clears when read, as interrupt status registers do.
class CClearOnRead : public CI2cRegisterFile
{
public:
    using CI2cRegisterFile::CI2cRegisterFile;

protected:
    // i_u8Stored was fetched before the register is cleared here, so the reader still gets the old
    // value while the next read gives 0.
    UInt8 OnRegRead(UInt32 i_u32Reg, UInt8 i_u8Stored) override
    {
        if (i_u32Reg == 0)
            Regs()[0] = 0;
        return i_u8Stored;
    }
};

// A descriptor on a temporary file that the board takes for "/dev/i2c-0",
// as a unit test of a driver would set it up.
class I2cBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(s_s32NoBoard, 0);
        m_s32Fd = m_objDev.Open("/dev/i2c-0");
        ASSERT_GE(m_s32Fd, 0);
        CBoardFile::Instance().Clear();
        m_objBus.Journal().Clear();
        m_objBus.Faults().Clear();
        m_objBus.Attach(0x48, &m_objChip);
    }
    void TearDown() override
    {
        // The bus instance outlives the fixture and holds a pointer to m_objChip, which is
        // destroyed with it.
        m_objBus.Detach(&m_objChip);
        m_objDev.Close();
    }

    // One I2C_RDWR transfer; returns ioctl's result, errno in m_s32Errno.
    int Transfer(std::vector<i2c_msg> io_vecMsgs)
    {
        i2c_rdwr_ioctl_data data{io_vecMsgs.data(), UInt32(io_vecMsgs.size())};
        errno = 0;
        int s32Ret = ioctl(m_s32Fd, I2C_RDWR, &data);
        // Saved at once, because later library calls may change errno before a test looks at it.
        m_s32Errno = errno;
        return s32Ret;
    }
    // The message points into the caller's vector without copying it, so the vector must live, and
    // must not be resized, until the transfer is done. Taking a non-const reference keeps
    // temporaries out.
    static i2c_msg Wr(UInt16 i_u16Addr, std::vector<UInt8>& io_vecData)
    {
        return i2c_msg{i_u16Addr, 0, UInt16(io_vecData.size()), io_vecData.data()};
    }
    // The read length is the vector's current size, so callers size it first.
    static i2c_msg Rd(UInt16 i_u16Addr, std::vector<UInt8>& o_vecData)
    {
        return i2c_msg{i_u16Addr, I2C_M_RD, UInt16(o_vecData.size()), o_vecData.data()};
    }

    CI2cBus& m_objBus = CI2cBus::Instance(0);
    CClearOnRead m_objChip{CBoardFile::Instance(), "test-chip@0x48"};
    CTempDeviceFd m_objDev;
    int m_s32Fd = -1;
    int m_s32Errno = 0;
};

TEST_F(I2cBus, WriteThenReadWithAutoIncrement)
{
    // The first byte sets the register pointer and the rest are data: AA goes to 0x10, BB to 0x11
    // and CC to 0x12.
    std::vector<UInt8> vecWrite = {0x10, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(Transfer({Wr(0x48, vecWrite)}), 1);
    std::vector<UInt8> vecReg = {0x11};
    std::vector<UInt8> vecRead(2);
    // Success returns the number of messages, here 2: one that sets the pointer to 0x11 and one
    // that reads from it.
    EXPECT_EQ(Transfer({Wr(0x48, vecReg), Rd(0x48, vecRead)}), 2);
    EXPECT_EQ(vecRead, (std::vector<UInt8>{0xBB, 0xCC}));
    // The pointer goes on from where the last read stopped.
    std::vector<UInt8> vecNext(1, 0xFF);
    EXPECT_EQ(Transfer({Rd(0x48, vecNext)}), 1);
    // Reading 0x11 and 0x12 left the pointer at 0x13, which was never written. The buffer was
    // preset to 0xFF, so the 0x00 must come from the chip, and the pointer moves on to 0x14.
    EXPECT_EQ(vecNext[0], 0x00);
    EXPECT_EQ(m_objChip.Pointer(), 0x14u);
    EXPECT_EQ(m_objChip.Get(0x12), 0xCC);
    // The chip's own behaviour: register 0 clears when read.
    m_objChip.Set(0, 0x81);
    std::vector<UInt8> vecZero = {0x00};
    std::vector<UInt8> vecStatus(1);
    Transfer({Wr(0x48, vecZero), Rd(0x48, vecStatus)});
    EXPECT_EQ(vecStatus[0], 0x81);
    EXPECT_EQ(m_objChip.Get(0), 0x00);

    // One line for each transfer, its messages joined by a bar. The test's direct Get() and Set()
    // calls leave no line.
    EXPECT_EQ(m_objBus.Journal().Entries(),
              (std::vector<std::string>{"0x48 W 10 aa bb cc", "0x48 W 11 | 0x48 R 2 = bb cc", "0x48 R 1 = 00",
                                        "0x48 W 00 | 0x48 R 1 = 81"}));
}

TEST_F(I2cBus, SixteenBitAddressChipWrapsAtItsEnd)
{
    // 0x57 is the board's manufacture EEPROM; this one sits beside it.
    CI2cRegisterFile objEeprom(CBoardFile::Instance(), "test-eeprom", 4096, 2);
    m_objBus.Attach(0x56, &objEeprom);
    // With two address bytes, 0x0F 0xFF selects 0x0FFF, the last of 4096 cells. 0x11 lands there
    // and 0x22 wraps round to 0x0000.
    std::vector<UInt8> vecWrite = {0x0F, 0xFF, 0x11, 0x22};
    EXPECT_EQ(Transfer({Wr(0x56, vecWrite)}), 1);
    EXPECT_EQ(objEeprom.Get(0x0FFF), 0x11);
    EXPECT_EQ(objEeprom.Get(0x0000), 0x22);
    std::vector<UInt8> vecAddr = {0x0F, 0xFF};
    std::vector<UInt8> vecRead(2);
    EXPECT_EQ(Transfer({Wr(0x56, vecAddr), Rd(0x56, vecRead)}), 2);
    EXPECT_EQ(vecRead, (std::vector<UInt8>{0x11, 0x22}));
    m_objBus.Detach(&objEeprom);
}

TEST_F(I2cBus, AbsentAddressNaks)
{
    std::vector<UInt8> vecReg = {0x00};
    std::vector<UInt8> vecRead(1);
    // The transfer stops at the message that got no answer, so the journal shows the write with
    // NAK and no read after it.
    EXPECT_EQ(Transfer({Wr(0x4a, vecReg), Rd(0x4a, vecRead)}), -1);
    EXPECT_EQ(m_s32Errno, ENXIO);
    // A later message to an absent chip fails the transfer after the first went through.
    std::vector<UInt8> vecWrite = {0x05, 0x66};
    EXPECT_EQ(Transfer({Wr(0x48, vecWrite), Rd(0x4a, vecRead)}), -1);
    EXPECT_EQ(m_s32Errno, ENXIO);
    // The first message has already taken effect; a failed transfer is not rolled back.
    EXPECT_EQ(m_objChip.Get(5), 0x66);
    EXPECT_EQ(m_objBus.Journal().Entries(), (std::vector<std::string>{"0x4a W 00 NAK", "0x48 W 05 66 | 0x4a R 1 NAK"}));
}

TEST_F(I2cBus, InjectedFailures)
{
    // Arms the second matching transfer only: the write of 0x01 passes, 0x02 fails with EIO, and
    // 0x03 passes again.
    m_objBus.Faults().FailNth("RDWR", EIO, 2, "0x48");
    std::vector<UInt8> vecWrite = {0x01, 0x01};
    EXPECT_EQ(Transfer({Wr(0x48, vecWrite)}), 1);
    vecWrite[1] = 0x02;
    EXPECT_EQ(Transfer({Wr(0x48, vecWrite)}), -1);
    EXPECT_EQ(m_s32Errno, EIO);
    EXPECT_EQ(m_objChip.Get(1), 0x01) << "a failed transfer reaches no chip";
    vecWrite[1] = 0x03;
    EXPECT_EQ(Transfer({Wr(0x48, vecWrite)}), 1);
    EXPECT_EQ(m_objChip.Get(1), 0x03);
    m_objBus.Faults().FailAlways("RDWR", ETIMEDOUT);
    EXPECT_EQ(Transfer({Wr(0x48, vecWrite)}), -1);
    EXPECT_EQ(m_s32Errno, ETIMEDOUT);
    // A transfer stopped by a rule is still recorded, with the errno at the end; EIO is 5.
    EXPECT_EQ(m_objBus.Journal().Entries()[1], "0x48 W 01 02 FAIL 5");
}

TEST_F(I2cBus, ChipsBehindASwitchAnswerOnlyWhileSelected)
{
    int s32Channel = 0;
    CI2cRegisterFile objFirst(CBoardFile::Instance(), "first@0x4c");
    CI2cRegisterFile objSecond(CBoardFile::Instance(), "second@0x4c");
    objFirst.Set(0, 1);
    objSecond.Set(0, 2);
    // Both chips share one address. The conditions capture s32Channel by reference and are asked
    // anew as it changes, so assigning the variable is enough to switch chips. At most one
    // condition holds at a time, and with 0 neither does, so the address NAKs.
    m_objBus.Attach(0x4C, &objFirst, [&] { return s32Channel == 1; });
    m_objBus.Attach(0x4C, &objSecond, [&] { return s32Channel == 2; });
    std::vector<UInt8> vecReg = {0x00};
    std::vector<UInt8> vecRead(1);
    for (int s32Select : {1, 2, 0}) {
        s32Channel = s32Select;
        int s32Ret = Transfer({Wr(0x4C, vecReg), Rd(0x4C, vecRead)});
        if (s32Select == 0) {
            EXPECT_EQ(s32Ret, -1);
            EXPECT_EQ(m_s32Errno, ENXIO);
        } else {
            EXPECT_EQ(s32Ret, 2);
            EXPECT_EQ(vecRead[0], s32Select);
        }
    }
    m_objBus.Detach(&objFirst);
    m_objBus.Detach(&objSecond);
}

TEST_F(I2cBus, RequestsOtherThanTransfers)
{
    EXPECT_EQ(ioctl(m_s32Fd, I2C_TENBIT, 0), 0);
    EXPECT_EQ(ioctl(m_s32Fd, I2C_SLAVE_FORCE, 0x57), 0);
    // The largest 7-bit address is 0x7F, so 0x80 is out of range.
    EXPECT_EQ(ioctl(m_s32Fd, I2C_SLAVE, 0x80), -1);
    EXPECT_EQ(errno, EINVAL);
    unsigned long u32Funcs = 0;
    EXPECT_EQ(ioctl(m_s32Fd, I2C_FUNCS, &u32Funcs), 0);
    EXPECT_TRUE(u32Funcs & I2C_FUNC_I2C);
    EXPECT_EQ(ioctl(m_s32Fd, FIONREAD, &u32Funcs), -1);
    EXPECT_EQ(errno, ENOTTY);
    // One message more than the I2C_RDWR limit, which must be refused for the count alone, before
    // any message is looked at by a chip.
    std::vector<i2c_msg> vecMsgs(I2C_RDWR_IOCTL_MAX_MSGS + 1, i2c_msg{0x48, I2C_M_RD, 0, nullptr});
    EXPECT_EQ(Transfer(vecMsgs), -1);
    EXPECT_EQ(m_s32Errno, EINVAL);
    // Asks for four bytes with no buffer to put them in.
    EXPECT_EQ(Transfer({i2c_msg{0x48, I2C_M_RD, 4, nullptr}}), -1);
    EXPECT_EQ(m_s32Errno, EINVAL);
    EXPECT_EQ(m_objBus.Journal().Size(), 0u) << "refused requests reach no chip";
}

TEST_F(I2cBus, OtherDescriptorsReachTheRealIoctl)
{
    int afd[2];
    ASSERT_EQ(pipe(afd), 0);
    ASSERT_EQ(write(afd[1], "hello", 5), 5);
    int s32Pending = 0;
    // FIONREAD gives ENOTTY on an I2C descriptor but must work on a pipe, which shows that the
    // call was passed on: 5 bytes are waiting.
    EXPECT_EQ(ioctl(afd[0], FIONREAD, &s32Pending), 0);
    EXPECT_EQ(s32Pending, 5);
    close(afd[0]);
    close(afd[1]);
    // Once unregistered, the temporary file is an ordinary file again.
    CDeviceRegistry::Instance().UnregisterFd(m_s32Fd);
    std::vector<UInt8> vecReg = {0x00};
    EXPECT_EQ(Transfer({Wr(0x48, vecReg)}), -1);
    // ENOTTY is the kernel's own answer to I2C_RDWR on a regular file, and the empty journal
    // confirms that the bus saw nothing.
    EXPECT_EQ(m_s32Errno, ENOTTY);
    EXPECT_EQ(m_objBus.Journal().Size(), 0u);
}

// A device node found by the path it was opened under (as in the sandbox,
// where "/dev/i2c-1" is a file), on a board file that simctl fills.
TEST(I2cBoardFile, SimctlDevicesAnswerOnTheBusByPath)
{
    CTempBoardDir objDir;
    CBoardFile objBoard(objDir.Board().c_str());
    ASSERT_TRUE(objBoard.IsShared());
    CI2cBus objBus(objBoard, 1);
    std::string strNode = objDir.Board() + ".i2c-1";
    // Registered before the open, so that the descriptor opened under this path is tied to objBus.
    CDeviceRegistry::Instance().RegisterModel(strNode, &objBus);
    int fd = open(strNode.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);

    // simctl creates the device at 0x50 in the board file; this process attaches no chip of its
    // own to the bus.
    ASSERT_EQ(RunSimctl(objDir.Board(), "i2c set 1 0x50 0x20 0xde 0xad"), 0);
    UInt8 au8Reg[] = {0x20};
    UInt8 au8Read[2] = {0, 0};
    i2c_msg aMsgs[] = {{0x50, 0, 1, au8Reg}, {0x50, I2C_M_RD, 2, au8Read}};
    i2c_rdwr_ioctl_data data{aMsgs, 2};
    EXPECT_EQ(ioctl(fd, I2C_RDWR, &data), 2);
    EXPECT_EQ(au8Read[0], 0xDE);
    EXPECT_EQ(au8Read[1], 0xAD);
    // The program's writes show in simctl's dump.
    UInt8 au8Write[] = {0x31, 0x42};
    i2c_msg objWrite{0x50, 0, 2, au8Write};
    i2c_rdwr_ioctl_data objData{&objWrite, 1};
    EXPECT_EQ(ioctl(fd, I2C_RDWR, &objData), 1);
    std::string strOut;
    ASSERT_EQ(RunSimctl(objDir.Board(), "i2c dump 1 0x50", &strOut), 0);
    EXPECT_NE(strOut.find("20: de ad 00"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("30: 00 42 00"), std::string::npos) << strOut;
    // Another address on that bus still NAKs.
    aMsgs[0].addr = aMsgs[1].addr = 0x51;
    EXPECT_EQ(ioctl(fd, I2C_RDWR, &data), -1);
    EXPECT_EQ(errno, ENXIO);

    close(fd);
    unlink(strNode.c_str());
    // Drops the path's link to objBus, a local that is about to be destroyed.
    CDeviceRegistry::Instance().RegisterModel(strNode, nullptr);
}
} // namespace
