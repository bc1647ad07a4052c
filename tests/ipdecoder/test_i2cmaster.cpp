// The SI9334 driver's register access over "/dev/i2c-0" of an IP decoder
// host: one open, transfer and close per byte, the register wrap of the
// block forms, and what a failed open or transfer gives.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boardfile.h"
#include "i2c_master_sw2.h"
#include "i2cbus.h"
#include "sandboxbustest.h"

namespace {
// The IP decoder's 22393 at 7-bit 0x69: a plain register file.
const UInt8 DEV = 0xD2;
const char* const REGION = "i2c-0@0x69";
// Nobody answers at 7-bit 0x48.
const UInt8 ABSENT = 0x90;

class I2cMaster : public CSandboxBusTest
{
protected:
    UInt8* Regs() { return CBoardFile::Instance().Region(REGION, 256); }
};

TEST_F(I2cMaster, BlockReadWrapsPastTheLastRegisterOneTransferPerByte)
{
    ASSERT_NE(Regs(), nullptr);
    Regs()[0xFE] = 0x11;
    Regs()[0xFF] = 0x22;
    Regs()[0x00] = 0x33;
    Regs()[0x01] = 0x44;
    UInt8 au8Buf[4] = {};
    EXPECT_EQ(I2C_ReadBlock(DEV, 0xFE, au8Buf, 4), 0);
    EXPECT_EQ(std::vector<UInt8>(au8Buf, au8Buf + 4), (std::vector<UInt8>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(m_objBus.Journal().Entries(),
              (std::vector<std::string>{"0x69 W fe | 0x69 R 1 = 11", "0x69 W ff | 0x69 R 1 = 22",
                                        "0x69 W 00 | 0x69 R 1 = 33", "0x69 W 01 | 0x69 R 1 = 44"}));
}

TEST_F(I2cMaster, BlockReadOfNoBytesMakesNoTransfer)
{
    UInt8 u8Untouched = 0x5A;
    EXPECT_EQ(I2C_ReadBlock(DEV, 0x10, &u8Untouched, 0), 0);
    EXPECT_EQ(u8Untouched, 0x5A);
    EXPECT_EQ(I2C_WriteBlock(DEV, 0x10, &u8Untouched, 0), 0);
    EXPECT_EQ(m_objBus.Journal().Size(), 0u);
}

TEST_F(I2cMaster, BlockWriteWrapsAndSumsTheResults)
{
    const UInt8 au8Data[3] = {0xA1, 0xA2, 0xA3};
    // Each transfer of one message gives 1.
    EXPECT_EQ(I2C_WriteBlock(DEV, 0xFF, au8Data, 3), 3);
    EXPECT_EQ(Regs()[0xFF], 0xA1);
    EXPECT_EQ(Regs()[0x00], 0xA2);
    EXPECT_EQ(Regs()[0x01], 0xA3);
    EXPECT_EQ(m_objBus.Journal().Entries(), (std::vector<std::string>{"0x69 W ff a1", "0x69 W 00 a2", "0x69 W 01 a3"}));
    // Three failures of -1: the low byte of -3.
    testing::internal::CaptureStderr();
    EXPECT_EQ(I2C_WriteBlock(ABSENT, 0x00, au8Data, 3), 0xFD);
    testing::internal::GetCapturedStderr();
}

TEST_F(I2cMaster, AbsentDeviceReadsZeroAndAWriteFailsWithItsReason)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(I2C_ReadByte(ABSENT, 0x00), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    EXPECT_LT(I2C_WriteByte(ABSENT, 0x00, 0x01), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ioctl i2c write failed:No such device or address\n");

    // A chip that refuses the transfer (injected) reports the same way.
    m_objBus.Faults().FailAlways("RDWR", EIO, "0x69");
    testing::internal::CaptureStderr();
    EXPECT_LT(I2C_WriteByte(DEV, 0x00, 0x01), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ioctl i2c write failed:Input/output error\n");
}

TEST_F(I2cMaster, MissingNodeReadsAllOnesAndFailsWrites)
{
    Regs()[0x05] = 0x42;
    ASSERT_EQ(rename("/dev/i2c-0", "/dev/i2c-0.away"), 0);
    testing::internal::CaptureStderr();
    UInt8 u8Read = I2C_ReadByte(DEV, 0x05);
    int s32Write = I2C_WriteByte(DEV, 0x05, 0x01);
    UInt8 au8Buf[2] = {};
    I2C_ReadBlock(DEV, 0x05, au8Buf, 2);
    std::string strErr = testing::internal::GetCapturedStderr();
    ASSERT_EQ(rename("/dev/i2c-0.away", "/dev/i2c-0"), 0);
    EXPECT_EQ(u8Read, 0xFF);
    EXPECT_EQ(s32Write, -1);
    EXPECT_EQ(au8Buf[0], 0xFF);
    EXPECT_EQ(au8Buf[1], 0xFF);
    std::string strLine = "open /dev/i2c-0 failed!\n";
    EXPECT_EQ(strErr, strLine + strLine + strLine + strLine);
    EXPECT_EQ(Regs()[0x05], 0x42);
    EXPECT_EQ(m_objBus.Journal().Size(), 0u);
}
} // namespace
