// Fixture of the decoder controller tests: a fresh media stand-in, a
// CDecoder with its six window chains created (nothing started), the video
// wall settings at their defaults, the physical output type HDMI, and the
// log captured. Helpers start the virtual output device and window slots
// the way the wall's set-up does, and read the device's stack back from the
// stand-in's state dump.
#ifndef TESTS_IPDECODER_DECODERTESTUTIL_H
#define TESTS_IPDECODER_DECODERTESTUTIL_H

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "baselib/paramtable.h"
#include "baselib/xmlinfofile.h"
#include "baselib/xmlparamfile.h"
#include "mpp/mpp.h"
#include "mpp/mpp_bind.h"

#include "decoder.h"
#include "logcapture.h"
#include "mediaplatform.h"
#include "mediavpss.h"
#include "testpicturecode.h"

template <size_t N> void SetSetting(char (&o_szBuffer)[N], const char* i_pszValue)
{
    snprintf(o_szBuffer, N, "%s", i_pszValue);
}

// A key of the status file, "<none>" when absent.
inline std::string DeviceInfo(const char* i_pszKey)
{
    CXmlInfoFile objFile(DEVICE_INFO_FILE);
    objFile.Load();
    char szValue[128] = "";
    if (!objFile.GetParam("DEVICE_INFO", i_pszKey, szValue, sizeof szValue))
        return "<none>";
    return szValue;
}

// One enabled channel of an output device as the stand-in shows it.
struct T_ChnState {
    int s32Priority;
    int s32X, s32Y, s32Width, s32Height;
    bool operator==(const T_ChnState& o) const
    {
        return s32Priority == o.s32Priority && s32X == o.s32X && s32Y == o.s32Y && s32Width == o.s32Width &&
               s32Height == o.s32Height;
    }
};

// Code id of the last user frame (a whole 1920 x 1080 picture) a group
// received; -1 for none or no code.
inline int UserFrameId(VPSS_GRP i_s32Grp)
{
    std::deque<CVideoPictureRef> dqFrames = CMediaVpss::Instance().UserFrames(i_s32Grp);
    if (dqFrames.empty())
        return -1;
    const CVideoPictureRef& p = dqFrames.back();
    T_FrameCode stCode;
    if (p->Width() != 1920 || p->Height() != 1080 ||
        !ReadFrameCode(p->Luma(), p->Stride(), p->Width(), p->Height(), 0, 0, 1920, 1080, &stCode) ||
        stCode.u32Frame != 0)
        return -1;
    return static_cast<int>(stCode.u32Id);
}

class DecoderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Media().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 2));
        SetSetting(g_szVideoOverlay, "y");
        SetSetting(g_szLowDelayMode, "n");
        SetSetting(g_szVirtualVoFmt, "1080P_30");
        SetSetting(g_szSrcDisplayArea, "1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;"
                                       "1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;");
        SetSetting(g_szSrcOverlayPos, "1920_1080_0_0_1536_864;1920_1080_0_0_1152_648;1920_1080_0_0_768_432;"
                                      "1920_1080_0_0_384_216;1920_1080_0_0_192_108;1920_1080_0_0_1920_1080");
        SetSetting(g_szCropParam[0], "0:0:0:0");
        SetSetting(g_szMonParam[0], "0:0:0:0");
        g_eRXDeviceType = RX_DEVICE_DECODER;
        m_pDecoder.reset(new ipdecoder::CDecoder(0));
        m_pDecoder->SetOutputType(0);
        m_pDecoder->CreateWindowChains();
        m_pLog.reset(new CLogCapture());
    }
    void TearDown() override
    {
        m_pLog.reset();
        m_pDecoder->DeleteWindowChains();
        m_pDecoder.reset();
        Media().Reset();
    }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    static size_t JournalCount(const std::string& i_strPrefix)
    {
        return Media().Journal().EntriesStartingWith(i_strPrefix).size();
    }
    ipdecoder::CDecoder& Dec() { return *m_pDecoder; }
    CLogCapture& Log() { return *m_pLog; }

    // Device 11 at 1080P_30, as the wall's set-up starts it.
    void StartVirtualDevice()
    {
        ASSERT_TRUE(CVO::StartDev(ipdecoder::CDecoder::VIRTUAL_VO_DEV, 16, VO_OUTPUT_1080P30, 3, FALSE, 0));
    }
    // Slot i's chain started and bound: decoder → group → virtual channel,
    // the channel's window at the given rectangle.
    void StartSlot(UInt32 i_u32Slot, RECT_S i_stRect = RECT_S{0, 0, 1920, 1080})
    {
        CVDEC* pVdec = Dec().m_pVDEC[i_u32Slot];
        CVPSS* pVpss = Dec().m_pVPSS[i_u32Slot];
        CVO* pVo = Dec().m_pVirtualVO[i_u32Slot];
        ASSERT_TRUE(pVdec->Start(FALSE, FALSE));
        ASSERT_TRUE(pVpss->Start(TRUE));
        BindVDEC2VPSS(pVdec, pVpss);
        pVo->m_stRect = i_stRect;
        ASSERT_TRUE(pVo->Start());
        BindVPSS2VO(pVpss, pVo, -1);
    }
    // The enabled channels of an output device by channel number, from the
    // stand-in's state dump.
    static std::map<int, T_ChnState> DeviceChannels(int i_s32Dev)
    {
        std::map<int, T_ChnState> mapChn;
        std::istringstream objIn(Media().DumpState());
        std::string strLine;
        const std::string strDevice = "  device " + std::to_string(i_s32Dev) + ":";
        bool bInDevice = false;
        while (std::getline(objIn, strLine)) {
            if (strLine.compare(0, 9, "  device ") == 0) {
                bInDevice = strLine.compare(0, strDevice.size(), strDevice) == 0;
                continue;
            }
            int s32Chn = 0;
            T_ChnState st{};
            char szState[16] = {0};
            unsigned w = 0, h = 0, p = 0;
            if (bInDevice &&
                sscanf(strLine.c_str(), "    channel %d: %15[a-z], window %d,%d %ux%u, priority %u", &s32Chn, szState,
                       &st.s32X, &st.s32Y, &w, &h, &p) == 7 &&
                std::string(szState) == "enabled") {
                st.s32Width = static_cast<int>(w);
                st.s32Height = static_cast<int>(h);
                st.s32Priority = static_cast<int>(p);
                mapChn[s32Chn] = st;
            }
        }
        return mapChn;
    }
    // Priority of each enabled channel of device 11: "30:29 31:30 ...".
    static std::string Stack()
    {
        std::string strOut;
        for (const auto& objChn : DeviceChannels(ipdecoder::CDecoder::VIRTUAL_VO_DEV))
            strOut += (strOut.empty() ? "" : " ") + std::to_string(objChn.first) + ":" +
                      std::to_string(objChn.second.s32Priority);
        return strOut;
    }

    std::unique_ptr<ipdecoder::CDecoder> m_pDecoder;

private:
    std::unique_ptr<CLogCapture> m_pLog;
};

#endif
