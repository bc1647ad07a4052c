// decoder, the generic decoder: one HDMI output showing one stream. The
// start-up, the 100 ms wait on the run flag and the orderly shutdown; the
// picture path runs in the controller's thread (g_objDecoder).
#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "baselib/globals.h"
#include "baselib/idletask.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/thread.h"

#include "mpp/mpp.h"
#include "mpp/vo.h"

#include "common/ep91a1kcontroller.h"
#include "common/linkled.h"
#include "common/programstart.h"
#include "common/statistics.h"
#include "devicetype/devicetypepins.h"
#include "eventmonitor/eventmonitor.h"

#include "encoder/programbuild.h"

#include "decoder/timeoutlist.h"

#include "decoder.h"
#include "decoderbuild.h"
#include "decoderevents.h"
#include "decoderparamdefaults.h"
using namespace decoderapp; // the controller, its global and the stream hooks

// The second build (decoder_nocrop) defines this to 1: its stream writer
// never crops the live picture.
#ifndef KIV_DECODER_NOCROP
#define KIV_DECODER_NOCROP 0
#endif

namespace {

const VO_DEV OUTPUT_DEV = 1;

// The eight status items of this program, with their values at start.
const T_StatStartItem DECODER_STAT_ITEMS[] = {
    {STAT_ITEM_HDMI_OUT_ACTIVE, "hdmi out active", "false"},
    {STAT_ITEM_HDMI_OUT_RESOLUTION, "hdmi out resolution", "0x0"},
    {STAT_ITEM_HDMI_OUT_FRAME_RATE, "hdmi out frame rate", "0"},
    {STAT_ITEM_STREAM_ERROR_COUNT, "stream error count", "0"},
    {STAT_ITEM_HDMI_OUT_AUDIO_ENABLE, "hdmi out audio enable", "false"},
    {STAT_ITEM_LINE_OUT_AUDIO_ENABLE, "line out audio enable", "false"},
    {STAT_ITEM_STREAM_RESOLUTION, "stream resolution", "0x0"},
    {STAT_ITEM_STREAM_FRAME_RATE, "stream frame rate", "0"},
};

void PrintUsage(const char* i_pszName)
{
    printf("%s [options]\n", i_pszName);
    printf("    -h --help           show this help\n");
    printf("    -D --daemonize      Daemonize after startup\n");
}

} // namespace

int main(int argc, char** argv)
{
    static const struct option aOptions[] = {{"help", no_argument, nullptr, 'h'},
                                             {"daemonize", no_argument, nullptr, 'D'},
                                             {nullptr, 0, nullptr, 0}};
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "hD", aOptions, nullptr)) != -1) {
        switch (s32Opt) {
        // The help goes on starting the program.
        case 'h': PrintUsage(argv[0]); break;
        case 'D':
            if (!Daemonize(argv[0]))
                return 1;
            break;
        default: PrintUsage(argv[0]); return 1;
        }
    }
    fflush(stdout);

    if (!TakeProgramLock())
        return 1;
    const SInt32 s32DeviceType = detect_device_type();
    if (s32DeviceType != 0 && s32DeviceType != 3) {
        fprintf(stderr, "detected wrong device.\n");
        return 0;
    }
    g_eRXDeviceType = static_cast<UInt32>(s32DeviceType);

    // This program's builds of the shared modules, before any is used.
    CStatistics::SetStartItems(DECODER_STAT_ITEMS, sizeof(DECODER_STAT_ITEMS) / sizeof(DECODER_STAT_ITEMS[0]));
    InstallStreamHooks();
    InstallDecoderBuild([] { g_objDecoder.ApplyNoSourceCrop(); }, KIV_DECODER_NOCROP ? TRUE : FALSE);
    // The shared streaming modules without recorder tee, hand-over or mixing.
    static const T_ProgramBuild STREAM_BUILD = {};
    SelectProgramBuild(&STREAM_BUILD);

    StartRuntimeThreads({SIGINT, SIGTERM, SIGIO}, decoderapp::HandleSig, {{2, 0, 0}});

    LogInit(KIV_PROGRAM_LOG_CONF);
    CLinkLED::StartLinkLED();

    if (!LoadProgramParams(DECODER_PARAM_DEFAULTS))
        return -1;
    CopyParam(g_szForceOutputFmt, g_szLastForceOutputFmt);
    CopyParam(g_szForceOutputCS[0], g_szLastForceOutputCS);

    CStatistics::Create();
    CEventMonitorTask* pEventTask = CEventMonitorTask::Start("127.0.0.1", 1234, EventCallback, nullptr);

    (void)CMPP::InitMPP(static_cast<VIDEO_NORM_E>(1), MPP_PIC_1920x1200, 2);
    // The event task runs from here on and may reload settings: copies.
    const std::string strLowDelay = CopyParam(g_szLowDelayMode);
    const bool bLowDelay = strLowDelay[0] == 'y' || strLowDelay[0] == 'Y';
    const UInt32 u32BufLen = bLowDelay ? static_cast<UInt32>(strtoul(CopyParam(g_szVoBufLen).c_str(), nullptr, 10)) : 6;
    if (!CVO::StartDev(OUTPUT_DEV, VO_INTF_HDMI, VO_OUTPUT_1080P60, u32BufLen, FALSE, 0))
        LOG_ERROR("video output <%d> did not start", OUTPUT_DEV);

    CEP91A1KController::ReadHDCP();
    CEP91A1KController::Adjust();

    g_pTimeoutList = new CTimeoutList;
    g_objDecoder.Start();

    while (g_bRunFlag)
        CThread::SleepMs(100);

    StopProgram({[] {
                      g_objDecoder.StopAndJoin();
                      // A switch time-out still pending would fire into the stopped pools.
                      CIdleTask::s_pIdleThread->CancelTimeout(g_pTimeoutList);
                      CVO::StopDev(OUTPUT_DEV);
                  },
                  pEventTask, [] { CLinkLED::StopLinkLED(); }, nullptr});
    return 0;
}
