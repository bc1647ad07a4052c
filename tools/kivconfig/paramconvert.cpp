/*
 * Turns setting values into text and back, with the value type choosing how an untyped pointer is
 * read or written. The caller must pass the field that belongs to the type, since the pointer
 * itself does not tell. Writing takes a mode for the wording of booleans; reading needs none, as
 * StrToBool takes numbers and the words of each mode.
 */
#include "paramconvert.h"

#include <cstdio>
#include <cstring>

#include "baselib/fatalcheck.h"

// Indexed by E_ATTR_TYPE, so the order must follow the enum: E_ATTR_UINT is 3 and gives "uint".
const char* const g_AttrTypeStr[5] = {"invalid", "bool", "int", "uint", "string"};

const char* BoolToStr(Bool i_bValue, UInt32 i_u32Mode)
{
    switch (i_u32Mode) {
    case BOOL_TEXT_YES_NO: return i_bValue ? "y" : "n";
    case BOOL_TEXT_ENABLE: return i_bValue ? "Enable" : "Disable";
    default: return i_bValue ? "true" : "false";
    }
}

Bool StrToBool(const char* i_pszText, Bool* o_pbValue)
{
    int s32Number = 0;
    // Numbers are tried first: "0" gives FALSE, "2" gives TRUE, and "y" fails the scan and goes on
    // to the word lists.
    if (std::sscanf(i_pszText, "%d", &s32Number) == 1) {
        *o_pbValue = s32Number != 0 ? TRUE : FALSE;
        return TRUE;
    }
    static const char* const s_apszTrue[] = {"true", "y", "Enable", "enable"};
    static const char* const s_apszFalse[] = {"false", "n", "Disable", "disable"};
    for (const char* pszWord : s_apszTrue) {
        if (std::strcmp(i_pszText, pszWord) == 0) {
            *o_pbValue = TRUE;
            return TRUE;
        }
    }
    for (const char* pszWord : s_apszFalse) {
        if (std::strcmp(i_pszText, pszWord) == 0) {
            *o_pbValue = FALSE;
            return TRUE;
        }
    }
    return FALSE;
}

std::string ConvertValue2Str(E_ATTR_TYPE i_eType, const void* i_pValue, UInt32 i_u32Mode)
{
    // The longest number, "-2147483648", takes 12 bytes with its terminator.
    char szNumber[16];
    switch (i_eType) {
    case E_ATTR_BOOL: return BoolToStr(*static_cast<const Bool*>(i_pValue), i_u32Mode);
    case E_ATTR_INT:
        std::snprintf(szNumber, sizeof szNumber, "%d", *static_cast<const SInt32*>(i_pValue));
        return szNumber;
    case E_ATTR_UINT:
        std::snprintf(szNumber, sizeof szNumber, "%u", *static_cast<const UInt32*>(i_pValue));
        return szNumber;
    case E_ATTR_STRING: return *static_cast<const std::string*>(i_pValue);
    default: KIV_ASSERT(!"attribute type");
    }
    return std::string();
}

Bool ConvertStr2Value(E_ATTR_TYPE i_eType, const char* i_pszText, void* o_pValue)
{
    switch (i_eType) {
    case E_ATTR_BOOL: return StrToBool(i_pszText, static_cast<Bool*>(o_pValue));
    case E_ATTR_INT: {
        // Scanned into a local, so a failed read leaves the caller's value alone.
        int s32Value = 0;
        if (std::sscanf(i_pszText, "%d", &s32Value) != 1)
            return FALSE;
        *static_cast<SInt32*>(o_pValue) = s32Value;
        return TRUE;
    }
    case E_ATTR_UINT: {
        unsigned u32Value = 0;
        if (std::sscanf(i_pszText, "%u", &u32Value) != 1)
            return FALSE;
        *static_cast<UInt32*>(o_pValue) = u32Value;
        return TRUE;
    }
    case E_ATTR_STRING: *static_cast<std::string*>(o_pValue) = i_pszText; return TRUE;
    default: KIV_ASSERT(!"attribute type");
    }
    return FALSE;
}
