// The generic decoder's default set: no source until one is chosen, the
// audio held back 200 ms for the picture's decoding.
#include <gtest/gtest.h>

#include "decoderparamdefaults.h"
#include "paramdefaultset.h"

TEST(ParamDefaults, ProgramSelectsItsDefaultSet)
{
    const T_DefaultSetCase aCases[] = {
        {"decoder", DECODER_PARAM_DEFAULTS, "NULL", "200", "60"},
    };
    for (const T_DefaultSetCase& c : aCases)
        ExpectDefaultSet(c);
}
