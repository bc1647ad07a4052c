#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "baselib/paramtable.h"
#include "baselib/safesave.h"
#include "baselib/xmlparamfile.h"

#include "paramdefaultset.h"
#include "tempdir.h"

using namespace tinyxml2;

namespace {

struct stElem {
    std::string strTag, strName, strType;
    bool bHasText;
    std::string strText;
};

std::vector<stElem> Section(const std::string& i_strPath, const char* i_pszSection = "CHANNEL_1")
{
    XMLDocument doc;
    std::vector<stElem> vec;
    if (doc.LoadFile(i_strPath.c_str()) != XML_SUCCESS)
        return vec;
    XMLElement* pRoot = doc.FirstChildElement("CONFIGURATION");
    XMLElement* pSec = pRoot ? pRoot->FirstChildElement(i_pszSection) : nullptr;
    for (XMLElement* p = pSec ? pSec->FirstChildElement() : nullptr; p; p = p->NextSiblingElement()) {
        const char* a = p->Attribute("NAME");
        const char* t = p->Attribute("TYPE");
        const char* x = p->GetText();
        vec.push_back({p->Name(), a ? a : "", t ? t : "", x != nullptr, x ? x : ""});
    }
    return vec;
}

// Loads the file with the table, as a program's start-up does.
void LoadAll(const std::string& i_strPath, Bool i_bWriteBack)
{
    CXmlParamFile obj(i_strPath.c_str());
    ASSERT_EQ(obj.Load(), 0);
    load_all_params(&obj, i_bWriteBack);
}

std::string File(const std::string& i_strParams, const std::string& i_strExtra = "")
{
    return "<CONFIGURATION>" + i_strExtra + "<CHANNEL_1>" + i_strParams + "</CHANNEL_1></CONFIGURATION>";
}

class ParamTable : public ::testing::Test
{
protected:
    void TearDown() override { SelectParamDefaults(nullptr); }
    CTempDir m_objDir;
    std::string m_strPath = m_objDir.File("param.xml");
};

} // namespace

TEST_F(ParamTable, RowsAreUniqueAndBindTheirBuffers)
{
    std::set<std::string> setKeys;
    std::set<const char*> setBuffers;
    for (const stParamItem& r : g_aParams) {
        EXPECT_STREQ(r.pszSection, "CHANNEL_1");
        EXPECT_LT(std::strlen(r.pszDefault), r.u32Size) << r.pszKey;
        setKeys.insert(r.pszKey);
        setBuffers.insert(r.pszBuffer);
    }
    EXPECT_EQ(setKeys.size(), 165u);
    EXPECT_EQ(setBuffers.size(), 165u);
    EXPECT_STREQ(g_aParams[0].pszKey, "source_type");
    EXPECT_STREQ(g_aParams[164].pszKey, "hdmi_out_audio_mute");
    // Two-slot buffers: the row binds slot 0 with the slot's size.
    EXPECT_EQ(g_aParams[1].pszBuffer, g_szch_select[0]);
    EXPECT_EQ(g_aParams[1].u32Size, 512u);
    EXPECT_EQ(sizeof g_szVencGOP, 22u);
}

// A missing file is recreated complete: one PARAM per row, table order,
// TYPE "string", the default as text (no text for an empty default).
TEST_F(ParamTable, MissingFileIsRecreatedInTableOrder)
{
    std::strcpy(g_szVencGOP[1], "zz");
    LoadAll(m_strPath, TRUE);
    std::vector<stElem> vec = Section(m_strPath);
    ASSERT_EQ(vec.size(), 165u);
    for (size_t i = 0; i < vec.size(); ++i) {
        const stParamItem& r = g_aParams[i];
        EXPECT_EQ(vec[i].strTag, "PARAM");
        EXPECT_EQ(vec[i].strName, r.pszKey) << i;
        EXPECT_EQ(vec[i].strType, "string");
        EXPECT_EQ(vec[i].bHasText, r.pszDefault[0] != '\0') << r.pszKey;
        EXPECT_EQ(vec[i].strText, r.pszDefault) << r.pszKey;
        EXPECT_STREQ(r.pszBuffer, r.pszDefault) << r.pszKey;
    }
    EXPECT_STREQ(g_szVencGOP[0], "60");
    EXPECT_STREQ(g_szVencGOP[1], "zz") << "second slot touched";
    EXPECT_STREQ(g_szChangeRxTimeout, "500");
    EXPECT_STREQ(g_szAudioMixPtsAjustMs[0], "-10");
    EXPECT_STREQ(g_szPlugNum, "");

    // Loading again without write-back changes nothing in the file.
    std::string strBefore = CTempDir::Read(m_strPath);
    LoadAll(m_strPath, FALSE);
    LoadAll(m_strPath, TRUE);
    EXPECT_EQ(CTempDir::Read(m_strPath), strBefore);
}

