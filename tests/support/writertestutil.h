// Fixture of the writer tests: a fresh media platform with a started
// decoder channel in capture mode (the writer's), a display owner with its
// own decoder channel and processing group, one audio output, the writer
// settings at their defaults, and small frame records.
#ifndef TESTS_SUPPORT_WRITERTESTUTIL_H
#define TESTS_SUPPORT_WRITERTESTUTIL_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "baselib/paramtable.h"
#include "mpp/ao.h"
#include "mpp/mpp.h"
#include "mpp/vdec.h"
#include "mpp/vpss.h"

#include "common/avframe.h"

#include "decoder/displayowner.h"

#include "logcapture.h"
#include "mediaplatform.h"
#include "mediavdec.h"

// A video frame whose stream bytes are a start code and a tag byte.
struct T_TestVideo {
    // The record points into itself: stStream holds the address of vecData's bytes and stFrm the
    // address of stStream. A copy or a moved record would still refer to the old one's stStream,
    // so build it in place and keep it alive as long as stFrm is in use.
    T_TestVideo(UInt8 i_u8Type, UInt8 i_u8Tag, UInt16 i_u16Width = 1920, UInt16 i_u16Height = 1080, UInt64 i_u64PTS = 0)
        : vecData{0, 0, 0, 1, i_u8Tag}
    {
        stStream = VDEC_STREAM_S{vecData.data(), static_cast<HI_U32>(vecData.size()), i_u64PTS};
        // Clears the fields not set below; it has to come before the assignments, which it would
        // otherwise wipe.
        memset(&stFrm, 0, sizeof(stFrm));
        stFrm.u64PTS = i_u64PTS;
        stFrm.pstStream = &stStream;
        stFrm.u8FrameType = i_u8Type;
        stFrm.u16Width = i_u16Width;
        stFrm.u16Height = i_u16Height;
        stFrm.u8FrameRate = 60;
    }
    std::vector<UInt8> vecData;
    VDEC_STREAM_S stStream;
    T_VideoFrm stFrm;
};

// A stereo frame of i_u32Bytes per channel whose left samples all carry
// i_s16Value.
struct T_TestAudio {
    // The length is in bytes and the samples have two, so 960 bytes give 480 samples per channel.
    // Pass an even number: u32Len repeats i_u32Bytes as given, while the halving drops an odd
    // byte. The right samples are all -1, which tells the channels apart for any other i_s16Value.
    T_TestAudio(UInt32 i_u32Bytes, UInt32 i_u32Rate, SInt16 i_s16Value = 1)
        : vecLeft(i_u32Bytes / 2, i_s16Value), vecRight(i_u32Bytes / 2, -1)
    {
        memset(&stFrame, 0, sizeof(stFrame));
        stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
        stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
        stFrame.pVirAddr[0] = vecLeft.data();
        stFrame.pVirAddr[1] = vecRight.data();
        stFrame.u32Len = i_u32Bytes;
        // Holds the address of stFrame, which in turn points at the two sample vectors, so this
        // record too must outlive its use and not be copied.
        stFrm = T_AudioFrm{0, 0, &stFrame, i_u32Rate, 0};
    }
    std::vector<SInt16> vecLeft, vecRight;
    AUDIO_FRAME_S stFrame;
    T_AudioFrm stFrm;
};

// Lends out pointers to its own two members, which stay valid only while the owner lives. Its
// decoder channel is 1, apart from the writer's channel 0 in the fixture below.
class CTestOwner : public CDisplayOwner
{
public:
    CTestOwner() : m_objVdec(1), m_objVpss(0, 0, MPP_PIC_1920x1200, 99) {}
    CVDEC* DisplayVDEC() override { return &m_objVdec; }
    CVPSS* DisplayVPSS() override { return &m_objVpss; }
    CVDEC m_objVdec;
    CVPSS m_objVpss;
};

class WriterTest : public testing::Test
{
protected:
    // A failed ASSERT_TRUE leaves SetUp at once; googletest then skips the test body but still
    // runs TearDown, so TearDown may meet objects that were never started and an empty m_pLog.
    void SetUp() override
    {
        Media().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
        // These are global buffers that outlive a test, so each is written anew here and a value
        // changed by one test does not reach the next.
        SetSetting(g_szFrameCacheSize[0], "0");
        SetSetting(g_szEnableFrmCtrl, "y");
        SetSetting(g_szFrameCtrlPeriod, "10");
        SetSetting(g_szLowDelayMode, "n");
        SetSetting(g_szAudioDelayMs, "0");
        SetSetting(g_szLipSyncAudioDelayMs, "0");
        SetSetting(g_szCropParam[0], "0:0:0:0");
        SetSetting(g_szMonParam[0], "0:0:0:0");
        g_eRXDeviceType = RX_DEVICE_DECODER;
        m_objVdec.m_PicSize = MPP_PIC_1920x1200;
        ASSERT_TRUE(m_objVdec.Start(FALSE, TRUE));
        m_objOwner.m_objVdec.m_PicSize = MPP_PIC_1920x1200;
        ASSERT_TRUE(m_objOwner.m_objVdec.Start(FALSE, TRUE));
        ASSERT_TRUE(m_objOwner.m_objVpss.Start(TRUE));
        m_objAo.m_AoDev = 0;
        m_objAo.m_SampleRate = 48000;
        m_objAo.m_BitWidth = 1;
        // 480 samples at 48000 per second are 10 ms of sound, the content of a T_TestAudio of 960
        // bytes.
        m_objAo.m_PtNumPerFrm = 480;
        ASSERT_TRUE(m_objAo.Start());
        // Only channel 0 is captured, the one m_objVdec is made with and SentTags() reads.
        CMediaVdec::Instance().SetCapture(0, true);
        // Comes after all the starts, so that Count() does not see the calls SetUp itself caused.
        Media().Journal().Clear();
        m_pLog.reset(new CLogCapture());
    }
    void TearDown() override
    {
        m_pLog.reset();
        m_objAo.Stop();
        m_objOwner.m_objVpss.Stop();
        m_objOwner.m_objVdec.Stop();
        m_objVdec.Stop();
        Media().Reset();
    }
    // Taking the array by reference lets N be deduced, so the write is bounded by the real size: a
    // longer value is cut to N - 1 characters and still terminated. A plain pointer does not
    // compile here.
    template <size_t N> static void SetSetting(char (&o_szBuffer)[N], const char* i_pszValue)
    {
        snprintf(o_szBuffer, N, "%s", i_pszValue);
    }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    static size_t Count(const std::string& i_strPrefix)
    {
        return Media().Journal().EntriesStartingWith(i_strPrefix).size();
    }
    // Tag bytes of what the writer's decoder channel accepted, in order.
    static std::string SentTags()
    {
        std::string strTags;
        // Five bytes are the four of the start code and the tag of a T_TestVideo. A chunk of any
        // other size shows as '?', so "a?b" means that something else went between two test
        // frames.
        for (const T_VdecChunk& stChunk : CMediaVdec::Instance().Captured(0))
            strTags += stChunk.vecData.size() == 5 ? static_cast<char>(stChunk.vecData[4]) : '?';
        return strTags;
    }
    CLogCapture& Log() { return *m_pLog; }

    CVDEC m_objVdec{0};
    CTestOwner m_objOwner;
    CAO m_objAo;

private:
    std::unique_ptr<CLogCapture> m_pLog;
};

#endif
