// The choice of tests in a folder's program: GoogleTest's filter as the
// main applies it, the sources KIV_TEST_SOURCES names, and the global
// environments only those sources add.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "testselect.h"

namespace {

// Checks the selection helpers against fixed cases: filters matched to test names, files matched
// to a source list, and environments added or refused. The tests that need a particular list set
// it through CSourcesSetting, whose destructor puts the run's own value back. g_pEnv is filled by
// static initialisation, before main, and GoogleTest calls its SetUp ahead of the tests, which
// sets the flag that the last test reads.
bool g_bEnvironmentSetUp = false;

class CMarkEnv : public ::testing::Environment
{
public:
    void SetUp() override
    {
        g_bEnvironmentSetUp = true;
        // What testselect.sh looks for in a run of the other source.
        std::printf("test-select environment set up\n");
    }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CMarkEnv);

// Sets KIV_TEST_SOURCES (or unsets it, for nullptr) while it lives.
class CSourcesSetting
{
public:
    explicit CSourcesSetting(const char* i_pszValue)
    {
        // The old value is copied before the change, as setenv and unsetenv may invalidate
        // getenv's pointer. The flag tells an unset variable from an empty one.
        const char* pszOld = std::getenv("KIV_TEST_SOURCES");
        m_bHadOld = pszOld != nullptr;
        if (m_bHadOld)
            m_strOld = pszOld;
        if (i_pszValue == nullptr)
            unsetenv("KIV_TEST_SOURCES");
        else
            setenv("KIV_TEST_SOURCES", i_pszValue, 1);
    }
    ~CSourcesSetting()
    {
        if (m_bHadOld)
            setenv("KIV_TEST_SOURCES", m_strOld.c_str(), 1);
        else
            unsetenv("KIV_TEST_SOURCES");
    }

private:
    bool m_bHadOld = false;
    std::string m_strOld;
};

} // namespace

TEST(TestSelect, FilterAsGoogleTestReadsIt)
{
    struct Case {
        const char* pszFilter;
        const char* pszName;
        bool bTaken;
    };
    // The first '-' splits a filter: in "Suite.*-Other.*:*se" both later patterns are negative,
    // and "*se" rejects Suite.Case. A pattern must reach the end of the name, so "*Case" does not
    // reject Suite.Cases.
    const Case cases[] = {
        {"", "Suite.Case", true},
        {"*", "Suite.Case", true},
        {"Suite.Case", "Suite.Case", true},
        {"Suite.Cas", "Suite.Case", false},
        {"Suite.*", "Suite.Case", true},
        {"Other.*:Suite.*", "Suite.Case", true},
        {"Other.*:Another.*", "Suite.Case", false},
        {"S?ite.C*e", "Suite.Case", true},
        {"*.*Case*", "Prefix/Suite.Case/3", true},
        {"*Ca*se", "Suite.CaCase", true},
        {"-Suite.Case", "Suite.Case", false},
        {"-Other.*", "Suite.Case", true},
        {"Suite.*-*Case", "Suite.Case", false},
        {"Suite.*-*Case", "Suite.Cases", true},
        {"Suite.*-Other.*:*se", "Suite.Case", false},
        {"-*", "Suite.Case", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bTaken, kivtest::FilterTakes(c.pszFilter, c.pszName)) << c.pszFilter << " on " << c.pszName;
}

TEST(TestSelect, SourcesByFileNameAndEveryOneWithoutAList)
{
    {
        CSourcesSetting unset(nullptr);
        EXPECT_TRUE(kivtest::SourceSelected("/src/tests/decoder/test_a.cpp"));
    }
    {
        CSourcesSetting empty("");
        EXPECT_TRUE(kivtest::SourceSelected("/src/tests/decoder/test_a.cpp"));
    }
    // Entries are compared with the whole file name after the last '/': test_b.cpp is refused
    // although test_bc.cpp begins alike.
    CSourcesSetting list("test_a.cpp:test_bc.cpp");
    EXPECT_TRUE(kivtest::SourceSelected("/src/tests/decoder/test_a.cpp"));
    EXPECT_TRUE(kivtest::SourceSelected("test_bc.cpp"));
    EXPECT_FALSE(kivtest::SourceSelected("/src/tests/decoder/test_b.cpp"));
    EXPECT_FALSE(kivtest::SourceSelected("/src/tests/decoder/test_a.cpp.orig"));
    EXPECT_FALSE(kivtest::SourceSelected("/src/test_a.cpp/other.cpp"));
    // A null file is refused only because a list is set; without one, SourceSelected returns true
    // before looking at it.
    EXPECT_FALSE(kivtest::SourceSelected(nullptr));
}

TEST(TestSelect, OnlyATakenSourceAddsItsEnvironment)
{
    // This source's own, added when the program started.
    EXPECT_NE(nullptr, g_pEnv);
    EXPECT_TRUE(g_bEnvironmentSetUp);
    CSourcesSetting list("test_other.cpp");
    // AddEnvironment deletes the refused object itself, so nothing is left to free here.
    EXPECT_EQ(nullptr, kivtest::AddEnvironment("/src/tests/support/test_this.cpp", new CMarkEnv));
}
