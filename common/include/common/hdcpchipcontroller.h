// What the chips that switch HDCP in front of an appliance's HDMI path have
// in common (the encoder-recorder's EPF021A, the generic decoder's
// EP91A1K): both answer on "/dev/i2c-0" and take 3-byte register records
// {8-bit address, register, value}; register 0x00 switches HDCP (0x00
// enabled, 0x11 disabled); "hdcp_method" of "CHANNEL_1" forces HDCP on or
// off or lets the caller decide, by its first letter; and the status last
// written is kept, so only a change reaches the chip.
//
// Each chip's controller is a class of static members only that derives
// from CHdcpChipController<itself>: it gets its own class mutex and state
// under the names below, and adds its chip's address and other registers.
#ifndef COMMON_HDCPCHIPCONTROLLER_H
#define COMMON_HDCPCHIPCONTROLLER_H

#include <atomic>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

// Where a chip answers: its 8-bit address and, for a chip behind a PCA9547
// multiplexer, the multiplexer's address and control byte (0 and 0 for a
// chip directly on the bus).
struct T_HdcpChipAddr {
    UInt8 u8Chip;
    UInt8 u8Mux;
    UInt8 u8MuxControl;
};

// "/dev/i2c-0" open for one exchange with a chip; closed at the end of the
// scope (after the caller has logged any errno). An open that fails prints
// its error to standard error.
class CHdcpChipBus
{
public:
    enum { REG_HDCP = 0x00 };

    explicit CHdcpChipBus(const T_HdcpChipAddr& i_stAddr);
    ~CHdcpChipBus();
    CHdcpChipBus(const CHdcpChipBus&) = delete;
    CHdcpChipBus& operator=(const CHdcpChipBus&) = delete;

    bool IsOpen() const { return m_s32Fd >= 0; }
    // Negative on failure, with errno set.
    SInt32 WriteReg(UInt8 i_u8Reg, UInt8 i_u8Value);
    // Only chips directly on the bus are read (the EP91A1K's probe).
    SInt32 ReadReg(UInt8 i_u8Reg, UInt8* o_pu8Value);
    SInt32 WriteHDCP(bool i_bEnabled);

private:
    const T_HdcpChipAddr m_stAddr;
    const SInt32 m_s32Fd;
};

template <typename TChip> class CHdcpChipController
{
public:
    // Methods of "hdcp_method".
    enum { HDCP_FOLLOW = 0, HDCP_ALWAYS_DISABLED = 1, HDCP_ALWAYS_ENABLED = 2, HDCP_METHOD_NONE = 3 };
    // Status last written; HDCP_STATUS_NONE before the first write.
    enum { HDCP_STATUS_DISABLED = 0, HDCP_STATUS_ENABLED = 1, HDCP_STATUS_NONE = 2 };

    // Recursive; every change of the chip or of the state below is made
    // under it. The method and the status are atomics besides, so that a
    // chip's controller may find without the lock that a request changes
    // nothing.
    static CMutex m_objClassMutex;
    static std::atomic<SInt32> m_eHDCPMethod;
    static std::atomic<SInt32> m_eHDCPStatus;
    static Bool m_bHDCPMethodChanged; // under m_objClassMutex

protected:
    // The status a request for i_s32Wanted asks for under a method.
    static SInt32 StatusFor(SInt32 i_s32Wanted, SInt32 i_eMethod)
    {
        if (i_eMethod == HDCP_ALWAYS_DISABLED)
            return HDCP_STATUS_DISABLED;
        if (i_eMethod == HDCP_ALWAYS_ENABLED)
            return HDCP_STATUS_ENABLED;
        return i_s32Wanted;
    }

    // Stores the method that "hdcp_method"'s first character names (d
    // always enables, e always disables, anything else follows; upper case
    // counts only with i_bEitherCase) and notes whether it changed.
    static void StoreMethod(char i_chFirst, bool i_bEitherCase)
    {
        const char chLower = i_bEitherCase && i_chFirst >= 'A' && i_chFirst <= 'Z' ? i_chFirst - 'A' + 'a' : i_chFirst;
        SInt32 eMethod = HDCP_FOLLOW;
        if (chLower == 'd')
            eMethod = HDCP_ALWAYS_ENABLED;
        else if (chLower == 'e')
            eMethod = HDCP_ALWAYS_DISABLED;
        m_bHDCPMethodChanged = eMethod != m_eHDCPMethod;
        m_eHDCPMethod = eMethod;
    }
};

template <typename TChip> CMutex CHdcpChipController<TChip>::m_objClassMutex;
template <typename TChip> std::atomic<SInt32> CHdcpChipController<TChip>::m_eHDCPMethod{HDCP_METHOD_NONE};
template <typename TChip> std::atomic<SInt32> CHdcpChipController<TChip>::m_eHDCPStatus{HDCP_STATUS_NONE};
template <typename TChip> Bool CHdcpChipController<TChip>::m_bHDCPMethodChanged = FALSE;

#endif
