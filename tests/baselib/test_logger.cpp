/*
 * Tests the log macros, the set-up from a property file and the fatal check. The first two tests
 * put a CLogCapture in place before logging and then read text and priority from its lines. The
 * third goes through a real file instead: LogInit, two messages, LogShutdown, then the output is
 * read back.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"

#include "logcapture.h"

TEST(Logger, MessagesEndWithFileAndLineAtTheirPriority)
{
    CLogCapture cap;
    LOG_ERROR("open %s failed: %d", "x", 5);
    // Must stay directly below LOG_ERROR, since the expected suffix carries that call's line
    // number.
    unsigned uLine = __LINE__ - 1;
    LOG_WARN("w");
    LOG_INFO("i");
    LOG_DEBUG("d");
    auto lines = cap.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].strText, "open x failed: 5 --[test_logger.cpp:" + std::to_string(uLine) + "]");
    EXPECT_EQ(lines[0].s32Priority, 300);
    EXPECT_EQ(lines[1].s32Priority, 400);
    EXPECT_EQ(lines[2].s32Priority, 600);
    EXPECT_EQ(lines[3].s32Priority, 700);
}

TEST(Logger, LongMessagesAreKeptWhole)
{
    CLogCapture cap;
    std::string strLong(3000, 'a');
    LOG_INFO("%s", strLong.c_str());
    auto lines = cap.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].strText.substr(0, 3000), strLong);
    // The suffix starts at offset 3000, right behind the last 'a', so nothing was cut or inserted.
    EXPECT_EQ(lines[0].strText.find(" --[test_logger.cpp:"), 3000u);
}

TEST(Logger, PriorityThresholdFromPropertyFile)
{
    char szPath[] = "/tmp/kivlogXXXXXX";
    int fd = mkstemp(szPath);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string strOut = std::string(szPath) + ".out";
    {
        std::ofstream f(szPath);
        // The category's WARN overrides the root's DEBUG, so the INFO message is dropped and the
        // ERROR one reaches A1.
        f << "log4cpp.rootCategory=DEBUG\n"
             "log4cpp.category.CATEGORY=WARN, A1\n"
             "log4cpp.appender.A1=FileAppender\n"
             "log4cpp.appender.A1.fileName="
          << strOut
          << "\n"
             "log4cpp.appender.A1.layout=PatternLayout\n"
             "log4cpp.appender.A1.layout.ConversionPattern=%p %m%n\n";
    }
    ASSERT_TRUE(LogInit(szPath));
    LOG_INFO("hidden");
    LOG_ERROR("shown");
    LogShutdown();
    std::ifstream in(strOut);
    std::string strAll((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(strAll.find("ERROR shown --[test_logger.cpp:"), std::string::npos) << strAll;
    EXPECT_EQ(strAll.find("hidden"), std::string::npos);
    EXPECT_FALSE(LogInit("/nonexistent/kivlog.conf"));
    unlink(szPath);
    unlink(strOut.c_str());
}

TEST(FatalCheckDeathTest, NamesExpressionFileAndLine)
{
    int x = 1;
    // The check ends the process, so it runs in a child whose stderr is matched against the
    // pattern.
    EXPECT_DEATH(KIV_ASSERT(x == 2), "fatal check failed: x == 2, file .*test_logger.cpp, line [0-9]+");
}
