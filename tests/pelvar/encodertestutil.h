// Harness of the capture and encode controller's tests: one appliance host
// (MAC 02:00:00:12:34:56) with the base runtime, the media system and the
// HDMI output set up as the program does it, and per test a fresh
// controller over default settings, inputs without signal and no sink.
// The tests drive the board in-process (signals, sink) and read what the
// controller did from the media platform, the status files, the bus logs
// and the network. A fixture runs under the record build unless it names
// another build (Build()): its profile, streaming modules' build, audio
// maker and parameter defaults are selected as the program's start-up
// selects them.
#ifndef TESTS_PELVAR_ENCODERTESTUTIL_H
#define TESTS_PELVAR_ENCODERTESTUTIL_H

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/osclock.h"
#include "baselib/paramtable.h"
#include "baselib/xmlinfofile.h"
#include "baselib/xmlparamfile.h"
#include "mpp/mpp.h"

#include "audiohdmimixer.h"
#include "baseruntime.h"
#include "boardfile.h"
#include "edidbuilder.h"
#include "encoder7844.h"
#include "encrecbuild.h"
#include "encrecprofile.h"
#include "hdmimicmixer.h"
#include "hdmisink.h"
#include "i2cwritelog.h"
#include "mediaplatform.h"
#include "mpi_sys.h"
#include "pngfile.h"
#include "signalinputs.h"
#include "waitfor.h"

// The board inputs a test may have put a signal on.
inline const std::vector<std::string>& EncoderInputs()
{
    static const std::vector<std::string> s_vec = {"hdmi1", "hdmi2", "hdmi3", "hdmi4", "hdmi5",
                                                   "hdmi6", "dp",    "hdbt",  "vga"};
    return s_vec;
}

inline void SetSignal(const std::string& i_strInput, const std::string& i_strScenario)
{
    std::string strError;
    const CSignalInputs::T_Input* pInput = CSignalInputs::Find(i_strInput);
    ASSERT_NE(pInput, nullptr) << i_strInput;
    ASSERT_TRUE(CSignalInputs::Set(CBoardFile::Instance(), *pInput, i_strScenario, strError)) << strError;
}

// A sink whose only detailed timing is the given one (pixel clock in 10 kHz).
inline std::vector<UInt8> SinkEdid(UInt32 i_u32Clock, UInt32 i_u32W, UInt32 i_u32HBlank, UInt32 i_u32H,
                                   UInt32 i_u32VBlank)
{
    CEdidBuilder objB;
    objB.Detailed(0, i_u32Clock, i_u32W, i_u32HBlank, i_u32H, i_u32VBlank).Text(1, 0xFC, "KIV TV\n");
    return objB.Bytes();
}
inline std::vector<UInt8> Sink1080p60()
{
    return SinkEdid(14850, 1920, 280, 1080, 45);
}
inline std::vector<UInt8> Sink720p60()
{
    return SinkEdid(7425, 1280, 370, 720, 30);
}

inline void PlugSink(const std::vector<UInt8>& i_vecEdid)
{
    ASSERT_TRUE(CHdmiSink::Plug(CBoardFile::Instance(), i_vecEdid, "tv"));
}

// Section "CHANNEL_1" of the parameter file, then every key reloaded.
inline void SetParams(const std::vector<std::pair<std::string, std::string>>& i_vecKeys)
{
    {
        CXmlParamFile objFile(KIV_PARAM_FILE);
        ASSERT_EQ(objFile.Load(), 0);
        for (const auto& objKey : i_vecKeys)
            objFile.SetParam("CHANNEL_1", objKey.first.c_str(), "string", objKey.second.c_str());
        ASSERT_EQ(objFile.Save(), 0);
    }
    CXmlParamFile objFile(KIV_PARAM_FILE);
    ASSERT_EQ(objFile.Load(), 0);
    load_all_params(&objFile, FALSE);
}

inline std::string ParamValue(const char* i_pszKey)
{
    CXmlParamFile objFile(KIV_PARAM_FILE);
    char szValue[256] = "";
    if (objFile.Load() != 0 || !objFile.GetParam("CHANNEL_1", i_pszKey, szValue, sizeof(szValue)))
        return "<missing>";
    return szValue;
}

