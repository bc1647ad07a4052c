// Direct register access (kivi2c) against the board's bus simulator: the
// shape of each combined transfer, results, and broken calls.
#include <cerrno>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "mpp/kivi2c.h"
#include "mpp/pca9547.h"

#include "boardfile.h"
#include "deviceregistry.h"
#include "i2cbus.h"
#include "i2cregisterfile.h"
#include "tempdevicefd.h"
#include "testselect.h"

namespace {
// At start-up of a run of this source's tests only (testselect.h).
const int s_s32NoBoard = kivtest::SourceSelected(__FILE__) ? unsetenv("KIV_BOARD") : 0;
const UInt8 CHIP = 0x48; // 8-bit 0x90

// Puts one simulated chip at 7-bit 0x48 on bus 0 and opens the bus node. SetUp empties the board
// file and the journal, so a test can compare the whole journal with what its own calls sent.
class KivI2c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Holds unsetenv's result from start-up, or 0 when this source was not selected. A failure
        // there stops the test before the node is opened.
        ASSERT_EQ(s_s32NoBoard, 0);
        m_s32Fd = m_objDev.Open("/dev/i2c-0");
        ASSERT_GE(m_s32Fd, 0);
        CBoardFile::Instance().Clear();
        m_objBus.Journal().Clear();
        m_objBus.Attach(CHIP, &m_objChip);
    }
    void TearDown() override
    {
        // The bus is only referenced here while the chip is a member, so the chip must be off the
        // bus before the fixture is destroyed.
        m_objBus.Detach(&m_objChip);
        m_objDev.Close();
    }

    CI2cBus& m_objBus = CI2cBus::Instance(0);
    CI2cRegisterFile m_objChip{CBoardFile::Instance(), "chip"};
    CTempDeviceFd m_objDev;
    int m_s32Fd = -1;
};

TEST_F(KivI2c, ByteWriteAndReadBack)
{
    // The address is given in 8-bit form: 0x90 >> 1 is the 0x48 seen in the journal.
    kiv_i2cinfo stInfo = {0x90, 0x05, 0xAB, nullptr, 0};
    // Success is the number of messages in the transfer: 1 for a plain write, 2 for a read, which
    // sends the register number first and then reads.
    EXPECT_EQ(kiv_i2c_write_byte(m_s32Fd, &stInfo), 1);
    EXPECT_EQ(m_objChip.Get(0x05), 0xAB);

    kiv_i2cinfo stRead = {0x90, 0x05, 0, nullptr, 0};
    EXPECT_EQ(kiv_i2c_read_byte(m_s32Fd, &stRead), 2);
    EXPECT_EQ(stRead.data, 0xAB);
    EXPECT_EQ(m_objBus.Journal().Entries(), (std::vector<std::string>{"0x48 W 05 ab", "0x48 W 05 | 0x48 R 1 = ab"}));
}

// A chip table row {device, register, value} passed as the record.
TEST_F(KivI2c, ThreeByteRowAsRecord)
{
    // Only the three leading bytes exist here, so the call must get by without the buffer pointer
    // and length that follow them in a full record.
    UInt8 au8Row[3] = {0x90, 0x21, 0x5A};
    EXPECT_EQ(kiv_i2c_write_byte(m_s32Fd, reinterpret_cast<kiv_i2cinfo*>(au8Row)), 1);
    EXPECT_EQ(m_objChip.Get(0x21), 0x5A);
}

TEST_F(KivI2c, BufferReadIsOneCombinedTransfer)
{
    for (UInt32 i = 0; i < 16; ++i)
        m_objChip.Set(0x10 + i, UInt8(0xC0 + i));
    UInt8 au8Buf[16] = {};
    kiv_i2cinfo stInfo = {0x90, 0x10, 0, au8Buf, 16};
    EXPECT_EQ(kiv_i2c_read_buf(m_s32Fd, &stInfo), 2);
    for (UInt32 i = 0; i < 16; ++i)
        EXPECT_EQ(au8Buf[i], 0xC0 + i) << i;
    std::vector<std::string> vecJournal = m_objBus.Journal().Entries();
    // One entry means the register write and the 16-byte read went out in a single ioctl, not as
    // 16 separate byte reads.
    ASSERT_EQ(vecJournal.size(), 1u);
    EXPECT_EQ(vecJournal[0], "0x48 W 10 | 0x48 R 16 = c0 c1 c2 c3 c4 c5 c6 c7 c8 c9 ca cb cc cd ce cf");
}

TEST_F(KivI2c, BufferWriteStartsWithRegister)
{
    // The first byte is the register number and counts towards the length of 4. The chip advances
    // by itself, so 1, 2 and 3 land in 0x20, 0x21 and 0x22.
    UInt8 au8Buf[4] = {0x20, 1, 2, 3};
    kiv_i2cinfo stInfo = {0x90, 0x77, 0, au8Buf, 4}; // the register field is not sent
    EXPECT_EQ(kiv_i2c_write_buf(m_s32Fd, &stInfo), 1);
    EXPECT_EQ(m_objChip.Get(0x20), 1);
    EXPECT_EQ(m_objChip.Get(0x22), 3);
    EXPECT_EQ(m_objChip.Get(0x77), 0);
    EXPECT_EQ(m_objBus.Journal().Entries(), (std::vector<std::string>{"0x48 W 20 01 02 03"}));
}

// Nobody answers at 8-bit 0x94: every call hands back ioctl's -1 and errno.
TEST_F(KivI2c, AbsentChipFails)
{
    UInt8 au8Buf[4] = {};
    // 0x94 >> 1 is 0x4A, while the fixture's chip sits at 0x48.
    kiv_i2cinfo stInfo = {0x94, 0x00, 0, au8Buf, 4};
    using Fn = int (*)(int, kiv_i2cinfo*);
    // The lambdas give the two write calls the same signature as the reads, so one loop can run
    // all four.
    const std::vector<std::pair<const char*, Fn>> vecCalls = {
        {"read_byte", kiv_i2c_read_byte},
        {"write_byte", [](int fd, kiv_i2cinfo* p) { return kiv_i2c_write_byte(fd, p); }},
        {"read_buf", kiv_i2c_read_buf},
        {"write_buf", [](int fd, kiv_i2cinfo* p) { return kiv_i2c_write_buf(fd, p); }},
    };
    for (const auto& call : vecCalls) {
        // Cleared for each call, so an ENXIO left by the previous one cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(call.second(m_s32Fd, &stInfo), -1) << call.first;
        EXPECT_EQ(errno, ENXIO) << call.first;
    }
}

using KivI2cDeathTest = KivI2c;

// EXPECT_DEATH runs each call in a child process and matches its stderr. The pattern contains
// __null because that is what GCC expands NULL to, so it depends on the compiler and on the
// operand order in the checked expression.
TEST_F(KivI2cDeathTest, NullRecordIsAProgrammingError)
{
    EXPECT_DEATH(kiv_i2c_read_byte(m_s32Fd, nullptr), "__null != info");
    EXPECT_DEATH(kiv_i2c_write_byte(m_s32Fd, nullptr), "__null != info");
    EXPECT_DEATH(kiv_i2c_read_buf(m_s32Fd, nullptr), "__null != info");
    EXPECT_DEATH(kiv_i2c_write_buf(m_s32Fd, nullptr), "__null != info");
    // Checked before the bus lock is touched.
    EXPECT_DEATH(ReadByte2(m_s32Fd, 0xE0, 8, nullptr, 0), "__null != io_pI2cInfo");
    EXPECT_DEATH(WriteByte3(m_s32Fd, 9, nullptr), "__null != i_pI2cInfo");
}
} // namespace
