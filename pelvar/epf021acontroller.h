// The EPF021A in front of the encoder-recorder's HDMI and HDBT inputs, at
// 8-bit 0xC8 on "/dev/i2c-0" behind the PCA9547 at 0xE0 with control 9. It
// sends CEC commands to the sink (standby, one-touch play) and switches its
// HDCP on or off. Registers: 0x00 HDCP (0x00 enabled, 0x11 disabled), 0x01
// and 0x02 the CEC opcode to send on the HDMI and the HDBT side (0x36
// standby, 0x0D one-touch play). The log texts call the chip "EPF011".
#ifndef PELVAR_EPF021ACONTROLLER_H
#define PELVAR_EPF021ACONTROLLER_H

#include "baselib/ostypes.h"

#include "common/hdcpchipcontroller.h"

class CEPF021AController : public CHdcpChipController<CEPF021AController>
{
public:
    // Re-reads "hdcp_method": first character d always enables, e always
    // disables, anything else follows the caller. Notes whether it changed.
    static void LoadParam();
    // Writes the HDCP register when the status to have (the method's, or
    // under "follow" enabled for a non-zero i_s32Wanted) differs from the
    // one last written.
    static void SetHDCPEnable(SInt32 i_s32Wanted);
    // 1 sends standby, 0 one-touch play, on both sides; other values nothing.
    static void SetCEC(SInt32 i_s32Standby);
    // LoadParam and, when the method changed, SetHDCPEnable(1).
    static void Adjust();
};

#endif
