// The generic decoder's signal callback and local event callback. Neither
// drives the picture path: they clear the run flag or leave request bits
// and the reconnect text for the controller (g_objDecoder); the one direct
// action is a CEC command, which opens the CEC device for itself.
#ifndef GENERIC_DECODER_DECODEREVENTS_H
#define GENERIC_DECODER_DECODEREVENTS_H

#include "baselib/ostypes.h"

// The forced output format and colour space as last seen, to tell whether
// "e_reoutput" changed them. Written at start-up and by the event task.
extern char g_szLastForceOutputFmt[32];
extern char g_szLastForceOutputCS[32];

namespace decoderapp {
// SIGINT and SIGTERM end the program; 10 (SIGUSR1, reached only from the
// event callback) asks for a reconnect; SIGIO is warned about and
// ignored; any other number is a programming error.
void HandleSig(SInt32 i_s32Signal);
} // namespace decoderapp

// One datagram of the local event port as NUL-terminated text; no reply.
void EventCallback(const char* i_pszMsg);

#endif
