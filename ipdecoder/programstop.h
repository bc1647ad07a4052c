// The IP decoder program's own steps of its end (StopProgram), apart from
// `main` so that a test can run them against the real runtime threads.
#ifndef IPDECODER_PROGRAMSTOP_H
#define IPDECODER_PROGRAMSTOP_H

class CEventMonitorTask;
struct T_ProgramStop;

namespace ipdecoder {

// While the pools still run: the event callback stopped and the local event
// task i_pEventTask ended (when given), so no message reaches the controller
// while it is torn down; the controller stopped and joined; then the switch
// time-out list told to stop arming (CTimeoutList::StopArming: its pending
// timer cancelled, none left by a start event from then on), as a time-out
// armed by the last reconnects would otherwise fall due while the pools'
// threads are joined. Once no pool thread runs a task: the pending timer
// cancelled again (whatever armed it directly) and the link LED stopped.
T_ProgramStop ProgramStop(CEventMonitorTask* i_pEventTask);

} // namespace ipdecoder

#endif
