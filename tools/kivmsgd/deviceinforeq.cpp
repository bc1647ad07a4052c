/*
 * Collects the device's identity, status and monitor texts and turns them into either an XML
 * document or a run of plain fields. Both table-driven paths first refresh the base values, then
 * load the status file, fill one value per row from defaults and status keys, and finally
 * overwrite the monitor rows from their files. Values stay in row order throughout, since labels
 * and wire positions are matched to them by index. The field path adds up the reply's exact length
 * before writing, so the length sum and the writes must cover the same items.
 */
#include "deviceinforeq.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tinyxml2.h>

#include "baselib/xmlinfofile.h"

#include "infosources.h"

namespace {
// A damaged "stream_number" must not keep the daemon probing keys: indices
// from here on are not looked at.
const UInt32 STREAM_INDEX_LIMIT = 4096;

// The null result for status and fixed rows is what makes ReadMonitorRows leave their values
// alone.
const char* MonitorPath(E_InfoSource i_eSource)
{
    switch (i_eSource) {
    case INFO_MONITOR: return g_stInfoPaths.pszMonitorHdmi;
    case INFO_MONITOR_VGA: return g_stInfoPaths.pszMonitorVga;
    case INFO_MONITOR_DVI: return g_stInfoPaths.pszMonitorDvi;
    default: return nullptr;
    }
}
} // namespace

// Only the pointers are kept, so the flag texts must outlive the object; string literals do.
CKIVMSG_GetDeviceInfoReq::CKIVMSG_GetDeviceInfoReq(const char* i_pszIRoIP, const char* i_pszVesh)
    : m_pszIRoIPFlag(i_pszIRoIP), m_pszVeshFlag(i_pszVesh)
{
}

// The readers fill global buffers, which are then copied into the members. The version text is not
// copied: BuildXmlRsp takes it straight from g_szVerInfo, so an XML reply needs i_bVersion true to
// show the current file.
void CKIVMSG_GetDeviceInfoReq::ReadBaseValues(bool i_bVersion)
{
    ReadHostnameFile();
    if (i_bVersion)
        ReadVersionFile();
    ReadManuInfo();
    m_strDeviceName = g_szDeviceName;
    m_strProduceDate = g_szDate;
    m_strSerialNumber = g_szSN;
    m_strIRoIP = m_pszIRoIPFlag;
    m_strVesh = m_pszVeshFlag;
}

// Must sum the same five values that WriteBaseFields writes, or CheckRspEnd ends the reply as a
// programming error. With all five empty the result is 5 * 4 = 20, the prefixes alone.
UInt32 CKIVMSG_GetDeviceInfoReq::GetBaseFieldsLen() const
{
    return FieldLen(m_strDeviceName) + FieldLen(m_strProduceDate) + FieldLen(m_strSerialNumber) + FieldLen(m_strIRoIP) +
           FieldLen(m_strVesh);
}

void CKIVMSG_GetDeviceInfoReq::WriteBaseFields(char** io_ppCursor)
{
    WriteField(io_ppCursor, m_strDeviceName);
    WriteField(io_ppCursor, m_strProduceDate);
    WriteField(io_ppCursor, m_strSerialNumber);
    WriteField(io_ppCursor, m_strIRoIP);
    WriteField(io_ppCursor, m_strVesh);
}

// When the key is not delivered io_strValue is left untouched, so a caller puts the default there
// first.
void CKIVMSG_GetDeviceInfoReq::ReadStatusKey(CXmlParamFile& io_objFile, const char* i_pszKey, std::string& io_strValue)
{
    char szValue[STATUS_VALUE_SIZE];
    memset(szValue, 0, sizeof(szValue));
    if (io_objFile.GetParam(DEVICE_INFO_SECTION, i_pszKey, szValue, sizeof(szValue)))
        io_strValue = szValue;
}

void CKIVMSG_GetDeviceInfoReq::ReadStatusRows(CXmlParamFile& io_objFile, const T_InfoRow* i_pRows, UInt32 i_u32Count,
                                              std::vector<std::string>& io_vecValues)
{
    io_vecValues.resize(i_u32Count);
    for (UInt32 i = 0; i < i_u32Count; ++i) {
        // Each row gets its default whatever its source, which is the final value for INFO_FIXED.
        // A null default becomes "" because a std::string must not be built from a null pointer.
        io_vecValues[i] = i_pRows[i].pszDefault ? i_pRows[i].pszDefault : "";
        if (i_pRows[i].eSource == INFO_STATUS)
            ReadStatusKey(io_objFile, i_pRows[i].pszKey, io_vecValues[i]);
    }
}

// Runs after ReadStatusRows: the resize then keeps the values already there, and the monitor texts
// replace the defaults. In the opposite order the defaults would overwrite the monitor texts.
void CKIVMSG_GetDeviceInfoReq::ReadMonitorRows(const T_InfoRow* i_pRows, UInt32 i_u32Count,
                                               std::vector<std::string>& io_vecValues)
{
    io_vecValues.resize(i_u32Count);
    for (UInt32 i = 0; i < i_u32Count; ++i) {
        const char* pszPath = MonitorPath(i_pRows[i].eSource);
        if (pszPath)
            ReadMonitorInfo(io_vecValues[i], pszPath);
    }
}

