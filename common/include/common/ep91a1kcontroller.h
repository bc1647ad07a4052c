// The EP91A1K HDMI chip of some decoder boards, run by a small
// microcontroller: it switches HDCP on the decoder's HDMI path and mutes the
// line out. It answers at 8-bit 0xB2 directly on "/dev/i2c-0"; registers
// 0x00 HDCP (0x00 enabled, 0x11 disabled; also read to probe the chip) and
// 0x01 line-out mute (0x33 muted, 0x00 not). Settings of "CHANNEL_1":
// "hdcp_method" (first letter D/d always enables, E/e always disables,
// anything else follows the caller) and "line_out_1_mute" ("y..." mutes).
//
// Static members only: the generic decoder probes the chip once
// (ReadHDCP), then calls Adjust at start-up and after each settings change.
// Its video receivers call SetHDCPEnable with every datagram's HDCP flag.
// The IP decoder links the class without calling it.
//
// Threads: every change is made under m_objClassMutex. The chip's presence,
// the method and the status written last are atomics besides, so that
// SetHDCPEnable finds without the lock that a request changes nothing.
#ifndef COMMON_EP91A1KCONTROLLER_H
#define COMMON_EP91A1KCONTROLLER_H

#include <atomic>

#include "baselib/ostypes.h"

#include "common/hdcpchipcontroller.h"

class CEP91A1KController : public CHdcpChipController<CEP91A1KController>
{
public:
    enum { LINEOUT_MUTED = 0, LINEOUT_NOT_MUTED = 1, LINEOUT_NONE = 2 };
    // Failed HDCP writes in a row beyond which the chip counts as bad.
    enum { MAX_I2C_ERRORS = 30 };

    // Probes the chip by reading its HDCP register; sets m_bChipExist.
    static void ReadHDCP();
    // Re-reads both settings from the parameter file and notes which changed.
    static void LoadParam();
    // Writes the HDCP register when the status to have (the method's, or
    // i_s32Wanted under "follow") differs from the one last written. Nothing
    // while the chip is absent or bad.
    static void SetHDCPEnable(SInt32 i_s32Wanted);
    // Writes the mute register from m_eLineoutMute and publishes statistics
    // item 11 (line out audio enable).
    static void SetMute();
    // LoadParam, then whatever changed; nothing while the chip is absent or bad.
    static void Adjust();

    static std::atomic<Bool> m_bChipExist;
    static SInt32 m_eLineoutMute;
    static Bool m_bLineoutMuteChanged;
    static UInt32 m_u32I2CErrCnt;
};

#endif
