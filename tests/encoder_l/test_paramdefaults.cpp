// The lite encoder's default set: the input unknown until detected, a
// preview of 5 frames a second.
#include <gtest/gtest.h>

#include "encoderliteparamdefaults.h"
#include "paramdefaultset.h"

TEST(ParamDefaults, ProgramSelectsItsDefaultSet)
{
    const T_DefaultSetCase aCases[] = {
        {"encoderlite", ENCODERLITE_PARAM_DEFAULTS, "unknown", "0", "5"},
    };
    for (const T_DefaultSetCase& c : aCases)
        ExpectDefaultSet(c);
}
