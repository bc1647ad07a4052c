// ipdecoder, the multi-window IP decoder: the start-up, the 100 ms wait on
// the run flag and the orderly shutdown. The windows, the output and its
// monitors run in the controller's thread (g_objDecoder); the signal and
// local event callbacks are in ipdecoderapp.cpp.
#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "baselib/globals.h"
#include "baselib/idletask.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/thread.h"

#include "mpp/mpp.h"

#include "common/linkled.h"
#include "common/programstart.h"
#include "common/statistics.h"
#include "eventmonitor/eventmonitor.h"

#include "decoder/timeoutlist.h"

#include "decoder.h"
#include "ipdecoderapp.h"
#include "ipdecoderparamdefaults.h"

int main(int argc, char** argv)
{
    static const struct option aOptions[] = {{"help", no_argument, nullptr, 'h'},
                                             {"daemonize", no_argument, nullptr, 'D'},
                                             {nullptr, 0, nullptr, 0}};
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "hD", aOptions, nullptr)) != -1) {
        switch (s32Opt) {
        // The help goes on starting the program.
        case 'h': ipdecoder::PrintUsage(argv[0]); break;
        case 'D':
            if (!Daemonize(argv[0]))
                return 1;
            break;
        default: ipdecoder::PrintUsage(argv[0]); return 1;
        }
    }
    fflush(stdout);

    if (!TakeProgramLock())
        return 1;
    g_eRXDeviceType = 0;

    // This program's builds of the shared modules, before any is used.
    ipdecoder::InstallBuild();

    StartRuntimeThreads({SIGINT, SIGTERM, SIGUSR1}, ipdecoder::HandleSig, {{2, 0, 0}});

    LogInit(KIV_PROGRAM_LOG_CONF);
    CLinkLED::StartLinkLED();

    if (!LoadProgramParams(IPDECODER_PARAM_DEFAULTS))
        return -1;

    ipdecoder::SelectOutput();
    ipdecoder::RecordForcedFormats();

    CStatistics::Create();
    CEventMonitorTask* pEventTask = CEventMonitorTask::Start("127.0.0.1", 1234, ipdecoder::EventCallback, nullptr);

    (void)CMPP::InitMPP(static_cast<VIDEO_NORM_E>(1), MPP_PIC_1920x1200, 3);
    ipdecoder::InitAudioChips();

    // The controller's first reconnect posts to the time-out list.
    g_pTimeoutList = new CTimeoutList;
    ipdecoder::g_objDecoder.Start();

    while (g_bRunFlag)
        CThread::SleepMs(100);

    StopProgram({[pEventTask] {
                      // No message reaches the controller while it is torn down.
                      ipdecoder::StopEvents(pEventTask);
                      ipdecoder::g_objDecoder.StopAndJoin();
                  },
                  nullptr,
                  [] {
                      // No task runs now to arm it again: a time-out still pending would
                      // otherwise fire into the stopped pools while the process exits.
                      CIdleTask::s_pIdleThread->CancelTimeout(g_pTimeoutList);
                      CLinkLED::StopLinkLED();
                  },
                  nullptr});
    return 0;
}
