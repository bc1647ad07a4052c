// Fixture of the whole-pipeline tests: one board file for the test suite,
// shared with simctl (which saves the output's picture from another
// process), and the media platform reset around every test.
#ifndef TESTS_SUPPORT_PIPELINETESTUTIL_H
#define TESTS_SUPPORT_PIPELINETESTUTIL_H

#include <cstdlib>

#include <gtest/gtest.h>

#include "boardfile.h"
#include "boardtestutil.h"
#include "mediaplatform.h"

class PipelineTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Before anything opens the process's board.
        s_pDir = new CTempBoardDir();
        setenv("KIV_BOARD", s_pDir->Board().c_str(), 1);
        ASSERT_TRUE(CBoardFile::Instance().IsShared());
    }
    static void TearDownTestSuite()
    {
        CMediaPlatform::Instance().Reset();
        delete s_pDir;
        s_pDir = nullptr;
    }
    void TearDown() override { CMediaPlatform::Instance().Reset(); }

    static inline CTempBoardDir* s_pDir = nullptr;
};

#endif
