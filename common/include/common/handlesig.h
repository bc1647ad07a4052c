// The appliance programs' signal callbacks, run on the signal-handler
// thread.
#ifndef COMMON_HANDLESIG_H
#define COMMON_HANDLESIG_H

// SIGTERM and SIGINT end the program (the signal thread is asked to stop and
// the run flag cleared, which the main loop sees at its next test); other
// signals are ignored.
void HandleSig(int i_s32Signal);

// The decoders': SIGTERM and SIGINT end the program as above and say so on
// the console; SIGUSR1 says the stream will switch and calls i_pfnReconnect;
// SIGIO, in the handled set though nothing raises it, is logged and ignored;
// any other signal is a fault.
void HandleDecoderSig(int i_s32Signal, void (*i_pfnReconnect)());

#endif
