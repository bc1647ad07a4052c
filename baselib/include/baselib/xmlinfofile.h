// The device information file: the programs keep their state in it as keys
// of one section, the management daemon (kivmsgd) reads them.
// CXmlInfoFile: the parameter-file access under the name the device
// information file's readers use; same behaviour and locking.
#ifndef BASELIB_XMLINFOFILE_H
#define BASELIB_XMLINFOFILE_H

#include "baselib/xmlparamfile.h"

constexpr const char DEVICE_INFO_FILE[] = "/var/tmpfs/device_info.xml";
constexpr const char DEVICE_INFO_SECTION[] = "DEVICE_INFO";

class CXmlInfoFile : public CXmlParamFile
{
public:
    explicit CXmlInfoFile(const char* i_pszPath) : CXmlParamFile(i_pszPath) {}
};

#endif
