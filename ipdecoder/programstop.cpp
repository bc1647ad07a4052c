#include "programstop.h"

#include "baselib/idletask.h"

#include "common/linkled.h"
#include "common/programstart.h"

#include "decoder/timeoutlist.h"

#include "decoder.h"
#include "ipdecoderapp.h"

namespace ipdecoder {

T_ProgramStop ProgramStop(CEventMonitorTask* i_pEventTask)
{
    return {[i_pEventTask] {
                StopEvents(i_pEventTask);
                g_objDecoder.StopAndJoin();
                // The controller posts no start event any more; one already
                // posted may still run.
                if (g_pTimeoutList != nullptr)
                    g_pTimeoutList->StopArming();
            },
            nullptr,
            [] {
                // No task runs now to arm it again: a time-out still pending
                // would otherwise fire into the stopped pools while the
                // process exits.
                CIdleTask::s_pIdleThread->CancelTimeout(g_pTimeoutList);
                CLinkLED::StopLinkLED();
            },
            nullptr};
}

} // namespace ipdecoder
