// decoder, the generic decoder: one HDMI output showing one stream. The
// start-up, the 100 ms wait on the run flag and the orderly shutdown; the
// picture path runs in the controller's thread (g_objDecoder).
#include <csignal>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/thread.h"
#include "mpp/mpp.h"
#include "mpp/vo.h"

#include "common/ep91a1kcontroller.h"
#include "common/linkled.h"
#include "common/programstart.h"
#include "common/statistics.h"

#include "decoder/timeoutlist.h"
#include "encoder/programbuild.h"

#include "decoder.h"
#include "decoderbuild.h"
#include "decoderevents.h"
#include "decoderparamdefaults.h"
#include "decoderprofile.h"
#include "devicetype/devicetypepins.h"
#include "eventmonitor/eventmonitor.h"

using namespace decoderapp; // the controller, its global and the stream hooks

// The second build (decoder_nocrop) defines this to 1: its stream writer
// never crops the live picture.
#ifndef KIV_DECODER_NOCROP
#define KIV_DECODER_NOCROP 0
#endif

namespace {

const VO_DEV OUTPUT_DEV = 1;

void PrintUsage(const char* i_pszName)
{
    printf("%s [options]\n", i_pszName);
    printf("    -h --help           show this help\n");
    printf("    -D --daemonize      Daemonize after startup\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (!TakeDaemonOptions(argc, argv, PrintUsage))
        return 1;

    if (!TakeProgramLock())
        return 1;
    // The pins give 0 to 15.
    const UInt32 u32DeviceType = static_cast<UInt32>(detect_device_type());
    if (u32DeviceType != RX_DEVICE_DECODER && u32DeviceType != RX_DEVICE_DECODER_B) {
        fprintf(stderr, "detected wrong device.\n");
        return 0;
    }

    // The lower libraries' state for this program, then its own hooks into
    // the reception library, before any of them runs.
    ApplyProgramProfile(DecoderProfile(u32DeviceType));
    InstallStreamHooks();
    InstallDecoderBuild([] { g_objDecoder.ApplyNoSourceCrop(); }, KIV_DECODER_NOCROP ? TRUE : FALSE);

    StartRuntimeThreads({SIGINT, SIGTERM, SIGIO}, decoderapp::HandleSig, {{2, 0, 0}});

    LogInit(KIV_PROGRAM_LOG_CONF);
    CLinkLED::StartLinkLED();

    if (!LoadProgramParams(DECODER_PARAM_DEFAULTS))
        return -1;
    CopyParam(g_szForceOutputFmt, g_szLastForceOutputFmt);
    CopyParam(g_szForceOutputCS[0], g_szLastForceOutputCS);

    CStatistics::Create();
    CEventMonitorTask* pEventTask = CEventMonitorTask::StartLocal(EventCallback, nullptr);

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

    StopProgram(ProgramStop(pEventTask));
    return 0;
}
