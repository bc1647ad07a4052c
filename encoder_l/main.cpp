// encoderlite, the lite encoder: start-up, the local event vocabulary, the
// 5 s wait on the run flag and the orderly shutdown. The capture, encode
// and send path runs in the controller's thread (g_objEncoder_l).
#include <csignal>
#include <cstdio>
#include <cstring>

#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <strings.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/osclock.h"
#include "baselib/paramtable.h"
#include "baselib/signalhandler.h"
#include "baselib/thread.h"
#include "mpp/mpp.h"
#include "mpp/vo.h"

#include "common/forcedoutput.h"
#include "common/handlesig.h"
#include "common/programstart.h"
#include "common/statistics.h"

#include "encoder/multikivcmd.h"
#include "encoder/multitask.h"
#include "encoder/programbuild.h"
#include "encoder/speframetask.h"

#include "encoder_l.h"
#include "encoderliteparamdefaults.h"
#include "encoderliteprofile.h"
#include "eventmonitor/eventmonitor.h"
#include "ledctr.h"
#include "mpi_sys.h"

// Constructed before main in this order, destroyed after it in the other.
CEncoder_l g_objEncoder_l(0);
CLedCtr g_objWorkLedCtr;

SInt32 g_s32GOIPFileDesc = -1;
char g_szLastForceOutputFmt[32];

namespace {

const char* const I2C_BUS = "/dev/i2c-0";
const char* const GPIO_INT = "/dev/gpioint";
const UInt32 WAIT_MS = 5000;
const UInt32 WAIT_STEP_MS = 100;

void PrintUsage(const char* i_pszName)
{
    printf("%s [options] -t DEVICE-TYPE \n", i_pszName);
    printf(" OPTIONS:\n");
    printf("    -h --help           show this help\n");
    printf("    -D --daemonize      daemonize after startup\n");
    printf("    -t --device-type    specify the device type\n");
    printf("                        DEVICE-TYPE: Ulvast Ebrinal Ebrin\n");
}

// The model named by the start of the text, in any letter case;
// LITE_MODEL_NONE for any other text.
UInt32 ParseDeviceType(const char* i_pszValue)
{
    static const struct {
        const char* pszName;
        UInt32 u32Model;
    } MODELS[] = {{"Merisk", LITE_MODEL_MERISK},
                  {"Merion", LITE_MODEL_MERION},
                  {"Corvel", LITE_MODEL_CORVEL},
                  {"Corvan", LITE_MODEL_CORVAN}};
    for (const auto& stModel : MODELS) {
        if (strncasecmp(i_pszValue, stModel.pszName, strlen(stModel.pszName)) == 0)
            return stModel.u32Model;
    }
    return LITE_MODEL_NONE;
}

// Model 7's LED blinks in a thread of its own; the others are lit steadily.
void StartWorkLed()
{
    const bool bBlink = g_eTXDeviceType == LITE_MODEL_CORVAN;
    g_objWorkLedCtr.m_s32DevType = bBlink ? LEDCTR_DEV_BLINK : LEDCTR_DEV_STEADY;
    g_objWorkLedCtr.m_s32LedType = LEDCTR_LED_GPIO6_3;
    g_objWorkLedCtr.Init();
    g_objWorkLedCtr.m_s32Mode = LEDCTR_MODE_LIT;
    g_objWorkLedCtr.Apply();
    if (bBlink) {
        g_objWorkLedCtr.m_s32Mode = LEDCTR_MODE_BLINK;
        g_objWorkLedCtr.Start();
    }
}

// "e_reoutput": the new "fource_output_format" against the last one seen.
void CheckReoutput()
{
    static const T_ForcedOutputParam PARAM = {{"CHANNEL_1", "fource_output_format"},
                                              g_szForceOutputFmt,
                                              g_szLastForceOutputFmt,
                                              sizeof(g_szLastForceOutputFmt)};
    if (ReloadForcedOutput(&PARAM, 1))
        g_objEncoder_l.RequestReoutput();
}

// The local event vocabulary: whole names in any letter case, no replies.
void EventCallback(const char* i_pszMsg)
{
    if (strcasecmp(i_pszMsg, "e_reselect") == 0 || strcasecmp(i_pszMsg, "e_reload") == 0)
        g_objEncoder_l.RequestReselect();
    else if (strcasecmp(i_pszMsg, "e_reoutput") == 0)
        CheckReoutput();
    else if (strcasecmp(i_pszMsg, "e_mjpeg_set") == 0)
        g_objEncoder_l.RequestMjpegSet();
    else if (strcasecmp(i_pszMsg, "e_adjust_audio") == 0)
        g_objEncoder_l.RequestAdjustAudio();
    else
        LOG_ERROR("receive a unsupport message.");
}

} // namespace

