// The decoders' receive chain over a sequence of datagrams: the format
// detection in front of a window's video receivers (the TS receiver with its
// parser, frame assembly, LPCM conversion and re-chunking, statistics and
// switch wait; the raw video receiver in both layouts), a raw audio receiver
// beside it, and a real stream writer (behind the TS receiver's timed
// writer) whose decoder channel is not started. Input: one option byte
// (bit 0 audio disabled, bit 1 a pending switch, bit 2 a switch wait of
// 0 ms, bit 3 no outputs, bit 4 the generic decoder's hooks installed, bit
// 5 those of its second build), then datagrams of a 2-byte little-endian word and
// their bytes: the word's low 15 bits are the length, its top bit sends the
// datagram to the audio receiver. Each datagram lives in a buffer of exactly
// its size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "baselib/globals.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "baselib/paramtable.h"
#include "baselib/runtimestart.h"
#include "mpp/ao.h"
#include "mpp/mpp.h"
#include "mpp/vdec.h"
#include "mpp/vo.h"

#include "decoder/avstreamwriter.h"
#include "decoder/switchoptlist.h"

#include "autodetectstreamhandler.h"
#include "decoderbuild.h"
#include "rawaudiostreamreceiver.h"
#include "rawvediostreamreceiver.h"
#include "tsstreamreceiver.h"

// Link-only: the mixer runs on transmitter device type 4, which the
// harness never sets.
CAudioMixer* StartHandlerAudioMixer(CMixedAudioSink*, Bool)
{
    abort();
}
void StopHandlerAudioMixer(CAudioMixer* i_pMixer)
{
    if (i_pMixer != nullptr)
        abort();
}
void SendHandlerMixerAudio(CAudioMixer*, const UInt8*, const UInt8*, UInt32)
{
    abort();
}

namespace {
struct T_Platform {
    T_Platform() : objVdec(0)
    {
        // The programs' runtime: the timed writers end as tasks of its pool.
        StartRuntime(T_RuntimeStart());
        CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1);
        objVdec.m_PicSize = MPP_PIC_1920x1200;
    }
    CVDEC objVdec; // never started
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_nSize)
{
    static T_Platform* s_pPlatform = new T_Platform;
    if (i_nSize == 0)
        return 0;
    const uint8_t u8Options = i_pData[0];
    snprintf(g_szDelayPlayMs, sizeof g_szDelayPlayMs, "0");
    snprintf(g_szEnableFrmCtrl, sizeof g_szEnableFrmCtrl, "n");
    snprintf(g_szFrameCacheSize[0], sizeof g_szFrameCacheSize[0], "0");
    snprintf(g_szAudioDelayMs, sizeof g_szAudioDelayMs, "0");
    snprintf(g_szChangeRxTimeout, sizeof g_szChangeRxTimeout, "%s", (u8Options & 4) ? "0" : "500");

    if (u8Options & 0x30) {
        InstallDecoderBuild(nullptr, (u8Options & 0x20) ? TRUE : FALSE);
    } else {
        CStreamDataHandler::SetHdcpFlagHook(nullptr);
        CAVStreamWriter::SetHooks(nullptr);
        CAVStreamWriter::SetCropValueLimit(INT32_MAX);
    }

    CAO objAo(0);
    CAO* apAO[2] = {&objAo, nullptr};
    CAVStreamWriter objWriter;
    objWriter.Init(apAO, &s_pPlatform->objVdec, 0, nullptr, 0, 0);
    CVO objOn9(9, 1), objOn10(10, 2);
    CVO* apVO[2] = {&objOn9, &objOn10};
    std::unique_ptr<CTSStreamReceiver> pTS(new CTSStreamReceiver);
    pTS->SetStreamWriter(&objWriter, (u8Options & 8) ? nullptr : apVO);
    if (u8Options & 1)
        pTS->DisableAudio();
    if (u8Options & 2) {
        // The request counts as sent: only the wait is fuzzed.
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        g_objSwitchOptList.push_back(T_SwitchOpt{1, 1, 1, static_cast<UInt64>(GetMonotonicMs())});
    }
    CRawVedioStreamReceiver objRawVideo;
    objRawVideo.SetStreamWriter(&objWriter, (u8Options & 8) ? nullptr : apVO);
    CRawAudioStreamReceiver objRawAudio;
    objRawAudio.SetStreamWriter(&objWriter, nullptr);
    CAutoDetectStreamHandler objDetect(pTS.get(), &objRawVideo, &objWriter);
    size_t nPos = 1;
    while (nPos + 2 <= i_nSize) {
        const size_t nWord = i_pData[nPos] | i_pData[nPos + 1] << 8;
        nPos += 2;
        size_t nLen = nWord & 0x7FFF;
        if (nLen > i_nSize - nPos)
            nLen = i_nSize - nPos;
        // Exactly the datagram's size: a read past its end is reported.
        std::unique_ptr<UInt8[]> pDatagram(new UInt8[nLen]);
        memcpy(pDatagram.get(), i_pData + nPos, nLen);
        if (nWord & 0x8000)
            objRawAudio.InputData(pDatagram.get(), static_cast<UInt32>(nLen));
        else
            objDetect.InputData(pDatagram.get(), static_cast<UInt32>(nLen));
        nPos += nLen;
    }
    objDetect.OnStreamTimeout();
    objRawVideo.OnStreamTimeout();
    pTS->Stop();
    {
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        g_objSwitchOptList.clear();
    }
    return 0;
}
