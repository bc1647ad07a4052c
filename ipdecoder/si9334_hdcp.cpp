/*
 * Checks the key vector once and then keeps protection running from the poll's status byte.
 * SI9334_HdcpInit sets the capability flags that the output enable also reads. SI9334_HdcpService
 * starts protection, acknowledges the events it handles and may restart the link through the
 * driver, which calls back into SI9334_HdcpOff.
 */
#include "si9334_hdcp.h"

#include "si9334_driver.h"
#include "si9334_regs.h"
#include "si9334_state.h"

namespace {
enum : UInt8 {
    REG_OUTPUT = 0x1A,
    REG_HDCP_STATUS = 0x29,
    REG_HDCP_CONTROL = 0x2A,
    REG_HDCP_CAPABILITY = 0x30,
    REG_KSV = 0x36, // 5 bytes
    REG_STATUS = 0x3D,
    REG_HDCP_KSV_OK = 0x3F,
    HDCP_CAPABLE = 0x12,
    KSV_ONE_BITS = 20, // the HDCP rule for a valid vector
    OUTPUT_AV_MUTE = 0x08,
    STATUS_SECURITY_CHANGE = 0x20,
    STATUS_LINK_CHANGE = 0x80,
    HDCP_START_CONDITION = 0x02,
    HDCP_SECURITY = 0x30,
    HDCP_LINK = 0xC0,
};
} // namespace

void SI9334_HdcpInit(void)
{
    HDCP_Started = 0;
    HDCP_LinkProtectionLevel = 0;
    HDCP_AksvValid = 0;
    HDCP_TxSupports = 0;
    if (SI9334_RegRead(REG_HDCP_CAPABILITY) != HDCP_CAPABLE)
        return;
    HDCP_TxSupports = 1;
    UInt8 au8Ksv[5];
    SI9334_RegReadBlock(REG_KSV, au8Ksv, sizeof(au8Ksv));
    int s32Ones = 0;
    for (UInt8 u8Byte : au8Ksv)
        s32Ones += __builtin_popcount(u8Byte);
    // The 40-bit vector must hold exactly 20 ones. With another count HDCP_TxSupports stays 1 but
    // HDCP_AksvValid 0, and SI9334_EnableOutput then does not turn TMDS on for a sink that allows
    // HDCP.
    if (s32Ones != KSV_ONE_BITS)
        return;
    HDCP_AksvValid = 1;
    SI9334_RegModify(REG_HDCP_CONTROL, 0x10, 0x10);
    SI9334_RegModify(REG_HDCP_KSV_OK, 0x02, 0x02);
}

void SI9334_HdcpOn(void)
{
    SI9334_RegWrite(REG_HDCP_CONTROL, 1);
    HDCP_Started = 1;
}

void SI9334_HdcpOff(void)
{
    SI9334_RegWrite(REG_HDCP_CONTROL, 0);
    HDCP_Started = 0;
    HDCP_LinkProtectionLevel = 0;
}

void SI9334_HdcpService(UInt8 i_u8Status)
{
    if (!HDCP_TxSupports)
        return;
    if (HDCP_LinkProtectionLevel == 0 && !HDCP_Started && (SI9334_RegRead(REG_HDCP_STATUS) & HDCP_START_CONDITION))
        SI9334_HdcpOn();
    if (i_u8Status & STATUS_SECURITY_CHANGE) {
        UInt8 u8Security = SI9334_RegRead(REG_HDCP_STATUS) & HDCP_SECURITY;
        SI9334_RegWrite(REG_STATUS, STATUS_SECURITY_CHANGE);
        if (u8Security == 0x20) {
            SI9334_HdcpOff();
            SI9334_HdcpOn();
        } else if (u8Security == 0x30) {
            SI9334_HdcpOn();
        } else if (u8Security == 0x10) {
            SI9334_RestartLink();
        }
    }
    if (i_u8Status & STATUS_LINK_CHANGE) {
        UInt8 u8Level = SI9334_RegRead(REG_HDCP_STATUS) & HDCP_LINK;
        if (u8Level != HDCP_LinkProtectionLevel) {
            // Stored before acting, because SI9334_RestartLink resets the level to 0 through
            // SI9334_HdcpOff; storing it afterwards would block the start condition above. Level
            // 0x40 lifts the AV mute, 0xC0 changes nothing, and 0x00 or 0x80 restarts the link.
            HDCP_LinkProtectionLevel = u8Level;
            if (u8Level == 0x40)
                SI9334_RegModify(REG_OUTPUT, OUTPUT_AV_MUTE, 0x00);
            else if (u8Level != 0xC0)
                SI9334_RestartLink();
        }
        SI9334_RegWrite(REG_STATUS, STATUS_LINK_CHANGE);
    }
}
