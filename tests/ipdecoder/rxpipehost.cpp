// kiv_rxpipehost: an IP decoder window as one process, for the two-host test.
// Decoder channel 0 -> processing group 0 -> output device 1 (1920x1080 at
// 60), audio outputs 0 and 1, and one receive-and-write pipeline on
// 224.19.68.85 (no audio address, group 0); the test checks the output from
// outside with simctl. Prints "started" once the pipeline runs.
//
//   kiv_rxpipehost WORKDIR
//
// When WORKDIR/tone appears: records audio output 0 for a while and prints
// "tone <F> <ratio>" for each of 1000, 700 and 1500 Hz (power relative to
// the strongest of them). When WORKDIR/cycle appears: Stop then Start 20
// times with the traffic flowing; a handler in front of each data handler
// notes every call that comes after its pipeline's Stop returned; prints
// "cycles <n> on-after-stop <k> late-calls <m>". Ends on WORKDIR/done or
// SIGTERM with status 0, having stopped and deleted everything.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "baselib/mutexguard.h"
#include "mpp/ao.h"
#include "mpp/mpp.h"
#include "mpp/mpp_bind.h"
#include "mpp/vdec.h"
#include "mpp/vo.h"
#include "mpp/vpss.h"

#include "decoder/autodetectstreamreceiveandwriter.h"
#include "decoder/displayowner.h"
#include "decoder/streamdatahandler.h"
#include "decoder/streamreceiver.h"

#include "ipdecoderparamdefaults.h"
#include "mediaao.h"
#include "programruntime.h"

