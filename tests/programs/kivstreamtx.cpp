// kivstreamtx: a test-only stream source, the encoder's streaming skeleton
// as one process. It sets the base runtime up as the encoder-recorder does
// (its parameter defaults, the parameter file loaded with missing keys
// written back) and runs one of two modes until SIGTERM or SIGINT, which
// stop everything in order and end it with status 0. "started" is printed
// once everything runs.
//
// One source (default): the input's test picture (board input "vi.0.timing",
// 1920x1080@60 by default) through a processing group into the main H.264
// encoder (the capture size, or -s WxH; the input's frame rate; GOP
// "venc_gop"), the sub (720x480) encoder and the MJPEG preview encoder;
// HDMI audio (input 0) mixed with the microphone (input 1) by the mix
// sender, played on an output pair; the read-and-send object of the
// "transport_type" setting for device type 6; the MJPEG preview to
// 127.0.0.1 port 20000; the switch listeners, whose special I-frame request
// asks the read-and-send object for an IDR picture.
//
// Several sources (-n N with one -m MAC each): capture inputs 0..N-1, each
// through its own group into its own encoder, sent by a sender of the
// "transport_type" straight to the MAC's group (index 1) port 12345. No
// audio, no switch requests.
//
// End-to-end tests run it in a sandboxed host.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <getopt.h>
#include <strings.h>

#include "baselib/netutils.h"
#include "baselib/paramtable.h"
#include "mpp/ai.h"
#include "mpp/ao.h"
#include "mpp/mpp.h"
#include "mpp/mpp_bind.h"
#include "mpp/mpp_glofun.h"
#include "mpp/venc.h"
#include "mpp/vi.h"
#include "mpp/vpss.h"

#include "encoder/createstreamreadandsender.h"
#include "encoder/mjpegencoder.h"
#include "encoder/multikivcmd.h"
#include "encoder/multitask.h"
#include "encoder/programbuild.h"
#include "encoder/rawstreamsender.h"
#include "encoder/speframetask.h"

#include "audiocardmixer.h"
#include "encrecbuild.h"
#include "hdmimicmixer.h"
#include "mediavi.h"
#include "programruntime.h"
#include "tsstreamsender.h"
#include "vediostreamreadandsendtask.h"

namespace {

const MPP_PIC_SIZE_E SUB_PIC_SIZE = MPP_PIC_D1_N;
const SInt32 NORM = 1;
const UInt16 SOURCE_PORT = 12345;
const UInt32 MAX_SOURCES = 4;
enum { VPSS_CHN_MAIN = 0, VPSS_CHN_SUB = 1, VPSS_CHN_MJPEG = 2 };

bool StartsWithY(const char* i_pszText)
{
    return i_pszText[0] == 'y' || i_pszText[0] == 'Y';
}

// The picture size and frame rate of a capture input; 1920x1080 at 60
// without a signal or for a size outside the size table.
void CaptureFormat(SInt32 i_s32Dev, MPP_PIC_SIZE_E* o_peSize, UInt32* o_pu32Rate)
{
    HI_U32 u32W = 0, u32H = 0, u32Rate = 0;
    *o_peSize = MPP_PIC_HD1080;
    *o_pu32Rate = 60;
    if (!CMediaVi::PortTiming(i_s32Dev, &u32W, &u32H, &u32Rate))
        return;
    std::string strSize = std::to_string(u32W) + "x" + std::to_string(u32H);
    MPP_PIC_SIZE_E eSize = MPP_PIC_BUTT;
    if (GetPicSizeFromStr(&strSize[0], &eSize) && eSize != MPP_PIC_BUTT)
        *o_peSize = eSize;
    *o_pu32Rate = u32Rate;
}

UInt32 MainGop()
{
    UInt32 u32Gop = static_cast<UInt32>(strtoul(g_szVencGOP[0], nullptr, 10));
    return u32Gop != 0 ? u32Gop : 60;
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

// The switch listeners' special I-frame request reaches the read-and-send
// object through this pointer, which the shut-down clears first.
std::mutex s_objStreamsMutex;
CStreamReadAndSender* s_pStreams = nullptr;

void RequestSpecialIdr()
{
    std::lock_guard<std::mutex> objGuard(s_objStreamsMutex);
    if (s_pStreams != nullptr)
        s_pStreams->RequestIDR();
}

void WaitForStop()
{
    printf("started\n");
    fflush(stdout);
    while (g_bRunFlag)
        CThread::SleepMs(200);
}

int RunOneSource(const char* i_pszMainSize)
{
    MPP_PIC_SIZE_E eCapSize = MPP_PIC_HD1080;
    UInt32 u32Rate = 60;
    CaptureFormat(0, &eCapSize, &u32Rate);
    MPP_PIC_SIZE_E eMainSize = eCapSize;
    if (i_pszMainSize != nullptr) {
        std::string strSize = i_pszMainSize;
        if (!GetPicSizeFromStr(&strSize[0], &eMainSize) || eMainSize == MPP_PIC_BUTT) {
            fprintf(stderr, "unknown picture size <%s>\n", i_pszMainSize);
            return 1;
        }
    }
    if (!CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1)) {
        fprintf(stderr, "media system did not start\n");
        return 1;
    }

    // Video: input -> processing group -> three encoders.
    CVI objVi(0);
    objVi.m_PicSize = eCapSize;
    CVPSS objVpss(0, 0, MPP_PIC_1920x1200, 99);
    CVENC objMain(0, 0);
    CVENC objSub(1, 1);
    CMjpegEncoder objMjpeg(0);
    objMain.SetEncAttr(static_cast<VIDEO_NORM_E>(NORM), eMainSize, 2, MainGop(), u32Rate, u32Rate, 1);
    objMain.SetCBR(VENC_RC_MODE_H264CBR, 8000);
    objSub.SetEncAttr(static_cast<VIDEO_NORM_E>(NORM), SUB_PIC_SIZE, 2, 60, u32Rate, u32Rate / 2, 1);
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
                                                               apOutputs, 1, 2, eMainSize, NORM);
    pStreams->SetMixAI(&aobjAi[1]);
    pStreams->Start();
    if (StartsWithY(g_szEncBigStreamEnable))
        pStreams->SetHDSendEnable(TRUE);
    pStreams->SetHDCPFlag(0);
    objMjpeg.StartSender();

