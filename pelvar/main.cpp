// encrec, the encoder-recorder: start-up, the 200 ms supervision loop that
// starts and stops recording as a USB disk comes and goes, and the orderly
// shutdown. Everything else runs in the threads and tasks started here.
//
// The same source is the HDCP build's program, encrec_hdcp (compiled with
// KIV_ENCREC_HDCP): a streaming encoder without recording, whose every
// difference is read from the build profile selected below.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <getopt.h>
#include <strings.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/osclock.h"
#include "baselib/paramtable.h"
#include "baselib/thread.h"
#include "mpp/ao.h"
#include "mpp/mpp.h"
#include "mpp/vo.h"

#include "common/handlesig.h"
#include "common/programstart.h"
#include "common/statistics.h"

#include "encoder/multikivcmd.h"
#include "encoder/multitask.h"
#include "encoder/speframetask.h"
#include "encoder/tsrecordsink.h"
#include "recorder/usbdetect.h"

#include "audiocardcontroller.h"
#include "audiocardmixer.h"
#include "audiohdmimixer.h"
#include "autorecord.h"
#include "encoder7844.h"
#include "encrecbuild.h"
#include "encrecprofile.h"
#include "epf021acontroller.h"
#include "eventmonitor/eventmonitor.h"
#include "hdmimicmixer.h"
#include "localcontrol.h"
#include "localcontrolactions.h"
#include "mpi_sys.h"
#include "plugdetect.h"
#include "portevent.h"
#include "tsrecord.h"

namespace {

#ifdef KIV_ENCREC_HDCP
const E_ENCREC_BUILD PROGRAM_BUILD = E_ENCREC_BUILD_HDCP;
#else
const E_ENCREC_BUILD PROGRAM_BUILD = E_ENCREC_BUILD_RECORD;
#endif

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

// Media system, the audio output of device 4, the HDMI output and the
// time-stamp base.
void StartMedia(const T_EncRecBuild& i_stBuild, CAO* io_pAo4)
{
    if (!CMPP::InitMPP(static_cast<VIDEO_NORM_E>(1), MPP_PIC_1920x1200, 2))
        LOG_ERROR("media system did not start");
    // The record build mixes the microphone into the HDMI audio and tees
    // the stream to its recorder; the HDCP build sends HDMI audio alone and
    // records nothing.
    if (i_stBuild.bRecorder) {
        CTSRecordSink::Install(&g_objTsRecord);
        InstallHdmiMicMixerMaker();
    } else {
        InstallAudioHdmiMixerMaker();
    }
    StartAudioOut(io_pAo4);
    if (!CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_1080P60, 6, FALSE, 0))
        LOG_ERROR("video output <1> did not start");
    HI_MPI_SYS_InitPtsBase(static_cast<HI_U64>(GetWallClockUs()));
}

// The input chips, the plug detector, the audio codec, the controller and,
// in the record build, the disk and the recorder; then the switch tasks.
void StartControllers(const T_EncRecBuild& i_stBuild)
{
    CEPF021AController::Adjust();
    if (i_stBuild.bPlugDetectEnable) {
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
    if (i_stBuild.bRecorder) {
        g_objUsbDetecter.Start();
        g_objTsRecord.Start();
    }

    // The controller threads come up before the switch tasks may ask for frames.
    if (i_stBuild.u32SwitchTaskDelayMs != 0)
        CThread::SleepMs(i_stBuild.u32SwitchTaskDelayMs);
    CSpeFrameTask::SetCallBack(RequestFrameCB);
    g_pMultiTask = new CMultiTask;
    g_pMultiKivcmd = new CMultiKivcmd;
    g_pMultiTask->PostEvents(TASK_EVENT_START);
    g_pMultiKivcmd->PostEvents(TASK_EVENT_START);
}

// Until the run flag clears: in the record build, one pass of the automatic
// recording every 200 ms (recording starts and stops as a USB disk comes and
// goes); in the HDCP build, only the wait.
void RunSupervision(const T_EncRecBuild& i_stBuild)
{
    char szReply[REPLY_SIZE];
    memset(szReply, 0, sizeof(szReply));
    CAutoRecord objAutoRecord;
    while (g_bRunFlag && !i_stBuild.bRecorder)
        CThread::SleepMs(LOOP_MS);
    while (g_bRunFlag && i_stBuild.bRecorder) {
        objAutoRecord.Pass(g_objUsbDetecter.IsUDiskReady(), IsAutoRecord() ? TRUE : FALSE, g_eWorkMode.load(),
                           [&](const char* i_pszCommand, const char* i_pszLogFormat) {
                               IssueWorkMode(i_pszCommand, i_pszLogFormat, szReply);
                           });
        CThread::SleepMs(LOOP_MS);
    }
}

// The threads end in the reverse order of their start: the recorder writes
// what it holds and closes its file, so that none runs while logging goes
// away or at static destruction.
void StopControllers(const T_EncRecBuild& i_stBuild, CAO* io_pAo4)
{
    io_pAo4->Stop();
    g_objPlugDetect.StopAndJoin();
    g_objEncoder7844.StopAndJoin();
    if (i_stBuild.bRecorder) {
        g_objTsRecord.StopAndJoin();
        g_objTsRecord.StopRecord();
        g_objUsbDetecter.StopAndJoin();
    }
    // The HDCP build's mix sender also ends its thread here.
    g_objAudioMixSender.Uninit();
    CVO::StopDev(1);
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
    SelectEncRecBuild(PROGRAM_BUILD);
    const T_EncRecBuild& stBuild = EncRecBuild();
    // The lower libraries' state for this program, before any of them runs.
    ApplyProgramProfile(EncRecProfile(stBuild));
    if (bDaemon && !Daemonize(argv[0]))
        return 1;
    if (!TakeProgramLock())
        return 1;

    // Base runtime: task pools 0 (two threads) and 1 (one, the audio
    // mixer's).
    StartRuntimeThreads({SIGINT, SIGTERM}, HandleSig, {{2, 0, 0}, {1, 0, 0}});

    LogInit(KIV_PROGRAM_LOG_CONF);
    NotifyPortNone();

    if (!LoadProgramParams(stBuild.pParamDefaults))
        return -1;

    ApplyHDCPSettings();
    snprintf(g_szHDMILastForceOutputFmt, sizeof(g_szHDMILastForceOutputFmt), "%s", g_szHDMIForceOutputFmt);
    snprintf(g_szLastForceOutputCS, sizeof(g_szLastForceOutputCS), "%s", g_szForceOutputCS[0]);

    CStatistics::Create();
    // The local event task with the control vocabulary.
    CEventMonitorTask* pEventTask = CEventMonitorTask::StartLocal(nullptr, EventCallbackFeedback);

    CAO objAo4(4);
    StartMedia(stBuild, &objAo4);
    StartControllers(stBuild);
    RunSupervision(stBuild);
    StopProgram({[&stBuild, &objAo4] { StopControllers(stBuild, &objAo4); }, pEventTask, NotifyPortZero,
                 // The last line is written before logging shuts down: after
                 // it the line would go nowhere.
                 [] { LOG_INFO("the Process Run Over."); }});
    return 0;
}
