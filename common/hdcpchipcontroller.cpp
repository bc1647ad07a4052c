/*
 * Writes and reads single registers of an HDCP chip over an I2C bus that stays open for the
 * object's lifetime. A multiplexer address of 0 means the chip sits directly on the bus.
 */
#include "common/hdcpchipcontroller.h"

#include <unistd.h>

#include "baselib/fatalcheck.h"
#include "mpp/kivi2c.h"
#include "mpp/pca9547.h"

namespace {
const char* const HDCP_CHIP_BUS = "/dev/i2c-0";
const UInt8 HDCP_ON = 0x00;
const UInt8 HDCP_OFF = 0x11;
} // namespace

CHdcpChipBus::CHdcpChipBus(const T_HdcpChipAddr& i_stAddr) : m_stAddr(i_stAddr), m_s32Fd(kiv_i2c_open(HDCP_CHIP_BUS)) {}

CHdcpChipBus::~CHdcpChipBus()
{
    if (m_s32Fd >= 0)
        close(m_s32Fd);
}

SInt32 CHdcpChipBus::WriteReg(UInt8 i_u8Reg, UInt8 i_u8Value)
{
    if (m_stAddr.u8Mux == 0) {
        kiv_i2cinfo stInfo = {m_stAddr.u8Chip, i_u8Reg, i_u8Value, nullptr, 0};
        return kiv_i2c_write_byte(m_s32Fd, &stInfo);
    }
    // The multiplexer's address and control value go along with the chip's own three bytes, so
    // WriteByte2 has both ends of the path.
    const UInt8 au8Record[3] = {m_stAddr.u8Chip, i_u8Reg, i_u8Value};
    return WriteByte2(m_s32Fd, m_stAddr.u8Mux, m_stAddr.u8MuxControl, au8Record, FALSE);
}

SInt32 CHdcpChipBus::ReadReg(UInt8 i_u8Reg, UInt8* o_pu8Value)
{
    KIV_ASSERT_MSG(m_stAddr.u8Mux == 0, "ReadReg of a chip behind a multiplexer");
    kiv_i2cinfo stInfo = {m_stAddr.u8Chip, i_u8Reg, 0, nullptr, 0};
    // The value is stored whatever the result, so callers must check the return before using it.
    const SInt32 s32Ret = kiv_i2c_read_byte(m_s32Fd, &stInfo);
    *o_pu8Value = stInfo.data;
    return s32Ret;
}

SInt32 CHdcpChipBus::WriteHDCP(bool i_bEnabled)
{
    return WriteReg(REG_HDCP, i_bEnabled ? HDCP_ON : HDCP_OFF);
}