namespace {

class COwner : public CDisplayOwner
{
public:
    COwner(CVDEC* i_pVdec, CVPSS* i_pVpss) : m_pVdec(i_pVdec), m_pVpss(i_pVpss) {}
    CVDEC* DisplayVDEC() override { return m_pVdec; }
    CVPSS* DisplayVPSS() override { return m_pVpss; }

private:
    CVDEC* m_pVdec;
    CVPSS* m_pVpss;
};

// Sits between a receiver and its handler: forwards every datagram and
// counts those that arrive once the pipeline was told its Stop returned.
class CNotingHandler : public CStreamDataHandler
{
public:
    explicit CNotingHandler(CStreamDataHandler* i_pNext) : m_pNext(i_pNext) {}
    void InputData(UInt8* i_pData, UInt32 i_u32Len) override
    {
        if (m_bStopped.load()) {
            ++m_u32Late;
            return; // the handler behind may be gone: never touch it
        }
        ++m_u32Calls;
        m_pNext->InputData(i_pData, i_u32Len);
    }
    void OnStreamTimeout() override
    {
        if (m_bStopped.load())
            ++m_u32Late;
        else
            m_pNext->OnStreamTimeout();
    }
    std::atomic<bool> m_bStopped{false};
    std::atomic<UInt32> m_u32Late{0};
    std::atomic<UInt32> m_u32Calls{0};

private:
    CStreamDataHandler* m_pNext;
};

// Puts a noting handler in front of a running receiver's handler.
CNotingHandler* Interpose(CStreamReceiver* i_pReceiver, std::vector<std::unique_ptr<CNotingHandler>>* io_pvecNoting)
{
    if (i_pReceiver == nullptr)
        return nullptr;
    CMutexGuard objGuard(&i_pReceiver->m_objRecvMutex);
    io_pvecNoting->emplace_back(new CNotingHandler(i_pReceiver->m_pDataHandler));
    i_pReceiver->m_pDataHandler = io_pvecNoting->back().get();
    return io_pvecNoting->back().get();
}

bool Exists(const std::string& i_strPath)
{
    return access(i_strPath.c_str(), F_OK) == 0;
}

double Goertzel(const std::vector<HI_S16>& i_vecStereo, double i_dFreq)
{
    double dCoeff = 2 * std::cos(2 * M_PI * i_dFreq / 48000), s1 = 0, s2 = 0;
    for (size_t i = 0; i + 1 < i_vecStereo.size(); i += 2) {
        double s0 = i_vecStereo[i] + dCoeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - dCoeff * s1 * s2;
}

void MeasureTone(CAO* i_pAo)
{
    CMediaAo::Instance().StartRecord(i_pAo->m_AoDev, 0);
    // Two seconds of sound, however long the loaded machine takes.
    for (int i = 0; i < 600 && CMediaAo::Instance().Recorded(i_pAo->m_AoDev, 0).size() < 2 * 96000; ++i)
        CThread::SleepMs(100);
    std::vector<HI_S16> vecRec = CMediaAo::Instance().Recorded(i_pAo->m_AoDev, 0);
    const double adFreq[3] = {1000, 700, 1500};
    double adPower[3], dMax = 1e-9;
    for (int i = 0; i < 3; ++i) {
        adPower[i] = Goertzel(vecRec, adFreq[i]);
        dMax = std::max(dMax, adPower[i]);
    }
    for (int i = 0; i < 3; ++i)
        printf("tone %.0f %.6f\n", adFreq[i], adPower[i] / dMax);
    printf("recorded %zu\n", vecRec.size());
    fflush(stdout);
}

void Cycle(CStreamReceiveAndWriter* io_pPipe, CAutoDetectStreamReceiveAndWriter* io_pAuto)
{
    std::vector<std::unique_ptr<CNotingHandler>> vecNoting;
    UInt32 u32OnAfterStop = 0, u32Cycles = 0;
    for (int i = 0; i < 20; ++i) {
        // Wait (bounded) until datagrams pass through this round's handlers.
        CNotingHandler* pVideo = Interpose(io_pAuto->m_pVideoReceiver, &vecNoting);
        Interpose(io_pAuto->m_pAudioReceiver, &vecNoting);
        for (int j = 0; j < 1000 && pVideo != nullptr && pVideo->m_u32Calls.load() < 3; ++j)
            CThread::SleepMs(10);
        size_t u32Round = vecNoting.size();
        io_pPipe->Stop();
        for (size_t k = 0; k < u32Round; ++k)
            vecNoting[k]->m_bStopped = true;
        if (io_pPipe->IsStreamOn())
            ++u32OnAfterStop;
        io_pPipe->Start();
        ++u32Cycles;
    }
    // Give stray calls of the stopped rounds a chance to show up.
    for (int j = 0; j < 100; ++j)
        CThread::SleepMs(10);
    UInt32 u32Late = 0, u32Passed = 0;
    for (const auto& pNoting : vecNoting) {
        u32Late += pNoting->m_u32Late.load();
        u32Passed += pNoting->m_u32Calls.load() > 0 ? 1 : 0;
    }
    printf("cycles %u on-after-stop %u late-calls %u handlers-fed %u of %zu\n", u32Cycles, u32OnAfterStop, u32Late,
           u32Passed, vecNoting.size());
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s WORKDIR\n", argv[0]);
        return 2;
    }
    std::string strWork = argv[1];
    SelectParamDefaults(IPDECODER_PARAM_DEFAULTS);
    StartProgramRuntime();
    if (!CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1)) {
        fprintf(stderr, "media system did not start\n");
        return 1;
    }
    CVDEC objVdec(0);
    objVdec.m_PicSize = MPP_PIC_1920x1200;
    CVPSS objVpss(0, 0, MPP_PIC_1920x1200, 99);
    CVO objVo(1, 0);
    objVo.m_stRect = RECT_S{0, 0, 1920, 1080};
    if (!objVdec.Start(FALSE, TRUE) || !objVpss.Start(TRUE) ||
        !CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0) || !objVo.Start()) {
        fprintf(stderr, "video pipeline did not start\n");
        return 1;
    }
    BindVDEC2VPSS(&objVdec, &objVpss);
    BindVPSS2VO(&objVpss, &objVo, 0);
    CAO aobjAo[2] = {CAO(0), CAO(1)};
    for (CAO& objAo : aobjAo) {
        objAo.m_SampleRate = 48000;
        objAo.m_BitWidth = 1;
        if (!objAo.Start())
            fprintf(stderr, "audio output did not start\n");
    }
    CAO* apAo[2] = {&aobjAo[0], &aobjAo[1]};
    CVO* apVo[2] = {&objVo, nullptr};
    COwner objOwner(&objVdec, &objVpss);

    CStreamReceiveAndWriter* pPipe =
        CreateStreamReceiveAndWriter("raw", apAo, &objVdec, "224.19.68.85", nullptr, 0, &objOwner, apVo, nullptr);
    pPipe->Start();
    printf("started\n");
    fflush(stdout);

    bool bToneDone = false, bCycleDone = false;
    while (g_bRunFlag && !Exists(strWork + "/done")) {
        if (!bToneDone && Exists(strWork + "/tone")) {
            MeasureTone(&aobjAo[0]);
            bToneDone = true;
        }
        if (!bCycleDone && Exists(strWork + "/cycle")) {
            Cycle(pPipe, static_cast<CAutoDetectStreamReceiveAndWriter*>(pPipe));
            bCycleDone = true;
        }
        CThread::SleepMs(100);
    }

    delete pPipe; // stops it first
    UnBindVPSSFromVO(&objVpss, &objVo, 0);
    UnBindVDECFromVpss(&objVdec, &objVpss);
    objVo.Stop();
    CVO::StopDev(1);
    objVpss.Stop();
    objVdec.Stop();
    for (CAO& objAo : aobjAo)
        objAo.Stop();
    StopProgramRuntime();
    return 0;
}
