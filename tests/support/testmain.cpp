// The main of the test programs: GoogleTest's, which runs only the tests of
// the sources KIV_TEST_SOURCES names (testselect.h), within any filter the
// command line or GTEST_FILTER gives.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "testselect.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char* pszSources = std::getenv("KIV_TEST_SOURCES");
    if (pszSources != nullptr && *pszSources != '\0') {
        const std::string strFilter = GTEST_FLAG_GET(filter);
        std::string strTaken;
        size_t sourceTests = 0;
        ::testing::UnitTest* pUnit = ::testing::UnitTest::GetInstance();
        for (int i = 0; i < pUnit->total_test_suite_count(); ++i) {
            const ::testing::TestSuite* pSuite = pUnit->GetTestSuite(i);
            for (int j = 0; j < pSuite->total_test_count(); ++j) {
                const ::testing::TestInfo* pInfo = pSuite->GetTestInfo(j);
                if (!kivtest::SourceSelected(pInfo->file()))
                    continue;
                ++sourceTests;
                const std::string strName = std::string(pInfo->test_suite_name()) + "." + pInfo->name();
                if (kivtest::FilterTakes(strFilter, strName))
                    strTaken += (strTaken.empty() ? "" : ":") + strName;
            }
        }
        if (sourceTests == 0) {
            std::fprintf(stderr, "no test in this program comes from the sources KIV_TEST_SOURCES names (%s)\n",
                         pszSources);
            return 1;
        }
        // A filter that leaves none of them runs none, as GoogleTest's would.
        GTEST_FLAG_SET(filter, strTaken.empty() ? std::string("-*") : strTaken);
    }
    return RUN_ALL_TESTS();
}
