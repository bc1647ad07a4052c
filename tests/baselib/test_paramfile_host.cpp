// Runs inside a sandboxed host: the real parameter path is a private tmpfs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <linux/magic.h>
#include <string>
#include <sys/vfs.h>
#include <tinyxml2.h>
#include <unistd.h>
#include <vector>

#include "baselib/paramtable.h"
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
