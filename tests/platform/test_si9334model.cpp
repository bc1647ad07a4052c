// The SI9334 model on bus 0 of an IP decoder board (a private board of this
// process): the chip's identity and interrupt status, the reset line, the
// internal register window, the InfoFrame slots, the CEC unit's frames and
// the DDC gate in front of the sink's EDID.
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include "boardfile.h"
#include "ddcedidmodel.h"
#include "edidbuilder.h"
#include "hdmisink.h"
#include "i2cbus.h"
#include "registerspace.h"
#include "si9334model.h"

namespace {
// Fixture that reaches the chip from two sides. Transfer, Write, Read and Tpi go over the bus as a
// driver would, while m_objChip, m_objBoard and m_objSpace stand for the hardware around it: the
// sink, the board kind and the reset pin. A test typically sets a condition on one side and checks
// it on the other.
class Si9334Model : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_objBoard.Clear();
        ASSERT_TRUE(m_objBoard.SetKind("ipdecoder"));
        (void)m_objChip;
    }
    void TearDown() override { m_objBoard.SetKind(""); }

    // errno of a transfer of the messages, 0 when it went through.
    int Transfer(std::vector<i2c_msg> io_vecMsgs)
    {
        // The vector is this method's own copy, but each message's buf still points into the
        // caller's buffer, so bytes that are read land with the caller.
        i2c_rdwr_ioctl_data stData = {io_vecMsgs.data(), UInt32(io_vecMsgs.size())};
        errno = 0;
        return m_objBus.Ioctl(-1, I2C_RDWR, &stData) < 0 ? errno : 0;
    }
    // Sends the register number and the data as one message. The chip counts the register up for
    // each further byte: three bytes written at 0x0C fill 0x0C to 0x0E. Returns 0 or the errno.
    int Write(UInt8 i_u8Addr, UInt8 i_u8Reg, const std::vector<UInt8>& i_vecData)
    {
        std::vector<UInt8> vecBuf{i_u8Reg};
        vecBuf.insert(vecBuf.end(), i_vecData.begin(), i_vecData.end());
        return Transfer({{i_u8Addr, 0, UInt16(vecBuf.size()), vecBuf.data()}});
    }
    // Sets the register with a one-byte write and reads in the same transfer. The vector comes
    // back at full length even after a failure, so a caller that expects one must pass
    // o_ps32Errno.
    std::vector<UInt8> Read(UInt8 i_u8Addr, UInt8 i_u8Reg, UInt16 i_u16Len, int* o_ps32Errno = nullptr)
    {
        // A filler other than 0, so that bytes the model did not deliver are not taken for
        // registers that read 0.
        std::vector<UInt8> vec(i_u16Len, 0xEE);
        int s32Errno = Transfer({{i_u8Addr, 0, 1, &i_u8Reg}, {i_u8Addr, I2C_M_RD, i_u16Len, vec.data()}});
        if (o_ps32Errno)
            *o_ps32Errno = s32Errno;
        return vec;
    }
    // Drops the errno, so use it only where the chip is expected to answer. Reading is not
    // neutral: a look at 0x1A counts towards a delayed DDC grant, and one at 0x3D can move the
    // link status on.
    UInt8 Tpi(UInt8 i_u8Reg) { return Read(CSi9334Model::TPI_ADDR, i_u8Reg, 1)[0]; }
    // One bits of the key selection vector as read over the bus.
    int KsvOnes()
    {
        int s32Ones = 0;
        for (UInt8 u8Byte : Read(CSi9334Model::TPI_ADDR, 0x36, 5))
            s32Ones += __builtin_popcount(u8Byte);
        return s32Ones;
    }

    // The instances belong to the process, so what one test sets can reach the next. These
    // initialisers run as the fixture is constructed, before SetUp.
    CBoardFile& m_objBoard = CBoardFile::Instance();
    CI2cBus& m_objBus = CI2cBus::Instance(0);
    CRegisterSpace& m_objSpace = CRegisterSpace::Instance();
    CSi9334Model& m_objChip = CSi9334Model::Instance();
};

