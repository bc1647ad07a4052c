// The SI9334 driver's CEC unit against the chip model of an IP decoder host:
// the set-up, and the frames Text View On and Standby put on the bus.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boardfile.h"
#include "hdmisink.h"
#include "i2cbus.h"
#include "sandboxbustest.h"
#include "si9334_cec.h"
#include "si9334model.h"

namespace {
class Si9334Cec : public CSandboxBusTest
{
protected:
    std::vector<std::string> CecTransfers() { return m_objBus.Journal().EntriesStartingWith("0x60 "); }
    std::vector<CSi9334Model::T_CecFrame> Frames() { return m_objChip.CecFrames(); }

    CSi9334Model& m_objChip = CSi9334Model::Instance();
};

TEST_F(Si9334Cec, InitTakesLogicalAddressFour)
{
    SI9334_CecInit();
    EXPECT_EQ(m_objChip.Cec(0xDF), 0x80);
    EXPECT_EQ(m_objChip.Cec(0x88), 4);
    EXPECT_EQ(m_objChip.Cec(0xA2), 0x10);
    EXPECT_EQ(m_objChip.Cec(0xA3), 0x00);
    EXPECT_EQ(g_cecEnabled, 1);
    // The address register reads 4 while the table is filled: no child port keeps its address.
    for (const SI9334_CecChildPort& p : g_childPortList) {
        EXPECT_EQ(p.u8LogicalAddress, 0xFF);
        EXPECT_EQ(p.u16PhysicalAddress, 0xFFFF);
    }
    EXPECT_TRUE(Frames().empty());
}

TEST_F(Si9334Cec, LogicalAddressBitsAboveSeven)
{
    SI9334_CecSetLogicalAddress(11);
    EXPECT_EQ(m_objChip.Cec(0xA2), 0x00);
    EXPECT_EQ(m_objChip.Cec(0xA3), 0x08);
    EXPECT_EQ(m_objChip.Cec(0x88), 11);
}

TEST_F(Si9334Cec, StandbyPutsExactlyOneFrameOnTheBus)
{
    SI9334_CecInit();
    m_objBus.Journal().Clear();
    SI9334_CecStandby();
    EXPECT_EQ(CecTransfers(),
              (std::vector<std::string>{"0x60 W 87 | 0x60 R 1 = 00", "0x60 W 87 80", "0x60 W a6 64", "0x60 W a7 02",
                                        "0x60 W 89 00", "0x60 W 8f 36", "0x60 W 9f 10"}));
    std::vector<CSi9334Model::T_CecFrame> vecFrames = Frames();
    ASSERT_EQ(vecFrames.size(), 1u);
    EXPECT_EQ(vecFrames[0].u8Initiator, 4);
    EXPECT_EQ(vecFrames[0].u8Destination, 0);
    EXPECT_EQ(vecFrames[0].u8Opcode, 0x36);
    EXPECT_TRUE(vecFrames[0].vecOperands.empty());
    UInt64 u64Count = 0;
    std::string strLast;
    ASSERT_TRUE(CHdmiSink::LastCec(CBoardFile::Instance(), "si9334", &u64Count, &strLast));
    EXPECT_EQ(u64Count, 1u);
    EXPECT_EQ(strLast, "to 0 opcode 0x36");
}

TEST_F(Si9334Cec, OneTouchPlaySendsTextViewOnAndOtherCommandsNothing)
{
    SI9334_CecInit();
    SI9334_CecCommand(0, 0x36);
    SI9334_CecCommand(1, 0x04);
    SI9334_CecCommand(0, 0x0D);
    EXPECT_TRUE(Frames().empty());
    SI9334_CecOneTouchPlay();
    std::vector<CSi9334Model::T_CecFrame> vecFrames = Frames();
    ASSERT_EQ(vecFrames.size(), 1u);
    EXPECT_EQ(vecFrames[0].u8Opcode, 0x0D);
    EXPECT_EQ(vecFrames[0].u8Destination, 0);
    EXPECT_EQ(vecFrames[0].u8Initiator, 4);
}

TEST_F(Si9334Cec, SendCarriesOperandsAndGoesFromTheUnitsAddress)
{
    SI9334_CecInit();
    // Active Source to all, header naming initiator 1: the unit still sends as 4.
    SI9334_CecMessage stMessage = {0x1F, 0x82, {0x10, 0x00}, 2};
    EXPECT_EQ(SI9334_CecSend(&stMessage), 1);
    // Too many operands for the unit's count field: the first 15 go.
    SI9334_CecMessage stLong = {0x00, 0x47, {}, 16};
    for (UInt8 i = 0; i < 16; ++i)
        stLong.au8Operands[i] = UInt8('A' + i);
    SI9334_CecSend(&stLong);
    std::vector<CSi9334Model::T_CecFrame> vecFrames = Frames();
    ASSERT_EQ(vecFrames.size(), 2u);
    EXPECT_EQ(vecFrames[0].u8Initiator, 4);
    EXPECT_EQ(vecFrames[0].u8Destination, 0x0F);
    EXPECT_EQ(vecFrames[0].vecOperands, (std::vector<UInt8>{0x10, 0x00}));
    EXPECT_EQ(vecFrames[1].vecOperands.size(), 15u);
    EXPECT_EQ(vecFrames[1].vecOperands.back(), 'A' + 14);
}
} // namespace