inline std::string DeviceInfo(const char* i_pszKey)
{
    CXmlInfoFile objFile(DEVICE_INFO_FILE);
    char szValue[256] = "";
    if (objFile.Load() != 0 || !objFile.GetParam("DEVICE_INFO", i_pszKey, szValue, sizeof(szValue)))
        return "<missing>";
    return szValue;
}

inline std::string MediaState()
{
    return CMediaPlatform::Instance().DumpState();
}

// The one line of the media state that begins (after its indent) with the
// text, "" when none does; with a section name, only inside that section.
inline std::string StateLine(const std::string& i_strState, const std::string& i_strSection,
                             const std::string& i_strStart)
{
    std::istringstream objIn(i_strState);
    std::string strLine;
    bool bInSection = i_strSection.empty();
    while (std::getline(objIn, strLine)) {
        if (!strLine.empty() && strLine[0] != ' ') {
            bInSection = i_strSection.empty() || strLine.find(i_strSection) != std::string::npos;
            continue;
        }
        size_t n = strLine.find_first_not_of(' ');
        if (bInSection && n != std::string::npos && strLine.compare(n, i_strStart.size(), i_strStart) == 0)
            return strLine.substr(n);
    }
    return "";
}

// Journal entries of the media platform that begin with the text.
inline size_t JournalCount(const std::string& i_strStart)
{
    std::vector<std::string> vec = CMediaPlatform::Instance().Journal().Entries();
    return static_cast<size_t>(std::count_if(vec.begin(), vec.end(), [&](const std::string& e) {
        return e.compare(0, i_strStart.size(), i_strStart) == 0;
    }));
}

// The stand-in's test picture on a saved 1920x1080 output picture: its
// eight bars along the given row.
inline void ExpectTestBars(const T_RgbPicture& i_stPicture, unsigned i_u32Row, int i_s32Tolerance)
{
    ASSERT_EQ(i_stPicture.u32Width, 1920u);
    ASSERT_EQ(i_stPicture.u32Height, 1080u);
    const unsigned char au8Bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                         {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (unsigned k = 0; k < 8; ++k) {
        const unsigned char* p = &i_stPicture.vecRgb[(i_u32Row * 1920u + k * 240u + 120u) * 3u];
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], au8Bars[k][c], i_s32Tolerance) << "bar " << k;
    }
}

// The EPF021A's register writes ("RR VV") after the given sequence number.
inline std::vector<std::string> FrontEndWrites(UInt64* io_pu64Seen)
{
    std::vector<std::string> vecOut;
    for (const CI2cWriteLog::T_Entry& e : CI2cWriteLog::Entries(CBoardFile::Instance(), 0)) {
        if (e.u64Seq <= *io_pu64Seen)
            continue;
        *io_pu64Seen = e.u64Seq;
        if (e.u8Addr == 0x64 && e.vecData.size() >= 2) {
            char szLine[8];
            snprintf(szLine, sizeof(szLine), "%02x %02x", e.vecData[0], e.vecData[1]);
            vecOut.push_back(szLine);
        }
    }
    return vecOut;
}

// The input-port notices the controller sends to 127.0.0.1 port 1235.
class CPortNotices
{
public:
    CPortNotices()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in stAddr{};
        stAddr.sin_family = AF_INET;
        stAddr.sin_port = htons(1235);
        stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bOk = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) == 0;
    }
    ~CPortNotices()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Ok() const { return m_bOk; }
    // The next notice within the bound, "" when none came.
    std::string Next(int i_s32Ms = 10000)
    {
        pollfd stPoll = {m_fd, POLLIN, 0};
        if (poll(&stPoll, 1, i_s32Ms * kWaitForScale) != 1)
            return "";
        char szBuf[64];
        ssize_t n = recv(m_fd, szBuf, sizeof(szBuf), 0);
        return n > 0 ? std::string(szBuf, static_cast<size_t>(n)) : "";
    }

private:
    int m_fd = -1;
    bool m_bOk = false;
};

// The program's start-up as far as the controller needs it, once.
class CEncoderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(CBoardFile::Instance().IsShared()) << "run inside an appliance host (kivhost)";
        StartBaseRuntime(2);
        unlink(KIV_PARAM_FILE);
        CXmlParamFile objFile(KIV_PARAM_FILE);
        ASSERT_EQ(objFile.Load(), 0);
        load_all_params(&objFile, TRUE);
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200, 2));
        ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_1080P60, 6, FALSE, 0));
        ASSERT_EQ(HI_MPI_SYS_InitPtsBase(GetWallClockUs()), 0);
        InstallHdmiMicMixerMaker();
    }
};

