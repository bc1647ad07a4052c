// The stream writers driven by a byte string: video frames of any size,
// type, GOP length and position, audio frames of any rate and length up to
// 4096 bytes per channel, time-outs, "crop_param" and "mon_info" texts and
// the writer settings, against the media stand-in (the writer's decoder
// channel captures; one audio output that is not bound anywhere), directly
// and through a timed writer whose task body the harness runs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "baselib/globals.h"
#include "baselib/paramtable.h"
#include "mpp/ao.h"
#include "mpp/mpp.h"
#include "mpp/vdec.h"
#include "mpp/vpss.h"

#include "decoder/avstreamwriter.h"
#include "decoder/displayowner.h"

#include "frametimewriter.h"
#include "mediavdec.h"

namespace {
// Every part of the harness draws from one CReader passed by reference, so each value starts where
// the last one ended. Past the end Byte() returns 0, so callers need no length checks and a short
// input still gives complete frames with zero fields.
class CReader
{
public:
    CReader(const uint8_t* i_pData, size_t i_nSize) : m_pData(i_pData), m_nSize(i_nSize) {}
    bool Empty() const { return m_nPos >= m_nSize; }
    uint32_t Byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
    uint32_t Word() { return Byte() | Byte() << 8; }
    uint32_t Long() { return Word() | Word() << 16; }
    // Up to i_nMax bytes of the input as a text.
    void Text(char* o_pszOut, size_t i_nMax)
    {
        // The remainder is at most i_nMax - 1, which leaves room for the terminator; i_nMax must
        // not be 0. With a 32-byte buffer, a length byte of 40 asks for 8 characters.
        size_t nLen = Byte() % i_nMax;
        size_t i = 0;
        for (; i < nLen && !Empty(); ++i)
            o_pszOut[i] = static_cast<char>(Byte());
        // Terminates at i rather than nLen, because the input may run out before nLen characters
        // are read.
        o_pszOut[i] = '\0';
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

class COwner : public CDisplayOwner
{
public:
    CVDEC* DisplayVDEC() override { return m_pVdec; }
    CVPSS* DisplayVPSS() override { return m_pVpss; }
    CVDEC* m_pVdec = nullptr;
    CVPSS* m_pVpss = nullptr;
};

// The members are constructed before the body runs, so InitMPP comes after both channel
// constructors but before either Start. The owner's pointers stay null until the last two lines.
struct T_Platform {
    T_Platform() : objVdec(0), objVpss(0, 0, MPP_PIC_1920x1200, 99)
    {
        CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1);
        objVdec.m_PicSize = MPP_PIC_1920x1200;
        objVdec.Start(FALSE, TRUE);
        objVpss.Start(TRUE);
        objOwner.m_pVdec = &objVdec;
        objOwner.m_pVpss = &objVpss;
    }
    CVDEC objVdec;
    CVPSS objVpss;
    COwner objOwner;
};

const uint32_t RATES[] = {0, 8000, 32000, 44100, 48000, 96000, 192000, 192001, 1000000};

void FuzzVideo(CReader& io_objIn, CAVStreamWriter& io_objWriter, CFrameTimeWriter* i_pTimed, uint64_t& io_u64PTS)
{
    T_VideoFrm stFrm{};
    stFrm.u8FrameType = static_cast<UInt8>(io_objIn.Byte() % 8);
    uint32_t u32Size = io_objIn.Byte();
    // Bits 0-1 pick the width and bits 2-3 the height, with 0 in either pair taking an arbitrary
    // 16-bit value from the input. For example, 0x06 gives 1280 by 1080.
    stFrm.u16Width = (u32Size & 3) == 0 ? static_cast<UInt16>(io_objIn.Word()) : (u32Size & 1) ? 1920 : 1280;
    stFrm.u16Height = (u32Size & 12) == 0 ? static_cast<UInt16>(io_objIn.Word()) : (u32Size & 4) ? 1080 : 720;
    // The signed casts let the GOP length and position go negative: byte 0xFF becomes -1.
    stFrm.s32GOPLength = static_cast<SInt8>(io_objIn.Byte());
    stFrm.s32GOPPos = static_cast<SInt8>(io_objIn.Byte());
    stFrm.u8FrameRate = static_cast<UInt8>(io_objIn.Byte());
    // The time stamp never goes back within a run, but a step of 0 gives two frames the same one.
    io_u64PTS += io_objIn.Word() * 100;
    stFrm.u64PTS = io_u64PTS;
    // Between 1 and 64 bytes, so data() always points at a real element. The buffer and stStream
    // live only until this function returns.
    std::vector<UInt8> vecData(io_objIn.Byte() % 64 + 1);
    for (UInt8& u8 : vecData)
        u8 = static_cast<UInt8>(io_objIn.Byte());
    VDEC_STREAM_S stStream = {vecData.data(), static_cast<HI_U32>(vecData.size()), stFrm.u64PTS};
    stFrm.pstStream = &stStream;
    uint32_t u32How = io_objIn.Byte();
    if (i_pTimed != nullptr && (u32How & 1))
        i_pTimed->InputVedioStream(&stFrm);
    else
        io_objWriter.WriteVedioStream(&stFrm, static_cast<SInt32>(u32How & 2));
}

void FuzzAudio(CReader& io_objIn, CAVStreamWriter& io_objWriter, CFrameTimeWriter* i_pTimed)
{
    uint32_t u32Pick = io_objIn.Byte();
    // Picks below 200 use the table, so 13 gives entry 4, 48000; the rest take any 32-bit rate.
    uint32_t u32Rate = u32Pick < 200 ? RATES[u32Pick % 9] : io_objIn.Long();
    // Modulo 4097 keeps 4096 itself reachable. A length of 0 leaves both vectors empty, and their
    // data() may then be null.
    uint32_t u32Len = io_objIn.Word() % 4097;
    std::vector<UInt8> vecLeft(u32Len, static_cast<UInt8>(io_objIn.Byte())), vecRight(u32Len, 1);
    AUDIO_FRAME_S stFrame{};
    stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
    stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
    stFrame.pVirAddr[0] = vecLeft.data();
    stFrame.pVirAddr[1] = vecRight.data();
    stFrame.u32Len = u32Len;
    T_AudioFrm stFrm = {0, 0, &stFrame, u32Rate, 0};
    uint32_t u32How = io_objIn.Byte();
    UInt8 u8CheckOnly = 1;
    // Bit 0 counts only when a timed writer exists; otherwise bit 1 alone decides, so a value of 1
    // then ends in PutMixedAudio.
    if (i_pTimed != nullptr && (u32How & 1))
        i_pTimed->InputAudioStream(&stFrm);
    else if (u32How & 2)
        io_objWriter.WriteAudioStream(&stFrm, &u8CheckOnly);
    else
        io_objWriter.PutMixedAudio(&stFrm);
}

void Setting(CReader& io_objIn)
{
    switch (io_objIn.Byte() % 5) {
    case 0:
        // The remainder keeps the sign of the byte, so the text ranges from -7 to 7: 0xFB is -5
        // and is written as "-5".
        snprintf(g_szFrameCacheSize[0], sizeof g_szFrameCacheSize[0], "%d", static_cast<SInt8>(io_objIn.Byte()) % 8);
        break;
    case 1: snprintf(g_szAudioDelayMs, sizeof g_szAudioDelayMs, "%d", static_cast<SInt16>(io_objIn.Word())); break;
    case 2: snprintf(g_szLowDelayMode, sizeof g_szLowDelayMode, "%c", (io_objIn.Byte() & 1) ? 'y' : 'n'); break;
    case 3: snprintf(g_szEnableFrmCtrl, sizeof g_szEnableFrmCtrl, "%c", (io_objIn.Byte() & 1) ? 'y' : 'n'); break;
    default:
        snprintf(g_szLipSyncAudioDelayMs, sizeof g_szLipSyncAudioDelayMs, "%d", static_cast<SInt16>(io_objIn.Word()));
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_nSize)
{
    // Built on the first input and kept for the whole process, so the decoder and VPSS channels
    // are shared by all inputs, while the writers and the audio output are new each time.
    static T_Platform* s_pPlatform = new T_Platform;
    CMediaVdec::Instance().SetCapture(0, true);
    // These texts are globals that Setting() and the crop steps overwrite, so they are put back
    // before each input; otherwise one input's settings would leak into the next.
    snprintf(g_szFrameCacheSize[0], sizeof g_szFrameCacheSize[0], "0");
    snprintf(g_szAudioDelayMs, sizeof g_szAudioDelayMs, "0");
    snprintf(g_szLipSyncAudioDelayMs, sizeof g_szLipSyncAudioDelayMs, "0");
    snprintf(g_szEnableFrmCtrl, sizeof g_szEnableFrmCtrl, "y");
    snprintf(g_szFrameCtrlPeriod, sizeof g_szFrameCtrlPeriod, "10");
    snprintf(g_szLowDelayMode, sizeof g_szLowDelayMode, "n");
    snprintf(g_szCropParam[0], sizeof g_szCropParam[0], "0:0:0:0");
    snprintf(g_szMonParam[0], sizeof g_szMonParam[0], "0:0:0:0");

    CReader objIn(i_pData, i_nSize);
    CAO objAo(0);
    // Gives 0 to 560 in steps of 80.
    objAo.m_PtNumPerFrm = 80 * (objIn.Byte() % 8);
    CAO* apAO[2] = {&objAo, nullptr};
    std::unique_ptr<CAVStreamWriter> pWriter(new CAVStreamWriter);
    pWriter->Init(apAO, &s_pPlatform->objVdec, objIn.Byte() % 4, &s_pPlatform->objOwner, 0, 0);
    uint32_t u32Delay = objIn.Byte();
    // Below 64 the timed writer gets 0, from 64 to 127 it gets 200, and from 128 there is none and
    // frames go straight to pWriter.
    std::unique_ptr<CFrameTimeWriter> pTimed(
        u32Delay < 128 ? new CFrameTimeWriter(pWriter.get(), u32Delay < 64 ? 0 : 200) : nullptr);
    uint64_t u64PTS = 0;
    // Each step uses at least its selector byte, and the cap of 64 bounds the work for long
    // inputs.
    for (int n = 0; n < 64 && !objIn.Empty(); ++n) {
        switch (objIn.Byte() % 8) {
        case 0: FuzzVideo(objIn, *pWriter, pTimed.get(), u64PTS); break;
        case 1: FuzzAudio(objIn, *pWriter, pTimed.get()); break;
        case 2: pWriter->OnStreamTimeout(); break;
        case 3:
            objIn.Text(g_szCropParam[0], sizeof g_szCropParam[0]);
            pWriter->SetCropParam();
            break;
        case 4:
            objIn.Text(g_szMonParam[0], sizeof g_szMonParam[0]);
            pWriter->SetCropParam();
            break;
        case 5:
            Setting(objIn);
            pWriter->ResetAudioDelay();
            break;
        case 6: pWriter->InitFrameCtrl(static_cast<SInt32>(objIn.Byte() % 32)); break;
        default:
            if (pTimed)
                pTimed->Run();
            break;
        }
    }
    // The timed writer was built on the raw pWriter pointer, and pWriter was given objAo, so they
    // are torn down in that order before the audio output stops.
    pTimed.reset();
    pWriter.reset();
    objAo.Stop();
    return 0;
}
