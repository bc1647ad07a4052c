// The encoder-recorder's two default sets: its own build keeps the table's
// defaults, the HDCP build starts on its single HDMI input.
#include <gtest/gtest.h>

#include "encrecparamdefaults.h"
#include "paramdefaultset.h"

TEST(ParamDefaults, ProgramSelectsItsDefaultSet)
{
    const T_DefaultSetCase aCases[] = {
        {"encrec", ENCREC_PARAM_DEFAULTS, "HDMI1", "0", "60"},
        {"encrec_hdcp", ENCREC_HDCP_PARAM_DEFAULTS, "HDMI", "0", "60"},
    };
    for (const T_DefaultSetCase& c : aCases)
        ExpectDefaultSet(c);
}
