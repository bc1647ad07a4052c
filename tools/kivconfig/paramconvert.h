// Value conversions of the configuration tool. Booleans have a text form per
// destination: the parameter file takes "y"/"n", the export file
// "Enable"/"Disable"; reading accepts all of them (and numbers).
#ifndef TOOLS_KIVCONFIG_PARAMCONVERT_H
#define TOOLS_KIVCONFIG_PARAMCONVERT_H

#include <string>

#include "paramattr.h"

enum {
    BOOL_TEXT_TRUE_FALSE = 0, // "true" / "false"
    BOOL_TEXT_YES_NO = 1,     // "y" / "n"  (parameter file)
    BOOL_TEXT_ENABLE = 2,     // "Enable" / "Disable"  (export file)
};

const char* BoolToStr(Bool i_bValue, UInt32 i_u32Mode);
// A text that starts (after white space) with a decimal integer is true when
// it is not 0; otherwise exactly "true", "y", "Enable", "enable" (true) or
// "false", "n", "Disable", "disable" (false). FALSE for any other text.
Bool StrToBool(const char* i_pszText, Bool* o_pbValue);

// The value as text; booleans in the form i_u32Mode chooses.
std::string ConvertValue2Str(E_ATTR_TYPE i_eType, const void* i_pValue, UInt32 i_u32Mode);
// Stores the text as the value. A boolean or number that cannot be read
// leaves the value as it was (result FALSE).
Bool ConvertStr2Value(E_ATTR_TYPE i_eType, const char* i_pszText, void* o_pValue);

#endif
