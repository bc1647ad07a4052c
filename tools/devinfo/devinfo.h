// CDevInfo: what the device-information printer collects: the settings
// (into the parameter table's buffers) and six texts of its own. A model's
// subclass decides how they are printed.
#ifndef TOOLS_DEVINFO_DEVINFO_H
#define TOOLS_DEVINFO_DEVINFO_H

#include <string>

class CDevInfo
{
public:
    virtual ~CDevInfo() = default;
    virtual std::string Format() = 0;

    // Loads the settings from i_pszParamFile (the table's defaults for what
    // is missing; the file is never written), then the network and version
    // facts, with placeholders for what was not found.
    void Collect(const char* i_pszParamFile, const char* i_pszVersionFile, const char* i_pszRouteFile);

protected:
    std::string m_strIpMode;
    std::string m_strIpAddr;
    std::string m_strNetmask;
    std::string m_strMac;
    std::string m_strGateway;
    std::string m_strVersion;
};

// The one line (and the version line) that devinfo prints.
std::string GetDevInfoText();

#endif
