// Fixture of the video wrapper tests: a fresh media platform, started as
// the programs start it, with an empty journal and a log capture.
#ifndef TESTS_SUPPORT_VIDEOTESTUTIL_H
#define TESTS_SUPPORT_VIDEOTESTUTIL_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mpp/mpp.h"

#include "logcapture.h"
#include "mediaplatform.h"

class VideoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Media().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
        Media().Journal().Clear();
        m_pLog.reset(new CLogCapture());
    }
    void TearDown() override
    {
        m_pLog.reset();
        Media().Reset();
    }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    static std::vector<std::string> Journal() { return Media().Journal().Entries(); }
    // Journal entries that start with i_strPrefix, joined with ", ".
    static std::string Calls(const std::string& i_strPrefix = "")
    {
        std::string strOut;
        for (const std::string& strEntry : Media().Journal().EntriesStartingWith(i_strPrefix))
            strOut += (strOut.empty() ? "" : ", ") + strEntry;
        return strOut;
    }
    static std::string Hex(HI_S32 i_s32Code)
    {
        char szText[16];
        snprintf(szText, sizeof(szText), "0x%x", static_cast<unsigned>(i_s32Code));
        return szText;
    }
    CLogCapture& Log() { return *m_pLog; }

private:
    std::unique_ptr<CLogCapture> m_pLog;
};

#endif
