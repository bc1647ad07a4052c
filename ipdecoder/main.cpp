// ipdecoder, the multi-window IP decoder: the start-up, the 100 ms wait on
// the run flag and the orderly shutdown (its own steps in programstop.cpp).
// The windows, the output and its monitors run in the controller's thread
// (g_objDecoder); the signal and local event callbacks are in
// ipdecoderapp.cpp.
#include <csignal>
#include <cstdio>

#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/thread.h"
#include "mpp/mpp.h"

#include "common/linkled.h"
#include "common/programstart.h"
#include "common/statistics.h"

#include "decoder/timeoutlist.h"

#include "decoder.h"
#include "eventmonitor/eventmonitor.h"
#include "ipdecoderapp.h"
#include "ipdecoderparamdefaults.h"
#include "ipdecoderprofile.h"
#include "programstop.h"

int main(int argc, char** argv)
{
    if (!TakeDaemonOptions(argc, argv, ipdecoder::PrintUsage))
        return 1;

    if (!TakeProgramLock())
        return 1;

    // The lower libraries' state for this program, then its own hooks into
    // the reception library, before any of them runs.
    ApplyProgramProfile(IpDecoderProfile());
    ipdecoder::InstallStreamHooks();

    StartRuntimeThreads({SIGINT, SIGTERM, SIGUSR1}, ipdecoder::HandleSig, {{2, 0, 0}});

    LogInit(KIV_PROGRAM_LOG_CONF);
    CLinkLED::StartLinkLED();

    if (!LoadProgramParams(IPDECODER_PARAM_DEFAULTS))
        return -1;

    ipdecoder::SelectOutput();
    ipdecoder::RecordForcedFormats();

    CStatistics::Create();
    CEventMonitorTask* pEventTask = CEventMonitorTask::StartLocal(ipdecoder::EventCallback, nullptr);

    (void)CMPP::InitMPP(static_cast<VIDEO_NORM_E>(1), MPP_PIC_1920x1200, 3);
    ipdecoder::InitAudioChips();

    // The controller's first reconnect posts to the time-out list.
    g_pTimeoutList = new CTimeoutList;
    ipdecoder::g_objDecoder.Start();

    while (g_bRunFlag)
        CThread::SleepMs(100);

    StopProgram(ipdecoder::ProgramStop(pEventTask));
    return 0;
}