TEST_F(ParamTable, UnusableValuesGiveDefaultsAndUnknownElementsSurvive)
{
    std::string strLong(511, 'x');
    CTempDir::Write(m_strPath,
                    File("<KEEP_ME a=\"1\">stay</KEEP_ME>"
                         "<PARAM NAME=\"hw_dip_enable\" TYPE=\"string\">n</PARAM>"    // size 2: one character fits
                         "<PARAM NAME=\"vw_rxtimeout\" TYPE=\"string\">12345</PARAM>" // size 5: too long
                         "<PARAM NAME=\"rec_time\" TYPE=\"string\"></PARAM>"          // empty
                         "<PARAM NAME=\"Work_Mode\" TYPE=\"string\">record</PARAM>"   // case differs
                         "<PARAM NAME=\"source_type\" TYPE=\"string\">" +
                             strLong +
                             "</PARAM>" // exactly size - 1
                             "<PARAM NAME=\"not_in_table\" TYPE=\"string\">v</PARAM>",
                         "<OTHER_SECTION><PARAM NAME=\"rec_time\">7</PARAM></OTHER_SECTION>"));

    LoadAll(m_strPath, TRUE);
    EXPECT_STREQ(g_szHwDipEnable, "n");
    EXPECT_STREQ(g_szChangeRxTimeout, "500");
    EXPECT_STREQ(g_szRecTime, "300");
    EXPECT_STREQ(g_szWorkMode, "idle");
    EXPECT_EQ(std::string(g_szSourceType), strLong);

    std::vector<stElem> vec = Section(m_strPath);
    ASSERT_EQ(vec.size(), 7u + 165u - 4u); // the existing ones plus every other row
    EXPECT_EQ(vec[0].strTag, "KEEP_ME");
    EXPECT_EQ(vec[2].strText, "500"); // over-long value replaced in place
    EXPECT_EQ(vec[3].strText, "300"); // empty value replaced in place
    EXPECT_EQ(vec[4].strName, "Work_Mode");
    EXPECT_EQ(vec[4].strText, "record");
    EXPECT_EQ(vec[6].strName, "not_in_table");
    // Missing rows follow in table order; the exact key is appended beside
    // the case variant.
    size_t uNext = 7;
    for (const stParamItem& r : g_aParams) {
        std::string k = r.pszKey;
        if (k == "hw_dip_enable" || k == "vw_rxtimeout" || k == "rec_time" || k == "source_type")
            continue;
        ASSERT_LT(uNext, vec.size());
        EXPECT_EQ(vec[uNext++].strName, k);
    }
    std::string strText = CTempDir::Read(m_strPath);
    EXPECT_NE(strText.find("<OTHER_SECTION>"), std::string::npos);
    EXPECT_NE(strText.find("<KEEP_ME a=\"1\">stay</KEEP_ME>"), std::string::npos);
}

TEST_F(ParamTable, LoadParamRereadsOneKeyAndNeverWrites)
{
    CTempDir::Write(m_strPath, File("<PARAM NAME=\"work_mode\" TYPE=\"string\">record</PARAM>"
                                    "<PARAM NAME=\"rec_time\" TYPE=\"string\">60</PARAM>"));
    std::string strBefore = CTempDir::Read(m_strPath);
    std::strcpy(g_szWorkMode, "before");
    std::strcpy(g_szRecTime, "before");
    std::strcpy(g_szVencGOP[0], "before");
    std::strcpy(g_szVencGOP[1], "slot1");
    {
        CXmlParamFile obj(m_strPath.c_str());
        ASSERT_EQ(obj.Load(), 0);
        load_param(&obj, "CHANNEL_2", "work_mode");
        EXPECT_STREQ(g_szWorkMode, "before");
        load_param(&obj, "CHANNEL_1", "WORK_MODE");
        load_param(&obj, "CHANNEL_1", "no_such_key");
        EXPECT_STREQ(g_szWorkMode, "before");
        load_param(&obj, "CHANNEL_1", "work_mode");
        EXPECT_STREQ(g_szWorkMode, "record");
        EXPECT_STREQ(g_szRecTime, "before");
        load_param(&obj, "CHANNEL_1", "venc_gop"); // missing: default, not written
        EXPECT_STREQ(g_szVencGOP[0], "60");
        EXPECT_STREQ(g_szVencGOP[1], "slot1");
    }
    EXPECT_EQ(CTempDir::Read(m_strPath), strBefore);
}