    // The switch listeners: a receiver switching to this source asks for
    // a key picture through them.
    {
        std::lock_guard<std::mutex> objGuard(s_objStreamsMutex);
        s_pStreams = pStreams;
    }
    CSpeFrameTask::SetCallBack(RequestSpecialIdr);
    g_pMultiTask = new CMultiTask;
    g_pMultiTask->PostEvents(TASK_EVENT_START);
    g_pMultiKivcmd = new CMultiKivcmd;
    g_pMultiKivcmd->PostEvents(TASK_EVENT_START);

    WaitForStop();

    // Listeners and their callback, then senders and tasks before the
    // units they read.
    g_pMultiKivcmd->PostEvents(TASK_EVENT_KILL);
    g_pMultiTask->PostEvents(TASK_EVENT_KILL);
    {
        std::lock_guard<std::mutex> objGuard(s_objStreamsMutex);
        s_pStreams = nullptr;
    }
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
    return 0;
}

// One of several sources: capture input i (channel 2i), group i, encoder i.
struct T_Source {
    explicit T_Source(SInt32 i) : objVi(2 * i), objVpss(i, 0, MPP_PIC_1920x1200, 99), objVenc(i, i) {}
    CVI objVi;
    CVPSS objVpss;
    CVENC objVenc;
    CStreamSender* pSender = nullptr;
    CVedioStreamReadAndSendTask* pTask = nullptr;
    bool bBound = false;
};

const T_TSStreamListEntry VIDEO_ONLY[] = {{0, TS_ENCODE_VIDEO}};

bool StartSource(T_Source* io_pSrc, SInt32 i_s32Index, const std::string& i_strMac)
{
    char szGroup[16] = {0};
    MakeMulticastIP(i_strMac.c_str(), 1, szGroup);
    in_addr stGroup;
    if (szGroup[0] == '\0' || inet_pton(AF_INET, szGroup, &stGroup) != 1) {
        fprintf(stderr, "bad MAC <%s>\n", i_strMac.c_str());
        return false;
    }
    MPP_PIC_SIZE_E eSize = MPP_PIC_HD1080;
    UInt32 u32Rate = 60;
    CaptureFormat(i_s32Index, &eSize, &u32Rate);
    io_pSrc->objVi.m_PicSize = eSize;
    io_pSrc->objVenc.SetEncAttr(static_cast<VIDEO_NORM_E>(NORM), eSize, 2, MainGop(), u32Rate, u32Rate, 1);
    io_pSrc->objVenc.SetCBR(VENC_RC_MODE_H264CBR, 4000);
    if (!io_pSrc->objVi.Start() || !io_pSrc->objVpss.Start(TRUE) || !io_pSrc->objVenc.Start()) {
        fprintf(stderr, "video pipeline %d did not start\n", i_s32Index);
        return false;
    }
    BindVI2VPSS(&io_pSrc->objVi, &io_pSrc->objVpss);
    BindVPSS2VENC(&io_pSrc->objVpss, &io_pSrc->objVenc, VPSS_CHN_MAIN);
    io_pSrc->bBound = true;
    if (strcasecmp(g_szTransportType[0], "ts") == 0)
        io_pSrc->pSender = new CTSStreamSender(VIDEO_ONLY, 1, static_cast<SInt32>(u32Rate));
    else
        io_pSrc->pSender = new CRawStreamSender;
    if (io_pSrc->pSender->InitSender(ntohl(stGroup.s_addr), SOURCE_PORT, eSize, NORM, TRUE, FALSE) != 0) {
        fprintf(stderr, "sender %d did not start\n", i_s32Index);
        return false;
    }
    io_pSrc->pTask = new CVedioStreamReadAndSendTask;
    if (io_pSrc->pTask->Init(&io_pSrc->objVenc, eSize, NORM, io_pSrc->pSender, 0) != 0) {
        fprintf(stderr, "read task %d did not start\n", i_s32Index);
        return false;
    }
    return true;
}

