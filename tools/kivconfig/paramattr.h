// CParamAttr: what one setting of a model is: its value type, where its value
// lives, its key in the parameter file, its presentation in the export file
// (Type, Range, Tail) and the change events an import of it announces.
#ifndef TOOLS_KIVCONFIG_PARAMATTR_H
#define TOOLS_KIVCONFIG_PARAMATTR_H

#include "baselib/ostypes.h"

// Value type of a setting; g_AttrTypeStr holds the names written into the
// parameter file's TYPE attribute.
enum E_ATTR_TYPE {
    E_ATTR_INVALID = 0,
    E_ATTR_BOOL = 1,   // value field: Bool
    E_ATTR_INT = 2,    // value field: SInt32
    E_ATTR_UINT = 3,   // value field: UInt32
    E_ATTR_STRING = 4, // value field: std::string
};
extern const char* const g_AttrTypeStr[5];

class CParamAttr
{
public:
    E_ATTR_TYPE m_eType = E_ATTR_INVALID;
    void* m_pValue = nullptr;             // the model object's value field
    const char* m_pszUnit = "";           // "kbps", "dB" or empty; not exported
    const char* m_pszDefault = "";        // default value text
    const char* m_pszKey = "";            // key in section "CHANNEL_1"
    Bool m_bExport = TRUE;                // exported only when set
    const char* m_pszShortName = "xxxxx"; // option-style name; not exported
    const char* m_pszType = "";           // presentation: "select", "text" or "range"
    const char* m_pszRange = "";          // "A|B|C", "[min,max]" or empty
    const char* m_pszTail = "";           // hint shown after the value, or empty
    UInt32 m_u32Events = 0;               // change-event bits of an import
};

#endif
