#include "devinfo.h"

#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"

#include "generaldevinfo.h"
#include "sysinfo.h"

namespace {
std::string OrDefault(const std::string& i_str, const char* i_pszDefault)
{
    return i_str.empty() ? i_pszDefault : i_str;
}
} // namespace

void CDevInfo::Collect(const char* i_pszParamFile, const char* i_pszVersionFile, const char* i_pszRouteFile)
{
    {
        // Held only for this block: the file stays locked while it is open.
        CXmlParamFile objParams(i_pszParamFile);
        // A file that cannot be read loads as the empty document, so every
        // buffer still gets its default.
        objParams.Load();
        load_all_params(&objParams, FALSE);
        char szIpMode[64] = {0};
        if (!objParams.GetParam("CHANNEL_1", "ip_mode", szIpMode, sizeof(szIpMode)))
            szIpMode[0] = '\0';
        m_strIpMode = OrDefault(szIpMode, "autoip");
    }
    std::string strIf = GetFirstInterface();
    if (!strIf.empty()) {
        m_strIpAddr = GetIfAddrStr(strIf);
        m_strNetmask = GetIfNetmaskStr(strIf);
        m_strMac = GetIfMacStr(strIf);
    }
    m_strGateway = GetDefaultGateway(i_pszRouteFile);
    m_strVersion = ReadVersionLine(i_pszVersionFile);
    m_strIpAddr = OrDefault(m_strIpAddr, "unknown");
    m_strNetmask = OrDefault(m_strNetmask, "unknown");
    m_strMac = OrDefault(m_strMac, "unknown");
    m_strGateway = OrDefault(m_strGateway, "false");
    m_strVersion = OrDefault(m_strVersion, "unknown");
}

std::string GetDevInfoText()
{
    CGeneralDevInfo objInfo;
    objInfo.Collect(KIV_PARAM_FILE, DEVINFO_VERSION_FILE, DEVINFO_ROUTE_FILE);
    return objInfo.Format();
}
