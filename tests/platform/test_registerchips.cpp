// The board's plain register chips (front end, codecs) behind the first
// multiplexer, their NAK input, and the shared I2C write log, against the
// PCA9547 routines over "/dev/i2c-0" in an appliance host; simctl looks from
// another process.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "mpp/pca9547.h"

#include "boardfile.h"
#include "boardtestutil.h"
#include "i2cwritelog.h"
#include "registerchipmodel.h"
#include "sandboxbustest.h"

namespace {
bool Contains(const std::string& i_strText, const std::string& i_strPart)
{
    return i_strText.find(i_strPart) != std::string::npos;
}

class RegisterChips : public CSandboxBusTest
{
protected:
    void SetUp() override
    {
        CSandboxBusTest::SetUp();
        // The log is kept in the board, not in the fixture, so it is emptied here to keep earlier
        // writes out of a test's expectations.
        CI2cWriteLog::Clear(CBoardFile::Instance());
    }
    // One register write through the multiplexer at 0xE0.
    SInt32 Write(UInt8 i_u8Control, UInt8 i_u8Dev, UInt8 i_u8Reg, UInt8 i_u8Value)
    {
        // Addresses here are in the 8-bit form, so 0xC8 shows up in the log as 0x64 and 0xE0 as
        // 0x70. Control 8 opens channel 0 of the multiplexer and 9 opens channel 1.
        const UInt8 au8Rec[3] = {i_u8Dev, i_u8Reg, i_u8Value};
        return WriteByte2(m_s32Fd, 0xE0, i_u8Control, au8Rec, FALSE);
    }
    // Runs simctl on the board named by KIV_BOARD. An unexpected exit status marks the test failed
    // but does not stop it; the output is still returned for the caller's checks.
    std::string Simctl(const std::string& i_strArgs, int i_s32Status = 0)
    {
        std::string strOut;
        EXPECT_EQ(RunSimctl(getenv("KIV_BOARD"), i_strArgs, &strOut), i_s32Status) << i_strArgs;
        return strOut;
    }
    // The spaces on both sides keep the number from matching part of a longer one.
    std::string Pid() { return " pid " + std::to_string(getpid()) + " "; }

