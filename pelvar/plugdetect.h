// Automatic source switching of the encoder-recorder: a thread that watches
// the HDMI ports 0-3 of the first receiver (TMDS clock) and the VGA input
// ("/dev/vercheck"), keeps the plugged inputs most recent first, persists
// that list as "plug_num" and the chosen input as "source_select", and asks
// the controller to reselect. A selection by hand ("e_reselect") moves the
// chosen input to the front of the same list. g_objPlugDetect (channel 0).
//
// Inputs: 0-3 the HDMI ports of the first receiver, 4 VGA; selections by
// hand may add 5 (HDMI6), 8 (DP) and 9 (HDBT), which scans never remove. A
// full list drops its least recent entry before another goes in front.
//
// Lock order: m_objEnableMutex before m_objListMutex (a scan runs under the
// first and takes the second per input); inside m_objListMutex the
// parameter file's lock, the parameter table's lock (never both at once:
// the list is copied into the table, then the file is written) and the
// controller's request mutex (the reselect request). m_objDeviceMutex is
// the innermost: it is held only around one read, the opening or the
// closing of the devices.
#ifndef PELVAR_PLUGDETECT_H
#define PELVAR_PLUGDETECT_H

#include <atomic>
#include <vector>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/thread.h"

class CPlugDetect : public CThread
{
public:
    enum { MAX_PLUGS = 5, SCAN_INPUTS = 5, INPUT_VGA = 4 };

    explicit CPlugDetect(SInt32 i_s32Channel);
    ~CPlugDetect() override;

    void Entry() override;
    // Opens the devices, initialises receiver port 0 and restores the list
    // from "plug_num" reconciled with the plugs; writes nothing.
    Bool StartWork();
    // One scan of inputs 0-4.
    void ScanPlugs();
    // Persists the list and the input as the source and requests a reselect.
    void ProcessNewPlug(UInt32 i_u32Input);
    // Moves the input named by "source_select" to the front when present.
    void ButtonSelect();
    void SetEnable(Bool i_bEnable);
    // The next scan is a full period away.
    void RestartScanDelay();
    void CloseDevices();

    // The list, most recent first (for supervision and tests).
    std::vector<UInt32> GetPlugList();

    SInt32 m_s32Channel;
    CMutex m_objListMutex;
    UInt32 m_au32PlugList[MAX_PLUGS]; // under m_objListMutex
    UInt32 m_u32PlugCount;            // under m_objListMutex
    // Opened and closed by the thread, used by ButtonSelect on the control
    // callback's thread too: every read through them and their closing run
    // under m_objDeviceMutex, so a read never goes to a closed (or reused)
    // descriptor.
    std::atomic<SInt32> m_s32I2CFd;
    std::atomic<SInt32> m_s32VerCheckFd;
    CMutex m_objDeviceMutex;
    Bool m_bEnable; // under m_objEnableMutex
    CMutex m_objEnableMutex;
    UInt32 m_u32ScanTick; // under m_objEnableMutex

private:
    // Presence of a port's TMDS clock: 1, 0, or negative when the read failed.
    SInt32 ReadTmdsClock(SInt32 i_s32Port);
    // Presence of a scanned input (0-4): 1, 0, or negative when a port's
    // read failed.
    SInt32 ReadPresence(UInt32 i_u32Input);
    // The VGA input: a 4-byte word that is not 0.
    Bool VgaPresent();
    // Under m_objListMutex: the entry's place or -1; insertion at the front
    // (dropping the least recent entry of a full list); removal at a place.
    SInt32 FindPlug(UInt32 i_u32Input);
    void InsertFront(UInt32 i_u32Input);
    void RemoveAt(UInt32 i_u32Index);
    // The list as digits into o_pszText (at least MAX_PLUGS + 1 bytes).
    void ListText(char* o_pszText, UInt32 i_u32Size);
};

extern CPlugDetect g_objPlugDetect;

#endif
