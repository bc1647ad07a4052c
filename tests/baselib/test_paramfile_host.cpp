// Runs inside a sandboxed host: the real parameter path is a private tmpfs.
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <tinyxml2.h>
#include <unistd.h>

#include "baselib/paramtable.h"
#include "baselib/stringparser.h"
#include "baselib/xmlparamfile.h"

namespace {

bool InPrivateHost()
{
    struct statfs st;
    return statfs("/usr/local/etc", &st) == 0 && st.f_type == TMPFS_MAGIC;
}

} // namespace

TEST(ParamFileHost, StartUpRecreatesTheMissingParameterFile)
{
    ASSERT_TRUE(InPrivateHost()) << "refusing to touch the machine's own /usr/local/etc";
    ASSERT_NE(access(KIV_PARAM_FILE, F_OK), 0);
    {
        CXmlParamFile obj(KIV_PARAM_FILE);
        ASSERT_EQ(obj.Load(), 0);
        load_all_params(&obj, TRUE);
    }
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(KIV_PARAM_FILE), tinyxml2::XML_SUCCESS);
    tinyxml2::XMLElement* pSec = doc.FirstChildElement("CONFIGURATION")->FirstChildElement("CHANNEL_1");
    ASSERT_NE(pSec, nullptr);
    int n = 0;
    for (tinyxml2::XMLElement* p = pSec->FirstChildElement("PARAM"); p; p = p->NextSiblingElement("PARAM"), ++n)
        EXPECT_STREQ(p->Attribute("NAME"), g_aParams[n].pszKey);
    EXPECT_EQ(n, 165);
    EXPECT_STREQ(g_szWorkMode, "idle");

    // Only the file itself is left in the folder (no temporary file).
    DIR* pDir = opendir("/usr/local/etc");
    ASSERT_NE(pDir, nullptr);
    std::vector<std::string> vec;
    while (struct dirent* p = readdir(pDir)) {
        if (p->d_name[0] != '.')
            vec.push_back(p->d_name);
    }
    closedir(pDir);
    EXPECT_EQ(vec, std::vector<std::string>{"param.xml"});
}

namespace {

void WriteText(const char* i_pszPath, const std::string& i_strText)
{
    FILE* p = fopen(i_pszPath, "w");
    ASSERT_NE(p, nullptr);
    fputs(i_strText.c_str(), p);
    fclose(p);
}

std::string ParamXml(const char* i_pszPlugNum, const char* i_pszRecTime)
{
    return std::string("<CONFIGURATION><CHANNEL_1>"
                       "<PARAM NAME=\"plug_num\" TYPE=\"string\">") +
           i_pszPlugNum + "</PARAM><PARAM NAME=\"rec_time\" TYPE=\"string\">" + i_pszRecTime +
           "</PARAM></CHANNEL_1></CONFIGURATION>\n";
}

} // namespace

// The reload routine refreshes only the keys it names, lets its caller copy
// under the table lock, and leaves every buffer alone when the file is
// damaged (a damaged file must never turn the settings into defaults).
TEST(ParamFileHost, ReloadTakesNamedKeysAndKeepsBuffersOnADamagedFile)
{
    ASSERT_TRUE(InPrivateHost()) << "refusing to touch the machine's own /usr/local/etc";
    SafeStrNCpy(g_szPlugNum, "1", sizeof(g_szPlugNum));
    SafeStrNCpy(g_szRecTime, "77", sizeof(g_szRecTime));
    WriteText(KIV_PARAM_FILE, ParamXml("3210", "600"));

    const stParamKey aKeys[] = {{"CHANNEL_1", "plug_num"}};
    std::string strSeen;
    ASSERT_TRUE(ReloadParams(aKeys, 1, [&] { strSeen = g_szPlugNum; }));
    EXPECT_EQ(strSeen, "3210");
    EXPECT_STREQ(g_szRecTime, "77"); // not named: untouched

    ASSERT_TRUE(ReloadAllParams());
    EXPECT_STREQ(g_szRecTime, "600");
    EXPECT_EQ(CopyParam(g_szPlugNum), "3210");
    char szShort[3];
    CopyParam(g_szPlugNum, szShort, sizeof(szShort));
    EXPECT_STREQ(szShort, "32");

    WriteText(KIV_PARAM_FILE, "<CONFIGURATION><CHANNEL_1><PARAM NAME=\"plug_num\">9</CHANNEL_1>");
    bool bRan = false;
    EXPECT_FALSE(ReloadAllParams([&] { bRan = true; }));
    EXPECT_FALSE(bRan);
    EXPECT_STREQ(g_szPlugNum, "3210");
    EXPECT_STREQ(g_szRecTime, "600");
    {
        CXmlParamFile obj(KIV_PARAM_FILE);
        EXPECT_EQ(obj.Load(), 0); // still the empty document for old callers
        EXPECT_TRUE(obj.ParseFailed());
    }
    unlink(KIV_PARAM_FILE);
    CXmlParamFile objMissing(KIV_PARAM_FILE);
    EXPECT_EQ(objMissing.Load(), 0);
    EXPECT_FALSE(objMissing.ParseFailed());
}
