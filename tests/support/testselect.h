// The sources of a test program whose tests a run takes. The test programs
// of a tests/ folder are built as one program (cmake/KivTest.cmake); each
// of the folder's tests runs it with KIV_TEST_SOURCES naming the sources
// (file names, separated by ':') that made up its program: the folder's main
// runs only the tests those sources define, and only their global test
// environments are added. Unset or empty, every source is taken. Whatever
// else a source does at start-up (a static initialiser that sets KIV_BOARD,
// adds interfaces) it does only if SourceSelected(__FILE__).
#ifndef TESTS_SUPPORT_TESTSELECT_H
#define TESTS_SUPPORT_TESTSELECT_H

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace kivtest {

// Whether the source whose __FILE__ (or a test's file()) is given is one the
// run takes.
inline bool SourceSelected(const char* i_pszFile)
{
    const char* pszList = std::getenv("KIV_TEST_SOURCES");
    if (pszList == nullptr || *pszList == '\0')
        return true;
    if (i_pszFile == nullptr)
        return false;
    const char* pszBase = std::strrchr(i_pszFile, '/');
    pszBase = pszBase == nullptr ? i_pszFile : pszBase + 1;
    const size_t len = std::strlen(pszBase);
    for (const char* p = pszList; *p != '\0';) {
        const char* pszEnd = std::strchr(p, ':');
        const size_t n = pszEnd == nullptr ? std::strlen(p) : static_cast<size_t>(pszEnd - p);
        if (n == len && std::strncmp(p, pszBase, n) == 0)
            return true;
        if (pszEnd == nullptr)
            break;
        p = pszEnd + 1;
    }
    return false;
}

// ::testing::AddGlobalTestEnvironment for the source i_pszFile: a source the
// run does not take adds nothing (its environment is deleted unused).
inline ::testing::Environment* AddEnvironment(const char* i_pszFile, ::testing::Environment* i_pEnv)
{
    if (!SourceSelected(i_pszFile)) {
        delete i_pEnv;
        return nullptr;
    }
    return ::testing::AddGlobalTestEnvironment(i_pEnv);
}

// GoogleTest's wildcard: '*' any run of characters, '?' any one.
inline bool WildcardMatches(const char* i_pszPattern, const char* i_pszName)
{
    const char* pszStar = nullptr;
    const char* pszAfterStar = nullptr;
    while (*i_pszName != '\0') {
        if (*i_pszPattern == '*') {
            pszStar = i_pszPattern++;
            pszAfterStar = i_pszName;
        } else if (*i_pszPattern == '?' || *i_pszPattern == *i_pszName) {
            ++i_pszPattern;
            ++i_pszName;
        } else if (pszStar != nullptr) {
            i_pszPattern = pszStar + 1;
            i_pszName = ++pszAfterStar;
        } else {
            return false;
        }
    }
    while (*i_pszPattern == '*')
        ++i_pszPattern;
    return *i_pszPattern == '\0';
}

// GoogleTest's filter: "POSITIVE[-NEGATIVE]", each a ':'-separated list of
// wildcards; an empty positive part takes every test.
inline bool FilterTakes(const std::string& i_strFilter, const std::string& i_strName)
{
    auto anyMatches = [&i_strName](const std::string& i_strPatterns) {
        size_t pos = 0;
        for (;;) {
            const size_t end = i_strPatterns.find(':', pos);
            const std::string strOne = i_strPatterns.substr(pos, end == std::string::npos ? end : end - pos);
            if (WildcardMatches(strOne.c_str(), i_strName.c_str()))
                return true;
            if (end == std::string::npos)
                return false;
            pos = end + 1;
        }
    };
    const size_t dash = i_strFilter.find('-');
    const std::string strPositive = i_strFilter.substr(0, dash);
    if (!anyMatches(strPositive.empty() ? std::string("*") : strPositive))
        return false;
    return dash == std::string::npos || !anyMatches(i_strFilter.substr(dash + 1));
}

} // namespace kivtest

// In a test source, at namespace scope:
//   ::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CMyEnv);
#define KIV_ADD_TEST_ENVIRONMENT(env) ::kivtest::AddEnvironment(__FILE__, env)

#endif
