// Test helper: a program's parameter defaults as its start-up gives them.
// A fresh file is loaded under the set with write-back, and the values that
// tell the sets apart are checked in the buffers and in the file written.
#ifndef TESTS_SUPPORT_PARAMDEFAULTSET_H
#define TESTS_SUPPORT_PARAMDEFAULTSET_H

#include <string>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"

#include "tempdir.h"

struct T_DefaultSetCase {
    const char* pszName;
    const T_ParamDefault* pDefaults; // null: the table as written
    const char* pszSource;           // source_select and source_select_audio
    const char* pszLipSync;          // lipsync_audio_delay
    const char* pszPreviewGop;       // the preview's picture group and frame rate
};

// The text of the second row (source_select) as the file holds it, and the
// number of rows of the section.
inline void ReadSourceRow(const std::string& i_strPath, std::string& o_strText, int& o_nRows)
{
    tinyxml2::XMLDocument doc;
    o_strText.clear();
    o_nRows = 0;
    if (doc.LoadFile(i_strPath.c_str()) != tinyxml2::XML_SUCCESS)
        return;
    tinyxml2::XMLElement* pRoot = doc.FirstChildElement("CONFIGURATION");
    tinyxml2::XMLElement* pSec = pRoot ? pRoot->FirstChildElement("CHANNEL_1") : nullptr;
    for (tinyxml2::XMLElement* p = pSec ? pSec->FirstChildElement() : nullptr; p; p = p->NextSiblingElement()) {
        if (++o_nRows == 2 && p->GetText() != nullptr)
            o_strText = p->GetText();
    }
}

inline void ExpectDefaultSet(const T_DefaultSetCase& i_c)
{
    SCOPED_TRACE(i_c.pszName);
    CTempDir dir;
    std::string strPath = dir.File("param.xml");
    SelectParamDefaults(i_c.pDefaults);
    {
        CXmlParamFile obj(strPath.c_str());
        ASSERT_EQ(obj.Load(), 0);
        load_all_params(&obj, TRUE);
    }
    SelectParamDefaults(nullptr);
    EXPECT_STREQ(g_szch_select[0], i_c.pszSource);
    EXPECT_STREQ(g_szch_select_audio, i_c.pszSource);
    EXPECT_STREQ(g_szLipSyncAudioDelayMs, i_c.pszLipSync);
    EXPECT_STREQ(g_szPreviewVencGOP[0], i_c.pszPreviewGop);
    EXPECT_STREQ(g_szPreviewVencTargetFramerate[0], i_c.pszPreviewGop);
    EXPECT_STREQ(g_szVencGOP[0], "60");
    std::string strSource;
    int nRows = 0;
    ReadSourceRow(strPath, strSource, nRows);
    ASSERT_EQ(nRows, PARAM_COUNT);
    EXPECT_EQ(strSource, i_c.pszSource); // written back with the program's default
}

#endif