void CKIVMSG_GetDeviceInfoReq::ReadStreamList(CXmlParamFile& io_objFile, std::vector<std::string>& o_vecList)
{
    o_vecList.clear();
    std::string strNumber;
    ReadStatusKey(io_objFile, "stream_number", strNumber);
    // An absent or non-numeric count gives 0 and therefore an empty list. A huge count is cut by
    // the index limit, and the list size by STREAM_LIST_MAX.
    unsigned long u64Number = strtoul(strNumber.c_str(), nullptr, 10);
    for (unsigned long i = 0; i < u64Number && i < STREAM_INDEX_LIMIT && o_vecList.size() < STREAM_LIST_MAX; ++i) {
        char szKey[32];
        snprintf(szKey, sizeof(szKey), "stream_info_%lu", i);
        char szValue[STATUS_VALUE_SIZE];
        memset(szValue, 0, sizeof(szValue));
        // Missing entries are skipped without a gap: with a count of 3 and no "stream_info_1", the
        // list holds entries 0 and 2, so a list position is not a stream index.
        if (io_objFile.GetParam(DEVICE_INFO_SECTION, szKey, szValue, sizeof(szValue)))
            o_vecList.push_back(szValue);
    }
}

void CKIVMSG_GetDeviceInfoReq::BuildXmlRsp(const std::vector<std::string>& i_vecLabels,
                                           const std::vector<std::string>& i_vecValues)
{
    // The two arrays are paired by index and the loop below runs to 6, so a new common label has
    // to be added to both and counted there.
    const char* const apszBaseLabels[] = {"PID", "ProduceDate", "SN", "IRoIP", "VeSH", "Version"};
    const std::string astrBaseValues[] = {m_strDeviceName, m_strProduceDate, m_strSerialNumber,
                                          m_strIRoIP,      m_strVesh,        g_szVerInfo};

    tinyxml2::XMLDocument objDoc;
    tinyxml2::XMLElement* pRoot = objDoc.NewElement("device_info");
    objDoc.InsertEndChild(pRoot);
    auto AddLabel = [&](const char* i_pszName, const std::string& i_strValue) {
        tinyxml2::XMLElement* pLabel = objDoc.NewElement("label");
        pLabel->SetAttribute("name", i_pszName);
        pLabel->SetText(i_strValue.c_str());
        pRoot->InsertEndChild(pLabel);
    };
    for (UInt32 i = 0; i < 6; ++i)
        AddLabel(apszBaseLabels[i], astrBaseValues[i]);
    // Stops at the shorter vector, so a label without a value, or the reverse, is dropped.
    for (size_t i = 0; i < i_vecLabels.size() && i < i_vecValues.size(); ++i)
        AddLabel(i_vecLabels[i].c_str(), i_vecValues[i]);

    tinyxml2::XMLPrinter objPrinter;
    objDoc.Print(&objPrinter);
    std::string strText(objPrinter.CStr());
    fputs(strText.c_str(), stdout);
    BuildOneFieldRsp(strText);
}

void CKIVMSG_GetDeviceInfoReq::HandleXmlTable(const T_InfoRow* i_pRows, UInt32 i_u32Count, bool i_bSave)
{
    ReadBaseValues(true);
    // The file object lives until the method returns, which keeps the status file locked while the
    // reply is built.
    CXmlInfoFile objFile(g_stInfoPaths.pszStatusFile);
    objFile.Load();
    BuildXmlRspFromRows(objFile, i_pRows, i_u32Count, i_bSave);
}

void CKIVMSG_GetDeviceInfoReq::BuildXmlRspFromRows(CXmlParamFile& io_objFile, const T_InfoRow* i_pRows,
                                                   UInt32 i_u32Count, bool i_bSave)
{
    std::vector<std::string> vecValues;
    ReadStatusRows(io_objFile, i_pRows, i_u32Count, vecValues);
    if (i_bSave)
        io_objFile.Save();
    ReadMonitorRows(i_pRows, i_u32Count, vecValues);
    std::vector<std::string> vecLabels;
    for (UInt32 i = 0; i < i_u32Count; ++i)
        vecLabels.push_back(i_pRows[i].pszLabel);
    BuildXmlRsp(vecLabels, vecValues);
}

void CKIVMSG_GetDeviceInfoReq::HandleFieldTable(const T_InfoRow* i_pRows, UInt32 i_u32Count)
{
    ReadBaseValues(false);
    CXmlInfoFile objFile(g_stInfoPaths.pszStatusFile);
    objFile.Load();
    std::vector<std::string> vecValues;
    ReadStatusRows(objFile, i_pRows, i_u32Count, vecValues);
    objFile.Save();
    ReadMonitorRows(i_pRows, i_u32Count, vecValues);

    // For a table of two rows the fixed part is 24 + 20 + 2 * 4 = 52 bytes; with 10 bytes of text
    // in all, the reply is 62 bytes long.
    UInt32 u32Total = KIVMSG_HEAD_LEN + GetBaseFieldsLen();
    for (const std::string& strValue : vecValues)
        u32Total += FieldLen(strValue);
    char* pCursor = AllocRsp(u32Total);
    WriteRspHead(&pCursor, u32Total);
    WriteBaseFields(&pCursor);
    for (const std::string& strValue : vecValues)
        WriteField(&pCursor, strValue);
    CheckRspEnd(pCursor, __FILE__, __LINE__);
}
