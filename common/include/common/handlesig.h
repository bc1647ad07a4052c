// The appliance programs' signal callback, run on the signal-handler
// thread: SIGTERM and SIGINT end the program (the signal thread is asked to
// stop and the run flag cleared, which the main loop sees at its next
// test); other signals are ignored.
#ifndef COMMON_HANDLESIG_H
#define COMMON_HANDLESIG_H

void HandleSig(int i_s32Signal);

#endif
