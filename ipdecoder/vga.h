// CVGA: watches the IP decoder's VGA monitor. Once a second the thread
// reads the monitor's 128-byte EDID block over DDC (the SoC's second I2C
// bus), tells the decoder controller through a callback when a monitor is
// plugged in, swapped (with its preferred output timing) or removed, and
// keeps "/var/tmpfs/monitor_info_vga" up to date: eight lines of the EDID
// bytes in hexadecimal and an empty line, or " not attached\n".
//
// The callback runs on the CVGA thread under m_objMutex and must only
// record the event. The owner sets the callback before Start and stops the
// thread with StopAndJoin (at most one poll and its one-second sleep).
#ifndef IPDECODER_VGA_H
#define IPDECODER_VGA_H

#include <string>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/thread.h"

#include "hi_vo_types.h"

typedef enum {
    VGA_EVENT_ATTACHED = 0, // a monitor is attached or its EDID changed
    VGA_EVENT_DETACHED = 1, // the monitor is gone (sync NO_SUPPORT)
} VGA_EVENT_TYPE_E;

typedef int (*T_VgaCallback)(VGA_EVENT_TYPE_E i_eEvent, VO_INTF_SYNC_E i_eSync, void* i_pUserData);
// Fills 128 bytes; a negative result means no monitor.
typedef int (*T_VgaEdidRead)(UInt8* o_pu8Buffer, void* i_pArg);

class CVGA : public CThread
{
public:
    enum { EDID_BLOCK_SIZE = 128, DEV_PATH_SIZE = 32, POLL_MS = 1000 };

    // i_pszI2CDev: the bus node ("/dev/i2c-1"); at most 31 characters kept.
    explicit CVGA(const char* i_pszI2CDev);
    ~CVGA() override;

    Bool SetCallback(T_VgaCallback i_pCallback, void* i_pUserData);
    // Reads the EDID with this function instead of the I2C bus.
    void SetEdidReader(T_VgaEdidRead i_pfnRead, void* i_pArg);
    // The 60 Hz interface sync of a format; VO_OUTPUT_BUTT when it has none.
    VO_INTF_SYNC_E GetIntfSync(UInt32 i_u32Width, UInt32 i_u32Height);
    // The output timing to use for the cached EDID: the first detailed
    // (progressive), standard or established format with a 60 Hz sync;
    // VO_OUTPUT_BUTT when there is none or the EDID cannot be parsed.
    VO_INTF_SYNC_E GetPreferredTiming();

    void Entry() override;

    T_VgaCallback m_pCallback;
    void* m_pUserData;
    T_VgaEdidRead m_pfnEdidRead;
    void* m_pEdidReadArg;
    Bool m_bAttached;
    UInt8 m_aEdidCache[EDID_BLOCK_SIZE];
    CMutex m_objMutex;
    char m_szI2CDev[DEV_PATH_SIZE];

private:
    void Poll();
    void WriteDetached();
    void WriteEdidLines();
    void SaveInfo(const std::string& i_strText);
};

#endif
