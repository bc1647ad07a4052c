// The lite encoder's write-back of the running source against a damaged
// parameter file: text cut short, text that is no XML, a file that is there
// but cannot be opened (a folder in its place, no descriptor left). It
// saves nothing over it (its one key over nothing would replace every other
// setting), says so and leaves the file as it was.
#include <gtest/gtest.h>

#include "damagedparamfile.h"
#include "encoder_l.h"

TEST(EncoderLDamagedParams, TheSourceWriteBackLeavesTheFileAlone)
{
    CEncoder_l objEncoder(0);
    ExpectEachDamageLeftAlone([&](const T_Damage&) { objEncoder.SaveSourceSelect(LITE_SRC_HDMI2); },
                              "parse the xml failed");
}
