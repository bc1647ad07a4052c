// CKivParamFile: the parameter file as the configuration tool reads it. A
// setting's text is used where it stands in the document, whatever its
// length, so no value is ever taken for missing (and replaced by its default)
// only because it is long.
#ifndef TOOLS_KIVCONFIG_KIVPARAMFILE_H
#define TOOLS_KIVCONFIG_KIVPARAMFILE_H

#include "baselib/xmlparamfile.h"

class CKivParamFile : public CXmlParamFile
{
public:
    explicit CKivParamFile(const char* i_pszPath) : CXmlParamFile(i_pszPath) {}

    // Points *o_ppszText at the text of the first PARAM named i_pszName in the
    // section (valid until the document changes). FALSE when the section, the
    // key or its text is missing.
    Bool GetParamText(const char* i_pszSection, const char* i_pszName, const char** o_ppszText);
};

#endif
