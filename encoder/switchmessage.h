// The encoder's reading of one switch message (T_SpeIFrameReq, see
// speiframereq.h): the checks, the log lines and the match of the
// transmitter name against the encoder's host name. A plain function, so
// the multicast task and the fuzz target run the same code.
#ifndef ENCODER_SWITCHMESSAGE_H
#define ENCODER_SWITCHMESSAGE_H

#include "baselib/ostypes.h"

// True when the datagram (i_u32Len bytes, read no further) is a usable
// message from a ready receiver whose transmitter name the host name
// contains, without regard to letter case; *o_pu32SwitchSeq then holds the
// switch sequence to count one answer for. A wrong length, a broken name
// length or a receiver that is not ready is logged as a warning.
Bool CheckSwitchMessage(const UInt8* i_pData, UInt32 i_u32Len, const char* i_pszHostName, UInt32* o_pu32SwitchSeq);

#endif
