// Stateless helpers shared by the appliance programs: MAC texts and the
// multicast groups derived from them, interface addresses, the shell-command
// runner, the board-type pins, the transport keyword and qsort comparators.
#ifndef BASELIB_NETUTILS_H
#define BASELIB_NETUTILS_H

#include <cstddef>

#include "baselib/ostypes.h"

// MAC texts are 12 hexadecimal digits without separators. Lists separate
// entries with ';'; an entry may carry text before the MAC and ':' plus more
// text after it.

// True for 0-9, A-F, a-f.
Bool mac_char_check(const char* i_pChar);
// Number of runs of exactly 12 hexadecimal characters in the text; -1 for null.
SInt32 get_num_src(const char* i_pszText);
// Copies the first i_s32Max such runs (12 characters, no NUL) into 32-byte
// slots; returns how many were copied, -1 on a bad argument.
SInt8 get_num_addr(const char* i_pszText, SInt32 i_s32Max, char (*o_aszSlots)[32]);
// Writes the group 224.(index<<4 | MAC byte 4 & 0xF).(byte 5).(byte 6) into
// the 16-byte buffer and returns it. A MAC text shorter than 12 characters or
// with a non-hex digit is refused: logged, and the buffer holds "".
char* MakeMulticastIP(const char* i_pszMac, UInt8 i_u8Index, char* o_pszAddr);
// The hardware address of the interface named by g_szEthSelect as 12
// upper-case hexadecimal digits (13-byte buffer). A program cannot address
// its MAC-derived groups without it: a socket that cannot be opened, a
// failed query and an interface without an Ethernet address (a loopback, a
// tunnel) end the process with status 1, the reason (the system error, or
// the interface named) written after "ioctl to get mac stLocalIPAddr: " to
// stderr and logged as an error.
void GetEthSelectMac(char* o_pszMac, size_t i_nSize);
// Finds up to i_s32Max MACs in the list, copies each into a 13-byte slot and
// its group into a 16-byte buffer. Index 0 chooses 1 for a single MAC and 2
// for several. Returns the number found.
SInt32 make_multicast_ips(const char* i_pszList, char (*o_aszAddrs)[16], char (*o_aszMacs)[13], SInt32 i_s32Max,
                          UInt8 i_u8Index);

// True when an interface name (as the kernel lists it) names the wanted
// interface: the whole name, or one of its address labels ("eth0:1" for
// "eth0"); "eth10" never names "eth1".
Bool IfNameMatches(const char* i_pszListed, const char* i_pszWanted);

// First IPv4 address of the named interface (IfNameMatches; host order; 0
// stored when none matches). False only when the interface list cannot be
// read.
Bool get_if_addr(const char* i_pszIfName, UInt32* o_pu32Addr);
UInt32 get_if_addr_value(const char* i_pszIfName);
// Same as dotted text into a 16-byte buffer ("0.0.0.0" when none).
Bool get_if_addr_str(const char* i_pszIfName, char* o_pszAddr);

// Runs a command line built by the program itself through "/bin/sh -c" and
// returns the raw wait status (1 for a null command, -1 when the child
// cannot be started or waited for). Never pass outside input through it.
SInt32 my_system(const char* i_pszCommand);

// 0 (raw packets) when the text begins with "RAW" in any letter case,
// otherwise 2 (transport stream).
SInt32 GetTransportType(const char* i_pszText);

// qsort comparators of SInt32 values.
int cmp_asc(const void* i_pA, const void* i_pB);
int cmp_desc(const void* i_pA, const void* i_pB);

#endif
