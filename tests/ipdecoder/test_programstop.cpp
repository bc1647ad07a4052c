// The IP decoder's end with the real runtime threads and its default switch
// time-out: one armed by a reconnect just before or during the stop never
// falls due while the pools' threads are joined, so it is never posted into
// the stopped pools. Stops the runtime: each case runs in a process of its
// own.
#include <gtest/gtest.h>

#include "common/programstart.h"

#include "decoder.h"
#include "ipdecoderparamdefaults.h"
#include "programstop.h"
#include "switchtimeoutstop.h"

namespace {

TEST(IpDecoderProgramStop, TheDefaultSwitchTimeOutNeverFallsDueWhileThePoolsAreJoined)
{
    switchtimeoutstop::ExpectNoSwitchTimeoutWhilePoolsJoined(
        {IPDECODER_PARAM_DEFAULTS, &g_pTimeoutList, [] { return ipdecoder::ProgramStop(nullptr); }});
}

} // namespace