void RequestFrameCB()
{
    g_objEncoder_l.RequestFrame();
}

int main(int argc, char** argv)
{
    static const struct option aOptions[] = {{"help", no_argument, nullptr, 'h'},
                                             {"daemonize", no_argument, nullptr, 'D'},
                                             {"device-type", required_argument, nullptr, 't'},
                                             {nullptr, 0, nullptr, 0}};
    bool bDaemon = false;
    UInt32 u32Model = LITE_MODEL_NONE;
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "hDt:", aOptions, nullptr)) != -1) {
        switch (s32Opt) {
        case 'h': PrintUsage(argv[0]); return 0;
        case 'D': bDaemon = true; break;
        case 't': u32Model = ParseDeviceType(optarg); break;
        default: PrintUsage(argv[0]); return 1;
        }
    }
    if (u32Model == LITE_MODEL_NONE) {
        PrintUsage(argv[0]);
        return 1;
    }
    // The lower libraries' state for this program, before any of them runs
    // (the work LED below reads the model).
    ApplyProgramProfile(EncoderLiteProfile(u32Model));
    if (bDaemon && !Daemonize(argv[0]))
        return 1;

    // The signals that end the program are blocked before the first thread
    // (model 7's LED) starts, so that only the signal thread ever takes
    // them: a thread started earlier would die of a SIGTERM by default.
    CSignalHandler::AddSignal(SIGINT);
    CSignalHandler::AddSignal(SIGTERM);
    CSignalHandler::BlockSignals();
    StartWorkLed();
    if (!TakeProgramLock())
        return 1;

    // Base runtime: pools 0 (two threads) and 1 (one), round-robin at
    // priority 99 where the machine allows it.
    StartRuntimeThreads({SIGINT, SIGTERM}, HandleSig, {{2, SCHED_RR, 99}, {1, SCHED_RR, 99}});

    LogInit(KIV_PROGRAM_LOG_CONF);

    int s32Fd = open(I2C_BUS, O_RDWR | O_CLOEXEC);
    if (s32Fd < 0) {
        LOG_ERROR("open i2c file <%s> failed <%s>!\n", I2C_BUS, strerror(errno));
        exit(1);
    }
    close(s32Fd);
    g_s32GOIPFileDesc = open(GPIO_INT, O_RDONLY | O_CLOEXEC);
    if (g_s32GOIPFileDesc < 0)
        LOG_ERROR("open <%s> failed <%s>!", GPIO_INT, strerror(errno));

    if (!LoadProgramParams(ENCODERLITE_PARAM_DEFAULTS))
        return -1;
    {
        CParamTableLock objLock;
        snprintf(g_szLastForceOutputFmt, sizeof(g_szLastForceOutputFmt), "%s", g_szForceOutputFmt);
    }

    // The switch listeners reload the settings on their messages: they start
    // once the program's defaults are chosen and the file is loaded.
    CSpeFrameTask::SetCallBack(RequestFrameCB);
    g_pMultiTask = new CMultiTask;
    g_pMultiKivcmd = new CMultiKivcmd;
    g_pMultiTask->PostEvents(TASK_EVENT_START);
    g_pMultiKivcmd->PostEvents(TASK_EVENT_START);

    CStatistics::Create();
    CEventMonitorTask* pEventTask = CEventMonitorTask::StartLocal(EventCallback, nullptr);

    (void)CMPP::InitMPP(static_cast<VIDEO_NORM_E>(1), MPP_PIC_1920x1200, 2);
    if (!CVO::StartDev(0, VO_INTF_HDMI, VO_OUTPUT_1080P30, 6, FALSE, 0))
        LOG_ERROR("video output <0> did not start");
    HI_MPI_SYS_InitPtsBase(static_cast<HI_U64>(GetWallClockUs()));

    g_objEncoder_l.Start();
    // The run flag is tested every 5 s, in short steps so that a stop is
    // seen at once.
    while (g_bRunFlag) {
        for (UInt32 u32Ms = 0; u32Ms < WAIT_MS && g_bRunFlag; u32Ms += WAIT_STEP_MS)
            CThread::SleepMs(WAIT_STEP_MS);
    }

    StopProgram({[] {
                     g_objEncoder_l.StopAndJoin();
                     g_objWorkLedCtr.Off();
                     g_objWorkLedCtr.StopAndJoin();
                     CVO::StopDev(0);
                 },
                 pEventTask, nullptr, nullptr});
    return 0;
}
