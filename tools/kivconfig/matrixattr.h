// CMatrixAttr: the input-selection matrix of the encoder models with several
// inputs: one row, one column per input; the selected input is stored under
// the key "source_select".
#ifndef TOOLS_KIVCONFIG_MATRIXATTR_H
#define TOOLS_KIVCONFIG_MATRIXATTR_H

#include <string>
#include <vector>

#include "baselib/ostypes.h"

class CMatrixAttr
{
public:
    UInt32 m_u32Rows = 1;
    UInt32 m_u32Columns = 0;
    const char* m_pszCorner = " ";
    std::vector<const char*> m_vecRowNames;    // "Input"
    std::vector<const char*> m_vecColumnNames; // "HDMI 1", "VGA", ...
    std::string m_strValue = "UNKNOWN";        // the selected input
};

#endif
