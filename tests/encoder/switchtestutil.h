// Helpers of the switch and special-frame tests: the base runtime as a
// program starts it (task pool, time-out, event and idle threads) and a
// request-frame callback that counts its calls.
#ifndef TESTS_ENCODER_SWITCHTESTUTIL_H
#define TESTS_ENCODER_SWITCHTESTUTIL_H

#include <atomic>

#include <gtest/gtest.h>

#include "encoder/speframetask.h"

#include "baseruntime.h"

inline std::atomic<int>& RequestCount()
{
    static std::atomic<int> s_n{0};
    return s_n;
}

inline void CountRequest()
{
    ++RequestCount();
}

class CSwitchTestEnv : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartBaseRuntime();
        CSpeFrameTask::SetCallBack(CountRequest);
    }
};

#endif
