// The IP decoder's default set: no source until one is chosen.
#include <gtest/gtest.h>

#include "ipdecoderparamdefaults.h"
#include "paramdefaultset.h"

TEST(ParamDefaults, ProgramSelectsItsDefaultSet)
{
    const T_DefaultSetCase aCases[] = {
        {"ipdecoder", IPDECODER_PARAM_DEFAULTS, "NULL", "0", "60"},
    };
    for (const T_DefaultSetCase& c : aCases)
        ExpectDefaultSet(c);
}