// The build as the program's start-up selects it, with its profile of the
// lower libraries.
inline void SelectProgram(E_ENCREC_BUILD i_eBuild)
{
    SelectEncRecBuild(i_eBuild);
    ApplyProgramProfile(EncRecProfile(EncRecBuild()));
    {
        // The program selects its defaults before any thread runs; here a
        // monitor task of the previous test may still be reloading its keys.
        CParamTableLock objLock;
        SelectParamDefaults(EncRecBuild().pParamDefaults);
    }
    if (i_eBuild == E_ENCREC_BUILD_HDCP)
        InstallAudioHdmiMixerMaker();
    else
        InstallHdmiMicMixerMaker();
}

// A fresh controller per test, its thread started by the test.
class CEncoderTest : public ::testing::Test
{
protected:
    virtual E_ENCREC_BUILD Build() const { return E_ENCREC_BUILD_RECORD; }
    bool Hdcp() const { return Build() == E_ENCREC_BUILD_HDCP; }
    // The board input the default "source_select" captures: "hdmi1" in the
    // record build, "hdmi2" (port 1, the HDCP build's one HDMI input).
    const char* MainInput() const { return Hdcp() ? "hdmi2" : "hdmi1"; }

    void SetUp() override
    {
        SelectProgram(Build());
        CHdmiSink::Unplug(CBoardFile::Instance());
        for (const std::string& strInput : EncoderInputs())
            ASSERT_NO_FATAL_FAILURE(SetSignal(strInput, "none"));
        CMediaPlatform::Instance().Faults().Clear();
        CMediaPlatform::Instance().Journal().Clear();
        unlink(DEVICE_INFO_FILE);
        unlink(KIV_PARAM_FILE);
        {
            CXmlParamFile objFile(KIV_PARAM_FILE);
            ASSERT_EQ(objFile.Load(), 0);
            load_all_params(&objFile, TRUE);
        }
        g_eWorkMode = WORK_MODE_IDLE;
        g_u32SrcHDCPStatus = 0;
        m_pEnc = new CEncoder7844(0);
    }
    void TearDown() override
    {
        m_pEnc->StopAndJoin();
        delete m_pEnc;
        // Each test starts with the HDMI output as the program finds it.
        CHDMI::DeInit();
        CMediaPlatform::Instance().Faults().Clear();
        SelectProgram(E_ENCREC_BUILD_RECORD);
    }
    void StartController() { m_pEnc->Start(); }

    // Polls the media state until the line that begins with i_strStart (in
    // the section) contains i_strPiece.
    bool WaitForState(const std::string& i_strSection, const std::string& i_strStart, const std::string& i_strPiece,
                      int i_s32Ms = 15000)
    {
        return WaitFor(
            [&] { return StateLine(MediaState(), i_strSection, i_strStart).find(i_strPiece) != std::string::npos; },
            i_s32Ms);
    }

    // Polls until every (section, line start, piece) holds at once.
    bool WaitForStates(const std::vector<std::vector<std::string>>& i_vecChecks, int i_s32Ms = 15000)
    {
        return WaitFor(
            [&] {
                std::string strState = MediaState();
                for (const std::vector<std::string>& vec : i_vecChecks)
                    if (StateLine(strState, vec[0], vec[1]).find(vec[2]) == std::string::npos)
                        return false;
                return true;
            },
            i_s32Ms);
    }

    CEncoder7844* m_pEnc = nullptr;
};

// The same cases under both builds where the builds share the behaviour;
// the tables name what differs.
class CEncoderBuildsTest : public CEncoderTest, public ::testing::WithParamInterface<E_ENCREC_BUILD>
{
protected:
    E_ENCREC_BUILD Build() const override { return GetParam(); }
};

inline std::string EncRecBuildName(const ::testing::TestParamInfo<E_ENCREC_BUILD>& i_stInfo)
{
    return i_stInfo.param == E_ENCREC_BUILD_HDCP ? "Hdcp" : "Record";
}

#endif