const UInt8 TPI = CSi9334Model::TPI_ADDR;
const UInt8 CEC = CSi9334Model::CEC_ADDR;

TEST_F(Si9334Model, IdentityIsReadOnlyAndStatusBitsClearWhenWrittenAsOne)
{
    EXPECT_EQ(Tpi(0x1B), 0xB4);
    EXPECT_EQ(Tpi(0x30), 0x12);
    // A valid HDCP key selection vector has 20 ones among its 40 bits.
    EXPECT_EQ(KsvOnes(), 20);
    // Writes to read-only registers are acknowledged, so they return 0, but the value is dropped.
    ASSERT_EQ(Write(TPI, 0x1B, {0x00}), 0);
    ASSERT_EQ(Write(TPI, 0x36, {0xFF, 0xFF}), 0);
    EXPECT_EQ(Tpi(0x1B), 0xB4);
    EXPECT_EQ(Read(TPI, 0x36, 2), (std::vector<UInt8>{0x5A, 0xA5}));

    EXPECT_EQ(Tpi(0x3D), 0x00);
    m_objChip.RaiseStatus(0xB3);
    // 0xB3 without bits 5 and 0 (0x21) leaves 0x92.
    ASSERT_EQ(Write(TPI, 0x3D, {0x21}), 0);
    EXPECT_EQ(Tpi(0x3D), 0x92);
    ASSERT_EQ(Write(TPI, 0x3D, {0x00}), 0);
    EXPECT_EQ(Tpi(0x3D), 0x92) << "a zero bit leaves its status";
    m_objChip.RaiseStatus(0x0C);
    EXPECT_EQ(Tpi(0x3D), 0x92) << "bits 2 and 3 are the sink's levels, no events";
}

TEST_F(Si9334Model, HeldInResetNobodyAnswersAndTheRisingEdgeRestoresPowerOn)
{
    // Values that differ from power-on, one at each bus address, so that the reset shows in both
    // register sets.
    ASSERT_EQ(Write(TPI, 0x1A, {0x11}), 0);
    ASSERT_EQ(Write(CEC, 0x88, {0x04}), 0);
    // Driven low while still an input: the chip runs.
    ASSERT_EQ(m_objSpace.Write(CSi9334Model::RESET_DATA_REG, 0), 0);
    EXPECT_EQ(Tpi(0x1A), 0x11);

    // Bit 4 makes the reset pin an output. The data register already holds 0, so this write alone
    // pulls the line low.
    ASSERT_EQ(m_objSpace.Write(CSi9334Model::RESET_DIR_REG, 0x10), 0);
    EXPECT_TRUE(m_objChip.InReset());
    int s32Errno = 0;
    Read(TPI, 0x1B, 1, &s32Errno);
    EXPECT_EQ(s32Errno, ENXIO);
    Read(CEC, 0x88, 1, &s32Errno);
    EXPECT_EQ(s32Errno, ENXIO);
    EXPECT_EQ(Write(TPI, 0x1A, {0x00}), ENXIO);

    // Another pin of the group going high is no edge of the reset line.
    ASSERT_EQ(m_objSpace.Write(CSi9334Model::RESET_GPIO_FIRST + (0x08 << 2), 0x08), 0);
    // The write above raised bit 3, while the reset pin is bit 4.
    EXPECT_TRUE(m_objChip.InReset());

    ASSERT_EQ(m_objSpace.Write(CSi9334Model::RESET_DATA_REG, 0x10), 0);
    EXPECT_FALSE(m_objChip.InReset());
    EXPECT_EQ(Tpi(0x1A), 0x10) << "TMDS off";
    EXPECT_EQ(Tpi(0x1B), 0xB4);
    EXPECT_EQ(Read(CEC, 0x88, 1)[0], 0x00);
}

