// Record folder and recording names. Runs in a sandboxed host whose "eth0"
// has the hardware address 02:00:00:00:00:01.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "recorder/recfilename.h"

#include "tempdir.h"

namespace {

// Checks how a recording's folder and name are built and how names are read back. The folder test
// feeds interface names in and compares the resulting path. The name tests run the two directions
// apart: number, width and height are formatted into a path, and entry names are parsed into a
// number and two texts. The last test puts real entries into a temporary folder and checks that
// the scan applies the same parsing rules to them. Each test builds its own data, so their order
// does not matter.
TEST(RecFileDir, FolderFromTheInterfaceHardwareAddress)
{
    char szDir[REC_DIR_SIZE];
    // The address goes into the path as twelve hex digits without the colons: 02:00:00:00:00:01
    // gives 020000000001.
    EXPECT_EQ(REC_DIR_FROM_MAC, GetRecFileDirOf("eth0", szDir, sizeof szDir));
    EXPECT_STREQ("/mnt/020000000001_REC/", szDir);

    // szDir still holds the folder of the call above, so the comparison below shows that the
    // fallback path is really written.
    EXPECT_EQ(REC_DIR_NO_MAC, GetRecFileDirOf("nope", szDir, sizeof szDir));
    EXPECT_STREQ("/mnt/pelvar_rec/", szDir);
    // A name longer than an interface name can be is cut, never overrun.
    EXPECT_EQ(REC_DIR_NO_MAC, GetRecFileDirOf(std::string(40, 'e').c_str(), szDir, sizeof szDir));
    EXPECT_STREQ("/mnt/pelvar_rec/", szDir);
}

TEST(RecFileName, NumbersHaveAtLeastThreeDigits)
{
    // Three digits are a minimum, not a limit: 9 becomes 009, while 1000 keeps its four. The last
    // row has the largest values and needs 3 + 20 + 1 + 10 + 1 + 10 + 4 = 49 characters, well
    // within szPath.
    const struct {
        UInt64 u64Seq;
        UInt32 u32Width, u32Height;
        const char* pszName;
    } aCases[] = {
        {1, 1920, 1080, "/d/001_1920x1080.mpg"},
        {9, 1280, 720, "/d/009_1280x720.mpg"},
        {10, 1920, 1080, "/d/010_1920x1080.mpg"},
        {99, 1920, 1080, "/d/099_1920x1080.mpg"},
        {100, 1920, 1080, "/d/100_1920x1080.mpg"},
        {1000, 1920, 1080, "/d/1000_1920x1080.mpg"},
        {UINT64_MAX, 4294967295u, 4294967295u, "/d/18446744073709551615_4294967295x4294967295.mpg"},
    };
    for (const auto& c : aCases) {
        char szPath[128];
        ASSERT_TRUE(FormatRecFileName(szPath, sizeof szPath, "/d/", c.u64Seq, c.u32Width, c.u32Height));
        EXPECT_STREQ(c.pszName, szPath);
    }
}

TEST(RecFileName, NameThatDoesNotFitIsRefusedWhole)
{
    char szPath[21];
    memset(szPath, 'z', sizeof szPath);
    EXPECT_TRUE(FormatRecFileName(szPath, 21, "/d/", 1, 1920, 1080)); // 20 characters and the NUL
    // One byte short. The buffer still holds the name from the call above, so the empty string
    // expected next shows that a refusal clears it and leaves no cut name behind.
    EXPECT_FALSE(FormatRecFileName(szPath, 20, "/d/", 1, 1920, 1080));
    EXPECT_STREQ("", szPath);
    // With size 0 there is no room even for the NUL, so only the result is checked.
    EXPECT_FALSE(FormatRecFileName(szPath, 0, "/d/", 1, 1920, 1080));
}

TEST(RecFileName, WhichNamesAreRecordings)
{
    // In rows with bRecording false the last three fields are fillers that are not compared.
    const struct {
        const char* pszName;
        bool bRecording;
        UInt64 u64Seq;
        const char* pszWidth;
        const char* pszHeight;
    } aCases[] = {
        {"001_1920x1080.mpg", true, 1, "1920", "1080"},
        {"12_1280x720.mpg", true, 12, "1280", "720"},
        {"0000000000000000005_1x2.mpg", true, 5, "1", "2"},
        {"7_1920x1080.mpg.bak", true, 7, "1920", "1080"}, // continues after a further "."
        {"18446744073709551615_1x1.mpg", true, UINT64_MAX, "1", "1"},
        {"3_wide%sx%n.mpg", true, 3, "wide%s", "%n"}, // the fields are texts
        {"7_1920x1080.MPG", false, 0, "", ""},        // case matters
        {"7_1920x1080.mpgx", false, 0, "", ""},
        {"7_1920x1080.mp", false, 0, "", ""},
        {"7_1920x1080", false, 0, "", ""},
        {"7_1920x1080.", false, 0, "", ""},
        {"7_1920x1080..mpg", false, 0, "", ""},
        {"x7_1920x1080.mpg", false, 0, "", ""}, // does not begin with a number
        {" 7_1920x1080.mpg", false, 0, "", ""},
        {"+7_1920x1080.mpg", false, 0, "", ""},
        {"-7_1920x1080.mpg", false, 0, "", ""},
        {"7-1920x1080.mpg", false, 0, "", ""},
        {"7_x1080.mpg", false, 0, "", ""}, // empty width
        {"7_1920x.mpg", false, 0, "", ""}, // empty height
        {"7_19201080.mpg", false, 0, "", ""},
        {"18446744073709551616_1x1.mpg", false, 0, "", ""},  // beyond 64 bits
        {"000000000000000000001_1x1.mpg", false, 0, "", ""}, // 21 digits
        {"", false, 0, "", ""},
        {".", false, 0, "", ""},
        {"..", false, 0, "", ""},
    };
    for (const auto& c : aCases) {
        T_RecFileName stName;
        // The fill pattern keeps a field that the parser forgot to set from matching by luck.
        memset(&stName, 0x5A, sizeof stName);
        EXPECT_EQ(c.bRecording, bool(ParseRecFileName(c.pszName, &stName))) << c.pszName;
        if (c.bRecording) {
            EXPECT_EQ(c.u64Seq, stName.u64Seq) << c.pszName;
            EXPECT_STREQ(c.pszWidth, stName.szWidth) << c.pszName;
            EXPECT_STREQ(c.pszHeight, stName.szHeight) << c.pszName;
        }
    }
    EXPECT_FALSE(ParseRecFileName(nullptr, nullptr));
    // The output is optional: with null the call only answers whether the name is a recording, as
    // the next test uses it.
    EXPECT_TRUE(ParseRecFileName("1_2x3.mpg", nullptr));
}

TEST(RecFileName, OverLongAndOddNamesAreNotRecordings)
{
    // 31 characters is the longest width or height accepted and 32 is refused; each field is tried
    // on its own.
    const std::string str31(31, '1'), str32(32, '1');
    EXPECT_TRUE(ParseRecFileName(("5_" + str31 + "x" + str31 + ".mpg").c_str(), nullptr));
    EXPECT_FALSE(ParseRecFileName(("5_" + str32 + "x1080.mpg").c_str(), nullptr));
    EXPECT_FALSE(ParseRecFileName(("5_1920x" + str32 + ".mpg").c_str(), nullptr));
    EXPECT_FALSE(ParseRecFileName(("5_1920x1080.mpg" + std::string(40, 'g')).c_str(), nullptr));
    EXPECT_FALSE(ParseRecFileName((std::string(40, '9') + "_1920x1080.mpg").c_str(), nullptr));
    EXPECT_FALSE(ParseRecFileName(std::string(300, '7').c_str(), nullptr));
    EXPECT_FALSE(ParseRecFileName(("7_" + std::string(300, 'w') + "x1.mpg").c_str(), nullptr));
    // Refused for its upper-case extension, not its bytes: the same width with ".mpg" is accepted
    // below.
    EXPECT_FALSE(ParseRecFileName("7_\xC3\xA9\xFFx1080.MPG", nullptr));
    T_RecFileName stName;
    ASSERT_TRUE(ParseRecFileName("7_\xC3\xA9\xFFx\x80.mpg", &stName));
    EXPECT_STREQ("\xC3\xA9\xFF", stName.szWidth);
}

TEST(RecFileName, FolderScanListsOnlyRecordings)
{
    CTempDir objDir;
    // Four of these ten names are recordings; the folder made below is the fifth entry expected.
    for (const std::string& strName :
         {std::string("005_1920x1080.mpg"), std::string("12_1920x1080.mpg"), std::string("7_1920x1080.MPG"),
          std::string("x7_1920x1080.mpg"), std::string("8_1920x1080.mpg.bak"), std::string(40, '4') + "_1920x1080.mpg",
          "6_" + std::string(40, 'w') + "x1080.mpg", std::string("%n%s_1x1.mpg"), std::string("10_\xC3\xA9x\xFF.mpg"),
          "9_" + std::string(247, 'w') + "x1.mpg"}) // 255 characters
        CTempDir::Write(objDir.File(strName), "x");
    ASSERT_EQ(0, mkdir(objDir.File("13_1920x1080.mpg.d").c_str(), 0755)); // a folder with such a name counts too

    std::vector<std::pair<UInt64, std::string>> vecFound;
    SInt32 s32Count = ForEachRecFile(objDir.Path().c_str(), [&](const T_RecFileName& i_stName, const char* i_pszEntry) {
        vecFound.emplace_back(i_stName.u64Seq, i_pszEntry);
    });
    // A folder is read in no set order, so the entries are sorted by number before comparing.
    std::sort(vecFound.begin(), vecFound.end());
    std::vector<std::pair<UInt64, std::string>> vecWant = {{5, "005_1920x1080.mpg"},
                                                           {8, "8_1920x1080.mpg.bak"},
                                                           {10, "10_\xC3\xA9x\xFF.mpg"},
                                                           {12, "12_1920x1080.mpg"},
                                                           {13, "13_1920x1080.mpg.d"}};
    EXPECT_EQ(SInt32(vecWant.size()), s32Count);
    EXPECT_EQ(vecWant, vecFound);

    // A folder that cannot be opened gives -1, which no count of entries can be.
    EXPECT_EQ(-1, ForEachRecFile(objDir.File("missing").c_str(), [](const T_RecFileName&, const char*) {}));
    EXPECT_EQ(-1, ForEachRecFile(nullptr, [](const T_RecFileName&, const char*) {}));
}

} // namespace
