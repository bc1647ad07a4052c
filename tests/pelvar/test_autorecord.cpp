// The encoder-recorder's automatic recording as its main loop runs it, pass
// by pass: what each pass issues for the disk, "record_mode" and the work
// mode it sees.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/globals.h"

#include "autorecord.h"

namespace {
enum { IDLE = WORK_MODE_IDLE, RECORD = WORK_MODE_RECORD, PLAYBACK = WORK_MODE_PLAYBACK };

// One pass of a row: the three inputs handed to Pass and the command expected back. The inputs are
// scripted, so an issued "record" does not move the mode by itself; a row shows an accepted start
// by giving RECORD in its next pass and a refused one by leaving the mode as it was.
struct T_Pass {
    bool bDisk;
    bool bAuto;
    UInt32 u32Mode;
    // At most one command can be expected per pass. It must not be null, since the loop below
    // reads its first character.
    const char* pszIssued; // "record", "idle" or "" for nothing
};

// Each row runs its passes on a fresh loop (as the program starts it).
TEST(AutoRecord, PassesIssueWhatTheModeAndTheDiskCallFor)
{
    // Order within a row matters, because an expectation can depend on earlier passes: {true,
    // true, IDLE} expects "record" as a first pass, but nothing right after a pass with the same
    // three values.
    const struct {
        const char* pszWhat;
        std::vector<T_Pass> vecPasses;
    } aRows[] = {
        {"auto with the disk already mounted at start: the first pass records",
         {{true, true, IDLE, "record"}, {true, true, RECORD, ""}, {true, true, RECORD, ""}}},
        {"auto, a disk inserted while idle",
         {{false, true, IDLE, ""}, {true, true, IDLE, "record"}, {true, true, RECORD, ""}}},
        {"auto chosen with a disk in while idle: the next pass records",
         {{true, false, IDLE, ""}, {true, false, IDLE, ""}, {true, true, IDLE, "record"}, {true, true, RECORD, ""}}},
        {"auto chosen during playback: nothing, even back in idle, until the disk is inserted again",
         {{true, false, PLAYBACK, ""},
          {true, true, PLAYBACK, ""},
          {true, true, IDLE, ""},
          {true, true, IDLE, ""},
          {false, true, IDLE, "idle"},
          {true, true, IDLE, "record"}}},
        {"an insertion while armed in playback is issued and refused there",
         {{false, true, PLAYBACK, ""}, {true, true, PLAYBACK, "record"}, {true, true, PLAYBACK, ""}}},
        {"the disk pulled during playback in manual mode: back to idle",
         {{true, false, PLAYBACK, ""}, {false, false, PLAYBACK, "idle"}, {false, false, IDLE, ""}}},
        {"manual: an insertion starts nothing, a removal stops",
         {{false, false, IDLE, ""},
          {true, false, IDLE, ""},
          {true, false, RECORD, ""},
          {false, false, RECORD, "idle"}}},
        {"auto: a refused start is not retried while the disk stays",
         {{true, true, IDLE, "record"}, {true, true, IDLE, ""}, {true, true, IDLE, ""}}},
        {"auto switched off and on with the disk in while idle: one more start",
         {{true, true, IDLE, "record"}, {true, false, IDLE, ""}, {true, true, IDLE, "record"}}},
    };
    for (const auto& r : aRows) {
        SCOPED_TRACE(r.pszWhat);
        // Built inside the row loop so that no disk or auto state carries over from the row
        // before.
        CAutoRecord objLoop;
        for (size_t i = 0; i < r.vecPasses.size(); ++i) {
            const T_Pass& p = r.vecPasses[i];
            std::vector<std::string> vecIssued;
            // The callback fills a vector local to this iteration, so what it collects belongs to
            // this pass alone.
            objLoop.Pass(p.bDisk ? TRUE : FALSE, p.bAuto ? TRUE : FALSE, p.u32Mode,
                         [&](const char* i_pszCommand, const char* i_pszFormat) {
                             const std::string strCommand(i_pszCommand);
                             if (strCommand == "setworkmode_record") {
                                 EXPECT_STREQ(i_pszFormat, "start record:%s");
                                 vecIssued.push_back("record");
                             } else {
                                 // Any command other than the record one lands here, so an unknown
                                 // name fails this check, though it is still noted as "idle".
                                 EXPECT_EQ(strCommand, "setworkmode_idle");
                                 EXPECT_STREQ(i_pszFormat, "stop record:%s");
                                 vecIssued.push_back("idle");
                             }
                         });
            // An empty string becomes an empty list, not a list holding one empty string.
            // Comparing whole lists also catches a command issued twice: {"record", "record"} does
            // not equal {"record"}.
            const std::vector<std::string> vecWanted =
                *p.pszIssued ? std::vector<std::string>{p.pszIssued} : std::vector<std::string>{};
            // The pass number counts from 0, so "pass 1" is the second entry of the row named in
            // the trace.
            EXPECT_EQ(vecIssued, vecWanted) << "pass " << i;
        }
    }
}
} // namespace