TEST_F(Si9334Model, InternalRegistersThroughTheWindow)
{
    // Page 1 offset 0x0A := 0x08, page 1 offset 0x02 := 0x33.
    ASSERT_EQ(Write(TPI, 0xBC, {0x01, 0x0A, 0x08}), 0);
    // Only the offset changes; page 1 stays selected from the three-byte write before.
    ASSERT_EQ(Write(TPI, 0xBD, {0x02}), 0);
    ASSERT_EQ(Write(TPI, 0xBE, {0x33}), 0);
    EXPECT_EQ(m_objChip.Internal(1, 0x0A), 0x08);
    EXPECT_EQ(m_objChip.Internal(1, 0x02), 0x33);
    EXPECT_EQ(m_objChip.Internal(0, 0x0A), 0x00);
    ASSERT_EQ(Write(TPI, 0xBD, {0x0A}), 0);
    EXPECT_EQ(Tpi(0xBE), 0x08);
    // Only the page changes, so the window now shows page 0 at the same offset 0x0A, which was
    // never written.
    ASSERT_EQ(Write(TPI, 0xBC, {0x00}), 0);
    EXPECT_EQ(Tpi(0xBE), 0x00);
    // A page the chip does not have reads 0 and keeps nothing.
    ASSERT_EQ(Write(TPI, 0xBC, {0x09}), 0);
    ASSERT_EQ(Write(TPI, 0xBE, {0x77}), 0);
    EXPECT_EQ(Tpi(0xBE), 0x00);
}

TEST_F(Si9334Model, InfoFrameSlotsAreKeptApart)
{
    // Start of an audio InfoFrame: type, version, length, checksum, first data byte. The five
    // bytes add up to 0x100, so the low byte of the sum is 0, as the checksum rule asks.
    const std::vector<UInt8> vecAudio = {0x84, 0x01, 0x0A, 0x70, 0x01};
    // 31 bytes fill a whole slot, registers 0xC0 to 0xDE.
    const std::vector<UInt8> vecVendor(31, 0x00);
    ASSERT_EQ(Write(TPI, 0x0C, {0x27, 0x10, 0x28}), 0);
    // The low bits of 0xBF choose which slot appears at 0xC0. The slot also keeps the last select
    // byte written for it, so 0xC2 replaces this 0x02 below.
    ASSERT_EQ(Write(TPI, 0xBF, {0x02}), 0);
    ASSERT_EQ(Write(TPI, 0xBF, {0xC2}), 0);
    ASSERT_EQ(Write(TPI, 0xC0, vecAudio), 0);
    ASSERT_EQ(Write(TPI, 0xBF, {0x06}), 0);
    EXPECT_EQ(Read(TPI, 0xC0, 5), std::vector<UInt8>(5, 0x00)) << "slot 6 shows its own bytes";
    ASSERT_EQ(Write(TPI, 0xBF, {0xC6}), 0);
    ASSERT_EQ(Write(TPI, 0xC0, {0x81, 0x01, 0x05}), 0);
    // Covers the three bytes just written, so the slot must compare equal to all zeros.
    ASSERT_EQ(Write(TPI, 0xC0, vecVendor), 0);
    ASSERT_EQ(Write(TPI, 0xDE, {0x00}), 0);

    UInt8 u8Select = 0;
    std::vector<UInt8> vecSlot = m_objChip.Slot(2, &u8Select);
    EXPECT_EQ(std::vector<UInt8>(vecSlot.begin(), vecSlot.begin() + 5), vecAudio);
    EXPECT_EQ(u8Select, 0xC2);
    EXPECT_EQ(m_objChip.Slot(6, &u8Select), vecVendor);
    EXPECT_EQ(u8Select, 0xC6);
    ASSERT_EQ(Write(TPI, 0xBF, {0xC2}), 0);
    EXPECT_EQ(Read(TPI, 0xC0, 5), vecAudio);
    EXPECT_EQ(Read(TPI, 0x0C, 3), (std::vector<UInt8>{0x27, 0x10, 0x28})) << "the AVI frame has its own registers";
}

