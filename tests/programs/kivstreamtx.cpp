// kivstreamtx: a test-only stream source, the encoder's streaming skeleton
// as one process. It sets the base runtime up as the encoder-recorder does,
// loads the parameter file (writing missing keys back), and runs the
// capture pipeline: the input's test picture (board input "vi.0.timing",
// 1920x1080@60 by default) through a processing group into the main
// (1920x1080, GOP "venc_gop") and sub (720x480) H.264 encoders and the MJPEG preview
// encoder; HDMI audio (input 0) mixed with the microphone (input 1) by the
// mix sender, played on an output pair; the read-and-send object of the
// "transport_type" setting for device type 6; the MJPEG preview to
// 127.0.0.1 port 20000. Prints "started" once everything runs; SIGTERM or
// SIGINT stops everything in order and ends it with status 0.
//
// End-to-end tests run it in a sandboxed host; later issues extend it.
#include <cstdio>
#include <cstdlib>
#include <getopt.h>

#include "ai.h"
#include "ao.h"
#include "audiocardmixer.h"
#include "createstreamreadandsender.h"
#include "hdmimicmixer.h"
#include "mjpegencoder.h"
#include "mpp.h"
#include "mpp_bind.h"
#include "paramtable.h"
#include "programruntime.h"
#include "venc.h"
#include "vi.h"
#include "vpss.h"

namespace {

const MPP_PIC_SIZE_E MAIN_PIC_SIZE = MPP_PIC_HD1080;
const MPP_PIC_SIZE_E SUB_PIC_SIZE = MPP_PIC_D1_N;
const SInt32 NORM = 1;
enum { VPSS_CHN_MAIN = 0, VPSS_CHN_SUB = 1, VPSS_CHN_MJPEG = 2 };

bool StartsWithY(const char* i_pszText)
{
    return i_pszText[0] == 'y' || i_pszText[0] == 'Y';
}

void StartAudio(CAI* io_pAi, CAO* io_pAo)
{
    for (int i = 0; i < 2; ++i) {
        io_pAi[i].m_SampleRate = 48000;
        io_pAi[i].m_BitWidth = 1;
        if (!io_pAi[i].Start())
            fprintf(stderr, "audio input %d did not start\n", i);
        io_pAo[i].m_SampleRate = 48000;
        io_pAo[i].m_BitWidth = 1;
        if (!io_pAo[i].Start())
            fprintf(stderr, "audio output %d did not start\n", i);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (getopt(argc, argv, "h") != -1 || optind != argc) {
        printf("usage: %s (runs until SIGTERM)\n", argv[0]);
        return 1;
    }
    StartProgramRuntime();
    if (!CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1)) {
        fprintf(stderr, "media system did not start\n");
        return 1;
    }

    // Video: input -> processing group -> three encoders.
    CVI objVi(0);
    objVi.m_PicSize = MAIN_PIC_SIZE;
    CVPSS objVpss(0, 0, MPP_PIC_1920x1200, 99);
    CVENC objMain(0, 0);
    CVENC objSub(1, 1);
    CMjpegEncoder objMjpeg(0);
    // The GOP of the main stream from "venc_gop", as the encoders take it.
    UInt32 u32Gop = static_cast<UInt32>(strtoul(g_szVencGOP[0], nullptr, 10));
    objMain.SetEncAttr(static_cast<VIDEO_NORM_E>(NORM), MAIN_PIC_SIZE, 2, u32Gop != 0 ? u32Gop : 60, 60, 60, 1);
    objMain.SetCBR(VENC_RC_MODE_H264CBR, 8000);
    objSub.SetEncAttr(static_cast<VIDEO_NORM_E>(NORM), SUB_PIC_SIZE, 2, 60, 60, 30, 1);
    objSub.SetCBR(VENC_RC_MODE_H264CBR, 1500);
    objMjpeg.ConfigVenc();
    bool bOk = objVi.Start() && objVpss.Start(TRUE) && objMain.Start() && objSub.Start();
    if (StartsWithY(g_szEncMjpegStreamEnable))
        bOk = bOk && objMjpeg.StartVenc();
    if (!bOk) {
        fprintf(stderr, "video pipeline did not start\n");
        return 1;
    }
    BindVI2VPSS(&objVi, &objVpss);
    BindVPSS2VENC(&objVpss, &objMain, VPSS_CHN_MAIN);
    BindVPSS2VENC(&objVpss, &objSub, VPSS_CHN_SUB);
    objMjpeg.BindVPSS(&objVpss, VPSS_CHN_MJPEG);

    // Audio: HDMI and microphone mixed by the mix sender, played on a pair.
    CAI aobjAi[2] = {CAI(0), CAI(1)};
    CAO aobjAo[2] = {CAO(0), CAO(1)};
    StartAudio(aobjAi, aobjAo);
    CAO* apOutputs[2] = {&aobjAo[0], &aobjAo[1]};
    g_objAudioMixSender.Init(apOutputs);
    g_objAudioMixSender.SetMixEnable(TRUE);

    InstallHdmiMicMixerMaker();
    CStreamReadAndSender* pStreams = CreateStreamReadAndSender(g_szTransportType[0], &aobjAi[0], &objMain, &objSub,
                                                               apOutputs, 1, 2, MAIN_PIC_SIZE, NORM);
    pStreams->SetMixAI(&aobjAi[1]);
    pStreams->Start();
    if (StartsWithY(g_szEncBigStreamEnable))
        pStreams->SetHDSendEnable(TRUE);
    pStreams->SetHDCPFlag(0);
    objMjpeg.StartSender();
    printf("started\n");
    fflush(stdout);

    while (g_bRunFlag)
        CThread::SleepMs(200);

    // Senders and tasks before the units they read.
    objMjpeg.StopSender();
    pStreams->Stop();
    delete pStreams;
    g_objAudioMixSender.Uninit();
    objMjpeg.UnBindVPSS(&objVpss, VPSS_CHN_MJPEG);
    UnBindVENCFromVpss(&objVpss, &objSub, VPSS_CHN_SUB);
    UnBindVENCFromVpss(&objVpss, &objMain, VPSS_CHN_MAIN);
    UnBindVIFromVPSS(&objVi, &objVpss);
    objMjpeg.StopVenc();
    objSub.Stop();
    objMain.Stop();
    objVpss.Stop();
    objVi.Stop();
    for (int i = 0; i < 2; ++i) {
        aobjAi[i].Stop();
        aobjAo[i].Stop();
    }
    StopProgramRuntime();
    return 0;
}
