// Unsolicited IGMPv2 membership reports, sent by every task that receives or
// sends on a multicast group, so that snooping switches never prune a group
// whose members stay silent. The report is built once and sent on a raw IPv4
// socket with our own IP header.
#ifndef BASELIB_IGMPREPORTER_H
#define BASELIB_IGMPREPORTER_H

#include "baselib/ostypes.h"

class CIGMPReporter
{
public:
    CIGMPReporter();
    ~CIGMPReporter();
    CIGMPReporter(const CIGMPReporter&) = delete;
    CIGMPReporter& operator=(const CIGMPReporter&) = delete;

    // Both addresses in host byte order. A group outside 224.0.0.0/4 leaves
    // the reporter without socket (Send then does nothing).
    void Init(UInt32 i_u32LocalAddr, UInt32 i_u32GroupAddr);
    // Dotted texts.
    void Init(const char* i_pszLocalAddr, const char* i_pszGroupAddr);
    // One report to the group; errors are ignored (the next timer retries).
    void Send();
    void Close();

private:
    SInt32 m_s32Socket;
    UInt8 m_aPacket[64];
};

// Re-join interval for the owners' report timers, read from the environment
// each time a timer is armed:
//   "KIV_IGMP_INTERVAL" unset       -> 60000 ms
//   value 0 (or empty/non-numeric)  -> 0 (timer disarmed, no periodic reports)
//   value below 30 (or negative)    -> 60000 ms
//   value v >= 30                   -> (v - random 0..9) * 1000 ms
SInt64 GetIGMPIntervalMs();

#endif