TEST_F(Si9334Model, TheSendBitSendsOneFrameFromTheUnitsOwnAddress)
{
    // One write fills two registers: 0x88 with the initiator, 4, and 0x89 with the destination, 0.
    ASSERT_EQ(Write(CEC, 0x88, {0x04, 0x00}), 0);
    ASSERT_EQ(Write(CEC, 0x8F, {0x36}), 0);
    ASSERT_EQ(Write(CEC, 0x9F, {0x00}), 0);
    UInt64 u64Count = 0;
    EXPECT_TRUE(m_objChip.CecFrames(&u64Count).empty()) << "no start bit, no frame";
    // Bit 4 sends and the low bits count the operands, here none. Address, opcode and operands
    // must be in place first, because this write takes the frame from them.
    ASSERT_EQ(Write(CEC, 0x9F, {0x10}), 0);
    ASSERT_EQ(Write(CEC, 0x89, {0x0F}), 0);
    ASSERT_EQ(Write(CEC, 0x8F, {0x82}), 0);
    ASSERT_EQ(Write(CEC, 0x90, {0x10, 0x00}), 0);
    // 0x12 is the send bit plus two operands, taken from 0x90 and 0x91.
    ASSERT_EQ(Write(CEC, 0x9F, {0x12}), 0);

    std::vector<CSi9334Model::T_CecFrame> vecFrames = m_objChip.CecFrames(&u64Count);
    ASSERT_EQ(vecFrames.size(), 2u);
    EXPECT_EQ(u64Count, 2u);
    // The first frame keeps destination 0 although 0x89 was changed to 0x0F afterwards: a sent
    // frame is a copy of the registers.
    EXPECT_EQ(vecFrames[0].u8Initiator, 4);
    EXPECT_EQ(vecFrames[0].u8Destination, 0);
    EXPECT_EQ(vecFrames[0].u8Opcode, 0x36);
    EXPECT_TRUE(vecFrames[0].vecOperands.empty());
    EXPECT_EQ(vecFrames[1].u8Destination, 0x0F);
    EXPECT_EQ(vecFrames[1].vecOperands, (std::vector<UInt8>{0x10, 0x00}));
    std::string strLast;
    // The last frame can also be read back through the board file, with the destination in decimal
    // and the bytes in hex.
    ASSERT_TRUE(CHdmiSink::LastCec(m_objBoard, "si9334", &u64Count, &strLast));
    EXPECT_EQ(u64Count, 2u);
    EXPECT_EQ(strLast, "to 15 opcode 0x82 operands 10 00");
}

TEST_F(Si9334Model, AnswersOnlyOnTheIpDecoderBoard)
{
    // Shows that the chip answers first, so that the ENXIO below comes from the change of board
    // kind.
    EXPECT_EQ(Tpi(0x1B), 0xB4);
    ASSERT_TRUE(m_objBoard.SetKind("encrec"));
    int s32Errno = 0;
    Read(TPI, 0x1B, 1, &s32Errno);
    EXPECT_EQ(s32Errno, ENXIO);
    Read(CEC, 0x88, 1, &s32Errno);
    EXPECT_EQ(s32Errno, ENXIO);
}

TEST_F(Si9334Model, SinkEdidAnswersOnlyWhileTheDdcIsGranted)
{
    std::vector<UInt8> vecEdid = CEdidBuilder().Bytes();
    ASSERT_TRUE(CDdcEdidModel::Plug(m_objBoard, CSi9334Model::SINK, vecEdid, "test"));
    int s32Errno = 0;
    Read(0x50, 0x00, 8, &s32Errno);
    EXPECT_EQ(s32Errno, ENXIO);
    // Without this policy the request below could be granted, and the ungranted state could not be
    // seen.
    m_objChip.SetDdcPolicy(CSi9334Model::DDC_NEVER);
    ASSERT_EQ(Write(TPI, 0x1A, {0x04}), 0);
    Read(0x50, 0x00, 8, &s32Errno);
    EXPECT_EQ(s32Errno, ENXIO) << "a request alone does not pass the bus";

    // Sets request (bit 2) and grant (bit 1) from the chip's side, since a write over the bus
    // cannot set the grant.
    m_objChip.SetTpi(0x1A, 0x06);
    EXPECT_EQ(Read(0x50, 0x00, 8, &s32Errno), std::vector<UInt8>(vecEdid.begin(), vecEdid.begin() + 8));
    EXPECT_EQ(s32Errno, 0);
    ASSERT_TRUE(CDdcEdidModel::Unplug(m_objBoard, CSi9334Model::SINK));
    Read(0x50, 0x00, 8, &s32Errno);
    EXPECT_EQ(s32Errno, ENXIO);
}

