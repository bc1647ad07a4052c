// Test helper: the encoder-recorder's record build of the streaming modules
// (recorder tee, main sending when enabled, audio hand-over, mixing, line-out
// gain), and a test environment that selects it before the first test, for
// the tests that send as that program does unless they select another build.
#ifndef TESTS_SUPPORT_RECORDBUILD_H
#define TESTS_SUPPORT_RECORDBUILD_H

#include <gtest/gtest.h>

#include "encoder/programbuild.h"

inline constexpr T_ProgramBuild RECORD_STREAMS =
    T_ProgramBuild().RecorderTee().MainSendsWhenEnabled().AudioHandOver().MixHdmiWithMic().LineOutGain();

class CRecordBuildEnv : public ::testing::Environment
{
public:
    void SetUp() override { SelectProgramBuild(&RECORD_STREAMS); }
};

#endif