// A set given before loading replaces the defaults of its keys only, and
// the table's own come back when none is given; each program's own set is
// checked in its test folder.
TEST_F(ParamTable, ProgramsSelectTheirDefaultSet)
{
    static constexpr T_ParamDefault kSet[] = {
        {"source_select", "SDI"},  {"source_select_audio", "SDI"},         {"lipsync_audio_delay", "120"},
        {"preview_venc_gop", "7"}, {"preview_venc_target_framerate", "7"}, {nullptr, nullptr}};
    const T_DefaultSetCase aCases[] = {
        {"the table's", nullptr, "HDMI1", "0", "60"},
        {"a set of five keys", kSet, "SDI", "120", "7"},
        {"the table's again", nullptr, "HDMI1", "0", "60"},
    };
    for (const T_DefaultSetCase& c : aCases)
        ExpectDefaultSet(c);
}

// The lock order is checked at every load and save: a thread holding the
// table's lock (once or nested) that loads or saves any file dies with the
// check's text, in every build, also through a file object that took the
// file's lock before (its second load or its save takes no lock); the same
// steps with the table's lock released go through.
TEST_F(ParamTable, AFileLockUnderTheTableLockIsFatal)
{
    CTempDir::Write(m_strPath, File("<PARAM NAME=\"work_mode\" TYPE=\"string\">record</PARAM>"));
    const std::string strStatus = m_objDir.File("device_info.xml");
    const char* const TEXT = "a file lock taken while holding the parameter table lock";
    const auto fnLoad = [](CXmlParamFile& io_objFile) { io_objFile.Load(); };
    const auto fnSave = [](CXmlParamFile& io_objFile) { io_objFile.Save(); };
    struct {
        const char* pszName;
        UInt32 u32Depth;   // the table's lock taken this often
        bool bLockedFirst; // the file object loaded (its lock taken) before the table's lock
        std::function<void(CXmlParamFile&)> fnStep;
    } astCases[] = {
        {"load of the parameter file", 1, false, fnLoad},
        {"save of a file not loaded", 1, false, fnSave},
        {"a status file written whole", 1, false, [&](CXmlParamFile&) { SaveFile(strStatus.c_str(), "x", 1); }},
        {"load with the table's lock taken twice", 2, false, fnLoad},
        {"second load of an object that holds the file's lock", 1, true, fnLoad},
        {"save of an object that holds the file's lock", 1, true, fnSave},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszName);
        EXPECT_DEATH(
            {
                CXmlParamFile objFile(m_strPath.c_str());
                if (stCase.bLockedFirst)
                    objFile.Load();
                CParamTableLock objLock;
                std::unique_ptr<CParamTableLock> pAgain(stCase.u32Depth > 1 ? new CParamTableLock : nullptr);
                stCase.fnStep(objFile);
            },
            TEXT);
        EXPECT_FALSE(ParamTableLockHeld());
        CXmlParamFile objFile(m_strPath.c_str());
        if (stCase.bLockedFirst)
            objFile.Load();
        stCase.fnStep(objFile);
    }
    // A write-back load through a file object that holds no lock (its load
    // could not lock the file) saves, taking the lock then, once the table's
    // lock is released.
    CXmlParamFile obj(m_strPath.c_str());
    load_all_params(&obj, TRUE);
    bool bWritten = false;
    for (const stElem& stRow : Section(m_strPath))
        bWritten = bWritten || (stRow.strName == "venc_gop" && stRow.strText == "60");
    EXPECT_TRUE(bWritten);
}
