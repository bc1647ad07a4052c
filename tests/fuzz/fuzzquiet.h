// For the harnesses whose code under test prints a line for every odd input
// (the drivers report each strange measurement on stdout and stderr, the
// management daemon its progress and documents), which would drown
// libFuzzer's lines: libFuzzer's -close_fd_mask=3 closes both for
// the code under test only, while libFuzzer's own lines and a finding's
// report (the sanitizer's, a crash's, a time-out's) still go to the copy of
// stderr it keeps. Sending stderr to /dev/null instead would lose the report.
//
// Call it from LLVMFuzzerInitialize with its arguments. The mask goes before
// the command line's own arguments, so that one given there wins
// (-close_fd_mask=0 shows the driver's lines while a finding is reproduced).
#ifndef TESTS_FUZZ_FUZZQUIET_H
#define TESTS_FUZZ_FUZZQUIET_H

#include <vector>

inline void QuietCodeUnderTest(int* io_pArgc, char*** io_pppArgv)
{
    static char s_szMask[] = "-close_fd_mask=3";
    static std::vector<char*> s_vecArgv;
    s_vecArgv.assign(*io_pppArgv, *io_pppArgv + *io_pArgc);
    s_vecArgv.insert(s_vecArgv.begin() + (s_vecArgv.empty() ? 0 : 1), s_szMask);
    s_vecArgv.push_back(nullptr);
    *io_pArgc += 1;
    *io_pppArgv = s_vecArgv.data();
}

#endif
