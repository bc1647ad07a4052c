// The "switchopt" command: one text datagram (226.2.0.1 port 4322, at most
// 65536 bytes) from a controller outside the system announcing a source
// switch, e.g.
//
//   switchopt 001122334455:12:3 00AABBCCDDEE:12:1
//
// Words are separated by blanks (a run counts as one); the first names the
// command and is not examined. Every further word describes one
// transmitter: name, switch sequence and receiver count, separated by ':'
// (a run counts as one), both numbers unsigned decimal. An encoder applies
// the first word whose name part holds its host name. Plain functions, so
// the multicast task and the fuzz target run the same code.
#ifndef ENCODER_SWITCHOPT_H
#define ENCODER_SWITCHOPT_H

#include <string>

#include "baselib/ostypes.h"

struct T_SwitchOptCmd {
    UInt32 m_u32SwitchSeq;
    UInt32 m_u32RxNum;
    std::string m_strTxName;
};

enum {
    SWITCH_OPT_MAX_TEXT = 65536,
};

// Splits one word into its three fields; 0 when all are present, -1 (with
// a warning naming the first missing field) otherwise.
SInt32 ParseSwitchOpt(const char* i_pszWord, T_SwitchOptCmd* o_pstCmd);

// Finds this encoder's word in a command text (NUL-terminated; at most
// 65536 characters are looked at). Returns 1 when the first word that
// contains the host name (without regard to letter case) parsed into
// o_pstCmd, -1 when that word lacks a field, 0 when no word contains the
// host name or the text has no ':' at all. Every word before the match is
// logged at debug level; a text without ':' is not logged.
SInt32 ScanSwitchOpt(const char* i_pszText, const char* i_pszHostName, T_SwitchOptCmd* o_pstCmd);

#endif
