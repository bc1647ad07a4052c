// The EPF021A front end's HDCP switch and CEC commands against the board's
// chip model in an appliance host: "hdcp_method" in the host's own parameter
// file, the chip's writes read back from the shared I2C write log, also by
// simctl from another process.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"

#include "boardfile.h"
#include "boardtestutil.h"
#include "chipwrites.h"
#include "epf021acontroller.h"
#include "i2cwritelog.h"
#include "logcapture.h"
#include "registerchipmodel.h"
#include "sandboxbustest.h"

namespace {
typedef CEPF021AController C;

void SetMethod(const char* i_pszMethod)
{
    CXmlParamFile objFile(KIV_PARAM_FILE);
    ASSERT_EQ(objFile.Load(), 0);
    objFile.SetParam("CHANNEL_1", "hdcp_method", "string", i_pszMethod);
    ASSERT_EQ(objFile.Save(), 0);
}

class Epf021a : public CSandboxBusTest
{
protected:
    void SetUp() override
    {
        CSandboxBusTest::SetUp();
        // As at program start: no method loaded, nothing written yet.
        C::m_eHDCPMethod = C::HDCP_METHOD_NONE;
        C::m_eHDCPStatus = C::HDCP_STATUS_NONE;
        SetMethod("follow");
        C::LoadParam();
    }
    // The chip's writes since the last call, behind the multiplexer's port 1;
    // the multiplexer routines retry a refused write: one line for them all.
    CChipWrites ChipWrites{0x64, "0x70:1", true};
    typedef std::vector<std::string> W;

    CRegisterChipModel& m_objChip = *CRegisterChipModel::Find("epf021a");
};

TEST_F(Epf021a, HdcpFollowsTheMethodAndWritesOnlyChanges)
{
    CLogCapture objLog;
    const struct {
        const char* pszMethod; // set before the step, or nullptr
        bool bAdjust;          // Adjust, else SetHDCPEnable(s32Wanted)
        SInt32 s32Wanted;
        W vecWrites;
    } aSteps[] = {
        {nullptr, false, 1, {"00 00"}}, {nullptr, false, 1, {}},
        {nullptr, false, 0, {"00 11"}}, {nullptr, false, 0, {}},
        {nullptr, false, 1, {"00 00"}}, {"enable-not", true, 0, {"00 11"}}, // e: always disabled, at once
        {nullptr, false, 1, {}},        {nullptr, true, 0, {}},             // no change of method
        {"follow", true, 0, {"00 00"}}, {nullptr, false, 0, {"00 11"}},
        {"d", true, 0, {"00 00"}},                                 // d: always enabled
        {nullptr, false, 0, {}},        {"Disabled", true, 0, {}}, // upper case D follows again; still enabled
        {nullptr, false, 0, {"00 11"}},
    };
    int s32Step = 0;
    for (const auto& s : aSteps) {
        SCOPED_TRACE(++s32Step);
        if (s.pszMethod)
            SetMethod(s.pszMethod);
        if (s.bAdjust)
            C::Adjust();
        else
            C::SetHDCPEnable(s.s32Wanted);
        EXPECT_EQ(ChipWrites(), s.vecWrites);
    }
    EXPECT_EQ(m_objChip.Get(0x00), 0x11);
    EXPECT_EQ(objLog.Count(700, "set EPF011 hdcp enable <1> ok. --["), 4u);
    EXPECT_EQ(objLog.Count(700, "set EPF011 hdcp enable <0> ok. --["), 4u);
    EXPECT_EQ(objLog.Count(700, "adjust epf011 now. --["), 5u);
}

TEST_F(Epf021a, ARefusedHdcpWriteKeepsTheOldStatus)
{
    C::SetHDCPEnable(1);
    ChipWrites();
    CLogCapture objLog;
    m_objBus.Faults().FailAlways("NAK", EREMOTEIO, "epf021a:0x00");
    C::SetHDCPEnable(0);
    EXPECT_EQ(ChipWrites(), W({"00 11 NAK"}));
    EXPECT_EQ(C::m_eHDCPStatus, 1);
    EXPECT_EQ(objLog.Count(300, "set HDCP for EPF011 failed, ioctl I2C_CMD_WRITE error <Remote I/O error>! --["), 1u);
    m_objBus.Faults().Clear();
    C::SetHDCPEnable(0);
    EXPECT_EQ(ChipWrites(), W({"00 11"}));
    EXPECT_EQ(C::m_eHDCPStatus, 0);
}

TEST_F(Epf021a, CecGoesToBothSidesSeenFromAnotherProcess)
{
    CLogCapture objLog;
    C::SetCEC(1);
    EXPECT_EQ(ChipWrites(), W({"01 36", "02 36"}));
    C::SetCEC(0);
    EXPECT_EQ(ChipWrites(), W({"01 0d", "02 0d"}));
    C::SetCEC(2);
    C::SetCEC(-1);
    EXPECT_EQ(ChipWrites(), W());
    EXPECT_EQ(objLog.Count(700, "set EPF011 HDMI CEC <1> ok. --["), 1u);
    EXPECT_EQ(objLog.Count(700, "set EPF011 HDBT CEC <0> ok. --["), 1u);

    // A refused HDMI side still tells the HDBT side.
    std::string strOut;
    ASSERT_EQ(RunSimctl(getenv("KIV_BOARD"), "chip nak epf021a 0x01"), 0);
    C::SetCEC(1);
    ASSERT_EQ(RunSimctl(getenv("KIV_BOARD"), "chip nak epf021a off"), 0);
    EXPECT_EQ(ChipWrites(), W({"01 36 NAK", "02 36"}));
    EXPECT_EQ(objLog.Count(300, "set CEC for EPF011 HDMI failed, ioctl I2C_CMD_WRITE error <Remote I/O error>! --["),
              1u);
    EXPECT_EQ(objLog.Count(700, "set EPF011 HDBT CEC <1> ok. --["), 2u);

    ASSERT_EQ(RunSimctl(getenv("KIV_BOARD"), "i2c log 0", &strOut), 0);
    std::string strPid = " pid " + std::to_string(getpid()) + " bus 0 0x70:1 0x64 W ";
    size_t u32Standby = strOut.find(strPid + "01 36\n");
    size_t u32Hdbt = strOut.find(strPid + "02 36\n");
    size_t u32Play = strOut.find(strPid + "01 0d\n");
    ASSERT_NE(u32Standby, std::string::npos) << strOut;
    ASSERT_NE(u32Play, std::string::npos) << strOut;
    EXPECT_LT(u32Standby, u32Hdbt);
    EXPECT_LT(u32Hdbt, u32Play);
    EXPECT_NE(strOut.find(strPid + "01 36 NAK\n"), std::string::npos) << strOut;
}
} // namespace
