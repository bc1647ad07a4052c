// Fixture of the tests that run the decoder controller's own thread in an
// IP decoder host: a fresh media stand-in, the settings in the host's
// parameter file (the controller reloads it before every batch of events),
// a CDecoder of a chosen output type started as `main` starts it, the log
// captured. The test talks to the controller only as other threads do:
// event bits, CEC commands, simctl on the board, and reads back the
// stand-in's state, the status files and the log.
#ifndef TESTS_IPDECODER_CONTROLLERTESTUTIL_H
#define TESTS_IPDECODER_CONTROLLERTESTUTIL_H

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/monitorinfofile.h"
#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"
#include "mpp/mpp.h"

#include "baseruntime.h"
#include "boardtestutil.h"
#include "decoder.h"
#include "decodertestutil.h"
#include "ipdecoderparamdefaults.h"
#include "logcapture.h"
#include "mediaplatform.h"
#include "waitfor.h"

inline std::string ReadTextFile(const std::string& i_strPath)
{
    std::ifstream objIn(i_strPath);
    std::stringstream objText;
    objText << objIn.rdbuf();
    return objText.str();
}

class ControllerTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartBaseRuntime();
        SelectParamDefaults(IPDECODER_PARAM_DEFAULTS);
    }
    void SetUp() override
    {
        Media().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 3));
        remove(KIV_PARAM_FILE);
        remove(DEVICE_INFO_FILE);
        remove(MONITOR_INFO_FILE);
        // Single-source mode with one source that sends nothing: each
        // reconnect builds its pipeline; nothing else runs.
        SetParam(g_szVideoOverlay, "n");
        SetParam(g_szch_select[0], "001122334455;");
        SetParam(g_szch_select_audio, "NULL");
        SetParam(g_szModeSwitchTime, "0");
        m_pLog.reset(new CLogCapture());
    }
    void TearDown() override
    {
        StopController();
        m_pLog.reset();
        Media().Faults().Clear();
        Media().Reset();
    }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    CLogCapture& Log() { return *m_pLog; }
    ipdecoder::CDecoder& Dec() { return *m_pDecoder; }

    // A setting written into the parameter file (the controller reads it
    // with its next batch); before the start it is loaded at once.
    template <size_t N> void SetParam(char (&i_szBuffer)[N], const char* i_pszValue)
    {
        const stParamItem* pRow = nullptr;
        for (const stParamItem& objItem : g_aParams)
            if (objItem.pszBuffer == i_szBuffer)
                pRow = &objItem;
        ASSERT_NE(pRow, nullptr);
        CXmlParamFile objFile(KIV_PARAM_FILE);
        objFile.Load();
        objFile.SetParam(pRow->pszSection, pRow->pszKey, "string", i_pszValue);
        ASSERT_EQ(objFile.Save(), 0);
        if (m_pDecoder == nullptr)
            snprintf(i_szBuffer, N, "%s", i_pszValue);
    }

    void StartController(SInt32 i_s32OutputType)
    {
        {
            CXmlParamFile objFile(KIV_PARAM_FILE);
            ASSERT_EQ(objFile.Load(), 0);
            load_all_params(&objFile, FALSE);
        }
        m_pDecoder.reset(new ipdecoder::CDecoder(0));
        m_pDecoder->SetOutputType(i_s32OutputType);
        m_pDecoder->Start();
    }
    void StopController()
    {
        if (m_pDecoder == nullptr)
            return;
        m_pDecoder->StopAndJoin();
        m_pDecoder.reset();
    }

    // Number of passes that served a step ("reconnect", "restart",
    // "re-output", "video-wall change", "osd", "outputs").
    size_t Served(const std::string& i_strStep) const { return m_pLog->Count(700, "decoder <0> serves " + i_strStep); }
    // Bits set after every bit set so far: once the controller has served
    // them, it has served all earlier ones too (OSD off does nothing
    // visible while the page is off).
    void Fence()
    {
        const size_t uBefore = OsdOffServed();
        Dec().SetEvent(ipdecoder::CDecoder::EVENT_OSD_OFF);
        ASSERT_TRUE(WaitFor([&] { return OsdOffServed() > uBefore; })) << LogText();
    }
    // Passes whose OSD bits held "OSD off" (it may share a pass with bits
    // set before it).
    size_t OsdOffServed() const
    {
        size_t uCount = 0;
        for (const CLogCapture::Line& l : m_pLog->Lines()) {
            unsigned u32Bits = 0;
            size_t uAt = l.strText.find("decoder <0> serves osd <");
            if (uAt != std::string::npos &&
                sscanf(l.strText.c_str() + uAt, "decoder <0> serves osd <%x>", &u32Bits) == 1 &&
                (u32Bits & ipdecoder::CDecoder::EVENT_OSD_OFF))
                ++uCount;
        }
        return uCount;
    }
    // Waits until the controller has served at least i_uCount reconnects
    // and is idle again.
    void WaitReconnects(size_t i_uCount)
    {
        ASSERT_TRUE(WaitFor([&] { return Served("reconnect.") >= i_uCount; }, 20000))
            << "reconnects " << Served("reconnect.");
        Fence();
    }

    // The stand-in's line of an output device ("device 1: enabled, type
    // 0x10, sync 6, ..."), empty when it has none.
    static std::string DeviceLine(int i_s32Dev)
    {
        std::istringstream objIn(Media().DumpState());
        std::string strLine;
        const std::string strDevice = "  device " + std::to_string(i_s32Dev) + ":";
        while (std::getline(objIn, strLine))
            if (strLine.compare(0, strDevice.size(), strDevice) == 0)
                return strLine;
        return "";
    }
    static bool DeviceShows(int i_s32Dev, const std::string& i_strPiece)
    {
        return DeviceLine(i_s32Dev).find(i_strPiece) != std::string::npos;
    }
    // Lines of the stand-in's state that show something still running: a
    // decoder channel, a started group, an enabled output device or
    // channel, a binding, a started HDMI transmitter.
    static std::vector<std::string> StillRunning()
    {
        std::vector<std::string> vecOut;
        std::istringstream objIn(Media().DumpState());
        std::string strLine, strSection;
        while (std::getline(objIn, strLine)) {
            if (!strLine.empty() && strLine[0] != ' ' && strLine.back() == ':') {
                strSection = strLine;
                continue;
            }
            bool bRunning = (strSection == "video decoders:" && strLine.find("  channel") == 0) ||
                            (strSection == "video encoders:" && strLine.find("  channel") == 0) ||
                            (strSection == "processing groups:" && strLine.find(": started") != std::string::npos) ||
                            (strSection == "outputs:" && strLine.find(": enabled") != std::string::npos) ||
                            (strSection == "bindings:" && strLine.find("(none)") == std::string::npos) ||
                            (strSection == "hdmi:" && strLine.find(", started,") != std::string::npos);
            if (bRunning)
                vecOut.push_back(strSection + strLine);
        }
        return vecOut;
    }

    std::string LogText() const
    {
        std::string s;
        for (const CLogCapture::Line& l : m_pLog->Lines())
            s += std::to_string(l.s32Priority) + " " + l.strText + "\n";
        return s;
    }

    std::unique_ptr<ipdecoder::CDecoder> m_pDecoder;

private:
    std::unique_ptr<CLogCapture> m_pLog;
};

#endif