// The status register follows sink 1: its levels in bits 2 and 3, an event
// bit for each change, cleared by writing it as 1.
TEST_F(Si9334Model, StatusFollowsTheSinksLevelsWithAnEventPerChange)
{
    std::vector<UInt8> vecEdid = CEdidBuilder().Bytes();
    ASSERT_TRUE(CDdcEdidModel::Plug(m_objBoard, CSi9334Model::SINK, vecEdid, "test"));
    // Bits 0 and 1 are the hot-plug and receiver-sense events, bits 2 and 3 the matching levels. A
    // plug changes both levels, hence 0x0F.
    EXPECT_EQ(Tpi(0x3D), 0x0F);
    ASSERT_EQ(Write(TPI, 0x3D, {0x03}), 0);
    EXPECT_EQ(Tpi(0x3D), 0x0C);
    EXPECT_EQ(Tpi(0x3D), 0x0C) << "no change, no event";

    m_objChip.SetRxSense(false);
    // Level bit 3 drops and event bit 1 is raised: 0x04 + 0x02. The hot-plug pair stays as it was.
    EXPECT_EQ(Tpi(0x3D), 0x06);
    ASSERT_EQ(Write(TPI, 0x3D, {0x02}), 0);
    m_objChip.SetRxSense(true);
    EXPECT_EQ(Tpi(0x3D), 0x0E);
    ASSERT_EQ(Write(TPI, 0x3D, {0x02}), 0);

    ASSERT_TRUE(CDdcEdidModel::Unplug(m_objBoard, CSi9334Model::SINK));
    // Both levels fall and both changes leave an event, so only bits 0 and 1 remain.
    EXPECT_EQ(Tpi(0x3D), 0x03);
    ASSERT_EQ(Write(TPI, 0x3D, {0x03}), 0);
    // Unplugged and plugged again between two looks: still an event.
    ASSERT_TRUE(CDdcEdidModel::Plug(m_objBoard, CSi9334Model::SINK, vecEdid, "test"));
    ASSERT_TRUE(CDdcEdidModel::Unplug(m_objBoard, CSi9334Model::SINK));
    EXPECT_EQ(Tpi(0x3D), 0x01);
    EXPECT_EQ(m_objChip.Tpi(0x3D), 0x01) << "the board's side sees the same status";
}

TEST_F(Si9334Model, LeavingResetWithASinkPluggedRaisesTheEvents)
{
    ASSERT_TRUE(CDdcEdidModel::Plug(m_objBoard, CSi9334Model::SINK, CEdidBuilder().Bytes(), "test"));
    // The status was not read since the plug. The write takes in the pending events before it
    // clears them, otherwise the next read would show 0x0F.
    ASSERT_EQ(Write(TPI, 0x3D, {0xFF}), 0);
    ASSERT_EQ(Tpi(0x3D), 0x0C);
    ASSERT_EQ(m_objSpace.Write(CSi9334Model::RESET_DIR_REG, 0x10), 0);
    ASSERT_EQ(m_objSpace.Write(CSi9334Model::RESET_DATA_REG, 0x00), 0);
    ASSERT_EQ(m_objSpace.Write(CSi9334Model::RESET_DATA_REG, 0x10), 0);
    // The sink never left, yet both events are back: after a reset its levels count as new.
    EXPECT_EQ(Tpi(0x3D), 0x0F);
}

