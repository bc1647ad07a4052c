// Test helper: the start of a test tool that stands in for a program in a
// sandboxed host. Log lines of the given priority and above go to standard
// output as "<priority> <message>" (line-buffered), then the base library
// starts as the programs start it and the parameter file is loaded, missing
// keys written back with their defaults.
#ifndef TESTS_SUPPORT_TOOLSTART_H
#define TESTS_SUPPORT_TOOLSTART_H

#include <cstdio>
#include <iostream>

#include <log4cpp/Category.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/PatternLayout.hh>

#include "baselib/paramtable.h"
#include "baselib/thread.h"
#include "baselib/xmlparamfile.h"

#include "baseruntime.h"

inline void StartTestTool(log4cpp::Priority::Value i_ePriority)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    log4cpp::Category& objCategory = log4cpp::Category::getInstance("CATEGORY");
    log4cpp::OstreamAppender* pAppender = new log4cpp::OstreamAppender("stdout", &std::cout);
    log4cpp::PatternLayout* pLayout = new log4cpp::PatternLayout;
    pLayout->setConversionPattern("%p %m%n");
    pAppender->setLayout(pLayout);
    objCategory.addAppender(pAppender);
    objCategory.setPriority(i_ePriority);

    CThread::InitThreadAttr(1 << 20);
    StartBaseRuntime();
    CXmlParamFile objFile(KIV_PARAM_FILE);
    objFile.Load();
    load_all_params(&objFile, TRUE);
}

#endif