void StopSource(T_Source* io_pSrc)
{
    if (io_pSrc->pTask != nullptr)
        io_pSrc->pTask->Stop(); // the task deletes itself
    io_pSrc->pTask = nullptr;
    if (io_pSrc->pSender != nullptr)
        io_pSrc->pSender->Stop();
    delete io_pSrc->pSender;
    io_pSrc->pSender = nullptr;
    if (io_pSrc->bBound) {
        UnBindVENCFromVpss(&io_pSrc->objVpss, &io_pSrc->objVenc, VPSS_CHN_MAIN);
        UnBindVIFromVPSS(&io_pSrc->objVi, &io_pSrc->objVpss);
    }
    io_pSrc->objVenc.Stop();
    io_pSrc->objVpss.Stop();
    io_pSrc->objVi.Stop();
}

int RunSources(const std::vector<std::string>& i_vecMacs)
{
    if (!CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, static_cast<UInt32>(i_vecMacs.size()))) {
        fprintf(stderr, "media system did not start\n");
        return 1;
    }
    std::vector<T_Source*> vecSources;
    bool bOk = true;
    for (size_t i = 0; i < i_vecMacs.size() && bOk; ++i) {
        vecSources.push_back(new T_Source(static_cast<SInt32>(i)));
        bOk = StartSource(vecSources.back(), static_cast<SInt32>(i), i_vecMacs[i]);
    }
    if (bOk)
        WaitForStop();
    for (T_Source* pSrc : vecSources) {
        StopSource(pSrc);
        delete pSrc;
    }
    return bOk ? 0 : 1;
}

void Usage(const char* i_pszProgram)
{
    printf("usage: %s [-s WxH]                 one source (main encoder size, default the capture size)\n"
           "       %s -n N -m MAC [-m MAC]...  N sources, one MAC each\n"
           "runs until SIGTERM\n",
           i_pszProgram, i_pszProgram);
}

} // namespace

int main(int argc, char** argv)
{
    const char* pszMainSize = nullptr;
    long s32Sources = 0;
    std::vector<std::string> vecMacs;
    int s32Opt;
    while ((s32Opt = getopt(argc, argv, "hs:n:m:")) != -1) {
        switch (s32Opt) {
        case 's': pszMainSize = optarg; break;
        case 'n': s32Sources = strtol(optarg, nullptr, 10); break;
        case 'm': {
            std::string strMac; // "001122334455" or "00:11:22:33:44:55"
            for (const char* p = optarg; *p != '\0'; ++p)
                if (*p != ':')
                    strMac += *p;
            vecMacs.push_back(strMac);
            break;
        }
        default: Usage(argv[0]); return 1;
        }
    }
    bool bSeveral = s32Sources != 0 || !vecMacs.empty();
    if (optind != argc || (bSeveral && (s32Sources < 1 || s32Sources > static_cast<long>(MAX_SOURCES) ||
                                        vecMacs.size() != static_cast<size_t>(s32Sources) || pszMainSize != nullptr))) {
        Usage(argv[0]);
        return 1;
    }
    // The streaming modules as the encoder-recorder's record build has them;
    // the rest of the lower libraries' state as they start.
    SelectEncRecBuild(E_ENCREC_BUILD_RECORD);
    T_ProgramProfile stProfile;
    stProfile.stStreams = EncRecBuild().stStreams;
    ApplyProgramProfile(stProfile);
    SelectParamDefaults(nullptr);
    StartProgramRuntime();
    int s32Status = bSeveral ? RunSources(vecMacs) : RunOneSource(pszMainSize);
    StopProgramRuntime();
    return s32Status;
}