TEST_F(Si9334Model, ABouncingPlugRaisesTheHotPlugEventAgainAsItIsCleared)
{
    m_objChip.SetBounce(3);
    ASSERT_TRUE(CDdcEdidModel::Plug(m_objBoard, CSi9334Model::SINK, CEdidBuilder().Bytes(), "test"));
    int s32Writes = 0;
    // The limit ends the loop if the event never stays cleared.
    while ((Tpi(0x3D) & 0x01) && s32Writes < 10) {
        ASSERT_EQ(Write(TPI, 0x3D, {0x01}), 0);
        ++s32Writes;
    }
    // Three clears are each followed by a new bounce, and the fourth one holds.
    EXPECT_EQ(s32Writes, 4);
    EXPECT_EQ(Tpi(0x3D), 0x0E) << "the receiver-sense event is left";
    ASSERT_EQ(Write(TPI, 0x3D, {0x02}), 0);
    ASSERT_TRUE(CDdcEdidModel::Unplug(m_objBoard, CSi9334Model::SINK));
    ASSERT_EQ(Write(TPI, 0x3D, {0x03}), 0);
    EXPECT_EQ(Tpi(0x3D), 0x00) << "the bounces were used up";
}

TEST_F(Si9334Model, DdcRequestIsGrantedByThePolicyAndReleasedWithBitTwo)
{
    std::vector<UInt8> vecEdid = CEdidBuilder().Bytes();
    ASSERT_TRUE(CDdcEdidModel::Plug(m_objBoard, CSi9334Model::SINK, vecEdid, "test"));
    const struct {
        CSi9334Model::E_DdcPolicy ePolicy;
        // Counts only for DDC_AFTER: how many reads of 0x1A go by without the grant. With 3, the
        // fourth read shows it; with 0 it behaves like DDC_NOW.
        UInt32 u32Reads;
        int s32ReadsWithoutGrant; // -1: never granted
    } aCases[] = {
        {CSi9334Model::DDC_NOW, 0, 0},
        {CSi9334Model::DDC_AFTER, 3, 3},
        {CSi9334Model::DDC_AFTER, 0, 0},
        {CSi9334Model::DDC_NEVER, 0, -1},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(testing::Message() << "policy " << int(c.ePolicy) << " reads " << c.u32Reads);
        m_objChip.SetDdcPolicy(c.ePolicy, c.u32Reads);
        // Bit 2 clear withdraws the request and any grant left by the previous case. The next
        // write, 0x15, is the same value with the request added.
        ASSERT_EQ(Write(TPI, 0x1A, {0x11}), 0);
        ASSERT_EQ(Write(TPI, 0x1A, {0x15}), 0);
        int s32Reads = 0;
        while (!(Tpi(0x1A) & 0x02) && s32Reads < 20) {
            // Asking again while waiting does not start the count anew.
            ASSERT_EQ(Write(TPI, 0x1A, {0x15}), 0);
            ++s32Reads;
        }
        // A policy that never grants runs into the loop's limit of 20.
        EXPECT_EQ(s32Reads, c.s32ReadsWithoutGrant < 0 ? 20 : c.s32ReadsWithoutGrant);
        int s32Errno = 0;
        std::vector<UInt8> vecRead = Read(0x50, 0x00, 8, &s32Errno);
        if (c.s32ReadsWithoutGrant < 0) {
            EXPECT_EQ(s32Errno, ENXIO);
            continue;
        }
        // 0x17 is the 0x15 that was written plus the grant in bit 1.
        EXPECT_EQ(Tpi(0x1A), 0x17);
        EXPECT_EQ(vecRead, std::vector<UInt8>(vecEdid.begin(), vecEdid.begin() + 8));
        ASSERT_EQ(Write(TPI, 0x1A, {0x17}), 0);
        EXPECT_EQ(Tpi(0x1A), 0x17) << "the grant stays while the request does";
        ASSERT_EQ(Write(TPI, 0x1A, {0x11}), 0);
        EXPECT_EQ(Tpi(0x1A), 0x11);
        Read(0x50, 0x00, 8, &s32Errno);
        EXPECT_EQ(s32Errno, ENXIO) << "released";
        ASSERT_EQ(Write(TPI, 0x1A, {0x13}), 0);
        EXPECT_EQ(Tpi(0x1A), 0x11) << "the grant bit is the chip's, not the master's";
    }
}