    // Bound while the fixture is built, before SetUp, so both names must be known to Find.
    CRegisterChipModel& m_objEpf = *CRegisterChipModel::Find("epf021a");
    CRegisterChipModel& m_objDa = *CRegisterChipModel::Find("cs4272-da");
};

TEST_F(RegisterChips, EachChipAnswersOnItsChannelAndSimctlDumpsIt)
{
    const struct {
        const char* pszChip;
        UInt8 u8Dev;
        UInt8 u8Control;
    } aCases[] = {{"epf021a", 0xC8, 9}, {"cs4272-da", 0x22, 8}, {"cs4272-ad", 0x20, 8}, {"codec-d2", 0xD2, 8}};
    for (const auto& c : aCases) {
        CRegisterChipModel* pChip = CRegisterChipModel::Find(c.pszChip);
        ASSERT_TRUE(pChip) << c.pszChip;
        EXPECT_GE(Write(c.u8Control, c.u8Dev, 0x01, 0x5A), 0) << c.pszChip;
        EXPECT_EQ(pChip->Get(0x01), 0x5A) << c.pszChip;
        // Behind the other channel the address is silent.
        UInt8 au8Rec[3] = {c.u8Dev, 0x01, 0};
        EXPECT_LT(ReadByte2(m_s32Fd, 0xE0, c.u8Control == 8 ? 9 : 8, au8Rec, FALSE), 0) << c.pszChip;
        // Register 0 was never written and still reads 00, next to the 5a from above.
        EXPECT_TRUE(Contains(Simctl(std::string("chip dump ") + c.pszChip), "00: 00 5a")) << c.pszChip;
        EXPECT_TRUE(Contains(Simctl("chip list"), c.pszChip));
    }
    // The front end has three registers; a write beyond them is refused.
    EXPECT_LT(Write(9, 0xC8, 0x03, 0x01), 0);
    // The exact text also shows that the refused write left no fourth byte.
    EXPECT_EQ(Simctl("chip dump epf021a.regs"), "00: 00 5a 00\n");
}

TEST_F(RegisterChips, TheWriteLogShowsEveryWriteWithItsPathFromAnotherProcess)
{
    ASSERT_GE(Write(9, 0xC8, 0x01, 0x36), 0);
    ASSERT_GE(Write(8, 0x22, 0x04, 0x7F), 0);
    // Sent straight to the bus without a channel selection, so its path in the log is a dash.
    UInt8 au8Fpga[2] = {0x06, 0xF7};
    i2c_msg stMsg = {0x49, 0, 2, au8Fpga};
    i2c_rdwr_ioctl_data stData = {&stMsg, 1};
    ASSERT_EQ(ioctl(m_s32Fd, I2C_RDWR, &stData), 1);
    // No device answers at 0x2A. The ioctl fails, yet the attempt must still be logged, marked
    // NAK.
    UInt8 au8Absent[2] = {0x00, 0x01};
    i2c_msg stAbsent = {0x2A, 0, 2, au8Absent};
    i2c_rdwr_ioctl_data stAbsentData = {&stAbsent, 1};
    EXPECT_EQ(ioctl(m_s32Fd, I2C_RDWR, &stAbsentData), -1);

    std::string strLog = Simctl("i2c log 0");
    // One Write call leaves two lines: the multiplexer's control byte, then the chip's bytes with
    // their path. Write(9, 0xC8, 0x01, 0x36) gives 0x70 W 09 and then 0x70:1 0x64 W 01 36.
    for (const char* pszLine : {"bus 0 - 0x70 W 09\n", "bus 0 0x70:1 0x64 W 01 36\n", "bus 0 - 0x70 W 08\n",
                                "bus 0 0x70:0 0x11 W 04 7f\n", "bus 0 - 0x49 W 06 f7\n", "bus 0 - 0x2a W 00 01 NAK\n"})
        EXPECT_TRUE(Contains(strLog, Pid() + pszLine)) << pszLine << "\n" << strLog;
    // Oldest first; reads (the multiplexer's) are not in it.
    EXPECT_LT(strLog.find("0x64 W 01 36"), strLog.find("0x11 W 04 7f"));
    EXPECT_FALSE(Contains(strLog, " R "));
    EXPECT_EQ(Simctl("i2c log 1"), "");
    Simctl("i2c log 2", 2);
}

TEST_F(RegisterChips, TheLogKeepsTheNewest4096Writes)
{
    UInt8 au8Write[2] = {0x00, 0x00};
    i2c_msg stMsg = {0x49, 0, 2, au8Write};
    i2c_rdwr_ioctl_data stData = {&stMsg, 1};
    for (int i = 0; i < 4100; ++i) {
        au8Write[1] = UInt8(i);
        ASSERT_EQ(ioctl(m_s32Fd, I2C_RDWR, &stData), 1);
    }
    std::vector<CI2cWriteLog::T_Entry> vecLog = CI2cWriteLog::Entries(CBoardFile::Instance(), 0);
    ASSERT_EQ(vecLog.size(), 4096u);
    // Writes 0 to 4099 were made and the first four fell out, so the oldest carries 4 and the
    // newest 4099 & 0xFF = 3.
    EXPECT_EQ(vecLog.front().vecData, (std::vector<UInt8>{0x00, 4 & 0xFF}));
    EXPECT_EQ(vecLog.back().vecData, (std::vector<UInt8>{0x00, 4099 & 0xFF}));
    EXPECT_EQ(vecLog.back().u64Seq, vecLog.front().u64Seq + 4095);
}

TEST_F(RegisterChips, ANakOnOneRegisterArmedFromOutsideOrInProcess)
{
    Simctl("chip nak epf021a 0x01");
    EXPECT_LT(Write(9, 0xC8, 0x01, 0x36), 0);
    EXPECT_GE(Write(9, 0xC8, 0x02, 0x36), 0);
    EXPECT_EQ(m_objEpf.Get(0x01), 0);
    EXPECT_EQ(m_objEpf.Get(0x02), 0x36);
    // Reads of that register fail too: its register byte is refused.
    UInt8 au8Rec[3] = {0xC8, 0x01, 0};
    EXPECT_LT(ReadByte2(m_s32Fd, 0xE0, 9, au8Rec, FALSE), 0);
    EXPECT_TRUE(Contains(Simctl("i2c log 0"), "0x70:1 0x64 W 01 36 NAK\n"));
    Simctl("chip nak epf021a off");
    EXPECT_GE(Write(9, 0xC8, 0x01, 0x36), 0);

    // The in-process fault names chip and register together, so register 0x04 of the same chip
    // keeps working.
    m_objBus.Faults().FailAlways("NAK", EREMOTEIO, "cs4272-da:0x05");
    EXPECT_GE(Write(8, 0x22, 0x04, 0x11), 0);
    EXPECT_LT(Write(8, 0x22, 0x05, 0x11), 0);
    EXPECT_EQ(m_objDa.Get(0x05), 0);
    m_objBus.Faults().Clear();
    EXPECT_GE(Write(8, 0x22, 0x05, 0x11), 0);

    // Refused: a chip without the input, a register it does not have, a bad number.
    Simctl("chip nak adv7844-1 0", 1);
    Simctl("chip nak nosuch 0", 1);
    // Status 2 rejects the register argument itself: the chip's three registers are 0 to 2, so 3
    // is already out of range.
    Simctl("chip nak epf021a 3", 2);
    Simctl("chip nak epf021a -1", 2);
    Simctl("chip nak epf021a x", 2);
    std::string strValue;
    // With off given earlier and the later commands refused, no armed NAK may remain in the
    // board's inputs.
    EXPECT_FALSE(CBoardFile::Instance().GetInput("nak.epf021a", strValue));
}
} // namespace
