// encrec, the encoder-recorder: start-up, the 200 ms supervision loop that
// starts and stops recording as a USB disk comes and goes, and the orderly
// shutdown. Everything else runs in the threads and tasks started here.
//
// The same source is the HDCP build's program, encrec_hdcp (compiled with
// KIV_ENCREC_HDCP): a streaming encoder without recording, whose every
// difference is read from the build profile selected below.
#include <getopt.h>
#include <strings.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "mpp/ao.h"
#include "audiocardcontroller.h"
#include "audiocardmixer.h"
#include "audiohdmimixer.h"
#include "autorecord.h"
#include "encoder7844.h"
#include "encrecbuild.h"
#include "epf021acontroller.h"
#include "eventmonitor/eventmonitor.h"
#include "baselib/eventthread.h"
#include "baselib/globals.h"
#include "common/handlesig.h"
#include "common/programstart.h"
#include "hdmimicmixer.h"
#include "baselib/idletask.h"
#include "localcontrol.h"
#include "localcontrolactions.h"
#include "baselib/logger.h"
#include "mpi_sys.h"
#include "mpp/mpp.h"
#include "encoder/multikivcmd.h"
#include "encoder/multitask.h"
#include "baselib/osclock.h"
#include "baselib/paramtable.h"
#include "baselib/pidlock.h"
#include "plugdetect.h"
#include "portevent.h"
#include "baselib/selectevent.h"
#include "baselib/signalhandler.h"
#include "baselib/socket.h"
#include "encoder/speframetask.h"
#include "common/statistics.h"
#include "baselib/taskthreadpool.h"
#include "baselib/thread.h"
#include "baselib/timeouttask.h"
#include "tsrecord.h"
#include "encoder/tsrecordsink.h"
#include "baselib/watchdog.h"
#include "recorder/usbdetect.h"
#include "mpp/vo.h"

namespace {

#ifdef KIV_ENCREC_HDCP
const E_ENCREC_BUILD PROGRAM_BUILD = E_ENCREC_BUILD_HDCP;
#else
const E_ENCREC_BUILD PROGRAM_BUILD = E_ENCREC_BUILD_RECORD;
#endif

const char* const PID_FILE = "/var/run/kiv.pid";
const char* const LOG_CONF = "/usr/local/etc/kivlog.conf";
const UInt32 TX_DEVICE_TYPE = 6;
const UInt32 LOOP_MS = 200;
const UInt32 REPLY_SIZE = 128;

void PrintUsage(const char* i_pszName)
{
    printf("%s [options] -t DEVICE-TYPE \n", i_pszName);
    printf(" OPTIONS:\n");
    printf("    -h --help           show this help\n");
    printf("    -D --daemonize      daemonize after startup\n");
    printf("    -t --device-type    specify the device type\n");
    printf("                        DEVICE-TYPE: Pelvar\n");
}

void NotifyPortNone()
{
    NotifyPortEvent("e_port_-1");
}

void NotifyPortZero()
{
    NotifyPortEvent("e_port_0");
}

bool IsAutoRecord()
{
    // The controller reloads the buffers at each reselect.
    CParamTableLock objParamLock;
    return strncasecmp(g_szRecordMode[0], "auto", 4) == 0;
}

// The audio output of device 4: 48 kHz, 16 bits, the build's points and
// frames.
void StartAudioOut(CAO* io_pAo)
{
    io_pAo->m_SampleRate = 48000;
    io_pAo->m_BitWidth = 1;
    io_pAo->m_PtNumPerFrm = EncRecBuild().u32AudioPoints;
    io_pAo->m_FrmNum = EncRecBuild().u32AoFrames;
    if (!io_pAo->Start())
        LOG_ERROR("audio output <%d> did not start", io_pAo->m_AoDev);
}

// Issues a work-mode command as the local port would, and logs its reply.
void IssueWorkMode(const char* i_pszCommand, const char* i_pszLogFormat, char* io_pszReply)
{
    memset(io_pszReply, 0, REPLY_SIZE);
    HandleSetWorkMode(i_pszCommand, io_pszReply, REPLY_SIZE);
    KIV_LOG(LOG_PRIO_WARN, i_pszLogFormat, io_pszReply);
}

} // namespace

UInt32 GetWorkMode()
{
    return g_eWorkMode;
}