TEST_F(Si9334Model, HdcpIdentityStartConditionAndLinkEvents)
{
    m_objChip.SetHdcpCapable(false);
    m_objChip.SetKsvValid(false);
    m_objChip.SetDeviceId(0xB3);
    // Held in reset and released: the settings are the chip's identity.
    ASSERT_EQ(m_objSpace.Write(CSi9334Model::RESET_DIR_REG, 0x10), 0);
    ASSERT_EQ(m_objSpace.Write(CSi9334Model::RESET_DATA_REG, 0x00), 0);
    ASSERT_EQ(m_objSpace.Write(CSi9334Model::RESET_DATA_REG, 0x10), 0);
    EXPECT_EQ(Tpi(0x30), 0x00);
    EXPECT_EQ(Tpi(0x1B), 0xB3);
    // One bit short of 20, so the vector is invalid.
    EXPECT_EQ(KsvOnes(), 19);
    // The setters also act at once, without another reset.
    m_objChip.SetHdcpCapable(true);
    m_objChip.SetKsvValid(true);
    EXPECT_EQ(Tpi(0x30), 0x12);
    EXPECT_EQ(Read(TPI, 0x36, 5), (std::vector<UInt8>{0x5A, 0xA5, 0x3C, 0xC3, 0x0F}));

    // Start condition: TMDS on (bit 4 clear), HDMI mode (bit 0), a sink.
    const struct {
        bool bPlugged;
        UInt8 u8Output;
        // Expected bit 1 of 0x29. In the cases below, 0x41 shows that bit 6 plays no part, 0x11
        // has TMDS off, 0x00 lacks HDMI mode and the last one has no sink.
        UInt8 u8Start;
    } aStart[] = {{true, 0x01, 0x02}, {true, 0x41, 0x02}, {true, 0x11, 0x00}, {true, 0x00, 0x00}, {false, 0x01, 0x00}};
    for (const auto& c : aStart) {
        SCOPED_TRACE(testing::Message() << "plugged " << c.bPlugged << " output " << int(c.u8Output));
        if (c.bPlugged)
            ASSERT_TRUE(CDdcEdidModel::Plug(m_objBoard, CSi9334Model::SINK, CEdidBuilder().Bytes(), "test"));
        else
            CDdcEdidModel::Unplug(m_objBoard, CSi9334Model::SINK);
        ASSERT_EQ(Write(TPI, 0x1A, {c.u8Output}), 0);
        EXPECT_EQ(Tpi(0x29) & 0x02, c.u8Start);
    }

    // Clears the events left by the plugging above.
    ASSERT_EQ(Write(TPI, 0x3D, {0xFF}), 0);
    ASSERT_EQ(Write(TPI, 0x2A, {0x10}), 0);
    EXPECT_EQ(Tpi(0x3D) & 0x80, 0x00) << "bit 4 alone starts nothing";
    ASSERT_EQ(Write(TPI, 0x2A, {0x01}), 0);
    // The order of these three checks matters: the read of 0x3D in the second one raises bit 7 and
    // moves 0x29 to 0x40, so this check has to come before it.
    EXPECT_EQ(Tpi(0x29) & 0xC0, 0x00) << "protected only once the status is read";
    EXPECT_EQ(Tpi(0x3D) & 0x80, 0x80);
    EXPECT_EQ(Tpi(0x29) & 0xC0, 0x40);
    ASSERT_EQ(Write(TPI, 0x3D, {0x80}), 0);
    EXPECT_EQ(Tpi(0x3D) & 0x80, 0x00) << "raised once";
    // Withdrawing the request ends the protection at once, with no status read in between.
    ASSERT_EQ(Write(TPI, 0x2A, {0x00}), 0);
    EXPECT_EQ(Tpi(0x29) & 0xC0, 0x00);

    m_objChip.SetLinkProtection(0x80);
    EXPECT_EQ(Tpi(0x29) & 0xF0, 0x80);
    EXPECT_EQ(Tpi(0x3D) & 0xA0, 0x80);
    // Adds bits 4 and 5 to the 0x80 already there, giving 0xB0, and raises event bit 5. Event bit
    // 7 was not cleared, so both show as 0xA0.
    m_objChip.SetSecurity(0x30);
    EXPECT_EQ(Tpi(0x29) & 0xF0, 0xB0);
    EXPECT_EQ(Tpi(0x3D) & 0xA0, 0xA0);
}
} // namespace
