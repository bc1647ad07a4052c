// CKIVMSG_GetDeviceInfoReq: base of the device-information replies. Every
// reply starts with the same five values (device name, produce date,
// serial number, IRoIP and Vesh flags); each model's class adds its own,
// described by a table of rows (label, source, default).
//
// A handler reads, in this order: the host name (and for XML replies the
// version file), the EEPROM record, the status file's keys under its lock
// (saving it back when the class does), then the monitor files. The lock is
// held until the reply is built.
#ifndef TOOLS_KIVMSGD_DEVICEINFOREQ_H
#define TOOLS_KIVMSGD_DEVICEINFOREQ_H

#include <string>
#include <vector>

#include "kivmsg.h"

class CXmlParamFile;

// Where a row's value comes from.
enum E_InfoSource {
    INFO_STATUS,  // status key pszKey; pszDefault when absent
    INFO_MONITOR, // monitor file; "not attached" / "unkonwn" on failure
    INFO_MONITOR_VGA,
    INFO_MONITOR_DVI,
    INFO_FIXED, // always pszDefault
};

struct T_InfoRow {
    const char* pszLabel; // XML label name (unused by the field replies)
    E_InfoSource eSource;
    const char* pszKey;
    const char* pszDefault; // "" for the rows shown empty when absent
};

// The list of received streams is cut at what the count byte can carry.
enum { STREAM_LIST_MAX = 255 };

class CKIVMSG_GetDeviceInfoReq : public CKIVMSG
{
public:
    ~CKIVMSG_GetDeviceInfoReq() override {}
    bool HandleMsg(char* i_pMsg, unsigned int i_u32Len) override = 0;

protected:
    CKIVMSG_GetDeviceInfoReq(const char* i_pszIRoIP, const char* i_pszVesh);

    // Reads the host name, (with i_bVersion) the version file and the
    // EEPROM record, then sets the five base values.
    void ReadBaseValues(bool i_bVersion);
    UInt32 GetBaseFieldsLen() const;
    void WriteBaseFields(char** io_ppCursor);

    // Defaults and status keys of the rows (table order), into io_vecValues.
    static void ReadStatusRows(CXmlParamFile& io_objFile, const T_InfoRow* i_pRows, UInt32 i_u32Count,
                               std::vector<std::string>& io_vecValues);
    // Monitor-file values of the rows.
    static void ReadMonitorRows(const T_InfoRow* i_pRows, UInt32 i_u32Count, std::vector<std::string>& io_vecValues);
    // One status key: the value replaces io_strValue when it is present and
    // shorter than STATUS_VALUE_SIZE.
    static void ReadStatusKey(CXmlParamFile& io_objFile, const char* i_pszKey, std::string& io_strValue);
    // Entries "stream_info_0" .. "stream_info_<stream_number - 1>" that are
    // present, in index order, at most STREAM_LIST_MAX.
    static void ReadStreamList(CXmlParamFile& io_objFile, std::vector<std::string>& o_vecList);

    // The XML reply: the six common labels, then the rows' labels with the
    // values, as one field. The document also goes to standard output.
    void BuildXmlRsp(const std::vector<std::string>& i_vecLabels, const std::vector<std::string>& i_vecValues);
    // Table-driven XML reply: rows read as above, the status file saved
    // first when i_bSave.
    void HandleXmlTable(const T_InfoRow* i_pRows, UInt32 i_u32Count, bool i_bSave);
    // The same on a status file already loaded (and locked) by the caller.
    void BuildXmlRspFromRows(CXmlParamFile& io_objFile, const T_InfoRow* i_pRows, UInt32 i_u32Count, bool i_bSave);
    // Field reply: the base fields, then the rows' values as fields; the
    // status file is saved back.
    void HandleFieldTable(const T_InfoRow* i_pRows, UInt32 i_u32Count);

    std::string m_strDeviceName;
    std::string m_strProduceDate;
    std::string m_strSerialNumber;
    std::string m_strIRoIP;
    std::string m_strVesh;

private:
    const char* m_pszIRoIPFlag;
    const char* m_pszVeshFlag;
};

#endif