int main(int argc, char** argv)
{
    static const struct option aOptions[] = {{"help", no_argument, nullptr, 'h'},
                                             {"daemonize", no_argument, nullptr, 'D'},
                                             {"device-type", required_argument, nullptr, 't'},
                                             {nullptr, 0, nullptr, 0}};
    bool bDaemon = false;
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "hDt:", aOptions, nullptr)) != -1) {
        switch (s32Opt) {
        case 'h': PrintUsage(argv[0]); return 0;
        case 'D': bDaemon = true; break;
        case 't': break; // the device type is always the encoder-recorder's
        default: PrintUsage(argv[0]); return 1;
        }
    }
    g_eTXDeviceType = TX_DEVICE_TYPE;
    SelectEncRecBuild(PROGRAM_BUILD);
    const T_EncRecBuild& stBuild = EncRecBuild();
    if (bDaemon) {
        if (daemon(0, 0) != 0)
            return 1;
        CreateWatchdog(argv[0]);
    }

    if (!TakePidLock(PID_FILE))
        return 1;
    InitEthSelect();

    // Base runtime: the signal thread, task pools 0 (two threads) and 1
    // (one, the audio mixer's), time-outs, the select engine, the event and
    // idle threads.
    CThread::InitThreadAttr(0x100000);
    CSignalHandler::AddSignal(SIGINT);
    CSignalHandler::AddSignal(SIGTERM);
    CSignalHandler::Create(HandleSig);
    CTaskThreadPool::AddThreadPools(2);
    CTaskThreadPool::AddThreads(0, 2, 0, 0);
    CTaskThreadPool::AddThreads(1, 1, 0, 0);
    CTimeoutTask::StartTimeoutThread(100, 0);
    select_startevents();
    CSocket::s_pEventThread = new CEventThread;
    CSocket::s_pEventThread->Start();
    CIdleTask::StartIdleThread();

    LogInit(LOG_CONF);
    NotifyPortNone();

    if (!LoadProgramParams(stBuild.eParamDefaults))
        return -1;

    ApplyHDCPSettings();
    snprintf(g_szHDMILastForceOutputFmt, sizeof(g_szHDMILastForceOutputFmt), "%s", g_szHDMIForceOutputFmt);
    snprintf(g_szLastForceOutputCS, sizeof(g_szLastForceOutputCS), "%s", g_szForceOutputCS[0]);

    CStatistics::Create();
    // The local event task with the control vocabulary.
    CEventMonitorTask* pEventTask = CEventMonitorTask::Start("127.0.0.1", 1234, nullptr, EventCallbackFeedback);

    // Media system, the audio output of device 4, the HDMI output and the
    // time-stamp base.
    if (!CMPP::InitMPP(static_cast<VIDEO_NORM_E>(1), MPP_PIC_1920x1200, 2))
        LOG_ERROR("media system did not start");
    // The record build mixes the microphone into the HDMI audio and tees
    // the stream to its recorder; the HDCP build sends HDMI audio alone and
    // records nothing.
    if (stBuild.bRecorder) {
        CTSRecordSink::Install(&g_objTsRecord);
        InstallHdmiMicMixerMaker();
    } else {
        InstallAudioHdmiMixerMaker();
    }
    CAO objAo4(4);
    StartAudioOut(&objAo4);
    if (!CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_1080P60, 6, FALSE, 0))
        LOG_ERROR("video output <1> did not start");
    HI_MPI_SYS_InitPtsBase(static_cast<HI_U64>(GetWallClockUs()));

    CEPF021AController::Adjust();
    if (stBuild.bPlugDetectEnable) {
        // The event task runs already and may reload the key.
        char szEnable[sizeof(g_szPlugDetectEnable)];
        CopyParam(g_szPlugDetectEnable, szEnable);
        g_objPlugDetect.SetEnable(szEnable[0] == 'y' ? TRUE : FALSE);
    }
    g_objPlugDetect.Start();

    g_objAudioController.InitCodecRegs();
    g_objAudioController.LoadConfig();
    g_objAudioController.ApplyLineOut();

    g_objEncoder7844.Start();
    if (stBuild.bRecorder) {
        g_objUsbDetecter.Start();
        g_objTsRecord.Start();
    }

    // The controller threads come up before the switch tasks may ask for frames.
    if (stBuild.u32SwitchTaskDelayMs != 0)
        CThread::SleepMs(stBuild.u32SwitchTaskDelayMs);
    char szReply[REPLY_SIZE];
    memset(szReply, 0, sizeof(szReply));
    CSpeFrameTask::SetCallBack(RequestFrameCB);
    g_pMultiTask = new CMultiTask;
    g_pMultiKivcmd = new CMultiKivcmd;
    g_pMultiTask->PostEvents(TASK_EVENT_START);
    g_pMultiKivcmd->PostEvents(TASK_EVENT_START);

    CAutoRecord objAutoRecord;
    while (g_bRunFlag && !stBuild.bRecorder)
        CThread::SleepMs(LOOP_MS);
    while (g_bRunFlag && stBuild.bRecorder) {
        objAutoRecord.Pass(g_objUsbDetecter.m_b16UDiskMounted.load() != 0 ? TRUE : FALSE, IsAutoRecord() ? TRUE : FALSE,
                           g_eWorkMode.load(), [&](const char* i_pszCommand, const char* i_pszLogFormat) {
                               IssueWorkMode(i_pszCommand, i_pszLogFormat, szReply);
                           });
        CThread::SleepMs(LOOP_MS);
    }

    objAo4.Stop();
    g_objPlugDetect.StopAndJoin();
    g_objEncoder7844.StopAndJoin();
    // The disk's threads end here, the recorder writing what it holds and
    // closing its file, so none runs while logging goes away or at static
    // destruction.
    if (stBuild.bRecorder) {
        g_objTsRecord.StopAndJoin();
        g_objTsRecord.StopRecord();
        g_objUsbDetecter.StopAndJoin();
    }
    // The HDCP build's mix sender also ends its thread here.
    g_objAudioMixSender.Uninit();
    CVO::StopDev(1);
    pEventTask->PostEvents(TASK_EVENT_KILL);
    CTaskThreadPool::RemoveThreads();
    NotifyPortZero();
    // The last line is written before logging shuts down: after it the
    // line would go nowhere.
    CSignalHandler::Destroy();
    LOG_INFO("the Process Run Over.");
    LogShutdown();
    return 0;
}
