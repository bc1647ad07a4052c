// CXmlInfoFile: the parameter-file access under the name the device
// information file's readers use; same behaviour and locking.
#ifndef BASELIB_XMLINFOFILE_H
#define BASELIB_XMLINFOFILE_H

#include "baselib/xmlparamfile.h"

class CXmlInfoFile : public CXmlParamFile
{
public:
    explicit CXmlInfoFile(const char* i_pszPath) : CXmlParamFile(i_pszPath) {}
};

#endif
