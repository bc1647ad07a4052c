/*
 * Turns SIGINT and SIGTERM into a stop request plus a cleared run flag, and leaves ending to the
 * code that watches them. The decoder variant also prints a notice and, on SIGUSR1, calls the
 * given reconnect function, which must not be null.
 */
#include "common/handlesig.h"

#include <csignal>
#include <cstdio>

#include "baselib/fatalcheck.h"
#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/signalhandler.h"

void HandleSig(int i_s32Signal)
{
    if (i_s32Signal == SIGTERM || i_s32Signal == SIGINT) {
        CSignalHandler::RequestStop();
        g_bRunFlag = FALSE;
    }
}

void HandleDecoderSig(int i_s32Signal, void (*i_pfnReconnect)())
{
    switch (i_s32Signal) {
    case SIGINT:
    case SIGTERM:
        HandleSig(i_s32Signal);
        printf("\033[0;31mprogram will exit now!\033[0;39m\n");
        fflush(stdout);
        break;
    case SIGUSR1:
        printf("\033[0;31mstream will switch now!\033[0;39m\n");
        fflush(stdout);
        i_pfnReconnect();
        break;
    case SIGIO: LOG_WARN("signal <%d> (SIGIO) received and ignored", i_s32Signal); break;
    // A signal routed here without a case of its own is a programming error.
    default: KIV_ASSERT_MSG(false, "unexpected signal");
    }
}
