#include "common/handlesig.h"

#include <csignal>

#include "baselib/globals.h"
#include "baselib/signalhandler.h"

void HandleSig(int i_s32Signal)
{
    if (i_s32Signal == SIGTERM || i_s32Signal == SIGINT) {
        CSignalHandler::RequestStop();
        g_bRunFlag = FALSE;
    }
}
