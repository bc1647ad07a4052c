// CSignalHandler: the chosen signals are blocked in every thread and one
// thread waits for them synchronously, so the application's callback runs as
// ordinary code (locks, logging) instead of in an asynchronous handler.
// AddSignal for each signal, then Create on the main thread before any other
// thread exists (new threads inherit the blocked mask); Destroy at shut-down.
#ifndef BASELIB_SIGNALHANDLER_H
#define BASELIB_SIGNALHANDLER_H

#include <csignal>

#include "baselib/thread.h"

class CSignalHandler : public CThread
{
public:
    typedef void (*PFN_SIGNAL_HANDLER)(int i_s32Signal);

    static void AddSignal(int i_s32Signal);
    static void BlockSignals();
    static void UnblockSignals();
    static void Create(PFN_SIGNAL_HANDLER i_pfnHandler);
    // Called by the callback for a signal that ends the program.
    static void RequestStop();
    // Stops and joins the signal thread; returns also when no signal came.
    static void Destroy();

    static sigset_t s_stSigSet;
    static Bool s_bSigSetInited;
    static CSignalHandler* s_pSignalHandler;

    explicit CSignalHandler(PFN_SIGNAL_HANDLER i_pfnHandler) : m_pfnHandler(i_pfnHandler) {}
    ~CSignalHandler() override {}
    void Entry() override;

private:
    PFN_SIGNAL_HANDLER m_pfnHandler;
};

#endif
